// Fuzzing the address parser with arbitrary bytes: no crash, no read past the text,
// and the parser's own promises hold for every input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ferronlib/ftnaddr.h"

namespace {

bool sameAddr(const FtnAddr &a, const FtnAddr &b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point &&
         std::memcmp(a.domain, b.domain, sizeof a.domain) == 0;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the required set; the rest is the address text.
  int required = data[0] & 0x1F;
  const char *text = reinterpret_cast<const char *>(data + 1);
  size_t length = size - 1;

  FtnAddr preset{};
  preset.zone = 3;
  preset.net = 33;
  preset.node = 333;
  preset.point = 3333;
  std::memcpy(preset.domain, "dflt\0ABCD", 9);

  // Unterminated: parseFtnAddr must stay within length.
  FtnAddr a = preset;
  const char *end = nullptr;
  int r = parseFtnAddr(text, &a, length, required, &end);
  check(end >= text && end <= text + length);
  if (r & FTNADDR_ERROR) {
    check(sameAddr(a, preset) && end == text);
  } else {
    check((r & ~0x1F) == 0 && (required & ~r) == 0);
    if (r & FTNADDR_ZONE) check(a.zone >= 1 && a.zone <= 32767);
    if (r & FTNADDR_NET) check(a.net >= 1 && a.net <= 32767);
    if (r & FTNADDR_NODE) check(a.node >= -1);
    if (r & FTNADDR_POINT) check(a.point >= -1);
    if (r & FTNADDR_DOMAIN) check(std::strlen(a.domain) <= 8);
  }

  // Terminated: parseFtnAddrZ on the same bytes agrees with the prefix parse.
  std::string copy(text, length);
  FtnAddr b = preset;
  const char *endZ = nullptr;
  int rz = parseFtnAddrZ(copy.c_str(), &b, required, &endZ);
  check(rz == r && sameAddr(a, b) && endZ - copy.c_str() == end - text);

  const char *numEnd = nullptr;
  read_ftn_long(copy.c_str(), &numEnd);
  check(numEnd >= copy.c_str() && numEnd <= copy.c_str() + copy.size());
  return 0;
}
