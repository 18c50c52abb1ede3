// Every record the library keeps in a file, read and written field by field in
// little-endian order, whatever the record's layout in memory; and the JAM subfield
// area decoded into, and encoded from, one self-contained list block.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <concepts>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "ferronlib/fdio.h"
#include "ferronlib/lefield.h"
#include "ferronlib/log.h"
#include "zbase/formats.h"
#include "zbase/zbase.h"

namespace {

// Sequential little-endian field access over a record buffer. Each record's fields
// are listed once (the fields() overloads below); Out writes them in that order from
// a const record, In reads them into a record, so the two directions cannot drift.
struct Out {
  // Write position in the caller's buffer, moved on by each field. Nothing here checks for the
  // buffer's end, so the buffer must hold the whole encoded record.
  uint8_t *p;
  void bytes(const void *src, size_t n) {
    std::memcpy(p, src, n);
    p += n;
  }
  void operator()(uint16_t v) {
    putLE16(p, v);
    p += 2;
  }
  // A signed value goes out as its 16-bit pattern: -1 becomes 0xFFFF, which In turns back into -1.
  void operator()(int16_t v) { (*this)(static_cast<uint16_t>(v)); }
  void operator()(uint32_t v) {
    putLE32(p, v);
    p += 4;
  }
};

// Mirror of Out. The parameters are references, so the declared type of a record's field picks the
// overload and with it the number of bytes taken from the file. Widening a field in the struct
// would shift every field stored after it.
struct In {
  const uint8_t *p;
  void bytes(void *dst, size_t n) {
    std::memcpy(dst, p, n);
    p += n;
  }
  void operator()(uint16_t &v) {
    v = getLE16(p);
    p += 2;
  }
  void operator()(int16_t &v) {
    uint16_t u;
    (*this)(u);
    v = static_cast<int16_t>(u);
  }
  void operator()(uint32_t &v) {
    v = getLE32(p);
    p += 4;
  }
};

// A record of type T, const (to be written) or not (to be read).
template <class R, class T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

// The order of these calls is the order in the file. The bytes they move must add up to
// SQUISH_BASE_SIZE, because getRecord and putRecord size their raw buffer by that constant and the
// cursors do not check it.
void fields(auto &io, RecordOf<SquishBaseHeader> auto &r) {
  io(r.len);
  io(r.reserved);
  io(r.numMsg);
  io(r.highMsg);
  io(r.skipMsg);
  io(r.highWater);
  io(r.uid);
  io.bytes(r.base, 80);
  io(r.beginFrame);
  io(r.lastFrame);
  io(r.freeFrame);
  io(r.lastFreeFrame);
  io(r.endFrame);
  io(r.maxMsg);
  io(r.keepDays);
  io(r.szSqhdr);
  io.bytes(r.rsvd, 124);
}

void fields(auto &io, RecordOf<SquishFrameHeader> auto &r) {
  io(r.id);
  io(r.nextFrame);
  io(r.prevFrame);
  io(r.frameLength);
  io(r.msgLength);
  io(r.clen);
  io(r.frameType);
  io(r.rsvd);
}

// The Squish message header is the library's MsgHeader as it stands.
void fields(auto &io, RecordOf<MsgHeader> auto &h) {
  io(h.attr);
  io.bytes(h.from, 36);
  io.bytes(h.to, 36);
  io.bytes(h.subject, 72);
  // Four numbers are stored for each address, the origin's before the destination's. The pointers
  // take their constness from h, so the same loop serves reading and writing.
  for (auto *a : {&h.orig, &h.dest}) {
    io(a->zone);
    io(a->net);
    io(a->node);
    io(a->point);
  }
  io(h.dateWritten.date);
  io(h.dateWritten.time);
  io(h.dateArrived.date);
  io(h.dateArrived.time);
  io(h.utcOffset);
  io(h.replyTo);
  for (auto &r : h.replies) io(r);
  io(h.uid);
  io.bytes(h.ftsDate, 20);
}

void fields(auto &io, RecordOf<SquishIndexRecord> auto &r) {
  io(r.ofs);
  io(r.umsgid);
  io(r.hash);
}

// The node pair is stored destination first but the net pair origin first. That is the layout of a
// stored FTS-0001 message, so the calls must not be put into a tidier order.
void fields(auto &io, RecordOf<FidoMsgHeader> auto &r) {
  io.bytes(r.from, 36);
  io.bytes(r.to, 36);
  io.bytes(r.subject, 72);
  io.bytes(r.date, 20);
  io(r.timesRead);
  io(r.destNode);
  io(r.origNode);
  io(r.cost);
  io(r.origNet);
  io(r.destNet);
  io(r.dateWritten.date);
  io(r.dateWritten.time);
  io(r.dateArrived.date);
  io(r.dateArrived.time);
  io(r.replyTo);
  io(r.attr);
  io(r.nextReply);
}

void fields(auto &io, RecordOf<JamBaseHeader> auto &r) {
  io.bytes(r.signature, 4);
  io(r.dateCreated);
  io(r.modCounter);
  io(r.activeMsgs);
  io(r.passwordCrc);
  io(r.baseMsgNum);
  io(r.highWater);
  // The 4 signature bytes, the six 32-bit numbers and these 996 bytes make up the 1024-byte JAM
  // base header.
  io.bytes(r.reserved, 996);
}

void fields(auto &io, RecordOf<JamMsgHeader> auto &r) {
  io.bytes(r.signature, 4);
  io(r.revision);
  io(r.reservedWord);
  // One call a field, not a loop over their addresses: every header of a large base
  // passes through here, and straight-line code compiles to plain loads and stores.
  io(r.subfieldLen);
  io(r.timesRead);
  io(r.msgIdCrc);
  io(r.replyCrc);
  io(r.replyTo);
  io(r.reply1st);
  io(r.replyNext);
  io(r.dateWritten);
  io(r.dateReceived);
  io(r.dateProcessed);
  io(r.msgNum);
  io(r.attribute);
  io(r.attribute2);
  io(r.txtOffset);
  io(r.txtLen);
  io(r.passwordCrc);
  io(r.cost);
}

void fields(auto &io, RecordOf<JamIndexRecord> auto &r) {
  io(r.userCrc);
  io(r.hdrOffset);
}

// The record's type selects the fields() overload at compile time. The caller must supply a buffer
// as large as that record's size in the file, which can differ from sizeof(T).
template <class T>
void encode(const T &rec, uint8_t *raw) {
  Out o{raw};
  fields(o, rec);
}

template <class T>
void decode(const uint8_t *raw, T &rec) {
  In i{raw};
  fields(i, rec);
}

// Reads through a temporary In, so no cursor moves. decodeInto uses it to look at a subfield's
// length before it accepts the subfield.
uint32_t peek32(const uint8_t *p) {
  uint32_t v;
  In{p}(v);
  return v;
}

}  // namespace

