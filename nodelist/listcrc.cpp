// The nodelist CRC-16: the one-table form, and a carry-less multiply path for long spans
// (real nodelists are megabytes and lstcheck should run at the speed of reading them).
#include "nodelist/listcrc.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define LISTCRC_HAVE_CLMUL 1
#endif

namespace {

constexpr uint32_t kPoly = 0x1021;

constexpr std::array<uint16_t, 256> makeTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ kPoly) : (crc << 1);
    table[i] = static_cast<uint16_t>(crc);
  }
  return table;
}

// Entry i is the CRC of the single byte i.
constexpr std::array<uint16_t, 256> kTable = makeTable();

}  // namespace

void crc16Init(uint16_t *crc) { *crc = 0; }

void crc16UpdateBytewise(uint16_t *crc, const void *bytes, size_t length) {
  const auto *p = static_cast<const unsigned char *>(bytes);
  uint16_t value = *crc;
  for (size_t i = 0; i < length; ++i)
    value = static_cast<uint16_t>((value << 8) ^ kTable[((value >> 8) ^ p[i]) & 0xFF]);
  *crc = value;
}

#ifdef LISTCRC_HAVE_CLMUL
namespace {

// x^n mod P, the factors that move a 64-bit half n bits further down the message.
constexpr uint64_t xPowMod(unsigned n) {
  uint32_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if (r & 0x10000) r ^= 0x10000 | kPoly;
  }
  return r;
}

bool cpuHasClmul() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return (c & bit_PCLMUL) && (c & bit_SSSE3);
}

// The 512-bit form needs the instructions and an operating system that saves the
// registers (XCR0: SSE, AVX and the three AVX-512 states).
bool cpuHasWideClmul() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE)) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  if (!(b & bit_AVX512F) || !(b & bit_AVX512BW) || !(c & bit_VPCLMULQDQ)) return false;
  unsigned lo = 0, hi = 0;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (lo & 0xE6) == 0xE6;
}

const bool kUseClmul = cpuHasClmul();
const bool kUseWideClmul = kUseClmul && cpuHasWideClmul();

// The message is read as one polynomial, first byte highest, so each 16-byte block is
// byte-reversed into a 128-bit lane. A lane A stands for A(x)*x^n further on; folding it
// over n bits replaces A by hi(A)*(x^(n+64) mod P) + lo(A)*(x^n mod P), which is congruent
// modulo P and fits in 128 bits again. Four lanes run side by side over 64-byte strides.
__attribute__((target("pclmul,ssse3"))) inline __m128i loadBE(const unsigned char *p,
                                                              __m128i swap) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), swap);
}

__attribute__((target("pclmul,ssse3"))) inline __m128i fold(__m128i a, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x11), _mm_clmulepi64_si128(a, k, 0x00));
}

struct FoldPair {
  uint64_t low, high;
};

constexpr FoldPair foldPair(unsigned n) { return {xPowMod(n), xPowMod(n + 64)}; }

constexpr FoldPair kFold2048 = foldPair(2048), kFold512 = foldPair(512), kFold384 = foldPair(384), kFold256 = foldPair(256),
                   kFold128 = foldPair(128);

__attribute__((target("pclmul,ssse3"))) inline __m128i foldConst(FoldPair k) {
  return _mm_set_epi64x(static_cast<long long>(k.high), static_cast<long long>(k.low));
}

// r is congruent to the message so far; its CRC from 0 is the message's CRC.
__attribute__((target("pclmul,ssse3"))) inline uint16_t laneCrc(__m128i r, __m128i swap) {
  alignas(16) unsigned char out[16];
  _mm_store_si128(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(r, swap));
  uint16_t value = 0;
  crc16UpdateBytewise(&value, out, sizeof out);
  return value;
}

