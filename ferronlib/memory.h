// Allocation that never fails towards the caller: out of memory is logged at
// level '9' and ends the program with abort.
#pragma once
#include <cstddef>

void *allocOrDie(size_t size);
void *reallocOrDie(void *block, size_t size);
void *callocOrDie(size_t count, size_t size);
void *dupBlock(const void *source, size_t size);
