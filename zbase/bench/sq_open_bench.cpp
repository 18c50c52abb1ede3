// Entering a Squish area as a reader does: the area opened, its lastread unique id
// turned into a message number, that message shown (header, control information,
// text, the number of the message it replies to) and the lastread stored back as a
// unique id, the area closed. None of it may pass over every message, so the time
// at 100,000 messages must stay within 3 times the time at 1,000. Each figure is the
// median of many runs, the two sizes taking turns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/scratch.h"
#include "zbase/bench/benchmsg.h"
#include "zbase/zbase.h"

namespace {

constexpr uint32_t kSmall = 1000, kLarge = 100000;
constexpr int kRuns = 301;
constexpr double kGoal = 3;

void writeBase(const std::string &base, uint32_t count) {
  AreaHandle *a = OpenAreaOfType(base.c_str(), AREAMODE_CREATE, AREATYPE_SQUISH | AREATYPE_ECHO);
  if (!a || a->ops->LockBase(a) != 0) std::abort();
  writeBenchMessages(a, count, 0, true);
  if (a->ops->UnlockBase(a) != 0 || a->ops->ShutArea(a) != 0) std::abort();
}

// One entry into the area at the message with unique id lastread; its seconds.
double openAndShow(const std::string &base, uint32_t lastread) {
  const auto start = std::chrono::steady_clock::now();
  AreaHandle *a = OpenAreaOfType(base.c_str(), AREAMODE_EXISTING, AREATYPE_SQUISH | AREATYPE_ECHO);
  if (!a) std::abort();
  const uint32_t n = a->ops->NumberOfUid(a, lastread, 1);
  MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, n);
  if (!m) std::abort();
  std::vector<char> text(a->ops->TextSize(m) + 1), ctrl(a->ops->CtrlSize(m) + 1);
  MsgHeader h;
  if (a->ops->FetchMsg(m, &h, 0, static_cast<uint32_t>(text.size()), text.data(), static_cast<uint32_t>(ctrl.size()),
                       ctrl.data()) < 0)
    std::abort();
  if (h.replyTo && a->ops->NumberOfUid(a, h.replyTo, 0) != n - 1) std::abort();
  a->ops->ReleaseMsg(m);
  if (a->ops->UidOfNumber(a, n) != lastread) std::abort();
  if (a->ops->ShutArea(a) != 0) std::abort();
  benchmark::DoNotOptimize(text.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_SquishOpenAtLastread(benchmark::State &state) {
  ZbapiInfo info{0, 2, 0, 0, 0};
  ZbapiStartup(&info);
  TempDir dir("zbase-sqopen-");
  const std::string small = dir.path("small"), large = dir.path("large");
  writeBase(small, kSmall);
  writeBase(large, kLarge);
  std::vector<double> smallRuns, largeRuns;
  for (auto _ : state) {
    for (int k = 0; k < kRuns; ++k) {
      // The lastread a little past the middle, as a reader partway through the area.
      smallRuns.push_back(openAndShow(small, kSmall / 2 + 7));
      largeRuns.push_back(openAndShow(large, kLarge / 2 + 7));
    }
  }
  const double atSmall = median(smallRuns), atLarge = median(largeRuns), ratio = atLarge / atSmall;
  state.counters["at1000_us"] = atSmall * 1e6;
  state.counters["at100000_us"] = atLarge * 1e6;
  state.counters["ratio"] = ratio;
  std::printf("Squish, open at the lastread and show that message (%.0f us at 1000 messages, %.0f us at 100000), "
              "100000 against 1000: %.2f (goal < %g)\n",
              atSmall * 1e6, atLarge * 1e6, ratio, kGoal);
  std::fflush(stdout);
  if (!(ratio < kGoal)) state.SkipWithError("open and show grow with the area");
}

BENCHMARK(BM_SquishOpenAtLastread)->Unit(benchmark::kMicrosecond)->Iterations(1);

}  // namespace