__attribute__((target("pclmul,ssse3"))) inline __m128i swapMask() {
  return _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

// Needs blocks >= 4; returns the CRC over the first blocks * 16 bytes, started from crc, and
// leaves the rest to the caller.
__attribute__((target("pclmul,ssse3"))) uint16_t clmulBlocks(uint16_t crc,
                                                             const unsigned char *p,
                                                             size_t blocks) {
  const __m128i swap = swapMask();
  const __m128i k512 = foldConst(kFold512);
  const __m128i k384 = foldConst(kFold384);
  const __m128i k256 = foldConst(kFold256);
  const __m128i k128 = foldConst(kFold128);

  // The running value enters as the first two message bytes: c*x^(8L) = (c*x^(8L-16))*x^16.
  __m128i a0 = _mm_xor_si128(loadBE(p, swap),
                             _mm_set_epi64x(static_cast<long long>(uint64_t{crc} << 48), 0));
  __m128i a1 = loadBE(p + 16, swap);
  __m128i a2 = loadBE(p + 32, swap);
  __m128i a3 = loadBE(p + 48, swap);
  size_t i = 4;
  for (; i + 4 <= blocks; i += 4) {
    const unsigned char *q = p + i * 16;
    a0 = _mm_xor_si128(fold(a0, k512), loadBE(q, swap));
    a1 = _mm_xor_si128(fold(a1, k512), loadBE(q + 16, swap));
    a2 = _mm_xor_si128(fold(a2, k512), loadBE(q + 32, swap));
    a3 = _mm_xor_si128(fold(a3, k512), loadBE(q + 48, swap));
  }
  __m128i r = _mm_xor_si128(_mm_xor_si128(fold(a0, k384), fold(a1, k256)),
                            _mm_xor_si128(fold(a2, k128), a3));
  for (; i < blocks; ++i) r = _mm_xor_si128(fold(r, k128), loadBE(p + i * 16, swap));

  return laneCrc(r, swap);
}

// clmulBlocks that also looks for a stop byte in what it loads: it folds whole 64-byte
// groups, then single blocks, as long as they do not hold it, and returns the number of
// blocks folded (with *crc their CRC, left alone when that is 0). Needs blocks >= 4.
__attribute__((target("pclmul,ssse3"))) size_t clmulBlocksUntil(uint16_t *crc, const unsigned char *p,
                                                                size_t blocks, unsigned char stop) {
  const __m128i swap = swapMask();
  const __m128i stops = _mm_set1_epi8(static_cast<char>(stop));
  auto load = [](const unsigned char *q) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)); };
  auto holds = [&](__m128i a, __m128i b, __m128i c, __m128i d) {
    __m128i any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, stops), _mm_cmpeq_epi8(b, stops)),
                               _mm_or_si128(_mm_cmpeq_epi8(c, stops), _mm_cmpeq_epi8(d, stops)));
    return _mm_movemask_epi8(any) != 0;
  };
  __m128i r0 = load(p), r1 = load(p + 16), r2 = load(p + 32), r3 = load(p + 48);
  if (holds(r0, r1, r2, r3)) return 0;
  const __m128i k512 = foldConst(kFold512);
  const __m128i k384 = foldConst(kFold384);
  const __m128i k256 = foldConst(kFold256);
  const __m128i k128 = foldConst(kFold128);
  __m128i a0 = _mm_xor_si128(_mm_shuffle_epi8(r0, swap),
                             _mm_set_epi64x(static_cast<long long>(uint64_t{*crc} << 48), 0));
  __m128i a1 = _mm_shuffle_epi8(r1, swap);
  __m128i a2 = _mm_shuffle_epi8(r2, swap);
  __m128i a3 = _mm_shuffle_epi8(r3, swap);
  size_t i = 4;
  for (; i + 4 <= blocks; i += 4) {
    const unsigned char *q = p + i * 16;
    r0 = load(q);
    r1 = load(q + 16);
    r2 = load(q + 32);
    r3 = load(q + 48);
    if (holds(r0, r1, r2, r3)) break;
    a0 = _mm_xor_si128(fold(a0, k512), _mm_shuffle_epi8(r0, swap));
    a1 = _mm_xor_si128(fold(a1, k512), _mm_shuffle_epi8(r1, swap));
    a2 = _mm_xor_si128(fold(a2, k512), _mm_shuffle_epi8(r2, swap));
    a3 = _mm_xor_si128(fold(a3, k512), _mm_shuffle_epi8(r3, swap));
  }
  __m128i r = _mm_xor_si128(_mm_xor_si128(fold(a0, k384), fold(a1, k256)),
                            _mm_xor_si128(fold(a2, k128), a3));
  for (; i < blocks; ++i) {
    __m128i b = load(p + i * 16);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(b, stops))) break;
    r = _mm_xor_si128(fold(r, k128), _mm_shuffle_epi8(b, swap));
  }
  *crc = laneCrc(r, swap);
  return i;
}

// The byte reversal of one lane as two 64-bit halves (byte i of the lane takes byte 15 - i).
constexpr long long kSwapLow = 0x08090A0B0C0D0E0FLL, kSwapHigh = 0x0001020304050607LL;

#define LISTCRC_WIDE __attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,ssse3")))

LISTCRC_WIDE inline __m512i load4(const unsigned char *q, __m512i swap4) {
  return _mm512_shuffle_epi8(_mm512_loadu_si512(q), swap4);
}

