// Reading every message of a large Squish or JAM area through read_message: the time
// per message must stay flat from 10,000 to 100,000 messages. Moving every message of an
// area into another, each copy read back before its original goes: the time per message
// must stay flat from 1,000 to 10,000 messages.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "korvo/msg/msgcopy.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/readmsg.h"
#include "korvo/msg/tests/msgdrv_fixture.h"
#include "zbase/zbase.h"

namespace {

// A base of count echomail messages of about 400 bytes, written through the library.
void fill_base(const std::string &name, uint32_t type, int64_t count) {
  AreaHandle *a = OpenAreaOfType(name.c_str(), AREAMODE_CREATE, type | AREATYPE_ECHO);
  // A benchmark has no test assertions, so a failed setup aborts instead of timing an incomplete
  // base.
  if (!a) std::abort();
  const std::string ctrl = "\1MSGID: 2:5020/52 12345678\1PID: bench";
  std::string text;
  // Six lines of 62 bytes make 372, and the tear, origin and SEEN-BY lines below bring the text to
  // 431 bytes.
  for (int i = 0; i < 6; ++i) text += "A line of echomail text that fills up the message body a bit.\r";
  text += "--- bench\r * Origin: Bench (2:5020/52)\rSEEN-BY: 5020/1 2 3\r";
  for (int64_t i = 0; i < count; ++i) {
    MsgHeader h{};
    std::strcpy(h.from, "Sender Name");
    std::strcpy(h.to, "All");
    std::strcpy(h.subject, "Benchmark");
    h.orig = {2, 5020, 52, 0, {}};
    h.dateWritten = h.dateArrived = {0x5865, 0x6A35};
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
    if (!m) std::abort();
    // The text goes out in one call, with its length given without the NUL, while the control
    // length counts the terminator, hence the + 1.
    a->ops->WriteMsg(m, 0, &h, text.c_str(), static_cast<uint32_t>(text.size()), static_cast<uint32_t>(text.size()),
                     static_cast<uint32_t>(ctrl.size() + 1), ctrl.c_str());
    a->ops->ReleaseMsg(m);
  }
  a->ops->ShutArea(a);
}

// The base is filled once, outside the timed loop. Each iteration then times a whole pass: scan,
// read and release of every message, and close.
void read_all(benchmark::State &state, int32_t base_type) {
  ZbapiInfo info{2, 2, 0, 0, 0};
  ZbapiStartup(&info);
  TempDir dir;
  const std::string name = dir.path("bench");
  fill_base(name, base_type == BASE_JAM ? AREATYPE_JAM : AREATYPE_SQUISH, state.range(0));
  AreaRec *area = setup_area(base_type, AREA_ECHO, name);
  const MsgDriver *driver = current_driver();
  // This must follow setup_area, which sets the flag to 1. With it off, the pass measures reading
  // without also marking messages as received.
  mark_on_read = 0;
  for (auto _ : state) {
    const int32_t count = driver->scan_area(area);
    for (int32_t n = 1; n <= count; ++n) {
      MsgRec *m = read_message(static_cast<uint32_t>(n));
      if (!m) std::abort();
      benchmark::DoNotOptimize(m->first_line);
      release_message(m);
    }
    driver->close_area();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  teardown_area();
}

void BM_ReadSquish(benchmark::State &state) { read_all(state, BASE_SQUISH); }
void BM_ReadJam(benchmark::State &state) { read_all(state, BASE_JAM); }

// Squish into *.MSG or *.MSG into Squish: every message of the source area, marked.
void move_all(benchmark::State &state, int32_t from, int32_t to) {
  ZbapiInfo info{2, 2, 0, 0, 0};
  ZbapiStartup(&info);
  const int64_t count = state.range(0);
  for (auto _ : state) {
    // A move empties its source, so each iteration needs newly built areas; building them is kept
    // out of the measured time.
    state.PauseTiming();
    MsgFixtureDir dir;
    const std::string squish = dir.file("squish"), msg = dir.file("msg");
    std::filesystem::create_directories(msg);
    if (from == BASE_SQUISH) {
      fill_base(squish, AREATYPE_SQUISH, count);
    } else {
      std::string text;
      for (int i = 0; i < 6; ++i) text += "A line of echomail text that fills up the message body a bit.\r";
      // File numbers start at 2 because 1.msg is the tosser's high-water mark. A count of 1000
      // gives 2.msg to 1001.msg, which the area presents as positions 1 to 1000.
      for (int64_t n = 2; n < count + 2; ++n)
        spit(msg + "/" + std::to_string(n) + ".msg", msg_file("Sender Name", "All", "Benchmark", text));
    }
    // The source becomes area 0 and the target area 1, the index passed to transfer_messages
    // below. The order is fixed, since setup_area discards any existing table and add_test_area
    // appends to it.
    setup_area(from, AREA_ECHO, from == BASE_SQUISH ? squish : msg);
    add_test_area(to, AREA_ECHO, to == BASE_SQUISH ? squish : msg);
    select_area_bare(0);
    std::vector<uint32_t> all(static_cast<size_t>(count));
    // Message positions are 1-based, so slot 0 holds 1 and the last slot holds count.
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint32_t>(i + 1);
    state.ResumeTiming();
    const std::vector<int> outcome = transfer_messages(all, 1, MOVE_MESSAGE, select_area_bare);
    state.PauseTiming();
    // Every message must have been stored in the target; otherwise the time would cover less work
    // than the item count claims.
    for (int o : outcome)
      if (o != COPY_STORED) std::abort();
    current_driver()->close_area();
    teardown_area();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_MoveSquishToMsg(benchmark::State &state) { move_all(state, BASE_SQUISH, BASE_MSG); }
void BM_MoveMsgToSquish(benchmark::State &state) { move_all(state, BASE_MSG, BASE_SQUISH); }

// The two sizes differ by a factor of ten, so a flat time per message shows as a total about ten
// times larger. One iteration per size keeps the costly setup to a single run.
BENCHMARK(BM_MoveSquishToMsg)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MoveMsgToSquish)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadSquish)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadJam)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
