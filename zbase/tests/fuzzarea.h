// Support for the fuzz targets on message areas: one scratch directory for the whole
// run, and a message read whole through its area's operations.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "zbase/zbase.h"

// Made from the mkdtemp pattern on the first call, which also starts the library;
// removed when the run exits.
inline const std::string &scratchDir(const char *pattern) {
  static std::string dir;
  if (dir.empty()) {
    std::string tmpl = pattern;
    if (!mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
    std::atexit([] { std::filesystem::remove_all(dir); });
    ZbapiInfo info{0, 2, 0, 0, 0};
    ZbapiStartup(&info);
  }
  return dir;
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
