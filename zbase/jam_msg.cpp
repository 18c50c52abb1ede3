// JAM message operations: access, fetch, write (new, rewritten in place or moved),
// erase, offsets, sizes and the recipient hash, keeping .jhr, .jdt and .jdx in step
// with the message cache.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "ferronlib/fexist.h"
#include "ferronlib/lefield.h"
#include "zbase/api_jam.h"
#include "zbase/formats.h"

namespace {

// Attribute bits for which the converted header has the last word. On a rewrite JamWriteMsg masks
// them out of the stored attribute before merging, so a stored 0x41 passes on only 0x40, and 0x1
// survives only if the new header sets it again.
constexpr uint32_t kMappedJamBits = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80 | 0x100 | 0x200 | 0x400 | 0x1000 |
                                    0x2000 | 0x10000 | 0x20000 | 0x40000 | 0x40000000;

bool readAt(int fd, uint64_t offset, void *buf, size_t n) { return zbReadAt(fd, buf, n, offset); }

bool writeAt(int fd, uint64_t offset, const void *buf, size_t n) { return zbWriteAt(fd, buf, n, offset); }

// On a failed read *h stays untouched, so callers must test the result before they use the header.
bool readHeaderAt(int fd, uint32_t offset, JamMsgHeader *h) {
  uint8_t raw[JAM_MSGHDR_SIZE];
  if (!readAt(fd, offset, raw, sizeof raw)) return false;
  decode_jam_msghdr(raw, h);
  return true;
}

// Writes to .jhr go through JamWriteHeaderFile in this code, while .jdt and .jdx are written with
// writeAt; keep new header writes on the same path.
bool writeHeaderAt(JamAreaData *jd, uint32_t offset, const JamMsgHeader *h) {
  uint8_t raw[JAM_MSGHDR_SIZE];
  encode_jam_msghdr(h, raw);
  return JamWriteHeaderFile(jd, offset, raw, sizeof raw);
}

bool readIndexAt(int fd, uint32_t pos, JamIndexRecord *rec) {
  uint8_t raw[JAM_INDEX_SIZE];
  if (!readAt(fd, pos, raw, sizeof raw)) return false;
  decode_jam_indexrec(raw, rec);
  return true;
}

// pos is a byte position in the .jdx, not a record number. CRC and header offset are written as a
// pair, so a caller changing one must pass the current value of the other.
bool writeIndexAt(int fd, uint32_t pos, uint32_t crc, uint32_t offset) {
  uint8_t raw[JAM_INDEX_SIZE];
  const JamIndexRecord rec{crc, offset};
  encode_jam_indexrec(&rec, raw);
  return writeAt(fd, pos, raw, sizeof raw);
}

// The header followed by its subfield area, as one block for one write.
std::vector<uint8_t> encodeMessage(const JamMsgHeader &h, const JamSubfieldBuild &list) {
  // The buffer is sized from h.subfieldLen alone, so that field must already equal
  // JamSubfieldAreaLength(list). Subfields with 5 and 0 data bytes take 13 + 8 = 21 bytes behind
  // the header; a smaller value would let the loop write past the block.
  std::vector<uint8_t> out(JAM_MSGHDR_SIZE + h.subfieldLen);
  encode_jam_msghdr(&h, out.data());
  size_t pos = JAM_MSGHDR_SIZE;
  for (const JamSubfieldItem &s : list) {
    uint8_t *p = out.data() + pos;
    putLE16(p, s.id);
    putLE16(p + 2, s.reserved);
    putLE32(p + 4, static_cast<uint32_t>(s.data.size()));
    if (!s.data.empty()) std::memcpy(p + 8, s.data.data(), s.data.size());
    pos += JAM_SUBFIELD_HDR_SIZE + s.data.size();
  }
  return out;
}

// Only the three letters are compared, without regard to case: "jam" passes, and the fourth
// signature byte is not looked at.
bool sigOk(const JamMsgHeader &h) {
  const char *want = "JAM";
  for (int k = 0; k < 3; ++k) {
    char c = h.signature[k];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != want[k]) return false;
  }
  return true;
}

// The binary search relies on the cache being ordered by indexPos. writeNew keeps that order,
// because a new record sits at the .jdx end and its entry is appended. The pointer is good only
// until the cache vector grows or is reloaded.
JamCacheEntry *findEntry(JamAreaData *jd, uint32_t indexPos) {
  auto it = std::lower_bound(jd->cache.begin(), jd->cache.end(), indexPos,
                             [](const JamCacheEntry &e, uint32_t pos) { return e.indexPos < pos; });
  return it != jd->cache.end() && it->indexPos == indexPos ? &*it : nullptr;
}

// The message number a relative or absolute number names; false (error 5) outside
// 1..count.
bool resolveNumber(AreaHandle *area, uint32_t number, uint32_t *n) {
  if (!JamNeedCache(area)) return false;
  // Both limits apply, since callers index the cache with n - 1 right after this.
  uint32_t count = std::min<uint32_t>(area->count, static_cast<uint32_t>(jamData(area)->cache.size()));
  uint32_t want = number;
  if (number == MSGNUM_CURRENT) {
    want = area->current;
  } else if (number == MSGNUM_NEXT) {
    // Next and previous move area->current as a side effect, but only when there is somewhere to
    // go. With count 5 and current 4, the first call for the next message gives 5 and the second
    // fails, leaving current at 5.
    if (area->current >= count) return false;
    want = ++area->current;
  } else if (number == MSGNUM_PREVIOUS) {
    if (area->current <= 1) return false;
    want = --area->current;
  }
  // Also catches a current number of 0, as in an empty area. *n is written only on success.
  if (want == 0 || want > count) return false;
  *n = want;
  return true;
}

