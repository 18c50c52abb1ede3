// Fuzzes the wildcard matcher: the input is a string, a NUL byte and a pattern
// (without a NUL the halves split it). Besides not crashing or hanging, folding
// case may only add matches, and a string escaped character by character must
// match itself.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ferronlib/patmat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *bytes = reinterpret_cast<const char *>(data);
  const void *nul = std::memchr(data, 0, size);
  const size_t cut = nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - data) : size / 2;
  const std::string string(bytes, cut);
  const size_t from = nul ? cut + 1 : cut;
  const std::string pattern(bytes + from, size - from);

  const int exact = xpatmat(string.c_str(), pattern.c_str(), 0);
  const int folded = xpatmat(string.c_str(), pattern.c_str(), 1);
  if (exact && !folded) __builtin_trap();

  std::string escaped;
  for (const char *p = string.c_str(); *p; ++p) {
    escaped += '\\';
    escaped += *p;
  }
  const char *s = string.c_str();
  if (!xpatmat(s, escaped.c_str(), 0) || !xpatmat(s, escaped.c_str(), 1)) __builtin_trap();
  return 0;
}
