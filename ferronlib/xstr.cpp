// Heap strings grown in place: the holder's pointer is replaced on every reallocation,
// so callers keep the address of the holder, never a copy of the pointer.
#include "ferronlib/xstr.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ferronlib/fassert.h"
#include "ferronlib/memory.h"

namespace {

// Counts characters without the terminator, so the buffer below is one byte larger: 1024
// characters pass, 1025 abort.
constexpr int kFormatLimit = 1024;

}  // namespace

// Makes room for n more characters and a terminator. The result points at the old terminator, or
// at the start of a new empty string, and holds only until the next growth.
char *growString(char **holder, size_t n) {
  FERRON_ASSERT(holder != NULL);
  if (!*holder) {
    *holder = static_cast<char *>(allocOrDie(n + 1));
    (*holder)[0] = '\0';
    return *holder;
  }
  size_t len = std::strlen(*holder);
  *holder = static_cast<char *>(reallocOrDie(*holder, len + n + 1));
  return *holder + len;
}

char *appendString(char **holder, const char *text) {
  FERRON_ASSERT(holder != NULL);
  if (!text) return *holder;
  size_t n = std::strlen(text);
  // Growth may move the block, so text must not point into the holder's own string.
  char *at = growString(holder, n);
  std::memcpy(at, text, n + 1);
  return at;
}

// The old string is freed before text is copied, so text must not be part of it.
char *assignString(char **holder, const char *text) {
  FERRON_ASSERT(holder != NULL);
  std::free(*holder);
  *holder = nullptr;
  if (text) *holder = static_cast<char *>(dupBlock(text, std::strlen(text) + 1));
  return *holder;
}

char *appendStrings(char **holder, ...) {
  FERRON_ASSERT(holder != NULL);
  va_list args;
  va_start(args, holder);
  // The first pass only adds up lengths, so the block grows once; the list is then restarted for
  // copying.
  size_t total = 0;
  while (const char *text = va_arg(args, const char *)) total += std::strlen(text);
  va_end(args);

  char *start = growString(holder, total);
  char *at = start;
  va_start(args, holder);
  while (const char *text = va_arg(args, const char *)) {
    size_t n = std::strlen(text);
    std::memcpy(at, text, n);
    at += n;
  }
  va_end(args);
  *at = '\0';
  return start;
}

int xscatprintf(char **holder, const char *format, ...) {
  FERRON_ASSERT(holder != NULL);
  if (!format) return -1;
  char buffer[kFormatLimit + 1];
  va_list args;
  va_start(args, format);
  // The result is the full length even when the text was cut. Formatting ends before the string
  // grows, so the holder's own string may be an argument.
  int needed = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (needed < 0) return -1;
  if (needed > kFormatLimit) {
    // An abort need not write out buffered output, so it is flushed first.
    std::fflush(stdout);
    std::fprintf(stderr,
                 "sprintf buffer overflow at xscatprintf.\nused %d bytes instead of %d\n"
                 "format leading to this was : %s\nplease tell the developers\n",
                 needed, kFormatLimit, format);
    std::fflush(stderr);
    std::abort();
  }
  char *at = growString(holder, static_cast<size_t>(needed));
  std::memcpy(at, buffer, static_cast<size_t>(needed) + 1);
  return needed;
}
