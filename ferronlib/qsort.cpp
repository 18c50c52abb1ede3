// In-place quicksort of signed 32-bit integers: middle element as pivot, one
// partition pass per range, a loop instead of the second recursive call.
#include "ferronlib/qsort.h"

#include <algorithm>
#include <utility>

namespace {

// Partitions [lo, hi) around its middle element and returns the pivot's place:
// everything before it is smaller, nothing after it is.
int32_t *partition(int32_t *lo, int32_t *hi) {
  std::swap(lo[(hi - lo - 1) / 2], *lo);
  const int32_t pivot = *lo;
  int32_t *block = lo;  // last element of the front block of smaller values
  for (int32_t *p = lo + 1; p < hi; ++p) {
    if (*p < pivot) std::swap(*++block, *p);
  }
  std::swap(*lo, *block);
  return block;
}

// A base full of equal numbers (a zeroed index) or a crafted order makes this
// partition quadratic and its recursion deep; after a budget of passes that
// well-spread input seldom exhausts, the range is finished by heapsort, which
// sorts integers to the same result.
void sortHalfOpen(int32_t *lo, int32_t *hi, int budget) {
  while (hi - lo >= 2) {
    if (budget-- == 0) {
      std::make_heap(lo, hi);
      std::sort_heap(lo, hi);
      return;
    }
    int32_t *pivot = partition(lo, hi);
    // Recursing into the smaller side keeps the stack within log2(n) frames.
    if (pivot - lo < hi - (pivot + 1)) {
      sortHalfOpen(lo, pivot, budget);
      lo = pivot + 1;
    } else {
      sortHalfOpen(pivot + 1, hi, budget);
      hi = pivot;
    }
  }
}

int passBudget(size_t count) {
  int bits = 0;
  while (count >>= 1) ++bits;
  return 2 * bits + 2;
}

}  // namespace

void sortIntsRange(int32_t *first, int32_t *last) {
  if (!first || !last || last <= first) return;
  sortHalfOpen(first, last + 1, passBudget(static_cast<size_t>(last - first) + 1));
}

void sortInts(int32_t *array, size_t count) {
  if (!array || count < 2) return;
  sortIntsRange(array, array + (count - 1));
}
