// Fuzz target: a JAM base made of fuzzer bytes is opened and every message read; some
// inputs also rewrite and erase a message. Input: flags (1 byte: bit 0 netmail, bit 1
// rewrite, bit 2 erase), .jdx length and .jdt length (u16 each, little-endian), then
// the .jdx, the .jdt and the rest as the .jhr.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ferronlib/lefield.h"
#include "ferronlib/log.h"
#include "testsupport/fuzzinput.h"
#include "zbase/zbase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = [] {
    ZbapiInfo info{0, 2, 0, 0, 0};
    ZbapiStartup(&info);
    // Damaged subfields are logged; keep those lines out of the fuzzer's output.
    logConfigureRaw(nullptr, 0, "", nullptr);
    logStart("/dev/null", "fuzz_jam");
    return true;
  }();
  (void)started;
  if (size < 5) return 0;
  uint8_t flags = data[0];
  size_t jdxLen = getLE16(data + 1);
  size_t jdtLen = getLE16(data + 3);
  data += 5;
  size -= 5;
  jdxLen = jdxLen < size ? jdxLen : size;
  jdtLen = jdtLen < size - jdxLen ? jdtLen : size - jdxLen;
  const std::string base = fuzzScratchDir("zbase-fuzzjam-") + "/b";
  // The lastread file the library makes stays with the input that made it.
  ::unlink((base + ".jlr").c_str());
  fuzzWriteFile(base + ".jdx", data, jdxLen);
  fuzzWriteFile(base + ".jdt", data + jdxLen, jdtLen);
  fuzzWriteFile(base + ".jhr", data + jdxLen + jdtLen, size - jdxLen - jdtLen);

  AreaHandle *a = OpenAreaOfType(base.c_str(), AREAMODE_EXISTING, (flags & 1) ? AREATYPE_JAM : AREATYPE_JAM | AREATYPE_ECHO);
  if (!a) return 0;
  std::vector<char> text(4096), ctrl(4096);
  for (uint32_t n = 1; n <= a->count && n <= 64; ++n) {
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READWRITE, n);
    if (!m) continue;
    MsgHeader h;
    a->ops->TextSize(m);
    a->ops->CtrlSize(m);
    a->ops->FetchMsg(m, &h, 0, static_cast<uint32_t>(text.size()), text.data(), static_cast<uint32_t>(ctrl.size()),
                     ctrl.data());
    a->ops->FetchMsg(m, nullptr, 7, 13, text.data(), 0, nullptr);
    if (n == 1 && (flags & 2)) a->ops->WriteMsg(m, 0, &h, nullptr, 0, 0, 0, nullptr);
    a->ops->ReleaseMsg(m);
    a->ops->RecipientHash(a, n);
    a->ops->UidOfNumber(a, n);
  }
  a->ops->NumberOfUid(a, 3, 1);
  a->ops->FetchHighWater(a);
  if (flags & 4) a->ops->EraseMsg(a, 1);
  a->ops->ShutArea(a);
  return 0;
}
