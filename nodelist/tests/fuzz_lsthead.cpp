// Fuzzes the nodelist header readers: parseNodelistHeader on text and through the piece
// reader must agree, and the lstcheck checksum scan must not fail on any first line.
#include <cstddef>
#include <cstdint>

#include "nodelist/nlcheck.h"
#include "nodelist/nodediff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  size_t chunk = data[0] % 5;
  const char *text = reinterpret_cast<const char *>(data + 1);
  size_t n = size - 1;

  NodelistHeader a{}, b{};
  int ra = parseNodelistHeader(text, n, &a);
  MemorySource mem{text, n, 0, chunk};
  PieceReader reader(memorySource(&mem), 1 + data[0] % 32);
  int rb = parseNodelistHeader(reader, &b);
  if (ra != rb) __builtin_trap();
  if (ra == 1 && (a.dayNumber != b.dayNumber || a.hasCrc != b.hasCrc || a.crc != b.crc))
    __builtin_trap();

  MemorySource again{text, n, 0, chunk};
  PieceReader second(memorySource(&again), 1 + data[0] % 32);
  unsigned long crc = 0;
  if (scanHeaderCrc(second, &crc) < 0) __builtin_trap();
  long body = crcOfListBody(second);
  if (body < 0 || body > 0xFFFF) __builtin_trap();
  return 0;
}
