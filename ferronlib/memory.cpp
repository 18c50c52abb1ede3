// Allocation wrappers: a null from the C library never reaches the caller.
#include "ferronlib/memory.h"

#include <cstdlib>
#include <cstring>

#include "ferronlib/log.h"

namespace {
[[noreturn]] void outOfMemory() {
  logWrite('9', "out of memory");
  std::abort();
}
}  // namespace

void *allocOrDie(size_t size) {
  void *p = std::malloc(size ? size : 1);
  if (!p) outOfMemory();
  return p;
}

void *reallocOrDie(void *block, size_t size) {
  // realloc(p, 0) may legitimately return null; one byte keeps the block alive.
  void *p = std::realloc(block, size ? size : 1);
  if (!p) {
    std::free(block);
    outOfMemory();
  }
  return p;
}

void *callocOrDie(size_t count, size_t size) {
  void *p = std::calloc(count ? count : 1, size ? size : 1);
  if (!p) outOfMemory();
  return p;
}

void *dupBlock(const void *source, size_t size) {
  void *p = allocOrDie(size);
  if (size) std::memcpy(p, source, size);
  return p;
}
