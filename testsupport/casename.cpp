// Case names that gtest takes: letters, digits and "_" only, unique through the index.
#include "testsupport/casename.h"

std::string caseName(size_t index, std::string_view text) {
  constexpr size_t kMaxText = 48;
  std::string name = std::to_string(index);
  bool gap = true;
  for (char c : text) {
    if (name.size() >= kMaxText) break;
    bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (word) {
      if (gap) name += '_';
      name += c;
    }
    gap = !word;
  }
  return name;
}