// The cached subfield list of an entry (cache mode 1), or null.
const JamSubfieldList *cachedList(const JamAreaData *jd, const JamCacheEntry &e) {
  // The index comes from pointer subtraction, so e must be the element inside jd->cache and never
  // a copy. lists runs parallel to cache when it is filled; when it is empty the bound gives null.
  size_t k = static_cast<size_t>(&e - jd->cache.data());
  return k < jd->lists.size() ? jd->lists[k].get() : nullptr;
}

// The entry's subfield list into *out; *capacity (when given) is the size of the block
// *out holds that a list read from the file may reuse, and follows the block.
bool loadSubfields(JamAreaData *jd, const JamCacheEntry &e, SubfieldBlock *out, size_t *capacity = nullptr) {
  JamSubfieldList *list = nullptr;
  if (const JamSubfieldList *cached = cachedList(jd, e)) {
    // The handle gets its own copy, because the cached list belongs to the cache and may be
    // replaced or dropped while the handle lives.
    clone_subfields(&list, cached);
    if (!list) return false;
    out->reset(list);
    if (capacity) *capacity = list->arraySize;
    return true;
  }
  uint32_t length = e.hdr.subfieldLen;
  // The subfield area starts directly behind the fixed header, so its position is the header
  // offset plus JAM_MSGHDR_SIZE, summed in 64 bits to avoid wrapping.
  const uint8_t *raw = jd->window.at(jd->jhr, static_cast<uint64_t>(e.hdrOffset) + JAM_MSGHDR_SIZE, length);
  if (!raw) return false;
  size_t unused = 0;
  size_t *room = capacity ? capacity : &unused;
  // Without a capacity the size of a block in *out is unknown, so it is given up first and the
  // decoder starts with a room of 0.
  if (!capacity) out->reset();
  // Ownership leaves *out for the call, because the decoder receives the pointer by address and
  // may hand back another one; reset takes the result in again.
  list = out->release();
  if (!zbDecodeSubfieldsReusing(raw, &list, &length, room) || !list) return false;
  out->reset(list);
  return true;
}

// An address from a subfield's text. The list's data carries a NUL after each field,
// so the text is parsed where it is.
int parseSubfieldAddr(const JamSubfield &e, FtnAddr *a) {
  const char *data = reinterpret_cast<const char *>(e.Buffer);
  // The byte just behind the data decides: a NUL there allows the parser for terminated text,
  // anything else needs the one bounded by DatLen.
  return data[e.DatLen] == '\0' ? parseFtnAddrZ(data, a, 7, nullptr) : parseFtnAddr(data, a, e.DatLen, 7, nullptr);
}

void fillHeader(JamMsgHandle *m, MsgHeader *h) {
  // Whatever no subfield or header field fills must read as zero or empty, including the reply
  // slots not set at the end.
  std::memset(static_cast<void *>(h), 0, sizeof *h);
  const JamMsgHeader &j = m->hdr;
  h->attr = XmsgAttrFromJam(j.attribute, j.attribute2);
  bool haveOrig = false;
  if (const JamSubfieldList *list = m->SubFieldPtr.get()) {
    bool seen[7] = {};
    const JamSubfield *e = jamSubfields(list);
    for (uint32_t k = 0; k < list->subfieldCount; ++k) {
      uint16_t id = e[k].LoID;
      // The first subfield of a kind wins and repeats are ignored. The bound of 6 also keeps the
      // index inside seen.
      if (id > 6 || seen[id]) continue;
      const char *data = reinterpret_cast<const char *>(e[k].Buffer);
      size_t len = e[k].DatLen;
      switch (id) {
        case JAMSUB_SENDERNAME: zbCopyShort(h->from, data, std::min<size_t>(len, 35)); break;
        case JAMSUB_RECEIVERNAME: zbCopyShort(h->to, data, std::min<size_t>(len, 35)); break;
        case JAMSUB_SUBJECT: zbCopyShort(h->subject, data, std::min<size_t>(len, 71)); break;
        case JAMSUB_OADDRESS:
        case JAMSUB_DADDRESS: {
          FtnAddr a{};
          // An empty or unreadable address leaves the zeroed one in place, yet the kind still
          // counts as seen, so a second address subfield of that kind is not tried.
          if (len > 0 && !(parseSubfieldAddr(e[k], &a) & FTNADDR_ERROR)) {
            (id == JAMSUB_OADDRESS ? h->orig : h->dest) = a;
            // An origin whose zone, net and node are all zero counts as missing, which opens the
            // way to the MSGID fallback below.
            if (id == JAMSUB_OADDRESS) haveOrig = a.zone || a.net || a.node;
          }
          break;
        }
        // This continues the for loop, not the switch, so kinds not handled here are never marked
        // as seen.
        default: continue;
      }
      seen[id] = true;
    }
    // Without a usable origin address, the one at the start of the MSGID is taken. Only the first
    // MSGID with data is tried: the loop ends there even when it does not parse.
    if (!haveOrig) {
      for (uint32_t k = 0; k < list->subfieldCount; ++k) {
        if (e[k].LoID != JAMSUB_MSGID || e[k].DatLen == 0) continue;
        FtnAddr a{};
        if (!(parseSubfieldAddr(e[k], &a) & FTNADDR_ERROR))
          h->orig = a;
        break;
      }
    }
  }
  h->dateWritten = JamStampFromTime(j.dateWritten);
  // The text form is made from dateWritten, so the stamp has to be set first.
  DosStampToText(&h->dateWritten, h->ftsDate);
  h->dateArrived = JamStampFromTime(j.dateProcessed);
  h->replyTo = j.replyTo;
  // The replies array also carries JAM values that have no field of their own: slot 0 the first
  // reply, 8 the next reply, 7 the read count and 6 the cost.
  h->replies[0] = j.reply1st;
  h->replies[8] = j.replyNext;
  h->replies[7] = j.timesRead;
  h->replies[6] = j.cost;
}

