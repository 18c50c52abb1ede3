// The reader's allocation wrappers and the hook through which a failure shuts it down.
#include "korvo/core/xalloc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void print_report(const char *report) {
  std::fputs(report, stdout);
  std::fflush(stdout);
}

AllocFailureHook failure_hook = print_report;

[[noreturn]] void fail(const char *report) {
  failure_hook(report);
  std::exit(ALLOC_FAILURE_STATUS);
}

// The texts print the size as %u/%X; a size_t prints the same digits for every size
// below 4 GiB and the whole value above.
[[noreturn]] void fail_with_size(const char *what, size_t size) {
  char report[160];
  std::snprintf(report, sizeof report,
                "*** Memory %s failure (out of memory)\n*** Needed %zu (%zXh) bytes.\n", what,
                size, size);
  fail(report);
}

}  // namespace

AllocFailureHook set_alloc_failure_hook(AllocFailureHook hook) {
  AllocFailureHook old = failure_hook;
  failure_hook = hook ? hook : print_report;
  return old;
}

void *checked_malloc(size_t size) {
  // malloc(0) may give null without failing; a one-byte block keeps "never null" true.
  void *block = std::malloc(size ? size : 1);
  if (!block) fail_with_size("allocation", size);
  return block;
}

void *checked_calloc(size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) fail_with_size("allocation", SIZE_MAX);
  void *block = std::calloc(count ? count : 1, size ? size : 1);
  if (!block) fail_with_size("allocation", count * size);
  return block;
}

void *checked_realloc(void *block, size_t size) {
  if (!block) return checked_malloc(size);
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  void *grown = std::realloc(block, size);
  if (!grown) fail_with_size("reallocation", size);
  return grown;
}

char *checked_strdup(const char *text) {
  if (!text) return nullptr;
  const size_t size = std::strlen(text) + 1;
  char *copy = static_cast<char *>(std::malloc(size));
  if (!copy) fail_with_size("allocation", size);
  std::memcpy(copy, text, size);
  return copy;
}

void checked_free(void *block) {
  if (!block) fail("*** Memory deallocation failure (attempted to free null pointer)\n");
  std::free(block);
}
