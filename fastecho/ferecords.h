// FastEcho binary records that 1.45 and 1.46 files lay out alike: the extension block
// header, the system address (AKA) and the area record, decoded field by field from their
// little-endian bytes. The main record differs between the versions and stays with each
// reader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr size_t FE_EXTHDR_SIZE = 6;
constexpr size_t FE_ADDR_SIZE = 8;
constexpr size_t FE_SYSADDR_SIZE = 42;
constexpr size_t FE_AREAREC_SIZE = 190;

// Texts are the file's fixed fields plus a terminating NUL: a text that fills its
// field in the file has none there.
struct FeAddress {
  uint16_t zone, net, node, point;
};

struct FeExtHeader {
  uint16_t type;
  uint32_t size;
};

struct FeSysAddress {
  FeAddress main;
  char domain[29];
};

struct FeAreaRec {
  char name[53];
  uint16_t board;  // the Hudson board
  uint16_t areaNumber;
  uint16_t readLevel;
  uint16_t writeLevel;
  uint8_t akaIndex;
  uint8_t group;     // 0-25 letters, 26-35 numbers 1-10, 36 and above none
  uint8_t typeKind;  // low nibble base type, high nibble kind
  uint8_t flags1;    // bit 1 tiny seen-bys, bit 5 mandatory
  uint8_t flags2;    // bit 0 no pause, bit 2 hidden, bit 3 manual
  int16_t purgeDays;
  uint16_t maxMsgs;
  int16_t purgeAfterReceipt;
  char path[57];
  char description[53];
};

enum : uint8_t { FE_BASE_MSG = 1, FE_BASE_SQUISH = 2, FE_BASE_JAM = 3, FE_BASE_PASSTHRU = 7 };
enum : uint8_t { FE_KIND_ECHO = 0, FE_KIND_NETMAIL = 1, FE_KIND_LOCAL = 2, FE_KIND_BAD = 3, FE_KIND_DUPE = 4 };

inline unsigned feAreaBaseType(const FeAreaRec &a) { return a.typeKind & 0x0F; }
inline unsigned feAreaKind(const FeAreaRec &a) { return a.typeKind >> 4; }
// The reader takes the low five bits of the record's byte 65 as the area's entry in the
// origin block (the Hudson boards' origins).
inline unsigned feAreaOrigin(const FeAreaRec &a) { return a.flags2 & 0x1F; }

// A text field of the file: the first N - 1 bytes and a NUL.
template <size_t N>
void feText(char (&dst)[N], const unsigned char *src) {
  static_assert(N > 1);
  for (size_t i = 0; i < N - 1; ++i) dst[i] = static_cast<char>(src[i]);
  dst[N - 1] = '\0';
}

inline bool feReadWhole(unsigned char *buf, size_t size, FILE *file) {
  return std::fread(buf, 1, size, file) == size;
}

FeAddress feAddrAt(const unsigned char *p);
// Decodes the FE_AREAREC_SIZE bytes at p.
void feDecodeArea(FeAreaRec *area, const unsigned char *p);

// One record each, read whole at the file's position and copied field by field: 0, or -1
// when the file ends first.
int read_fe_exthdr(FeExtHeader *rec, FILE *file);
int read_fe_addr(FeAddress *rec, FILE *file);
int read_fe_sysaddr(FeSysAddress *rec, FILE *file);
int read_fe_arearec(FeAreaRec *rec, FILE *file);