// Subfields a rewrite regenerates from the header, the control information and the
// text tail; every other one is carried over unchanged.
bool regenerated(uint16_t id, bool netmail) {
  // This list must match what the conversions in JamWriteMsg put back. A kind listed but not
  // rebuilt would vanish on a rewrite; one rebuilt but not listed would be stored twice. Addresses
  // count only in netmail, so in echo areas the stored ones are carried over.
  switch (id) {
    case JAMSUB_OADDRESS:
    case JAMSUB_DADDRESS: return netmail;
    case JAMSUB_SENDERNAME:
    case JAMSUB_RECEIVERNAME:
    case JAMSUB_SUBJECT:
    case JAMSUB_MSGID:
    case JAMSUB_REPLYID:
    case JAMSUB_PID:
    case JAMSUB_TRACE:
    case JAMSUB_FTSKLUDGE:
    case JAMSUB_SEENBY2D:
    case JAMSUB_PATH2D:
    case JAMSUB_FLAGS:
    case JAMSUB_TZUTCINFO: return true;
    default: return false;
  }
}

// The handle is not registered yet, so until JamAccessMsg does that a plain delete disposes of it.
// Number 0 marks a message not yet stored, which JamWriteMsg uses to choose writeNew.
JamMsgHandle *newHandle(AreaHandle *area, int mode, uint32_t number) {
  auto *m = new (std::nothrow) JamMsgHandle;
  if (!m) {
    zbapiLastError = ZB_ERR_NOMEM;
    return nullptr;
  }
  m->area = area;
  m->mode = static_cast<uint16_t>(mode);
  m->number = number;
  return m;
}

// The control information and text tail of an accessed message, built from its
// subfields when first asked for: a pass over the headers of an area never needs them.
// False (error 3) when out of memory.
bool decoded(JamMsgHandle *m) {
  if (m->decoded) return true;
  try {
    DecodeSubf(m);
  } catch (const std::bad_alloc &) {
    // Half-built strings are thrown away and the flag stays false, so a later call starts again
    // from the subfields.
    m->ctrl.clear();
    m->tail.clear();
    zbapiLastError = ZB_ERR_NOMEM;
    return false;
  }
  m->decoded = true;
  return true;
}

void takeEntry(JamMsgHandle *m, const JamCacheEntry &e) {
  m->indexPos = e.indexPos;
  m->hdrOffset = m->newHdrOffset = e.hdrOffset;
  m->userCrc = e.userCrc;
  // The header is copied, so shortening txtLen in the handle later does not alter the cache entry.
  m->hdr = e.hdr;
}

// After a write: the handle and the cache entry take the stored state.
void storeState(JamAreaData *jd, JamMsgHandle *m, const JamMsgHeader &h, const JamSubfieldBuild &list,
                uint32_t offset, uint32_t crc, bool keepList) {
  m->hdr = h;
  m->hdrOffset = m->newHdrOffset = offset;
  m->userCrc = crc;
  // Handles opened with MSGMODE_CREATE pass false, as they load no subfield list. For the others
  // the control information and tail are rebuilt from the new list at once, since a second write
  // through the same handle starts from them.
  if (keepList) {
    m->SubFieldPtr.reset(JamPackSubfields(list));
    m->listCapacity = m->SubFieldPtr ? m->SubFieldPtr->arraySize : 0;
    DecodeSubf(m);
    m->decoded = true;
  }
  if (JamCacheEntry *e = findEntry(jd, m->indexPos)) {
    e->hdrOffset = offset;
    e->userCrc = crc;
    e->hdr = h;
    // The list is packed a second time because handle and cache each own their block.
    if (jd->cacheMode == 1) jd->lists[static_cast<size_t>(e - jd->cache.data())].reset(JamPackSubfields(list));
  }
}

// The sizes the files have under the lock (JamBeginUpdate has just learned them, or
// this handle has written everything since).
bool knownSizes(JamAreaData *jd) {
  // Only the .jdt size is fetched on demand. The .jhr and .jdx sizes must be known already, and a
  // negative value for any of them makes the caller give up before writing.
  if (jd->knownJdt < 0) jd->knownJdt = JamFileSize(jd->jdt);
  return jd->knownJdt >= 0 && jd->knownJhr >= 0 && jd->knownJdx >= 0;
}

// The .jdt reaches at least this far (a bound for the text length check).
void textReaches(JamAreaData *jd, int64_t end) { jd->textKnown = std::max(jd->textKnown, end); }

