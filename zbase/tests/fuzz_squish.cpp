// Fuzz target: a Squish base built from the input is opened and every message read
// whole (header, control information, text in small pieces, sizes, hash, unique id
// both ways); a flag adds a new message and erases one, walking the free chain.
//
// Input: one flag byte (bit 0: also write and erase), a 32-bit little-endian length
// L, then L bytes of .sqd (fewer at the end of the input) and the rest as .sqi.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "ferronlib/lefield.h"
#include "zbase/tests/fuzzarea.h"
#include "zbase/zbase.h"

namespace {

void readEverything(AreaHandle *area) {
  // A count far beyond what the files hold fails fast per message; a bound keeps a
  // run short all the same.
  const uint32_t last = std::min<uint32_t>(area->count, 4096);
  for (uint32_t n = 1; n <= last; ++n) {
    area->ops->RecipientHash(area, n);
    uint32_t uid = area->ops->UidOfNumber(area, n);
    if (n % 64 == 1) area->ops->NumberOfUid(area, uid, static_cast<int>(n % 3));
    readWholeMsg(area, n);
  }
  area->ops->FetchHighWater(area);
}

void writeAndErase(AreaHandle *area) {
  MsgHandle *m = area->ops->AccessMsg(area, MSGMODE_CREATE, MSGNUM_NEW);
  if (m) {
    MsgHeader h;
    std::memset(&h, 0, sizeof h);
    std::strcpy(h.to, "All");
    std::strcpy(h.ftsDate, "05 Mar 24  13:17:42");
    static const char text[] = "fuzz text";
    area->ops->WriteMsg(m, 0, &h, text, sizeof text - 1, sizeof text - 1, 4, "\x01" "ABC");
    area->ops->ReleaseMsg(m);
  }
  if (area->count > 0) area->ops->EraseMsg(area, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5) return 0;
  const std::string base = scratchDir("zbase-fuzzsq-") + "/area";
  const uint32_t split = getLE32(data + 1);
  const size_t rest = size - 5;
  const size_t sqd = std::min<size_t>(split, rest);
  fuzzWriteFile(base + ".sqd", data + 5, sqd);
  fuzzWriteFile(base + ".sqi", data + 5 + sqd, rest - sqd);
  AreaHandle *area = OpenAreaOfType(base.c_str(), AREAMODE_EXISTING, AREATYPE_SQUISH);
  if (!area) return 0;
  readEverything(area);
  if (data[0] & 1) {
    writeAndErase(area);
    readEverything(area);
  }
  area->ops->ShutArea(area);
  return 0;
}
