// Small text helpers shared by the library's sources: ASCII-only case folding and
// white-space tests (the configuration never depends on the locale).
#pragma once
#include <cstddef>
#include <string>

namespace veldra {

inline char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline int compareNoCase(const char *a, const char *b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(asciiLower(*a));
    unsigned char y = static_cast<unsigned char>(asciiLower(*b));
    if (x != y || !x) return x - y;
  }
}
inline bool equalsNoCase(const char *a, const char *b) { return compareNoCase(a, b) == 0; }
inline bool startsNoCase(const char *text, const char *prefix) {
  for (; *prefix; ++text, ++prefix)
    if (asciiLower(*text) != asciiLower(*prefix)) return false;
  return true;
}
inline std::string lowerCopy(const char *text) {
  std::string out = text ? text : "";
  for (char &c : out) c = asciiLower(c);
  return out;
}

}  // namespace veldra