// Appends text, then header, then index record, in that order: a record in the .jdx then never
// points at a header or text that is not written yet. If a step fails, all three files are cut
// back to their earlier sizes.
int writeNew(JamAreaData *jd, JamMsgHandle *m, JamMsgHeader &h, const JamSubfieldBuild &list,
             const std::string &body, uint32_t crc) {
  AreaHandle *area = jd->area;
  if (!knownSizes(jd)) return zbFail(ZB_ERR_BADFILE);
  const int64_t jdt = jd->knownJdt, jhr = jd->knownJhr, jdx = jd->knownJdx;
  // Every offset of the format is 32 bits wide; a base that would grow past that
  // would be corrupt.
  if (jdt + static_cast<int64_t>(body.size()) > 0xFFFFFFFFLL ||
      jhr + static_cast<int64_t>(JAM_MSGHDR_SIZE + h.subfieldLen) > 0xFFFFFFFFLL || jdx + 8 > 0xFFFFFFFFLL)
    return zbFail(ZB_ERR_LIMIT);
  h.txtOffset = static_cast<uint32_t>(jdt);
  h.txtLen = static_cast<uint32_t>(body.size());
  // The message number follows from the place in the index: with a base number of 1 and a .jdx of
  // 80 bytes, 80 / 8 = 10 records exist and the new message gets 11.
  h.msgNum = jd->hdr.baseMsgNum + static_cast<uint32_t>(jdx / static_cast<int64_t>(JAM_INDEX_SIZE));
  std::vector<uint8_t> rec = encodeMessage(h, list);
  bool ok = writeAt(jd->jdt, static_cast<uint64_t>(jdt), body.data(), body.size()) &&
            JamWriteHeaderFile(jd, static_cast<uint64_t>(jhr), rec.data(), rec.size()) &&
            writeIndexAt(jd->jdx, static_cast<uint32_t>(jdx), crc, static_cast<uint32_t>(jhr));
  if (!ok) {
    (void)!::ftruncate(jd->jdt, jdt);
    JamCutHeaderFile(jd, jhr);
    (void)!::ftruncate(jd->jdx, jdx);
    return zbFail(ZB_ERR_NODISK);
  }
  // The remembered sizes move on only after all three writes succeeded; the next append takes its
  // offsets from them.
  jd->knownJdt = jdt + static_cast<int64_t>(body.size());
  jd->knownJhr = jhr + static_cast<int64_t>(rec.size());
  jd->knownJdx = jdx + static_cast<int64_t>(JAM_INDEX_SIZE);
  textReaches(jd, jd->knownJdt);
  jd->hdr.activeMsgs += 1;
  area->count += 1;
  area->highest += 1;
  m->indexPos = static_cast<uint32_t>(jdx);
  // From here on the handle names a stored message, so another write through it goes to
  // writeExisting instead of adding a second copy.
  m->number = area->count;
  if (jd->cacheMode != 0) {
    // The message is already on disk, so running out of memory here is no failure of the write.
    // The cache is dropped whole, because lists may have grown by one while cache did not, and the
    // two must stay parallel.
    try {
      if (jd->cacheMode == 1) jd->lists.emplace_back(JamPackSubfields(list));
      jd->cache.push_back(JamCacheEntry{m->indexPos, static_cast<uint32_t>(jhr), crc, h});
    } catch (const std::bad_alloc &) {
      JamDropCache(jd);
    }
  }
  storeState(jd, m, h, list, static_cast<uint32_t>(jhr), crc, false);
  return 0;
}

// Mode 0 over an existing message, and modes 2 and 3: the header either stays where
// it is or, when its subfields grew (always for mode 0), moves to the .jhr end.
int writeExisting(JamAreaData *jd, JamMsgHandle *m, JamMsgHeader &h, const JamSubfieldBuild &list,
                  const std::string *body, uint32_t totalLength, uint32_t crc) {
  // Offset and header come from the files and not from the handle, so a header that moved after
  // the handle was opened is still found.
  JamIndexRecord idx;
  if (!readIndexAt(jd->jdx, m->indexPos, &idx) || idx.hdrOffset == JAM_NO_OFFSET) return zbFail(ZB_ERR_NOTFOUND);
  JamMsgHeader old;
  if (!readHeaderAt(jd->jhr, idx.hdrOffset, &old)) return zbFail(ZB_ERR_BADFILE);
  if (!knownSizes(jd)) return zbFail(ZB_ERR_BADFILE);
  const int64_t jdt = jd->knownJdt, jhr = jd->knownJhr;
  // The larger of the two lengths counts, because the file is stretched to totalLength when more
  // text is announced than given.
  uint64_t textEnd = static_cast<uint64_t>(jdt) + (body ? std::max<uint64_t>(body->size(), totalLength) : 0);
  if (textEnd > 0xFFFFFFFFull || static_cast<uint64_t>(jhr) + JAM_MSGHDR_SIZE + h.subfieldLen > 0xFFFFFFFFull)
    return zbFail(ZB_ERR_LIMIT);
  h.msgNum = old.msgNum;
  if (body) {
    h.txtOffset = static_cast<uint32_t>(jdt);
    h.txtLen = static_cast<uint32_t>(body->size());
    bool ok = writeAt(jd->jdt, static_cast<uint64_t>(jdt), body->data(), body->size());
    // Room for the whole announced text, as a later writer of the rest expects.
    if (ok && totalLength > body->size()) {
      // One zero byte at the last position is enough to extend the file. With a body of 100 and a
      // total of 250, it goes to jdt + 249 and the .jdt grows by 250 bytes, while txtLen remains
      // 100.
      char zero = 0;
      ok = writeAt(jd->jdt, static_cast<uint64_t>(jdt) + totalLength - 1, &zero, 1);
    }
    if (!ok) {
      (void)!::ftruncate(jd->jdt, jdt);
      return zbFail(ZB_ERR_NODISK);
    }
  } else {
    // With no new text the header keeps pointing at the stored one, even when the header itself
    // moves.
    h.txtOffset = old.txtOffset;
    h.txtLen = old.txtLen;
  }
  // Subfields of equal or smaller size fit over the old ones; a longer area would run into the
  // header behind it. The limit is the size now stored: after shrinking from 120 to 100 bytes,
  // growing back to 120 moves the header.
  bool move = m->mode == MSGMODE_CREATE || h.subfieldLen > old.subfieldLen;
  uint32_t offset = move ? static_cast<uint32_t>(jhr) : idx.hdrOffset;
  std::vector<uint8_t> rec = encodeMessage(h, list);
  bool ok = JamWriteHeaderFile(jd, offset, rec.data(), rec.size());
  // The index record is touched only if the offset or the recipient CRC changed.
  if (ok && (offset != idx.hdrOffset || crc != idx.userCrc)) ok = writeIndexAt(jd->jdx, m->indexPos, crc, offset);
  if (!ok) {
    // A moved header leaves the old one intact until now, so cutting off the appended block
    // restores the .jhr.
    if (move) JamCutHeaderFile(jd, jhr);
    if (body) (void)!::ftruncate(jd->jdt, jdt);
    if (!move) writeHeaderAt(jd, idx.hdrOffset, &old);
    return zbFail(ZB_ERR_NODISK);
  }
  if (body) {
    jd->knownJdt = std::max<int64_t>(jdt, static_cast<int64_t>(h.txtOffset) + std::max<int64_t>(h.txtLen, totalLength));
    textReaches(jd, jd->knownJdt);
  }
  if (move) jd->knownJhr = jhr + static_cast<int64_t>(rec.size());
  // The old header is given up only once the index points at the new one.
  if (move) {
    old.attribute |= JAM_ATTR_DELETED;
    // The text length is cleared because the new header may refer to the same text, and only one
    // header may claim it.
    old.txtLen = 0;
    writeHeaderAt(jd, idx.hdrOffset, &old);
  }
  storeState(jd, m, h, list, offset, crc, m->mode != MSGMODE_CREATE);
  return 0;
}

}  // namespace

