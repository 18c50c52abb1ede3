// Checksums over buffers, texts and whole files: CRC-32 (ISO 3309), CRC-16 (XMODEM),
// a 16-bit rotating sum and a folded 32-bit byte sum.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ferronlib/memory.h"
#include "veldra/veldra.h"

namespace {

// Every block but the last must be filled to this size, because forEachBlock takes a shorter read
// as the end of the file.
constexpr size_t kFileBlock = 80000;

struct CrcTables {
  uint32_t crc32[256];
  uint16_t crc16[256];
};

// Runs at compile time, so no setup call is needed before the first checksum. The CRC-32 half
// shifts right and the CRC-16 half shifts left; the lookups in crc32OfBuffer and crc16OfBuffer
// must shift the same way.
constexpr CrcTables makeTables() {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t.crc32[i] = c;
    uint16_t d = static_cast<uint16_t>(i << 8);
    // The cast drops the bit shifted out at the top. For i = 1, seven shifts take d from 0x0100 to
    // 0x8000, and the eighth gives 0x10000 ^ 0x1021, cut to 0x1021.
    for (int k = 0; k < 8; ++k) d = static_cast<uint16_t>((d & 0x8000) ? (d << 1) ^ 0x1021 : d << 1);
    t.crc16[i] = d;
  }
  return t;
}

constexpr CrcTables kTables = makeTables();
static_assert(kTables.crc32[1] == 0x77073096u);
static_assert(kTables.crc16[1] == 0x1021u);

// Rotates right by one bit, then adds the byte as a signed value modulo 65536: sum 0x0001 with
// byte 0xFF becomes 0x8000, then 0x7FFF.
uint16_t rotAdd(uint16_t sum, unsigned char byte) {
  sum = static_cast<uint16_t>((sum >> 1) | (sum << 15));
  return static_cast<uint16_t>(sum + static_cast<int8_t>(byte));
}

// Runs consume over the file in blocks; false when the file cannot be opened.
template <typename Consume>
bool forEachBlock(const char *path, Consume consume) {
  if (!path) return false;
  FILE *f = std::fopen(path, "rb");
  if (!f) return false;
  auto *buffer = static_cast<unsigned char *>(allocOrDie(kFileBlock));
  for (;;) {
    size_t n = std::fread(buffer, 1, kFileBlock, f);
    // A file whose size is an exact multiple of the block ends with a read of 0 bytes. Skipping it
    // lets a consumer rely on p[0].
    if (n > 0) consume(buffer, n);
    if (n < kFileBlock) break;
  }
  std::free(buffer);
  std::fclose(f);
  return true;
}

}  // namespace

// Works on the raw register. The start value and the final complement are left to the caller, so
// the result for one block can be passed in as crc for the next.
uint32_t crc32OfBuffer(const void *buffer, size_t length, uint32_t crc) {
  if (!buffer) return crc;
  const auto *p = static_cast<const unsigned char *>(buffer);
  for (size_t i = 0; i < length; ++i) crc = kTables.crc32[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t crc32OfText(const char *text, uint32_t crc) {
  return text ? crc32OfBuffer(text, std::strlen(text), crc) : crc;
}

uint32_t crc32OfFile(const char *path) {
  uint32_t crc = 0xFFFFFFFFu;
  if (!forEachBlock(path, [&crc](const unsigned char *p, size_t n) { crc = crc32OfBuffer(p, n, crc); }))
    return 0;
  // An empty file gives ~0xFFFFFFFF = 0, the same value as a file that cannot be opened.
  return ~crc;
}

uint16_t crc16OfBuffer(const void *buffer, size_t length, uint16_t crc) {
  if (!buffer) return crc;
  const auto *p = static_cast<const unsigned char *>(buffer);
  for (size_t i = 0; i < length; ++i)
    crc = static_cast<uint16_t>((crc << 8) ^ kTables.crc16[((crc >> 8) ^ p[i]) & 0xFF]);
  return crc;
}

uint16_t crc16OfText(const char *text, uint16_t crc) {
  return text ? crc16OfBuffer(text, std::strlen(text), crc) : crc;
}

uint16_t crc16OfFile(const char *path) {
  uint16_t crc = 0;
  if (!forEachBlock(path, [&crc](const unsigned char *p, size_t n) { crc = crc16OfBuffer(p, n, crc); }))
    return 0;
  return crc;
}

uint16_t rotSum16OfBuffer(const void *buffer, size_t length) {
  if (!buffer || length == 0) return 0;
  const auto *p = static_cast<const unsigned char *>(buffer);
  uint16_t sum = static_cast<uint16_t>(static_cast<int8_t>(p[0]));
  for (size_t i = 1; i < length; ++i) sum = rotAdd(sum, p[i]);
  return sum;
}

uint16_t rotSum16OfText(const char *text) { return text ? rotSum16OfBuffer(text, std::strlen(text)) : 0; }

uint16_t rotSum16OfFile(const char *path) {
  uint16_t sum = 0;
  // Kept across blocks, so only the first byte of the file, not of each block, is loaded without a
  // rotation.
  bool first = true;
  forEachBlock(path, [&](const unsigned char *p, size_t n) {
    size_t i = 0;
    if (first) {
      sum = static_cast<uint16_t>(static_cast<int8_t>(p[0]));
      first = false;
      i = 1;
    }
    for (; i < n; ++i) sum = rotAdd(sum, p[i]);
  });
  return sum;
}

namespace {
// Adds the two halves once, so the result can need 17 bits: a single byte 0xFF sums to 0xFFFFFFFF
// and folds to 0x1FFFE.
uint32_t foldSum(uint32_t s) { return (s & 0xFFFFu) + (s >> 16); }
uint32_t addSigned(uint32_t s, const unsigned char *p, size_t n) {
  for (size_t i = 0; i < n; ++i) s += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p[i])));
  return s;
}
}  // namespace

uint32_t byteSum32OfBuffer(const void *buffer, size_t length) {
  if (!buffer || length == 0) return 0;
  return foldSum(addSigned(0, static_cast<const unsigned char *>(buffer), length));
}

uint32_t byteSum32OfText(const char *text) { return text ? byteSum32OfBuffer(text, std::strlen(text)) : 0; }

uint32_t byteSum32OfFile(const char *path, uint32_t *count) {
  uint32_t s = 0;
  uint32_t bytes = 0;
  bool opened = forEachBlock(path, [&](const unsigned char *p, size_t n) {
    // The sum stays unfolded between blocks and is folded once at the end, which gives the same
    // result as byteSum32OfBuffer over the same bytes.
    s = addSigned(s, p, n);
    bytes += static_cast<uint32_t>(n);
  });
  if (count) *count = bytes;
  return opened ? foldSum(s) : 0;
}
