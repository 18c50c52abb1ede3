// The integer sort: small fixed cases, the orders that break naive quicksorts,
// and ranges that must leave their neighbours alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "ferronlib/qsort.h"

namespace {

using Ints = std::vector<int32_t>;

void expectSortsLikeStd(Ints v, const char *what) {
  Ints expected = v;
  std::sort(expected.begin(), expected.end());
  sortInts(v.data(), v.size());
  EXPECT_EQ(expected, v) << what << ", " << v.size() << " elements";
}

TEST(SortInts, SmallCases) {
  const struct {
    Ints in, out;
  } cases[] = {
      {{}, {}},
      {{7}, {7}},
      {{2, 1}, {1, 2}},
      {{3, -1, 2, -1}, {-1, -1, 2, 3}},
      {{INT32_MAX, 0, INT32_MIN, -1, 1}, {INT32_MIN, -1, 0, 1, INT32_MAX}},
      {{5, 5, 5}, {5, 5, 5}},
  };
  for (const auto &c : cases) {
    Ints v = c.in;
    sortInts(v.data(), v.size());
    EXPECT_EQ(c.out, v);
  }
}

TEST(SortInts, NothingForCountZeroOrOne) {
  int32_t v[2] = {9, 1};
  sortInts(v, 1);
  sortInts(v, 0);
  sortInts(nullptr, 0);
  EXPECT_EQ(9, v[0]);
  EXPECT_EQ(1, v[1]);
}

TEST(SortInts, LargeInputsOfEveryShape) {
  constexpr int32_t n = 50000;
  std::mt19937 rng(20261221);
  Ints random(n), few(n), ascending(n), descending(n), organ(n), equal(200000, 42);
  for (int32_t i = 0; i < n; ++i) {
    random[i] = static_cast<int32_t>(rng());
    few[i] = static_cast<int32_t>(rng() % 3) - 1;
    ascending[i] = i;
    descending[i] = n - i;
    organ[i] = i < n / 2 ? i : n - i;
  }
  // Many equal numbers (a zeroed index) would be quadratic for this
  // partition scheme on its own and would never finish here.
  expectSortsLikeStd(random, "random");
  expectSortsLikeStd(few, "three values");
  expectSortsLikeStd(ascending, "ascending");
  expectSortsLikeStd(descending, "descending");
  expectSortsLikeStd(organ, "organ pipe");
  expectSortsLikeStd(equal, "all equal");
}

TEST(SortInts, RandomSmallArrays) {
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    Ints v(rng() % 40);
    for (auto &x : v) x = static_cast<int32_t>(rng() % 21) - 10;
    expectSortsLikeStd(v, "small random");
  }
}

TEST(SortIntsRange, SortsTheInclusiveRangeOnly) {
  Ints v = {9, 8, 7, 3, 1, 2, 0, -5};
  sortIntsRange(&v[2], &v[5]);
  EXPECT_EQ((Ints{9, 8, 1, 2, 3, 7, 0, -5}), v);
  sortIntsRange(&v[6], &v[6]);  // one element
  sortIntsRange(&v[6], &v[5]);  // empty
  EXPECT_EQ((Ints{9, 8, 1, 2, 3, 7, 0, -5}), v);
}

}  // namespace