MsgHandle *JamAccessMsgCore(AreaHandle *area, int mode, uint32_t number) {
  uint32_t n = 0;
  if (!resolveNumber(area, number, &n)) {
    zbapiLastError = ZB_ERR_NOTFOUND;
    return nullptr;
  }
  JamAreaData *jd = jamData(area);
  const JamCacheEntry &e = jd->cache[n - 1];
  // An index record without a header offset marks an erased message, and a header without the JAM
  // signature cannot be relied on; both are reported as not found.
  if (e.hdrOffset == JAM_NO_OFFSET || !sigOk(e.hdr)) {
    zbapiLastError = ZB_ERR_NOTFOUND;
    return nullptr;
  }
  JamMsgHandle *m = newHandle(area, mode, n);
  if (!m) return nullptr;
  takeEntry(m, e);
  // A handle for replacing a message needs only its position and header, so the subfields are not
  // read.
  if (mode != MSGMODE_CREATE) {
    try {
      // The last released handle's block takes this message's list when it fits.
      m->SubFieldPtr = std::move(jd->spareList);
      // The capacity belongs to the block and moves with it. Zeroing the spare one tells
      // JamReleaseMsg that no spare is held, so the next released block is kept.
      m->listCapacity = jd->spareCapacity;
      jd->spareCapacity = 0;
      if (!loadSubfields(jd, e, &m->SubFieldPtr, &m->listCapacity)) {
        delete m;
        zbapiLastError = ZB_ERR_NOTFOUND;
        return nullptr;
      }
      // A damaged header may claim more text than the .jdt holds; callers size
      // their buffers by TextSize. The file is asked only when the text reaches
      // past what this handle already knows the .jdt to hold.
      int64_t end = static_cast<int64_t>(m->hdr.txtOffset) + m->hdr.txtLen;
      if (end > jd->textKnown) {
        int64_t jdt = JamTextFileSize(jd);
        textReaches(jd, jdt);
        // With a .jdt of 1000 bytes, text at 900 claiming 500 is cut to 100, and text at 1200 is
        // cut to 0. If the size could not be read, the length stays as stored.
        if (jdt >= 0 && end > jdt)
          m->hdr.txtLen = m->hdr.txtOffset >= jdt ? 0 : static_cast<uint32_t>(jdt - m->hdr.txtOffset);
      }
    } catch (const std::bad_alloc &) {
      delete m;
      zbapiLastError = ZB_ERR_NOMEM;
      return nullptr;
    }
  }
  return m;
}

MsgHandle *JamAccessMsg(AreaHandle *area, int mode, uint32_t number) {
  if (BadAreaHandle(area)) return nullptr;
  if (mode < MSGMODE_CREATE || mode > MSGMODE_READWRITE) {
    zbapiLastError = ZB_ERR_BADARG;
    return nullptr;
  }
  MsgHandle *msg = nullptr;
  if (mode == MSGMODE_CREATE && number == MSGNUM_NEW) {
    // No cache is needed for a new message, and the 0 stands until the first write gives it a
    // number.
    msg = newHandle(area, mode, 0);
  } else if (mode == MSGMODE_CREATE) {
    if (!JamNeedCache(area) || number == 0 || number > area->count || number > jamData(area)->cache.size()) {
      zbapiLastError = ZB_ERR_NOTFOUND;
      return nullptr;
    }
    msg = JamAccessMsgCore(area, mode, number);
  } else {
    if (number == 0) {
      zbapiLastError = ZB_ERR_NOTFOUND;
      return nullptr;
    }
    msg = JamAccessMsgCore(area, mode, number);
  }
  if (!msg) return nullptr;
  // Registration and the count of open messages belong together; JamReleaseMsg undoes both.
  zbRegisterMsg(msg, area);
  jamData(area)->openMsgs++;
  zbapiLastError = ZB_ERR_NONE;
  return msg;
}

int JamReleaseMsg(MsgHandle *msg) {
  if (BadMsgHandle(msg)) return -1;
  auto *m = static_cast<JamMsgHandle *>(msg);
  JamAreaData *jd = jamData(m->area);
  // The test keeps the unsigned counter from wrapping below zero.
  if (jd->openMsgs) jd->openMsgs--;
  zbUnregisterMsg(m);
  // Only the larger block is kept for the next access: with a spare of 20, a list of capacity 12
  // is freed with its handle, while one of 30 replaces the spare.
  if (m->SubFieldPtr && m->listCapacity > jd->spareCapacity) {
    jd->spareList = std::move(m->SubFieldPtr);
    jd->spareCapacity = m->listCapacity;
  }
  delete m;
  return 0;
}