bool zbReadAt(int fd, void *buf, size_t n, uint64_t offset) { return readFullAt(fd, buf, n, offset); }

// Reads up to n bytes at offset and leaves the descriptor's own position alone. A result below n
// means the file ended first, 0 that nothing was there; -1 reports an error, even when some bytes
// had already arrived.
int64_t zbReadUpTo(int fd, void *buf, size_t n, uint64_t offset) {
  auto *p = static_cast<uint8_t *>(buf);
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, p + got, n - got, static_cast<off_t>(offset + got));
    // A signal before any data arrived is no failure: the same piece is asked for again, since got
    // has not changed.
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(got);
}

bool zbWriteAt(int fd, const void *buf, size_t n, uint64_t offset) {
  return writeFullAt(fd, buf, n, offset);
}

// Files and header blocks that other formats read in one piece decode these.
void decode_jam_baseheader(const uint8_t *raw, JamBaseHeader *r) { decode(raw, *r); }
void encode_jam_baseheader(const JamBaseHeader *r, uint8_t *raw) { encode(*r, raw); }
void decode_jam_msghdr(const uint8_t *raw, JamMsgHeader *r) { decode(raw, *r); }
void encode_jam_msghdr(const JamMsgHeader *r, uint8_t *raw) { encode(*r, raw); }
void decode_jam_indexrec(const uint8_t *raw, JamIndexRecord *r) { decode(raw, *r); }
void encode_jam_indexrec(const JamIndexRecord *r, uint8_t *raw) { encode(*r, raw); }
void encode_squish_index(const SquishIndexRecord *r, uint8_t *raw) { encode(*r, raw); }
void decode_squish_index(const uint8_t *raw, SquishIndexRecord *r) { decode(raw, *r); }
void decode_squish_frame(const uint8_t *raw, SquishFrameHeader *r) { decode(raw, *r); }
void encode_squish_frame(const SquishFrameHeader *r, uint8_t *raw) { encode(*r, raw); }
void decode_squish_msghdr(const uint8_t *raw, MsgHeader *h) { decode(raw, *h); }
void encode_squish_msghdr(const MsgHeader *h, uint8_t *raw) { encode(*h, raw); }
void encode_fido_msghdr(const FidoMsgHeader *r, uint8_t *raw) { encode(*r, raw); }
void decode_fido_msghdr(const uint8_t *raw, FidoMsgHeader *r) { decode(raw, *r); }