LISTCRC_WIDE inline __m512i fold4(__m512i a, __m512i k) {
  return _mm512_xor_si512(_mm512_clmulepi64_epi128(a, k, 0x11),
                          _mm512_clmulepi64_epi128(a, k, 0x00));
}

// The same folding sixteen lanes wide: four 512-bit accumulators of four lanes each run
// over 256-byte strides, then the lanes are folded into one in message order. Needs
// blocks >= 16.
LISTCRC_WIDE uint16_t wideClmulBlocks(uint16_t crc, const unsigned char *p, size_t blocks) {
  const __m128i swap = swapMask();
  const __m512i swap4 = _mm512_set_epi64(kSwapHigh, kSwapLow, kSwapHigh, kSwapLow, kSwapHigh,
                                         kSwapLow, kSwapHigh, kSwapLow);
  const long long kHigh = static_cast<long long>(kFold2048.high);
  const long long kLow = static_cast<long long>(kFold2048.low);
  const __m512i k2048 = _mm512_set_epi64(kHigh, kLow, kHigh, kLow, kHigh, kLow, kHigh, kLow);
  const __m128i k128 = foldConst(kFold128);

  __m512i z[4];
  for (int j = 0; j < 4; ++j) z[j] = load4(p + 64 * j, swap4);
  z[0] = _mm512_xor_si512(
      z[0], _mm512_set_epi64(0, 0, 0, 0, 0, 0, static_cast<long long>(uint64_t{crc} << 48), 0));
  size_t i = 16;
  for (; i + 16 <= blocks; i += 16) {
    const unsigned char *q = p + i * 16;
    for (int j = 0; j < 4; ++j) z[j] = _mm512_xor_si512(fold4(z[j], k2048), load4(q + 64 * j, swap4));
  }
  alignas(64) __m128i lanes[16];
  for (int j = 0; j < 4; ++j) _mm512_store_si512(&lanes[4 * j], z[j]);
  __m128i r = lanes[0];
  for (int j = 1; j < 16; ++j) r = _mm_xor_si128(fold(r, k128), lanes[j]);
  for (; i < blocks; ++i) r = _mm_xor_si128(fold(r, k128), loadBE(p + i * 16, swap));
  return laneCrc(r, swap);
}

}  // namespace
#endif

bool crc16UpdateVia(Crc16Form form, uint16_t *crc, const void *bytes, size_t length) {
  const auto *p = static_cast<const unsigned char *>(bytes);
  size_t blocks = length / 16;
  switch (form) {
    case Crc16Form::Table:
      break;
#ifdef LISTCRC_HAVE_CLMUL
    case Crc16Form::Clmul128:
      if (!kUseClmul) return false;
      if (blocks < 4) break;
      *crc = clmulBlocks(*crc, p, blocks);
      p += blocks * 16;
      length -= blocks * 16;
      break;
    case Crc16Form::Clmul512:
      if (!kUseWideClmul) return false;
      if (blocks < 16) break;
      *crc = wideClmulBlocks(*crc, p, blocks);
      p += blocks * 16;
      length -= blocks * 16;
      break;
#else
    default:
      return false;
#endif
  }
  crc16UpdateBytewise(crc, p, length);
  return true;
}

size_t crc16UpdateUntil(uint16_t *crc, const void *bytes, size_t length, unsigned char stop) {
  const auto *p = static_cast<const unsigned char *>(bytes);
  size_t done = 0;
#ifdef LISTCRC_HAVE_CLMUL
  // On processors with the 128-bit form only, the search rides along with the folding,
  // which leaves the other execution units idle; the 512-bit form outruns a search of
  // its own.
  if (kUseClmul && !kUseWideClmul && length >= 128) done = clmulBlocksUntil(crc, p, length / 16, stop) * 16;
#endif
  const void *found = std::memchr(p + done, stop, length - done);
  const size_t end = found ? static_cast<size_t>(static_cast<const unsigned char *>(found) - p) : length;
  crc16Update(crc, p + done, end - done);
  return end;
}

void crc16Update(uint16_t *crc, const void *bytes, size_t length) {
#ifdef LISTCRC_HAVE_CLMUL
  // Below these lengths setting up the folding costs more than it saves.
  if (kUseWideClmul && length >= 512) {
    crc16UpdateVia(Crc16Form::Clmul512, crc, bytes, length);
    return;
  }
  if (kUseClmul && length >= 128) {
    crc16UpdateVia(Crc16Form::Clmul128, crc, bytes, length);
    return;
  }
#endif
  crc16UpdateBytewise(crc, bytes, length);
}
