// What a converter's writer puts on a stream, caught in memory as one text.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

inline std::string capture(const std::function<void(FILE *)> &write) {
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  write(out);
  std::fclose(out);
  std::string s(text, size);
  std::free(text);
  return s;
}
