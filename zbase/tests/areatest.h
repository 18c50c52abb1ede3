// Small helpers for tests on message bases: a file read whole (slurp, from the test
// support library), a little-endian field of its bytes, and a message fetched
// whole through its area's operations.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ferronlib/lefield.h"
#include "testsupport/files.h"
#include "zbase/zbase.h"

inline uint32_t le32(const std::string &s, size_t at) { return getLE32(s.data() + at); }
inline uint16_t le16(const std::string &s, size_t at) { return getLE16(s.data() + at); }

struct Fetched {
  MsgHeader hdr{};
  std::string text, ctrl;
};

// Message n with its header, its whole text and its control information; false when
// it cannot be opened or read.
inline bool fetch(AreaHandle *a, uint32_t n, Fetched *out) {
  MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, n);
  if (!m) return false;
  uint32_t tl = a->ops->TextSize(m), cl = a->ops->CtrlSize(m);
  std::vector<char> text(tl + 1), ctrl(cl + 1);
  int32_t got = a->ops->FetchMsg(m, &out->hdr, 0, tl + 1, text.data(), cl + 1, ctrl.data());
  a->ops->ReleaseMsg(m);
  if (got < 0) return false;
  out->text.assign(text.data(), static_cast<size_t>(got));
  out->ctrl = ctrl.data();
  return true;
}
