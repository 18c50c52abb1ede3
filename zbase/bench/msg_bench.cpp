// Writing a *.MSG area of N messages and reading all their headers back; both should
// grow linearly with N.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "testsupport/scratch.h"
#include "zbase/bench/benchmsg.h"
#include "zbase/zbase.h"

namespace {

// Times one full cycle per iteration: writeArea fills a new directory and shuts the area, then
// readHeaders opens it again and walks the headers. Shutting in between means the reading starts
// from a new handle on the stored files. Both halves share one time, so the linear fit covers
// their sum.
void writeArea(const std::string &dir, int count) {
  AreaHandle *a = OpenAreaOfType(dir.c_str(), AREAMODE_CREATE_IF_MISSING, AREATYPE_MSG | AREATYPE_ECHO);
  if (!a) std::abort();
  MsgHeader h = benchMsgHeader();
  const std::string &ctrl = kBenchCtrl, &text = kBenchText;
  for (int i = 0; i < count; ++i) {
    std::snprintf(h.subject, sizeof h.subject, "Message %d", i);
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
    if (!m) std::abort();
    // The control length includes the terminating NUL, the text length does not.
    a->ops->WriteMsg(m, 0, &h, text.c_str(), static_cast<uint32_t>(text.size()), static_cast<uint32_t>(text.size()),
                     static_cast<uint32_t>(ctrl.size() + 1), ctrl.c_str());
    a->ops->ReleaseMsg(m);
  }
  a->ops->ShutArea(a);
}

void readHeaders(const std::string &dir, int count) {
  AreaHandle *a = OpenAreaOfType(dir.c_str(), AREAMODE_EXISTING, AREATYPE_MSG | AREATYPE_ECHO);
  // The directory was new, so the reopened area must hold exactly count messages; any other number
  // aborts the run before a wrong workload is timed.
  if (!a || a->count != static_cast<uint32_t>(count)) std::abort();
  readAllHeaders(a);
  a->ops->ShutArea(a);
}

void BM_WriteThenReadHeaders(benchmark::State &state) {
  ZbapiInfo info{0, 2, 0, 0, 0};
  ZbapiStartup(&info);
  int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TempDir dir("zbase-bench-");
    writeArea(dir.path(), count);
    readHeaders(dir.path(), count);
    // Only the removal is left out of the time; creating the directory is part of it.
    state.PauseTiming();
    dir.remove();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetComplexityN(count);
}

}  // namespace

BENCHMARK(BM_WriteThenReadHeaders)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
