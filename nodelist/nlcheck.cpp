// The nodelist checksum test's halves: the first line's checksum and the body's CRC-16.
#include "nodelist/nlcheck.h"

#include <climits>
#include <cstring>

#include "nodelist/listcrc.h"

namespace {

struct CrcScan {
  enum { BeforeColon, BeforeDigits, InDigits, Done } state = BeforeColon;
  unsigned long value = 0;
};

int scanHeaderBytes(void *ctx, const char *bytes, size_t n) {
  auto *scan = static_cast<CrcScan *>(ctx);
  for (size_t i = 0; i < n && scan->state != CrcScan::Done; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    bool digit = c >= '0' && c <= '9';
    switch (scan->state) {
      case CrcScan::BeforeColon:
        if (c == ':') scan->state = CrcScan::BeforeDigits;
        break;
      case CrcScan::BeforeDigits:
        if (!digit) break;
        scan->state = CrcScan::InDigits;
        [[fallthrough]];
      case CrcScan::InDigits:
        if (!digit) {
          scan->state = CrcScan::Done;
          break;
        }
        if (scan->value > (ULONG_MAX - 9) / 10)
          scan->value = ULONG_MAX;
        else
          scan->value = scan->value * 10 + (c - '0');
        break;
      case CrcScan::Done:
        break;
    }
  }
  return 0;
}

}  // namespace

int scanHeaderCrc(PieceReader &file, unsigned long *crc) {
  CrcScan scan;
  int r = file.passLine(scanHeaderBytes, &scan);
  if (r < 0) return -1;
  if (r == 0 || scan.state == CrcScan::BeforeColon || scan.state == CrcScan::BeforeDigits)
    return 0;
  *crc = scan.value;
  return 1;
}

long crcOfListBody(PieceReader &file) {
  uint16_t crc;
  crc16Init(&crc);
  for (;;) {
    const char *data = nullptr;
    long n = file.nextBlock(&data);
    if (n < 0) return -1;
    if (n == 0) break;
    const void *eof = std::memchr(data, 0x1A, static_cast<size_t>(n));
    size_t take = eof ? static_cast<size_t>(static_cast<const char *>(eof) - data)
                      : static_cast<size_t>(n);
    crc16Update(&crc, data, take);
    if (eof) break;
  }
  return crc;
}
