// A Squish base of N messages: written, all headers read in order (without a lock,
// then under LockBase), every tenth erased, then 1,000 written again into the freed
// frames. Each step should grow
// linearly with N (the counters give each step's seconds).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testsupport/scratch.h"
#include "zbase/bench/benchmsg.h"
#include "zbase/zbase.h"

namespace {

// From the end, so that each erase names an original message.
void eraseEveryTenth(AreaHandle *a) {
  if (a->ops->LockBase(a) != 0) std::abort();
  for (uint32_t n = a->count / 10 * 10; n >= 10; n -= 10)
    if (a->ops->EraseMsg(a, n) != 0) std::abort();
  if (a->ops->UnlockBase(a) != 0) std::abort();
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_SquishBase(benchmark::State &state) {
  ZbapiInfo info{0, 2, 0, 0, 0};
  ZbapiStartup(&info);
  const int count = static_cast<int>(state.range(0));
  double write = 0, read = 0, readLocked = 0, erase = 0, rewrite = 0;
  for (auto _ : state) {
    TempDir dir("zbase-sqbench-");
    const std::string base = dir.path("area");
    AreaHandle *a = OpenAreaOfType(base.c_str(), AREAMODE_CREATE, AREATYPE_SQUISH | AREATYPE_ECHO);
    if (!a) std::abort();
    auto t = std::chrono::steady_clock::now();
    writeBenchMessages(a, static_cast<uint32_t>(count), 0);
    write += seconds(t);
    t = std::chrono::steady_clock::now();
    readAllHeaders(a);
    read += seconds(t);
    t = std::chrono::steady_clock::now();
    if (a->ops->LockBase(a) != 0) std::abort();
    readAllHeaders(a);
    if (a->ops->UnlockBase(a) != 0) std::abort();
    readLocked += seconds(t);
    t = std::chrono::steady_clock::now();
    eraseEveryTenth(a);
    erase += seconds(t);
    t = std::chrono::steady_clock::now();
    const uint64_t end = std::filesystem::file_size(base + ".sqd");
    writeBenchMessages(a, 1000, static_cast<uint32_t>(count));
    rewrite += seconds(t);
    // The freed frames take the new messages: the data file does not grow.
    if (std::filesystem::file_size(base + ".sqd") != end) std::abort();
    a->ops->ShutArea(a);
  }
  state.counters["write_s"] = write / static_cast<double>(state.iterations());
  state.counters["read_s"] = read / static_cast<double>(state.iterations());
  state.counters["read_locked_s"] = readLocked / static_cast<double>(state.iterations());
  state.counters["erase_s"] = erase / static_cast<double>(state.iterations());
  state.counters["rewrite1000_s"] = rewrite / static_cast<double>(state.iterations());
}

BENCHMARK(BM_SquishBase)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
