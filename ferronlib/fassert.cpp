// The report of a failed assertion, written without allocating.
#include "ferronlib/fassert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void ferronAssertFail(const char *expr, const char *file, unsigned line, const char *func) {
  // Sources are named without their extension, as the family's reports always did.
  char source[64];
  size_t n = std::strcspn(file, ".");
  if (n >= sizeof source) n = sizeof source - 1;
  std::memcpy(source, file, n);
  source[n] = '\0';
  std::fflush(stdout);
  std::fprintf(stderr, "%s:%u: %s: Assertion `%s' failed.\n", source, line, func, expr);
  std::fflush(stderr);
  std::abort();
}
