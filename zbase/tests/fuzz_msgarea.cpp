// Fuzz target: a *.MSG area built from the input is opened and every message read
// whole (header, control information, text in small pieces, sizes, hash).
//
// Input: one byte whose low bit makes the area echomail, then records of a length
// byte n (0 ends the input) and a file number byte, followed by the file's content:
// the next n + 190 bytes (fewer at the end of the input).
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "zbase/tests/fuzzarea.h"
#include "zbase/zbase.h"

namespace {

void buildArea(const std::string &dir, const uint8_t *data, size_t size) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  size_t at = 1;
  for (int files = 0; at + 2 <= size && files < 8; ++files) {
    size_t len = data[at];
    unsigned number = data[at + 1];
    at += 2;
    if (len == 0) break;
    size_t take = std::min(size - at, len + 190);
    fuzzWriteFile(dir + "/" + std::to_string(number) + ".msg", data + at, take);
    at += take;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string dir = scratchDir("zbase-fuzzmsg-") + "/area";
  buildArea(dir, data, size);
  uint32_t type = size && (data[0] & 1) ? AREATYPE_MSG | AREATYPE_ECHO : AREATYPE_MSG;
  AreaHandle *area = OpenAreaOfType(dir.c_str(), AREAMODE_EXISTING, type);
  if (!area) return 0;
  for (uint32_t n = 1; n <= area->count; ++n) {
    area->ops->RecipientHash(area, n);
    readWholeMsg(area, n);
  }
  area->ops->FetchHighWater(area);
  area->ops->ShutArea(area);
  return 0;
}
