// Speed of JAM areas: writing N messages into a fresh base and reading them all back,
// which must stay linear in N.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/scratch.h"
#include "zbase/zbase.h"

namespace {

// Times storing and fetching through the area's ops table: for every message AccessMsg, then
// WriteMsg or FetchMsg, then ReleaseMsg, with ShutArea at the end. writeAll builds each message
// from benchHeader and the shared benchText. BM_JamWrite times writeAll whole, opening and
// shutting included, on a new directory per iteration. BM_JamReadBack calls it once before its
// loop and times only the reopening, reading and shutting of that one base.
MsgHeader benchHeader(int k) {
  MsgHeader h{};
  std::strcpy(h.from, "Bench Sender");
  // Recipients repeat after 97 messages: message 97 goes to "Reader 0" again.
  std::snprintf(h.to, sizeof h.to, "Reader %d", k % 97);
  std::snprintf(h.subject, sizeof h.subject, "Subject of message %d", k);
  h.attr = MSGATTR_LOCAL;
  h.dateWritten = {0x5865, 0x6A35};
  h.dateArrived = {0x5865, 0x6A35};
  return h;
}

// About 400 bytes of body, as an echomail message with its SEEN-BY and PATH lines.
const std::string &benchText() {
  static const std::string text = [] {
    // A sentence is 61 bytes, so the loop stops after six, at 366; the two closing lines bring the
    // text to 404.
    std::string t;
    while (t.size() < 340) t += "The quick brown fox jumps over the lazy dog again and again.\r";
    return t + "SEEN-BY: 5020/1 2 3 4 5\r\x01PATH: 5020/1\r";
  }();
  return text;
}

void writeAll(const std::string &base, int count) {
  AreaHandle *a = OpenAreaOfType(base.c_str(), AREAMODE_CREATE, AREATYPE_JAM | AREATYPE_ECHO);
  if (!a) std::abort();
  const std::string &text = benchText();
  for (int k = 0; k < count; ++k) {
    MsgHeader h = benchHeader(k);
    std::string ctrl = "\x01MSGID: 2:5020/1 " + std::to_string(k) + "\x01PID: bench";
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
    // The control length counts the terminating NUL that c_str() supplies; the text lengths do
    // not.
    if (!m || a->ops->WriteMsg(m, 0, &h, text.data(), static_cast<uint32_t>(text.size()),
                               static_cast<uint32_t>(text.size()), static_cast<uint32_t>(ctrl.size() + 1),
                               ctrl.c_str()) != 0)
      std::abort();
    a->ops->ReleaseMsg(m);
  }
  a->ops->ShutArea(a);
}

void BM_JamWrite(benchmark::State &state) {
  ZbapiInfo info{0, 2, 0, 0, 0};
  ZbapiStartup(&info);
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    TempDir dir("jambench-");
    state.ResumeTiming();
    writeAll(dir.path("area"), count);
    state.PauseTiming();
    // Removed by hand while the clock is stopped, so that deleting the files stays out of the
    // write time.
    dir.remove();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetComplexityN(count);
}

void BM_JamReadBack(benchmark::State &state) {
  ZbapiInfo info{0, 2, 0, 0, 0};
  ZbapiStartup(&info);
  const int count = static_cast<int>(state.range(0));
  TempDir dir("jambench-");
  const std::string base = dir.path("area");
  writeAll(base, count);
  // Allocated once, outside the timed loop; 4096 bytes hold the whole 404-byte text in one fetch.
  std::vector<char> text(4096), ctrl(1024);
  for (auto _ : state) {
    // Opened anew in each iteration, so the time includes loading what a fresh handle needs.
    AreaHandle *a = OpenAreaOfType(base.c_str(), AREAMODE_EXISTING, AREATYPE_JAM | AREATYPE_ECHO);
    if (!a) std::abort();
    for (uint32_t n = 1; n <= a->count; ++n) {
      MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, n);
      if (!m) std::abort();
      MsgHeader h;
      benchmark::DoNotOptimize(a->ops->FetchMsg(m, &h, 0, static_cast<uint32_t>(text.size()), text.data(),
                                                static_cast<uint32_t>(ctrl.size()), ctrl.data()));
      a->ops->ReleaseMsg(m);
    }
    a->ops->ShutArea(a);
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetComplexityN(count);
}

}  // namespace

// Runs 1000, 10000 and 100000 messages; the linear fit uses the count given to SetComplexityN.
BENCHMARK(BM_JamWrite)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_JamReadBack)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
