// The nodelist checksum test's halves: the first line's checksum and the body's CRC-16.
#include "nodelist/nlcheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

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

// c * x^8n modulo the CRC polynomial: the value a CRC register holding c has after n
// zero bytes, so that CRC(A then B) = shifted(CRC(A), length of B) ^ CRC-from-0(B).
uint16_t mulMod(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (int bit = 15; bit >= 0; --bit)
    if (b & (1u << bit)) product ^= a << bit;
  for (int bit = 30; bit >= 16; --bit)
    if (product & (1u << bit)) product ^= 0x11021u << (bit - 16);
  return static_cast<uint16_t>(product);
}

uint16_t shifted(uint16_t crc, uint64_t bytes) {
  uint32_t power = 1, square = 0x100;  // x^0 and x^8
  for (; bytes; bytes >>= 1) {
    if (bytes & 1) power = mulMod(power, square);
    square = mulMod(square, square);
  }
  return mulMod(crc, power);
}

// One part of the body: its bytes from `from` up to `to` (to the end of the file for the
// last part) or up to a ^Z, summed from 0.
struct BodyPart {
  uint64_t from = 0, to = 0;
  bool last = false;
  uint16_t crc = 0;
  uint64_t fed = 0;
  bool stopped = false, failed = false;
};

void sumPart(int fd, BodyPart *part) {
  std::vector<char> buf(kListBodyBlock);
  uint64_t at = part->from;
  while (part->last || at < part->to) {
    size_t want = part->last ? buf.size() : static_cast<size_t>(std::min<uint64_t>(buf.size(), part->to - at));
    ssize_t n = ::pread(fd, buf.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      part->failed = true;
      return;
    }
    if (n == 0) return;
    size_t fed = crc16UpdateUntil(&part->crc, buf.data(), static_cast<size_t>(n), 0x1A);
    part->fed += fed;
    at += static_cast<uint64_t>(n);
    if (fed < static_cast<size_t>(n)) {
      part->stopped = true;
      return;
    }
  }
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
    // The first ^Z ends the data.
    if (crc16UpdateUntil(&crc, data, static_cast<size_t>(n), 0x1A) < static_cast<size_t>(n)) break;
  }
  return crc;
}

long crcOfListBody(int fd, uint64_t from) {
  // A part of a few megabytes per processor, up to four: each reader copies and sums its
  // part on a processor of its own, where one reader would spend the copying and the
  // summing one after the other. A short body is read in one part.
  constexpr uint64_t kPartAtLeast = 2u << 20;
  constexpr size_t kMostParts = 4;
  struct stat st;
  uint64_t size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  const uint64_t body = size > from ? size - from : 0;
  const size_t processors = std::max<size_t>(1, std::thread::hardware_concurrency());
  const size_t count = static_cast<size_t>(
      std::max<uint64_t>(1, std::min<uint64_t>({body / kPartAtLeast, kMostParts, processors})));
  std::vector<BodyPart> parts(count);
  const uint64_t each = count == 1 ? 0 : (size - from) / count;
  for (size_t k = 0; k < count; ++k) {
    parts[k].from = from + k * each;
    parts[k].to = from + (k + 1) * each;
    parts[k].last = k + 1 == count;
  }
  std::vector<std::thread> helpers;
  try {
    for (size_t k = 1; k < count; ++k) helpers.emplace_back(sumPart, fd, &parts[k]);
  } catch (const std::system_error &) {
    // No thread to be had: the parts are summed here, one after the other.
  }
  sumPart(fd, &parts[0]);
  for (std::thread &helper : helpers) helper.join();
  for (size_t k = helpers.size() + 1; k < count; ++k) sumPart(fd, &parts[k]);
  uint16_t crc;
  crc16Init(&crc);
  for (const BodyPart &part : parts) {
    if (part.failed) return -1;
    crc = static_cast<uint16_t>(shifted(crc, part.fed) ^ part.crc);
    // The first ^Z ends the data; what lies after it does not count, read or not.
    if (part.stopped) break;
  }
  return crc;
}
