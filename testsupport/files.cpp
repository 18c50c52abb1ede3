// Files read and written whole through one stream each.
#include "testsupport/files.h"

#include <cstdio>

// Moves whole files between disk and memory in binary mode, so that CR, NUL and ^Z pass unchanged.
std::string slurp(const std::string &path) {
  std::string bytes;
  std::FILE *in = std::fopen(path.c_str(), "rb");
  if (!in) return bytes;
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0) bytes.append(block, n);
  std::fclose(in);
  return bytes;
}

bool spit(const std::string &path, std::string_view bytes) { return spit(path, bytes.data(), bytes.size()); }

bool spit(const std::string &path, const void *data, size_t size) {
  std::FILE *out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(data, 1, size, out) == size;
  // fclose runs first, so the stream is closed even after a short write and a failed last flush is
  // reported.
  return std::fclose(out) == 0 && ok;
}
