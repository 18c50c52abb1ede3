// Little-endian fields of stored records, taken and put byte by byte so that neither
// the host's byte order nor the record's alignment matters.
#pragma once
#include <cstdint>

inline uint16_t getLE16(const void *at) {
  const auto *p = static_cast<const unsigned char *>(at);
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t getLE32(const void *at) {
  const auto *p = static_cast<const unsigned char *>(at);
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void putLE16(void *at, uint16_t value) {
  auto *p = static_cast<unsigned char *>(at);
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
}
inline void putLE32(void *at, uint32_t value) {
  auto *p = static_cast<unsigned char *>(at);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}
