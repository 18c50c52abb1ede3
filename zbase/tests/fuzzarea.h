// Support for the fuzz targets on message areas: the run's scratch directory with the
// library started, and a message read whole through its area's operations.
#pragma once
#include <cstdint>
#include <string>

#include "testsupport/fuzzinput.h"
#include "zbase/zbase.h"

// fuzzScratchDir of the prefix; the first call also starts the library.
inline const std::string &scratchDir(const char *prefix) {
  static const bool started = [] {
    ZbapiInfo info{0, 2, 0, 0, 0};
    ZbapiStartup(&info);
    return true;
  }();
  (void)started;
  return fuzzScratchDir(prefix);
}

// Header and control information in one fetch, then the text in pieces of 32 bytes,
// then both sizes.
inline void readWholeMsg(AreaHandle *area, uint32_t n) {
  MsgHandle *m = area->ops->AccessMsg(area, MSGMODE_READ, n);
  if (!m) return;
  MsgHeader h;
  char ctrl[64], text[33];
  area->ops->FetchMsg(m, &h, 0, 0, nullptr, sizeof ctrl, ctrl);
  for (uint32_t off = 0; off < 100000;) {
    int32_t got = area->ops->FetchMsg(m, nullptr, off, 32, text, 0, nullptr);
    if (got <= 0) break;
    off += static_cast<uint32_t>(got);
  }
  area->ops->TextSize(m);
  area->ops->CtrlSize(m);
  area->ops->ReleaseMsg(m);
}