int32_t JamFetchMsg(MsgHandle *msg, MsgHeader *header, uint32_t textOffset, uint32_t textLength, char *text,
                    uint32_t ctrlLength, char *ctrl) {
  if (BadMsgHandle(msg)) return -1;
  auto *m = static_cast<JamMsgHandle *>(msg);
  if (!zbModeReads(m->mode)) return zbFail(ZB_ERR_DENIED);
  if (m->hdr.attribute & JAM_ATTR_DELETED) return zbFail(ZB_ERR_NOTFOUND);
  JamAreaData *jd = jamData(m->area);
  if (header) fillHeader(m, header);
  // A fetch of the header alone skips the decoding, which keeps a pass over many headers cheap.
  if (((text && textLength) || (ctrl && ctrlLength)) && !decoded(m)) return -1;

  uint32_t got = 0;
  if (text && textLength) {
    // Callers see the .jdt text and the tail as one run. With txtLen 100, a tail of 30, offset 90
    // and length 50, want is 40: 10 bytes come from the file and 30 from the tail. An offset past
    // the end is clamped and yields 0 bytes.
    uint64_t total = static_cast<uint64_t>(m->hdr.txtLen) + m->tail.size();
    uint64_t at = std::min<uint64_t>(textOffset, total);
    uint64_t want = std::min<uint64_t>(textLength, total - at);
    if (at < m->hdr.txtLen && want > 0) {
      uint64_t fromFile = std::min<uint64_t>(want, m->hdr.txtLen - at);
      if (!JamEnsureTextFile(jd)) return -1;
      if (!readAt(jd->jdt, static_cast<uint64_t>(m->hdr.txtOffset) + at, text, static_cast<size_t>(fromFile)))
        return zbFail(ZB_ERR_BADFILE);
      got = static_cast<uint32_t>(fromFile);
    }
    if (got < want) {
      // Position inside the tail: offset 110 with txtLen 100 and nothing read from the file starts
      // at tail byte 10.
      uint64_t tailAt = at + got - m->hdr.txtLen;
      std::memcpy(text + got, m->tail.data() + tailAt, static_cast<size_t>(want - got));
      got = static_cast<uint32_t>(want);
    }
    // Never past the caller's length: the NUL goes in only when there is room.
    if (got < textLength) text[got] = '\0';
    m->readOffset = static_cast<uint32_t>(at + got);
  }
  if (ctrl && ctrlLength) {
    // Control information that does not fit is cut without a NUL, and the return value counts text
    // bytes only; JamCtrlSize gives the length needed.
    size_t n = std::min<size_t>(ctrlLength, m->ctrl.size());
    std::memcpy(ctrl, m->ctrl.data(), n);
    if (n < ctrlLength) ctrl[n] = '\0';
  }
  zbapiLastError = ZB_ERR_NONE;
  return static_cast<int32_t>(got);
}

