// In-place sort of signed 32-bit integers (message numbers and the like).
#pragma once
#include <cstddef>
#include <cstdint>

void sortInts(int32_t *array, size_t count);
void sortIntsRange(int32_t *first, int32_t *last);