namespace {

// Reads one record at the descriptor's current position. The raw bytes are decoded only after all
// of them have arrived, so a short read returns 0 and leaves *rec as it was. With a null rec
// nothing is read and the position stays.
template <size_t Size, class T>
int getRecord(int fd, T *rec) {
  uint8_t raw[Size];
  if (!rec || !readFull(fd, raw, Size)) return 0;
  decode(raw, *rec);
  return 1;
}

// Encodes the whole record first and hands it over in one writeFull call at the current position.
// A null rec returns 0 before anything is written.
template <size_t Size, class T>
int putRecord(int fd, const T *rec) {
  uint8_t raw[Size];
  if (!rec) return 0;
  encode(*rec, raw);
  return writeFull(fd, raw, Size) ? 1 : 0;
}

}  // namespace

int get_squish_base(int fd, SquishBaseHeader *rec) { return getRecord<SQUISH_BASE_SIZE>(fd, rec); }
int put_squish_base(int fd, const SquishBaseHeader *rec) { return putRecord<SQUISH_BASE_SIZE>(fd, rec); }
int get_squish_frame(int fd, SquishFrameHeader *rec) { return getRecord<SQUISH_FRAME_SIZE>(fd, rec); }
int put_squish_frame(int fd, const SquishFrameHeader *rec) { return putRecord<SQUISH_FRAME_SIZE>(fd, rec); }
int get_squish_msghdr(int fd, MsgHeader *hdr) { return getRecord<SQUISH_MSGHDR_SIZE>(fd, hdr); }
int put_squish_msghdr(int fd, const MsgHeader *hdr) { return putRecord<SQUISH_MSGHDR_SIZE>(fd, hdr); }
int get_fido_msghdr(int fd, FidoMsgHeader *rec) { return getRecord<FIDO_MSGHDR_SIZE>(fd, rec); }
int put_fido_msghdr(int fd, const FidoMsgHeader *rec) { return putRecord<FIDO_MSGHDR_SIZE>(fd, rec); }
int get_jam_baseheader(int fd, JamBaseHeader *rec) { return getRecord<JAM_BASEHDR_SIZE>(fd, rec); }
int put_jam_baseheader(int fd, const JamBaseHeader *rec) { return putRecord<JAM_BASEHDR_SIZE>(fd, rec); }
int get_jam_msghdr(int fd, JamMsgHeader *rec) { return getRecord<JAM_MSGHDR_SIZE>(fd, rec); }
int put_jam_msghdr(int fd, const JamMsgHeader *rec) { return putRecord<JAM_MSGHDR_SIZE>(fd, rec); }
int get_jam_indexrec(int fd, JamIndexRecord *rec) { return getRecord<JAM_INDEX_SIZE>(fd, rec); }
int put_jam_indexrec(int fd, const JamIndexRecord *rec) { return putRecord<JAM_INDEX_SIZE>(fd, rec); }

namespace {

// Runs of index records move through one buffer of at most 32,760 bytes.
constexpr size_t kIndexChunk = 2730;

// At 12 bytes a record, 2730 records take 32,760 bytes and still go in one piece, while 2731 would
// take 32,772 and pass the limit, so the run is split into chunks of 2730.
size_t indexChunk(size_t count) { return count * SQUISH_INDEX_SIZE > 32767 ? kIndexChunk : count; }

}  // namespace