int JamWriteMsg(MsgHandle *msg, int append, MsgHeader *header, const char *text, uint32_t textLength,
                uint32_t totalLength, uint32_t ctrlLength, const char *ctrl) {
  if (BadMsgHandle(msg)) return -1;
  auto *m = static_cast<JamMsgHandle *>(msg);
  AreaHandle *area = m->area;
  JamAreaData *jd = jamData(area);
  if (!zbModeWrites(m->mode)) return zbFail(ZB_ERR_DENIED);
  // JAM keeps a message's text in one piece: there is nothing to append to.
  if (append) return zbFail(ZB_ERR_BADARG);
  if (m->mode == MSGMODE_CREATE && !header) return zbFail(ZB_ERR_BADARG);
  const bool rewrite = m->mode != MSGMODE_CREATE;
  const bool netmail = area->echo == 0;
  // A rewrite feeds the stored control information and tail back in, so they must exist before the
  // update begins.
  if (rewrite && !decoded(m)) return -1;

  try {
    JamMsgHeader h;
    JamSubfieldBuild list;
    if (header) {
      ConvertXmsgToJamHdr(area, header, &h, &list);
    } else {
      MsgHeader current;
      // Without a new header the current one is rebuilt from the handle and takes the same
      // conversion as a given one.
      fillHeader(m, &current);
      ConvertXmsgToJamHdr(area, &current, &h, &list);
    }
    if (rewrite) {
      // What another program stored and MsgHeader has no place for stays as it was.
      h.attribute |= m->hdr.attribute & ~(kMappedJamBits | JAM_ATTR_DELETED | JAM_ATTR_TYPENET | JAM_ATTR_TYPEECHO);
      h.attribute2 |= m->hdr.attribute2 & ~JAM_ATTR2_BIT31;
      h.dateReceived = m->hdr.dateReceived;
      h.passwordCrc = m->hdr.passwordCrc;
      h.reservedWord = m->hdr.reservedWord;
    }
    // strnlen bounds the name by its array, which may be filled without a NUL. Without a header
    // the recipient is unchanged and the stored CRC holds.
    uint32_t crc = header ? JamNameCrc(header->to, strnlen(header->to, sizeof header->to)) : m->userCrc;

    bool taken = false;
    if (JamBeginUpdate(jd, true, &taken) != 0) return -1;
    jd->changed = 1;
    // The update is ended first and the error set afterwards, so the code reported is the one from
    // the step that failed.
    auto fail = [&](int code) {
      JamEndUpdate(jd, taken, false);
      return zbFail(static_cast<uint16_t>(code));
    };

    // Only creation uses the caller's ctrl; a rewrite keeps the stored control information.
    if (!rewrite) {
      if (ctrl && ctrlLength) {
        size_t n = std::strlen(ctrl);
        // ctrl must end in a NUL, and a length shorter than the string is raised to cover it: 20
        // characters given as 10 become 21.
        if (ctrlLength < n) ctrlLength = static_cast<uint32_t>(n + 1);
        ConvertCtrlToSubf(&h, &list, ctrlLength, ctrl);
      }
    } else if (!m->ctrl.empty()) {
      ConvertCtrlToSubf(&h, &list, static_cast<uint32_t>(m->ctrl.size()), m->ctrl.c_str());
    }
    std::string body;
    bool haveText = text != nullptr;
    if (haveText) {
      // A text ends at its first NUL (callers add one to an empty body).
      DelimText(&h, &list, text, strnlen(text, textLength), &body);
    } else if (rewrite) {
      // The text in the .jdt stays, but the subfields that come from the tail have to be made
      // again. The body produced here is dropped.
      std::string unused;
      DelimText(&h, &list, m->tail.data(), m->tail.size(), &unused);
    }
    if (rewrite && m->SubFieldPtr) {
      const JamSubfieldList *old = m->SubFieldPtr.get();
      const JamSubfield *e = jamSubfields(old);
      for (uint32_t k = 0; k < old->subfieldCount; ++k) {
        if (regenerated(e[k].LoID, netmail)) continue;
        JamSubfieldItem item;
        item.id = e[k].LoID;
        // The high half of the id is kept too, so a foreign subfield goes back exactly as it was
        // read.
        item.reserved = e[k].HiID;
        item.data.assign(reinterpret_cast<const char *>(e[k].Buffer), e[k].DatLen);
        list.push_back(std::move(item));
      }
    }
    // Must follow the last addition to the list and precede the write, since encodeMessage sizes
    // its block by it and writeExisting decides by it whether the header moves.
    h.subfieldLen = JamSubfieldAreaLength(list);

    if (!JamEnsureTextFile(jd)) return fail(ZB_ERR_NOTFOUND);
    // Creating without text still passes a body, an empty one, so a replaced message loses its old
    // text. A rewrite without text passes null and keeps it.
    int r;
    if (m->mode == MSGMODE_CREATE && m->number == 0)
      r = writeNew(jd, m, h, list, body, crc);
    else
      r = writeExisting(jd, m, h, list, (haveText || !rewrite) ? &body : nullptr, totalLength, crc);
    if (r != 0) return fail(zbapiLastError);
    JamEndUpdate(jd, taken, true);
  } catch (const std::bad_alloc &) {
    return zbFail(ZB_ERR_NOMEM);
  }
  m->bytesWritten = m->hdr.txtLen;
  zbapiLastError = ZB_ERR_NONE;
  return 0;
}

// The cache supplies only the index position; record and header are read from the files, so the
// caller gets the stored state. For a deleted message *header is filled but the result is false.
bool JamLoadHeader(AreaHandle *area, uint32_t number, JamIndexRecord *index, JamMsgHeader *header) {
  if (BadAreaHandle(area) || !JamNeedCache(area)) return false;
  JamAreaData *jd = jamData(area);
  if (number == 0 || number > jd->cache.size()) return false;
  const JamCacheEntry &e = jd->cache[number - 1];
  if (!readIndexAt(jd->jdx, e.indexPos, index) || index->hdrOffset == JAM_NO_OFFSET) return false;
  if (!readHeaderAt(jd->jhr, index->hdrOffset, header)) return false;
  return (header->attribute & JAM_ATTR_DELETED) == 0;
}

int JamEraseMsg(AreaHandle *area, uint32_t number) {
  if (BadAreaHandle(area)) return -1;
  if (area->locked) return -1;
  if (!JamNeedCache(area)) return -1;
  if (number == 0 || number > area->count) return zbFail(ZB_ERR_NOTFOUND);
  JamAreaData *jd = jamData(area);
  bool taken = false;
  if (JamBeginUpdate(jd, false, &taken) != 0) return -1;
  auto fail = [&](uint16_t code) {
    JamEndUpdate(jd, taken, false);
    return zbFail(code);
  };
  // The number was checked before the update began, so cache and count are tested again now that
  // it is held.
  if (!JamNeedCache(area)) return fail(ZB_ERR_BADFILE);
  if (number > area->count) return fail(ZB_ERR_NOTFOUND);
  JamIndexRecord idx;
  JamMsgHeader h;
  if (!JamLoadHeader(area, number, &idx, &h)) return fail(ZB_ERR_BADFILE);
  // Taken before JamDropCache below makes the entry disappear.
  uint32_t indexPos = jd->cache[number - 1].indexPos;
  h.attribute |= JAM_ATTR_DELETED;
  h.txtLen = 0;
  // The index record is blanked and not removed: writeNew derives message numbers from record
  // positions, so taking one out would shift those behind it.
  if (!writeHeaderAt(jd, idx.hdrOffset, &h) || !writeIndexAt(jd->jdx, indexPos, JAM_NO_CRC, JAM_NO_OFFSET))
    return fail(ZB_ERR_NODISK);
  jd->changed = 1;
  if (jd->hdr.activeMsgs) jd->hdr.activeMsgs -= 1;
  // The cache is rebuilt instead of patched, so entries and lists stay parallel and message
  // numbers match the new count.
  JamDropCache(jd);
  if (!load_jam_cache(jd)) return fail(ZB_ERR_NOMEM);
  area->count = area->highest = jd->hdr.activeMsgs;
  // Erasing with current at 5 of 5 leaves 4; erasing the only message leaves 0.
  if (area->current > area->count) area->current = area->count;
  JamEndUpdate(jd, taken, true);
  zbapiLastError = ZB_ERR_NONE;
  return 0;
}

