// What the message base benchmarks write and read: one header, control information
// and text for every message (the caller numbers the subjects), messages written so,
// and a pass over all headers of an area in order.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zbase/zbase.h"

inline MsgHeader benchMsgHeader() {
  MsgHeader h;
  std::memset(&h, 0, sizeof h);
  std::strcpy(h.from, "Bench Sender");
  std::strcpy(h.to, "All");
  h.orig = {2, 5020, 1, 0, {}};
  h.dest = {2, 5020, 2, 0, {}};
  h.attr = MSGATTR_LOCAL;
  h.dateWritten = h.dateArrived = {0x5865, 0x6A35};
  return h;
}

inline const std::string kBenchCtrl = "\x01MSGID: 2:5020/1 12345678\x01PID: bench";
inline const std::string kBenchText(400, 'x');

// count new messages, their subjects numbered from first; with replies, each replies
// to the unique id first + its place, the one before it in a new Squish base. Aborts
// when one cannot be written.
inline void writeBenchMessages(AreaHandle *a, uint32_t count, uint32_t first, bool replies = false) {
  MsgHeader h = benchMsgHeader();
  std::strcpy(h.ftsDate, "05 Mar 24  13:17:42");
  const std::string &ctrl = kBenchCtrl, &text = kBenchText;
  for (uint32_t i = 0; i < count; ++i) {
    std::snprintf(h.subject, sizeof h.subject, "Message %u", first + i);
    h.replyTo = replies ? first + i : 0;
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
    if (!m || a->ops->WriteMsg(m, 0, &h, text.c_str(), static_cast<uint32_t>(text.size()),
                               static_cast<uint32_t>(text.size()), static_cast<uint32_t>(ctrl.size()),
                               ctrl.c_str()) != 0)
      std::abort();
    a->ops->ReleaseMsg(m);
  }
}

inline void readAllHeaders(AreaHandle *a) {
  MsgHeader h;
  for (uint32_t n = 1; n <= a->count; ++n) {
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, n);
    if (!m || a->ops->FetchMsg(m, &h, 0, 0, nullptr, 0, nullptr) < 0) std::abort();
    benchmark::DoNotOptimize(h.subject[0]);
    a->ops->ReleaseMsg(m);
  }
}
