// Every record the library keeps in a file, read and written field by field in
// little-endian order, whatever the record's layout in memory; and the JAM subfield
// area decoded into, and encoded from, one self-contained list block.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ferronlib/log.h"
#include "zbase/formats.h"
#include "zbase/zbase.h"

namespace {

// Sequential little-endian field access over a record buffer.
struct Out {
  uint8_t *p;
  void u8s(const void *src, size_t n) {
    std::memcpy(p, src, n);
    p += n;
  }
  void u16(uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p += 2;
  }
  void s16(int16_t v) { u16(static_cast<uint16_t>(v)); }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    p += 4;
  }
};

struct In {
  const uint8_t *p;
  void u8s(void *dst, size_t n) {
    std::memcpy(dst, p, n);
    p += n;
  }
  uint16_t u16() {
    uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8);
    p += 2;
    return v;
  }
  int16_t s16() { return static_cast<int16_t>(u16()); }
  uint32_t u32() {
    uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                 static_cast<uint32_t>(p[3]) << 24;
    p += 4;
    return v;
  }
};

uint32_t peek32(const uint8_t *p) { return In{p}.u32(); }


// Whole-buffer transfers; a short count (end of file, full disk) is a failure.
bool readAll(int fd, void *buf, size_t n) {
  auto *p = static_cast<uint8_t *>(buf);
  while (n > 0) {
    ssize_t got = ::read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool writeAll(int fd, const void *buf, size_t n) {
  auto *p = static_cast<const uint8_t *>(buf);
  while (n > 0) {
    ssize_t put = ::write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

void encodeSquishBase(const SquishBaseHeader *r, uint8_t *raw) {
  Out o{raw};
  o.u16(r->len);
  o.u16(r->reserved);
  o.u32(r->numMsg);
  o.u32(r->highMsg);
  o.u32(r->skipMsg);
  o.u32(r->highWater);
  o.u32(r->uid);
  o.u8s(r->base, 80);
  o.u32(r->beginFrame);
  o.u32(r->lastFrame);
  o.u32(r->freeFrame);
  o.u32(r->lastFreeFrame);
  o.u32(r->endFrame);
  o.u32(r->maxMsg);
  o.u16(r->keepDays);
  o.u16(r->szSqhdr);
  o.u8s(r->rsvd, 124);
}

void decodeSquishBase(const uint8_t *raw, SquishBaseHeader *r) {
  In i{raw};
  r->len = i.u16();
  r->reserved = i.u16();
  r->numMsg = i.u32();
  r->highMsg = i.u32();
  r->skipMsg = i.u32();
  r->highWater = i.u32();
  r->uid = i.u32();
  i.u8s(r->base, 80);
  r->beginFrame = i.u32();
  r->lastFrame = i.u32();
  r->freeFrame = i.u32();
  r->lastFreeFrame = i.u32();
  r->endFrame = i.u32();
  r->maxMsg = i.u32();
  r->keepDays = i.u16();
  r->szSqhdr = i.u16();
  i.u8s(r->rsvd, 124);
}

void encodeSquishFrame(const SquishFrameHeader *r, uint8_t *raw) {
  Out o{raw};
  o.u32(r->id);
  o.u32(r->nextFrame);
  o.u32(r->prevFrame);
  o.u32(r->frameLength);
  o.u32(r->msgLength);
  o.u32(r->clen);
  o.u16(r->frameType);
  o.u16(r->rsvd);
}

void decodeSquishFrame(const uint8_t *raw, SquishFrameHeader *r) {
  In i{raw};
  r->id = i.u32();
  r->nextFrame = i.u32();
  r->prevFrame = i.u32();
  r->frameLength = i.u32();
  r->msgLength = i.u32();
  r->clen = i.u32();
  r->frameType = i.u16();
  r->rsvd = i.u16();
}

void encodeSquishMsg(const MsgHeader *h, uint8_t *raw) {
  Out o{raw};
  o.u32(h->attr);
  o.u8s(h->from, 36);
  o.u8s(h->to, 36);
  o.u8s(h->subject, 72);
  for (const FtnAddr *a : {&h->orig, &h->dest}) {
    o.s16(a->zone);
    o.s16(a->net);
    o.s16(a->node);
    o.s16(a->point);
  }
  o.u16(h->dateWritten.date);
  o.u16(h->dateWritten.time);
  o.u16(h->dateArrived.date);
  o.u16(h->dateArrived.time);
  o.s16(h->utcOffset);
  o.u32(h->replyTo);
  for (uint32_t r : h->replies) o.u32(r);
  o.u32(h->uid);
  o.u8s(h->ftsDate, 20);
}

void decodeSquishMsg(const uint8_t *raw, MsgHeader *h) {
  In i{raw};
  h->attr = i.u32();
  i.u8s(h->from, 36);
  i.u8s(h->to, 36);
  i.u8s(h->subject, 72);
  for (FtnAddr *a : {&h->orig, &h->dest}) {
    a->zone = i.s16();
    a->net = i.s16();
    a->node = i.s16();
    a->point = i.s16();
  }
  h->dateWritten.date = i.u16();
  h->dateWritten.time = i.u16();
  h->dateArrived.date = i.u16();
  h->dateArrived.time = i.u16();
  h->utcOffset = i.s16();
  h->replyTo = i.u32();
  for (uint32_t &r : h->replies) r = i.u32();
  h->uid = i.u32();
  i.u8s(h->ftsDate, 20);
}

void encodeJamBase(const JamBaseHeader *r, uint8_t *raw) {
  Out o{raw};
  o.u8s(r->signature, 4);
  o.u32(r->dateCreated);
  o.u32(r->modCounter);
  o.u32(r->activeMsgs);
  o.u32(r->passwordCrc);
  o.u32(r->baseMsgNum);
  o.u32(r->highWater);
  o.u8s(r->reserved, 996);
}

void decodeJamBase(const uint8_t *raw, JamBaseHeader *r) {
  In i{raw};
  i.u8s(r->signature, 4);
  r->dateCreated = i.u32();
  r->modCounter = i.u32();
  r->activeMsgs = i.u32();
  r->passwordCrc = i.u32();
  r->baseMsgNum = i.u32();
  r->highWater = i.u32();
  i.u8s(r->reserved, 996);
}

void encodeJamMsg(const JamMsgHeader *r, uint8_t *raw) {
  Out o{raw};
  o.u8s(r->signature, 4);
  o.u16(r->revision);
  o.u16(r->reservedWord);
  for (uint32_t v : {r->subfieldLen, r->timesRead, r->msgIdCrc, r->replyCrc, r->replyTo, r->reply1st, r->replyNext,
                     r->dateWritten, r->dateReceived, r->dateProcessed, r->msgNum, r->attribute, r->attribute2,
                     r->txtOffset, r->txtLen, r->passwordCrc, r->cost})
    o.u32(v);
}

}  // namespace

bool zbReadAt(int fd, void *buf, size_t n, uint64_t offset) {
  auto *p = static_cast<uint8_t *>(buf);
  while (n > 0) {
    ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

bool zbWriteAt(int fd, const void *buf, size_t n, uint64_t offset) {
  auto *p = static_cast<const uint8_t *>(buf);
  while (n > 0) {
    ssize_t put = ::pwrite(fd, p, n, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
    offset += static_cast<uint64_t>(put);
  }
  return true;
}

void decode_jam_baseheader(const uint8_t *raw, JamBaseHeader *rec) { decodeJamBase(raw, rec); }

void encode_jam_baseheader(const JamBaseHeader *rec, uint8_t *raw) { encodeJamBase(rec, raw); }

void decode_jam_msghdr(const uint8_t *raw, JamMsgHeader *r) {
  In i{raw};
  i.u8s(r->signature, 4);
  r->revision = i.u16();
  r->reservedWord = i.u16();
  for (uint32_t *v : {&r->subfieldLen, &r->timesRead, &r->msgIdCrc, &r->replyCrc, &r->replyTo, &r->reply1st,
                      &r->replyNext, &r->dateWritten, &r->dateReceived, &r->dateProcessed, &r->msgNum, &r->attribute,
                      &r->attribute2, &r->txtOffset, &r->txtLen, &r->passwordCrc, &r->cost})
    *v = i.u32();
}

void decode_jam_indexrec(const uint8_t *raw, JamIndexRecord *r) {
  In i{raw};
  r->userCrc = i.u32();
  r->hdrOffset = i.u32();
}

void encode_squish_index(const SquishIndexRecord *r, uint8_t *raw) {
  Out o{raw};
  o.u32(r->ofs);
  o.u32(r->umsgid);
  o.u32(r->hash);
}

void decode_squish_index(const uint8_t *raw, SquishIndexRecord *r) {
  In i{raw};
  r->ofs = i.u32();
  r->umsgid = i.u32();
  r->hash = i.u32();
}

void encode_fido_msghdr(const FidoMsgHeader *r, uint8_t *raw) {
  Out o{raw};
  o.u8s(r->from, 36);
  o.u8s(r->to, 36);
  o.u8s(r->subject, 72);
  o.u8s(r->date, 20);
  o.u16(r->timesRead);
  o.u16(r->destNode);
  o.u16(r->origNode);
  o.u16(r->cost);
  o.u16(r->origNet);
  o.u16(r->destNet);
  o.u16(r->dateWritten.date);
  o.u16(r->dateWritten.time);
  o.u16(r->dateArrived.date);
  o.u16(r->dateArrived.time);
  o.u16(r->replyTo);
  o.u16(r->attr);
  o.u16(r->nextReply);
}

void decode_fido_msghdr(const uint8_t *raw, FidoMsgHeader *r) {
  In i{raw};
  i.u8s(r->from, 36);
  i.u8s(r->to, 36);
  i.u8s(r->subject, 72);
  i.u8s(r->date, 20);
  r->timesRead = i.u16();
  r->destNode = i.u16();
  r->origNode = i.u16();
  r->cost = i.u16();
  r->origNet = i.u16();
  r->destNet = i.u16();
  r->dateWritten.date = i.u16();
  r->dateWritten.time = i.u16();
  r->dateArrived.date = i.u16();
  r->dateArrived.time = i.u16();
  r->replyTo = i.u16();
  r->attr = i.u16();
  r->nextReply = i.u16();
}

#define ZB_RECORD_IO(getName, putName, Type, size, decode, encode) \
  int getName(int fd, Type *rec) {                                  \
    uint8_t raw[size];                                              \
    if (!rec || !readAll(fd, raw, size)) return 0;                  \
    decode(raw, rec);                                               \
    return 1;                                                       \
  }                                                                 \
  int putName(int fd, const Type *rec) {                            \
    uint8_t raw[size];                                              \
    if (!rec) return 0;                                             \
    encode(rec, raw);                                               \
    return writeAll(fd, raw, size) ? 1 : 0;                         \
  }

ZB_RECORD_IO(get_squish_base, put_squish_base, SquishBaseHeader, SQUISH_BASE_SIZE, decodeSquishBase, encodeSquishBase)
ZB_RECORD_IO(get_squish_frame, put_squish_frame, SquishFrameHeader, SQUISH_FRAME_SIZE, decodeSquishFrame,
             encodeSquishFrame)
ZB_RECORD_IO(get_squish_msghdr, put_squish_msghdr, MsgHeader, SQUISH_MSGHDR_SIZE, decodeSquishMsg, encodeSquishMsg)
ZB_RECORD_IO(get_fido_msghdr, put_fido_msghdr, FidoMsgHeader, FIDO_MSGHDR_SIZE, decode_fido_msghdr,
             encode_fido_msghdr)
ZB_RECORD_IO(get_jam_baseheader, put_jam_baseheader, JamBaseHeader, JAM_BASEHDR_SIZE, decodeJamBase, encodeJamBase)
ZB_RECORD_IO(get_jam_msghdr, put_jam_msghdr, JamMsgHeader, JAM_MSGHDR_SIZE, decode_jam_msghdr, encodeJamMsg)

int get_jam_indexrec(int fd, JamIndexRecord *rec) {
  uint8_t raw[JAM_INDEX_SIZE];
  if (!rec || !readAll(fd, raw, sizeof raw)) return 0;
  decode_jam_indexrec(raw, rec);
  return 1;
}

int put_jam_indexrec(int fd, const JamIndexRecord *rec) {
  uint8_t raw[JAM_INDEX_SIZE];
  if (!rec) return 0;
  Out o{raw};
  o.u32(rec->userCrc);
  o.u32(rec->hdrOffset);
  return writeAll(fd, raw, sizeof raw) ? 1 : 0;
}

namespace {

// Runs of index records move through one buffer of at most 32,760 bytes.
constexpr size_t kIndexChunk = 2730;

size_t indexChunk(size_t count) { return count * SQUISH_INDEX_SIZE > 32767 ? kIndexChunk : count; }

}  // namespace

int get_squish_index(int fd, SquishIndexRecord *recs, size_t count) {
  if (count == 0) return 1;
  if (!recs) return 0;
  size_t chunk = indexChunk(count);
  auto *buf = static_cast<uint8_t *>(std::malloc(chunk * SQUISH_INDEX_SIZE));
  if (!buf) return 0;
  int ok = 1;
  for (size_t done = 0; done < count && ok;) {
    size_t n = count - done < chunk ? count - done : chunk;
    if (!readAll(fd, buf, n * SQUISH_INDEX_SIZE)) {
      ok = 0;
      break;
    }
    for (size_t k = 0; k < n; ++k) decode_squish_index(buf + k * SQUISH_INDEX_SIZE, &recs[done + k]);
    done += n;
  }
  std::free(buf);
  return ok;
}

int put_squish_index(int fd, const SquishIndexRecord *recs, size_t count) {
  if (count == 0) return 1;
  if (!recs) return 0;
  size_t chunk = indexChunk(count);
  auto *buf = static_cast<uint8_t *>(std::malloc(chunk * SQUISH_INDEX_SIZE));
  if (!buf) return 0;
  int ok = 1;
  for (size_t done = 0; done < count && ok;) {
    size_t n = count - done < chunk ? count - done : chunk;
    for (size_t k = 0; k < n; ++k) encode_squish_index(&recs[done + k], buf + k * SQUISH_INDEX_SIZE);
    if (!writeAll(fd, buf, n * SQUISH_INDEX_SIZE)) ok = 0;
    done += n;
  }
  std::free(buf);
  return ok;
}

namespace {

// decode_subfield into *block when its *capacity holds the list (a fresh block
// otherwise, the old one freed), *capacity then the new block's size.
int decodeInto(const uint8_t *raw, JamSubfieldList **list, uint32_t *length, void **block, size_t *capacity) {
  const uint32_t total = raw ? *length : 0;
  uint32_t pos = 0, count = 0;
  while (total - pos >= JAM_SUBFIELD_HDR_SIZE) {
    uint32_t datLen = peek32(raw + pos + 4);
    if (datLen >= 0xFFFF) {
      logWrite('A', "JAM ERROR: subfield is suspiciously large! (%lu bytes)", static_cast<unsigned long>(datLen));
      break;
    }
    if (datLen > total - pos - JAM_SUBFIELD_HDR_SIZE) {
      logWrite('A', "JAM ERROR: wrongly sized subfield occured!");
      break;
    }
    ++count;
    pos += static_cast<uint32_t>(JAM_SUBFIELD_HDR_SIZE) + datLen;
  }
  // Room for one more entry than counted, then every subfield's data and its NUL.
  size_t entriesEnd = sizeof(JamSubfieldList) + (static_cast<size_t>(count) + 1) * sizeof(JamSubfield);
  size_t blockSize = entriesEnd + (total - static_cast<size_t>(count) * JAM_SUBFIELD_HDR_SIZE) + count;
  if (!*block || *capacity < blockSize) {
    std::free(*block);
    *capacity = 0;
    *block = std::malloc(blockSize);
    if (!*block) return 0;
    *capacity = blockSize;
  }
  auto *l = static_cast<JamSubfieldList *>(*block);
  l->subfieldCount = 0;
  l->arraySize = static_cast<uint32_t>(blockSize);
  JamSubfield *entries = jamSubfields(l);
  // Every entry is filled below but the spare one after them (and any a damaged area
  // leaves out).
  std::memset(static_cast<void *>(entries + count), 0, sizeof(JamSubfield));
  uint8_t *data = static_cast<uint8_t *>(*block) + entriesEnd;
  const uint8_t *const dataEnd = static_cast<uint8_t *>(*block) + blockSize;
  uint32_t at = 0;
  for (uint32_t k = 0; k < count; ++k) {
    JamSubfield &e = entries[k];
    const uint8_t *src = raw + at;
    e.LoID = static_cast<uint16_t>(src[0] | src[1] << 8);
    e.HiID = static_cast<uint16_t>(src[2] | src[3] << 8);
    uint32_t datLen = peek32(src + 4);
    l->subfieldCount = k + 1;
    if (static_cast<size_t>(dataEnd - data) < static_cast<size_t>(datLen) + 1) {
      logWrite('A', "ERROR: Possibly corrupted JAM message base");
      e.DatLen = 0;
      e.Buffer = data;
      std::memset(static_cast<void *>(entries + k + 1), 0, (count - k - 1) * sizeof(JamSubfield));
      break;
    }
    zbCopyShort(data, src + JAM_SUBFIELD_HDR_SIZE, datLen);
    e.Buffer = data;
    e.DatLen = datLen;
    data[datLen] = '\0';
    data += datLen + 1;
    at += static_cast<uint32_t>(JAM_SUBFIELD_HDR_SIZE) + datLen;
  }
  *length = at;
  *list = l;
  return 1;
}

}  // namespace

int decode_subfield(const uint8_t *raw, JamSubfieldList **list, uint32_t *length) {
  if (!list || !length) return 0;
  *list = nullptr;
  void *block = nullptr;
  size_t capacity = 0;
  return decodeInto(raw, list, length, &block, &capacity);
}

int zbDecodeSubfieldsReusing(const uint8_t *raw, JamSubfieldList **list, uint32_t *length, size_t *capacity) {
  if (!list || !length || !capacity) return 0;
  void *block = *list;
  *list = nullptr;
  int r = decodeInto(raw, list, length, &block, capacity);
  if (!r) {
    std::free(block);
    *capacity = 0;
  }
  return r;
}

int get_jam_subfields(int fd, JamSubfieldList **list, uint32_t *length) {
  if (!list || !length) return 0;
  *list = nullptr;
  // The length comes from the file itself: bound it by what the file really holds
  // before taking memory for it.
  struct stat st;
  off_t here = ::lseek(fd, 0, SEEK_CUR);
  if (here < 0 || ::fstat(fd, &st) != 0) return 0;
  if (st.st_size < here || static_cast<uint64_t>(st.st_size - here) < *length) return 0;
  std::vector<uint8_t> raw;
  try {
    raw.resize(*length ? *length : 1);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  if (!readAll(fd, raw.data(), *length)) return 0;
  return decode_subfield(raw.data(), list, length);
}

int put_jam_subfields(int fd, const JamSubfieldList *list, uint32_t length) {
  if (!list) return 0;
  std::vector<uint8_t> buf;
  try {
    buf.assign(length, 0);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  const JamSubfield *entries = jamSubfields(list);
  size_t pos = 0;
  for (uint32_t k = 0; k < list->subfieldCount; ++k) {
    const JamSubfield &e = entries[k];
    if (length - pos < JAM_SUBFIELD_HDR_SIZE + static_cast<size_t>(e.DatLen)) break;
    Out o{buf.data() + pos};
    o.u16(e.LoID);
    o.u16(e.HiID);
    o.u32(e.DatLen);
    if (e.DatLen) o.u8s(e.Buffer, e.DatLen);
    pos += JAM_SUBFIELD_HDR_SIZE + e.DatLen;
  }
  return writeAll(fd, buf.data(), length) ? 1 : 0;
}

void clone_subfields(JamSubfieldList **copy, const JamSubfieldList *list) {
  if (!copy) return;
  *copy = nullptr;
  if (!list) return;
  auto *block = static_cast<uint8_t *>(std::malloc(list->arraySize));
  if (!block) return;
  std::memcpy(block, list, list->arraySize);
  auto *c = reinterpret_cast<JamSubfieldList *>(block);
  const auto *base = reinterpret_cast<const uint8_t *>(list);
  JamSubfield *entries = jamSubfields(c);
  for (uint32_t k = 0; k < c->subfieldCount; ++k)
    if (entries[k].Buffer) entries[k].Buffer = block + (entries[k].Buffer - base);
  *copy = c;
}