// An empty run succeeds even with a null recs, because count is tested first. When a later chunk
// cannot be read the result is 0, but the records of the earlier chunks have already been stored
// in recs.
int get_squish_index(int fd, SquishIndexRecord *recs, size_t count) {
  if (count == 0) return 1;
  if (!recs) return 0;
  size_t chunk = indexChunk(count);
  auto *buf = static_cast<uint8_t *>(std::malloc(chunk * SQUISH_INDEX_SIZE));
  if (!buf) return 0;
  int ok = 1;
  for (size_t done = 0; done < count && ok;) {
    // The last chunk takes what is left: 3000 records move as 2730 and then 270.
    size_t n = count - done < chunk ? count - done : chunk;
    if (!readFull(fd, buf, n * SQUISH_INDEX_SIZE)) {
      ok = 0;
      break;
    }
    for (size_t k = 0; k < n; ++k) decode_squish_index(buf + k * SQUISH_INDEX_SIZE, &recs[done + k]);
    done += n;
  }
  std::free(buf);
  return ok;
}

// Counterpart of get_squish_index with the same chunks. A failed write ends the loop with 0;
// chunks written before it stay in the file.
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
    if (!writeFull(fd, buf, n * SQUISH_INDEX_SIZE)) ok = 0;
    done += n;
  }
  std::free(buf);
  return ok;
}

