// FastEcho's shared records decoded from their little-endian bytes.
#include "fastecho/ferecords.h"

#include "ferronlib/lefield.h"

namespace {

// The cast keeps the bit pattern, so the bytes FF FF, read as 65535, become -1.
int16_t s16(const unsigned char *p) { return static_cast<int16_t>(getLE16(p)); }

}  // namespace

FeAddress feAddrAt(const unsigned char *p) {
  return FeAddress{getLE16(p), getLE16(p + 2), getLE16(p + 4), getLE16(p + 6)};
}

void feDecodeArea(FeAreaRec *a, const unsigned char *p) {
  // The array sizes in FeAreaRec set how much feText copies: name[53] takes 52 bytes, which is why
  // board starts at offset 52.
  feText(a->name, p);
  a->board = getLE16(p + 52);
  a->areaNumber = getLE16(p + 54);
  a->readLevel = getLE16(p + 56);
  a->writeLevel = getLE16(p + 58);
  a->akaIndex = p[60];
  a->group = p[61];
  a->typeKind = p[62];
  a->flags1 = p[64];
  a->flags2 = p[65];
  a->purgeDays = s16(p + 76);
  a->maxMsgs = getLE16(p + 78);
  a->purgeAfterReceipt = s16(p + 80);
  feText(a->path, p + 82);
  // These 52 bytes end at offset 190, exactly FE_AREAREC_SIZE, so p must have the whole record
  // behind it.
  feText(a->description, p + 138);
}

int read_fe_exthdr(FeExtHeader *rec, FILE *file) {
  unsigned char b[FE_EXTHDR_SIZE];
  // Decoding waits for a full read, so on -1 the caller's record is unchanged.
  if (!feReadWhole(b, sizeof b, file)) return -1;
  rec->type = getLE16(b);
  rec->size = getLE32(b + 2);
  return 0;
}

int read_fe_addr(FeAddress *rec, FILE *file) {
  unsigned char b[FE_ADDR_SIZE];
  if (!feReadWhole(b, sizeof b, file)) return -1;
  *rec = feAddrAt(b);
  return 0;
}

int read_fe_sysaddr(FeSysAddress *rec, FILE *file) {
  unsigned char b[FE_SYSADDR_SIZE];
  if (!feReadWhole(b, sizeof b, file)) return -1;
  rec->main = feAddrAt(b);
  // The domain takes bytes 8 to 35; the last six are read but dropped, leaving the file at the
  // next record.
  feText(rec->domain, b + 8);
  return 0;
}

int read_fe_arearec(FeAreaRec *rec, FILE *file) {
  unsigned char b[FE_AREAREC_SIZE];
  if (!feReadWhole(b, sizeof b, file)) return -1;
  feDecodeArea(rec, b);
  return 0;
}
