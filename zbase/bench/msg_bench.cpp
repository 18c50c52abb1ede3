// Writing a *.MSG area of N messages and reading all their headers back; both should
// grow linearly with N.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "zbase/zbase.h"

namespace {

std::string freshDir() {
  char tmpl[] = "/tmp/zbase-bench-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  return tmpl;
}

void writeArea(const std::string &dir, int count) {
  AreaHandle *a = OpenAreaOfType(dir.c_str(), AREAMODE_CREATE_IF_MISSING, AREATYPE_MSG | AREATYPE_ECHO);
  if (!a) std::abort();
  MsgHeader h;
  std::memset(&h, 0, sizeof h);
  std::strcpy(h.from, "Bench Sender");
  std::strcpy(h.to, "All");
  h.orig = {2, 5020, 1, 0, {}};
  h.dest = {2, 5020, 2, 0, {}};
  h.attr = MSGATTR_LOCAL;
  h.dateWritten = h.dateArrived = {0x5865, 0x6A35};
  const std::string ctrl = "\x01MSGID: 2:5020/1 12345678\x01PID: bench";
  const std::string text(400, 'x');
  for (int i = 0; i < count; ++i) {
    std::snprintf(h.subject, sizeof h.subject, "Message %d", i);
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
    if (!m) std::abort();
    a->ops->WriteMsg(m, 0, &h, text.c_str(), static_cast<uint32_t>(text.size()), static_cast<uint32_t>(text.size()),
                     static_cast<uint32_t>(ctrl.size() + 1), ctrl.c_str());
    a->ops->ReleaseMsg(m);
  }
  a->ops->ShutArea(a);
}

void readHeaders(const std::string &dir, int count) {
  AreaHandle *a = OpenAreaOfType(dir.c_str(), AREAMODE_EXISTING, AREATYPE_MSG | AREATYPE_ECHO);
  if (!a || a->count != static_cast<uint32_t>(count)) std::abort();
  MsgHeader h;
  for (uint32_t n = 1; n <= a->count; ++n) {
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, n);
    a->ops->FetchMsg(m, &h, 0, 0, nullptr, 0, nullptr);
    benchmark::DoNotOptimize(h.subject[0]);
    a->ops->ReleaseMsg(m);
  }
  a->ops->ShutArea(a);
}

void BM_WriteThenReadHeaders(benchmark::State &state) {
  ZbapiInfo info{0, 2, 0, 0, 0};
  ZbapiStartup(&info);
  int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::string dir = freshDir();
    writeArea(dir, count);
    readHeaders(dir, count);
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetComplexityN(count);
}

}  // namespace

BENCHMARK(BM_WriteThenReadHeaders)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