int JamSetReadOffset(MsgHandle *msg, uint32_t offset) {
  if (BadMsgHandle(msg)) return -1;
  // Only remembered: JamFetchMsg reads from its textOffset argument and then overwrites this value
  // with the position it reached.
  static_cast<JamMsgHandle *>(msg)->readOffset = offset;
  return 0;
}

uint32_t JamGetReadOffset(MsgHandle *msg) {
  // 0 is a valid offset, so a bad handle needs a value of its own.
  if (BadMsgHandle(msg)) return ZB_BADVALUE;
  return static_cast<JamMsgHandle *>(msg)->readOffset;
}

uint32_t JamTextSize(MsgHandle *msg) {
  if (BadMsgHandle(msg)) return 0;
  auto *m = static_cast<JamMsgHandle *>(msg);
  decoded(m);
  // Counts the tail as well, matching what JamFetchMsg can deliver, but not the closing NUL; a
  // buffer of exactly this size gets none.
  return m->hdr.txtLen + static_cast<uint32_t>(m->tail.size());
}

uint32_t JamCtrlSize(MsgHandle *msg) {
  if (BadMsgHandle(msg)) return 0;
  auto *m = static_cast<JamMsgHandle *>(msg);
  decoded(m);
  return static_cast<uint32_t>(m->ctrl.size());
}

uint32_t JamRecipientHash(AreaHandle *area, uint32_t number) {
  if (BadAreaHandle(area)) return 0;
  MsgHandle *msg = JamAccessMsg(area, MSGMODE_READ, number);
  if (!msg) return 0;
  MsgHeader h;
  uint32_t hash = 0;
  // No buffers are passed, so only the header is filled. A failed fetch leaves the hash at 0, and
  // the handle is released either way.
  if (JamFetchMsg(msg, &h, 0, 0, nullptr, 0, nullptr) >= 0) {
    hash = MsgNameHash(h.to);
    if (h.attr & MSGATTR_RECEIVED) hash |= RECEIVED_HASH_BIT;
  }
  JamReleaseMsg(msg);
  return hash;
}

// *position is where the search starts and, on a hit, where it ended. Start with 0 and add 1
// before asking for the next one of the same id. The result points into the handle's list and is
// lost when that is released or rewritten.
JamSubfield *JamFindSubfield(MsgHandle *msg, uint32_t *position, uint16_t id) {
  if (BadMsgHandle(msg) || BadNullArg(position)) return nullptr;
  JamSubfieldList *list = static_cast<JamMsgHandle *>(msg)->SubFieldPtr.get();
  if (!list) return nullptr;
  JamSubfield *e = jamSubfields(list);
  for (uint32_t k = *position; k < list->subfieldCount; ++k) {
    if (e[k].LoID == id) {
      *position = k;
      return &e[k];
    }
  }
  return nullptr;
}

char *JamSubfieldText(AreaHandle *area, uint32_t number, uint16_t id) {
  if (BadAreaHandle(area)) return nullptr;
  uint32_t n = 0;
  if (!resolveNumber(area, number, &n)) {
    zbapiLastError = ZB_ERR_NOTFOUND;
    return nullptr;
  }
  JamAreaData *jd = jamData(area);
  SubfieldBlock list;
  const JamSubfieldList *l = cachedList(jd, jd->cache[n - 1]);
  // An uncached list is loaded into a local block that is freed on return, which is why the text
  // is copied out below.
  if (!l) {
    if (!loadSubfields(jd, jd->cache[n - 1], &list)) return nullptr;
    l = list.get();
  }
  const JamSubfield *e = jamSubfields(l);
  for (uint32_t k = 0; k < l->subfieldCount; ++k) {
    if (e[k].LoID != id) continue;
    // The block comes from malloc and belongs to the caller, who must release it with free. The
    // extra byte holds the NUL, so empty data gives an empty string, while a missing subfield
    // gives null.
    char *out = static_cast<char *>(std::malloc(e[k].DatLen + 1));
    if (!out) {
      zbapiLastError = ZB_ERR_NOMEM;
      return nullptr;
    }
    std::memcpy(out, e[k].Buffer, e[k].DatLen);
    out[e[k].DatLen] = '\0';
    return out;
  }
  return nullptr;
}

JamMsgHeader *JamCachedHeader(AreaHandle *area, uint32_t number) {
  if (BadAreaHandle(area)) return nullptr;
  uint32_t n = 0;
  if (!resolveNumber(area, number, &n)) {
    zbapiLastError = ZB_ERR_NOTFOUND;
    return nullptr;
  }
  // Points into the cache itself: changes through it alter the cached header without touching the
  // file, and it dangles once the cache grows or is reloaded, as after JamEraseMsg.
  return &jamData(area)->cache[n - 1].hdr;
}

// Returns 1 on success and 0 on failure, unlike the calls here that use 0 and -1. Only the fixed
// header is written, so its subfieldLen must still describe the subfields stored behind it.
int JamRewriteHeader(AreaHandle *area, const JamMsgHeader *header, uint32_t number) {
  if (BadAreaHandle(area) || BadNullArg(header) || !JamNeedCache(area)) return 0;
  JamAreaData *jd = jamData(area);
  if (number == 0 || number > jd->cache.size()) {
    zbapiLastError = ZB_ERR_NOTFOUND;
    return 0;
  }
  JamCacheEntry &e = jd->cache[number - 1];
  e.hdr = *header;
  if (!writeHeaderAt(jd, e.hdrOffset, header)) {
    zbapiLastError = ZB_ERR_NODISK;
    return 0;
  }
  return 1;
}