namespace {

// decode_subfield into *block when its *capacity holds the list (a fresh block
// otherwise, the old one freed), *capacity then the new block's size.
int decodeInto(const uint8_t *raw, JamSubfieldList **list, uint32_t *length, void **block, size_t *capacity) {
  // A null raw counts as an empty area and gives a list without entries, not a failure.
  const uint32_t total = raw ? *length : 0;
  uint32_t pos = 0, count = 0;
  // First pass: counts the whole subfields to size the block. The checks below keep pos at or
  // under total, so the unsigned subtraction cannot wrap. In an area of 20 bytes, a subfield with
  // 5 data bytes ends at 13; the 7 bytes left are too few for another 8-byte header and the loop
  // stops.
  while (total - pos >= JAM_SUBFIELD_HDR_SIZE) {
    // The length follows the two 16-bit ids, hence the 4.
    uint32_t datLen = peek32(raw + pos + 4);
    if (datLen >= 0xFFFF) {
      logWrite('A', "JAM ERROR: subfield is suspiciously large! (%lu bytes)", static_cast<unsigned long>(datLen));
      break;
    }
    // Compared with the bytes left, not by adding to pos, so a huge length cannot overflow the
    // sum. The subfields counted before the damaged one are still decoded.
    if (datLen > total - pos - JAM_SUBFIELD_HDR_SIZE) {
      logWrite('A', "JAM ERROR: wrongly sized subfield occured!");
      break;
    }
    ++count;
    pos += static_cast<uint32_t>(JAM_SUBFIELD_HDR_SIZE) + datLen;
  }
  // Room for one more entry than counted, then every subfield's data and its NUL.
  size_t entriesEnd = sizeof(JamSubfieldList) + (static_cast<size_t>(count) + 1) * sizeof(JamSubfield);
  // Two subfields of 5 and 3 data bytes fill 24 bytes of area: less two headers that leaves 8 for
  // data, plus 2 for the NULs, so 10 bytes follow the entries. Bytes the count left out are
  // included too, which can only make the block larger than needed.
  size_t blockSize = entriesEnd + (total - static_cast<size_t>(count) * JAM_SUBFIELD_HDR_SIZE) + count;
  // The old contents are not needed, so the block is freed and allocated anew, not resized. If the
  // allocation fails, *block is null and *capacity 0, which zbDecodeSubfieldsReusing relies on.
  if (!*block || *capacity < blockSize) {
    std::free(*block);
    *capacity = 0;
    *block = std::malloc(blockSize);
    if (!*block) return 0;
    *capacity = blockSize;
  }
  auto *l = static_cast<JamSubfieldList *>(*block);
  l->subfieldCount = 0;
  // The size this list needs, not the capacity of a larger reused block. clone_subfields copies
  // exactly this many bytes.
  l->arraySize = static_cast<uint32_t>(blockSize);
  JamSubfield *entries = jamSubfields(l);
  // Every entry is filled below but the spare one after them (and any a damaged area
  // leaves out).
  std::memset(static_cast<void *>(entries + count), 0, sizeof(JamSubfield));
  uint8_t *data = static_cast<uint8_t *>(*block) + entriesEnd;
  const uint8_t *const dataEnd = static_cast<uint8_t *>(*block) + blockSize;
  // Bytes of the area decoded so far. They go back to the caller through *length, which becomes
  // smaller than the value passed in when a tail or a damaged subfield was left out.
  uint32_t at = 0;
  for (uint32_t k = 0; k < count; ++k) {
    JamSubfield &e = entries[k];
    const uint8_t *src = raw + at;
    In in{src};
    uint32_t datLen;
    in(e.LoID);
    in(e.HiID);
    in(datLen);
    // Raised before the size check, so an entry that fails it still counts, with length 0; the
    // entries after it are zeroed.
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

// Gives the caller a new list in a single malloc block. The entries and their data lie inside it,
// so one std::free of *list releases everything.
int decode_subfield(const uint8_t *raw, JamSubfieldList **list, uint32_t *length) {
  if (!list || !length) return 0;
  *list = nullptr;
  void *block = nullptr;
  size_t capacity = 0;
  return decodeInto(raw, list, length, &block, &capacity);
}

// On entry *list must be null or a block from malloc holding *capacity bytes. The block is reused
// or replaced, so pointers into the old list do not survive the call. On failure *list is null and
// *capacity 0.
int zbDecodeSubfieldsReusing(const uint8_t *raw, JamSubfieldList **list, uint32_t *length, size_t *capacity) {
  if (!list || !length || !capacity) return 0;
  // Taken before *list is cleared; otherwise the old block would be lost.
  void *block = *list;
  *list = nullptr;
  int r = decodeInto(raw, list, length, &block, capacity);
  if (!r) {
    // decodeInto fails only when its allocation does, and by then it has freed the old block and
    // set this pointer to null, so nothing is freed twice.
    std::free(block);
    *capacity = 0;
  }
  return r;
}

// Reads *length bytes from the descriptor's current position, then sets *length to the bytes that
// were really decoded. The caller frees the list.
int get_jam_subfields(int fd, JamSubfieldList **list, uint32_t *length) {
  if (!list || !length) return 0;
  *list = nullptr;
  // The length comes from the file itself: bound it by what the file really holds
  // before taking memory for it.
  struct stat st;
  off_t here = ::lseek(fd, 0, SEEK_CUR);
  if (here < 0 || ::fstat(fd, &st) != 0) return 0;
  // The first test keeps the difference from being negative before it is cast to unsigned. At
  // position 990 of a 1000-byte file, a length of 20 is refused because only 10 bytes remain.
  if (st.st_size < here || static_cast<uint64_t>(st.st_size - here) < *length) return 0;
  std::vector<uint8_t> raw;
  try {
    // An empty vector may return a null data(), so a zero length still gets one byte.
    raw.resize(*length ? *length : 1);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  if (!readFull(fd, raw.data(), *length)) return 0;
  return decode_subfield(raw.data(), list, length);
}

// Writes exactly length bytes whatever the list holds: the buffer starts as zeros, and any part
// the subfields do not fill stays zero.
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
    // pos never passes length, so the subtraction cannot wrap. With length 20, a first subfield of
    // 4 data bytes uses 12; a second with 1 needs 9 but only 8 remain, so it and all later ones
    // are left out.
    if (length - pos < JAM_SUBFIELD_HDR_SIZE + static_cast<size_t>(e.DatLen)) break;
    Out o{buf.data() + pos};
    o(e.LoID);
    o(e.HiID);
    o(e.DatLen);
    // An entry without data may have a null Buffer, which must not reach memcpy. The NUL added in
    // decoding is not written, as DatLen does not count it.
    if (e.DatLen) o.bytes(e.Buffer, e.DatLen);
    pos += JAM_SUBFIELD_HDR_SIZE + e.DatLen;
  }
  return writeFull(fd, buf.data(), length) ? 1 : 0;
}

// Leaves *copy null when there is no list or no memory, so the caller must test it. A copy is one
// malloc block, like the original.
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
  // The copied pointers still lead into the old block, so each is moved to the same distance from
  // the new one: a Buffer 40 bytes into list ends up 40 bytes into block. This requires every
  // Buffer to lie inside its own list's block, as decodeInto arranges.
  for (uint32_t k = 0; k < c->subfieldCount; ++k)
    if (entries[k].Buffer) entries[k].Buffer = block + (entries[k].Buffer - base);
  *copy = c;
}
