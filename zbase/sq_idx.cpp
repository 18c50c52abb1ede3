// The Squish index (.sqi): one 12-byte record per message, read and written straight
// from the file, or held whole in memory while the base is locked and written back,
// changed records only, when the last lock goes; and the index-based operations.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ferronlib/fassert.h"
#include "ferronlib/filesize.h"
#include "zbase/sq_help.h"

namespace {

constexpr uint32_t kGrowth = 256;
constexpr uint32_t kPreExtend = 64;
constexpr size_t kMoveBuffer = 32768 / SQUISH_INDEX_SIZE * SQUISH_INDEX_SIZE;
constexpr SquishIndexRecord kBlank = {0, 0xFFFFFFFFu, 0xFFFFFFFFu};
constexpr uint32_t kPeekRecords = 2048;

SquishAreaData *dataOf(SquishIndex *hix) { return sqData(hix->area); }

int64_t fileRecords(SquishIndex *hix) {
  struct stat st;
  if (fstat(dataOf(hix)->sqiFd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size) / static_cast<int64_t>(SQUISH_INDEX_SIZE);
}

// The gap buffer: logical record i (0-based) is at i before the gap, after it beyond.
SquishIndexRecord &recAt(SquishIndex *hix, uint32_t i) { return hix->recs[i < hix->gapAt ? i : i + hix->gapLen]; }

void moveGap(SquishIndex *hix, uint32_t to) {
  SquishIndexRecord *r = hix->recs.data();
  if (to < hix->gapAt)
    std::memmove(r + to + hix->gapLen, r + to, (hix->gapAt - to) * sizeof *r);
  else if (to > hix->gapAt)
    std::memmove(r + hix->gapAt, r + hix->gapAt + hix->gapLen, (to - hix->gapAt) * sizeof *r);
  hix->gapAt = to;
}

bool pushRecord(SquishIndex *hix, const SquishIndexRecord &rec) {
  moveGap(hix, hix->used);
  if (hix->gapLen == 0) {
    try {
      hix->recs.resize(hix->recs.size() + kGrowth);
    } catch (const std::bad_alloc &) {
      zbapiLastError = ZB_ERR_NOMEM;
      return false;
    }
    hix->gapLen = kGrowth;
  }
  hix->recs[hix->gapAt++] = rec;
  hix->gapLen--;
  hix->used++;
  return true;
}

// The records the .sqi holds when they are at least the count, else -1 (error 2).
int64_t backedRecords(SquishIndex *hix) {
  const int64_t inFile = fileRecords(hix);
  if (inFile < 0 || inFile < hix->area->count) {
    zbapiLastError = ZB_ERR_BADFILE;
    return -1;
  }
  return inFile;
}

// The .sqi cut to the count: what the records beyond it held is gone (the room kept
// ahead, blank records left by removals). False (error 4) when it cannot be cut.
bool cutToCount(SquishIndex *hix) {
  if (resizeOpenFile(dataOf(hix)->sqiFd, int64_t{hix->area->count} * static_cast<int64_t>(SQUISH_INDEX_SIZE)) != 0) {
    zbapiLastError = ZB_ERR_NODISK;
    return false;
  }
  return true;
}

void noteAllocated(SquishIndex *hix) {
  hix->allocated = static_cast<int32_t>(std::clamp<int64_t>(fileRecords(hix), -1, INT32_MAX));
}

void widenDelta(SquishIndex *hix, uint32_t n) {
  int32_t v = static_cast<int32_t>(n);
  if (hix->deltaLow == -1 || v < hix->deltaLow) hix->deltaLow = v;
  if (hix->deltaHigh == -1 || v > hix->deltaHigh) hix->deltaHigh = v;
}

void forgetPeeks(SquishIndex *hix) {
  hix->peeks.clear();
  hix->peekFirst = 0;
}

void dropBuffer(SquishIndex *hix) {
  std::vector<SquishIndexRecord>().swap(hix->recs);
  hix->used = hix->gapAt = hix->gapLen = 0;
  hix->deltaLow = hix->deltaHigh = -1;
  hix->bufferLevel = 0;
}

// Moves the records after n one place down in the file (the file keeps its size) and
// blanks the record that is left over at the end.
bool removeFromFile(SquishIndex *hix, uint32_t n) {
  SquishAreaData *d = dataOf(hix);
  int64_t inFile = fileRecords(hix);
  if (inFile < 0) {
    zbapiLastError = ZB_ERR_BADFILE;
    return false;
  }
  const uint64_t last = std::min<uint64_t>(static_cast<uint64_t>(inFile), hix->area->count);
  std::vector<uint8_t> buf(kMoveBuffer);
  uint64_t from = uint64_t{n} * SQUISH_INDEX_SIZE, end = last * SQUISH_INDEX_SIZE;
  while (from < end) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(kMoveBuffer, end - from));
    if (!zbReadAt(d->sqiFd, buf.data(), chunk, from)) break;
    if (!zbWriteAt(d->sqiFd, buf.data(), chunk, from - SQUISH_INDEX_SIZE)) {
      zbapiLastError = ZB_ERR_BADFILE;
      return false;
    }
    from += chunk;
  }
  if (last >= n) {
    uint8_t raw[SQUISH_INDEX_SIZE];
    encode_squish_index(&kBlank, raw);
    if (!zbWriteAt(d->sqiFd, raw, sizeof raw, (last - 1) * SQUISH_INDEX_SIZE)) {
      zbapiLastError = ZB_ERR_BADFILE;
      return false;
    }
  }
  return true;
}

}  // namespace

SquishIndex *_SquishNewIndex(AreaHandle *area) {
  auto *hix = new (std::nothrow) SquishIndex{};
  if (!hix) {
    zbapiLastError = ZB_ERR_NOMEM;
    return nullptr;
  }
  hix->id = ID_HIDX;
  hix->area = area;
  hix->allocated = -1;
  hix->deltaLow = hix->deltaHigh = -1;
  return hix;
}

int _SquishBeginBuffer(SquishIndex *hix) {
  FERRON_ASSERT(hix && hix->id == ID_HIDX);
  if (hix->bufferLevel++ > 0) return 1;
  forgetPeeks(hix);
  const uint32_t n = hix->area->count;
  // The count comes from the header: it must be backed by the file before memory is
  // taken for it.
  const int64_t inFile = backedRecords(hix);
  if (inFile < 0) {
    dropBuffer(hix);
    return 0;
  }
  hix->allocated = static_cast<int32_t>(std::min<int64_t>(inFile, INT32_MAX));
  try {
    hix->recs.assign(size_t{n} + kGrowth, SquishIndexRecord{});
  } catch (const std::bad_alloc &) {
    dropBuffer(hix);
    zbapiLastError = ZB_ERR_NOMEM;
    return 0;
  }
  if (!sqSeek(dataOf(hix)->sqiFd, 0) || !get_squish_index(dataOf(hix)->sqiFd, hix->recs.data(), n)) {
    dropBuffer(hix);
    zbapiLastError = ZB_ERR_BADFILE;
    return 0;
  }
  hix->used = n;
  hix->gapAt = n;
  hix->gapLen = kGrowth;
  hix->deltaLow = hix->deltaHigh = -1;
  return 1;
}

int _SquishEndBuffer(SquishIndex *hix) {
  FERRON_ASSERT(hix && hix->id == ID_HIDX);
  if (hix->bufferLevel == 0) return 0;
  if (--hix->bufferLevel > 0) return 1;
  SquishAreaData *d = dataOf(hix);
  int ok = cutToCount(hix) ? 1 : 0;
  const int32_t high = std::min<int32_t>(hix->deltaHigh, static_cast<int32_t>(hix->used));
  if (hix->deltaLow >= 1 && high >= hix->deltaLow) {
    moveGap(hix, hix->used);
    const auto first = static_cast<uint32_t>(hix->deltaLow - 1);
    if (!sqSeek(d->sqiFd, uint64_t{first} * SQUISH_INDEX_SIZE) ||
        !put_squish_index(d->sqiFd, hix->recs.data() + first, static_cast<size_t>(high) - first)) {
      zbapiLastError = ZB_ERR_NODISK;
      ok = 0;
    }
  }
  noteAllocated(hix);
  dropBuffer(hix);
  return ok;
}

int _SquishCheckIndex(SquishIndex *hix) {
  FERRON_ASSERT(hix && hix->id == ID_HIDX);
  return hix->bufferLevel > 0 || backedRecords(hix) >= 0 ? 1 : 0;
}

int _SquishCutIndex(SquishIndex *hix) {
  FERRON_ASSERT(hix && hix->id == ID_HIDX);
  if (hix->bufferLevel > 0) return 1;
  const bool ok = cutToCount(hix);
  noteAllocated(hix);
  return ok ? 1 : 0;
}

int _SquishFreeBuffer(SquishIndex *hix) {
  FERRON_ASSERT(hix && hix->id == ID_HIDX);
  if (hix->bufferLevel == 0) return 0;
  if (--hix->bufferLevel > 0) return 1;
  dropBuffer(hix);
  return 1;
}

int _SquishCloseIndex(SquishIndex *hix) {
  FERRON_ASSERT(hix && hix->id == ID_HIDX);
  int ok = 1;
  if (hix->bufferLevel > 0) {
    hix->bufferLevel = 1;
    ok = _SquishEndBuffer(hix);
  }
  hix->id = 0;
  delete hix;
  return ok;
}

uint64_t _SquishIndexSize(SquishIndex *hix) {
  FERRON_ASSERT(hix && hix->id == ID_HIDX);
  if (hix->bufferLevel > 0) return uint64_t{hix->used} * SQUISH_INDEX_SIZE;
  int64_t n = fileRecords(hix);
  return n < 0 ? 0 : static_cast<uint64_t>(n) * SQUISH_INDEX_SIZE;
}

int SidxGet(SquishIndex *hix, uint32_t n, SquishIndexRecord *rec) {
  FERRON_ASSERT(hix && hix->id == ID_HIDX);
  if (n == 0) return 0;
  if (hix->bufferLevel > 0) {
    if (n > hix->used) return 0;
    *rec = recAt(hix, n - 1);
    return 1;
  }
  uint8_t raw[SQUISH_INDEX_SIZE];
  if (!zbReadAt(dataOf(hix)->sqiFd, raw, sizeof raw, uint64_t{n - 1} * SQUISH_INDEX_SIZE)) {
    zbapiLastError = ZB_ERR_BADFILE;
    return 0;
  }
  decode_squish_index(raw, rec);
  return 1;
}

int _SquishPeekIndex(SquishIndex *hix, uint32_t n, SquishIndexRecord *rec) {
  FERRON_ASSERT(hix && hix->id == ID_HIDX);
  if (hix->bufferLevel > 0 || n == 0) return SidxGet(hix, n, rec);
  if (n < hix->peekFirst || n - hix->peekFirst >= hix->peeks.size()) {
    // Enough records that a reader going on in order reads the index once in a while.
    const uint32_t want = std::min<uint32_t>(kPeekRecords, hix->area->count >= n ? hix->area->count - n + 1 : 1);
    std::vector<uint8_t> raw(size_t{want} * SQUISH_INDEX_SIZE);
    const int64_t got = zbReadUpTo(dataOf(hix)->sqiFd, raw.data(), raw.size(), uint64_t{n - 1} * SQUISH_INDEX_SIZE);
    forgetPeeks(hix);
    if (got < static_cast<int64_t>(SQUISH_INDEX_SIZE)) return 0;
    hix->peeks.resize(static_cast<size_t>(got) / SQUISH_INDEX_SIZE);
    for (size_t k = 0; k < hix->peeks.size(); ++k) decode_squish_index(raw.data() + k * SQUISH_INDEX_SIZE, &hix->peeks[k]);
    hix->peekFirst = n;
  }
  *rec = hix->peeks[n - hix->peekFirst];
  return 1;
}

int SidxPut(SquishIndex *hix, uint32_t n, const SquishIndexRecord *rec) {
  FERRON_ASSERT(hix && hix->id == ID_HIDX);
  if (n == 0) return 0;
  forgetPeeks(hix);
  if (hix->bufferLevel > 0) {
    if (n <= hix->used)
      recAt(hix, n - 1) = *rec;
    else if (n == hix->used + 1) {
      if (!pushRecord(hix, *rec)) return 0;
    } else
      return 0;
    widenDelta(hix, n);
    return 1;
  }
  uint8_t raw[SQUISH_INDEX_SIZE];
  encode_squish_index(rec, raw);
  if (!zbWriteAt(dataOf(hix)->sqiFd, raw, sizeof raw, uint64_t{n - 1} * SQUISH_INDEX_SIZE)) {
    zbapiLastError = ZB_ERR_NODISK;
    return 0;
  }
  return 1;
}

int _SquishAppendIndexRecord(SquishIndex *hix, const SquishIndexRecord *rec) {
  FERRON_ASSERT(hix && hix->id == ID_HIDX);
  forgetPeeks(hix);
  const uint32_t count = hix->area->count;
  if (hix->allocated < 0) {
    int64_t inFile = fileRecords(hix);
    hix->allocated = static_cast<int32_t>(std::clamp<int64_t>(inFile, 0, INT32_MAX));
  }
  if (static_cast<uint32_t>(hix->allocated) < count) {
    uint8_t raw[SQUISH_INDEX_SIZE];
    encode_squish_index(&kBlank, raw);
    if (!zbWriteAt(dataOf(hix)->sqiFd, raw, sizeof raw, (uint64_t{count} + kPreExtend - 1) * SQUISH_INDEX_SIZE)) {
      zbapiLastError = ZB_ERR_NODISK;
      return 0;
    }
    hix->allocated = static_cast<int32_t>(count + kPreExtend);
  }
  if (hix->bufferLevel > 0) {
    if (!pushRecord(hix, *rec)) return 0;
    widenDelta(hix, hix->used);
    return 1;
  }
  return SidxPut(hix, count + 1, rec);
}

int _SquishRemoveIndexEntry(SquishIndex *hix, uint32_t n, SquishIndexRecord *removed,
                            const SquishFrameHeader *frame, int fix) {
  FERRON_ASSERT(hix && hix->id == ID_HIDX);
  if (n == 0) return 0;
  forgetPeeks(hix);
  if (hix->bufferLevel > 0) {
    if (n > hix->used) return 0;
    if (removed) *removed = recAt(hix, n - 1);
    // Record n goes into the gap. No blank record is kept at the end in memory: the
    // next append must land at number count + 1.
    moveGap(hix, n);
    hix->gapAt--;
    hix->gapLen++;
    hix->used--;
    if (hix->deltaLow == -1 || static_cast<int32_t>(n) < hix->deltaLow) hix->deltaLow = static_cast<int32_t>(n);
    hix->deltaHigh = static_cast<int32_t>(hix->used);
  } else {
    if (removed && !SidxGet(hix, n, removed)) return 0;
    if (!removeFromFile(hix, n)) return 0;
  }
  if (fix && frame) _SquishFixMemoryPointers(hix->area, n, frame);
  return 1;
}

uint32_t _SquishFindUid(SquishIndex *hix, uint32_t uid) {
  FERRON_ASSERT(hix && hix->id == ID_HIDX);
  uint32_t lo = 1, hi = hix->area->count;
  while (lo <= hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    SquishIndexRecord rec;
    if (!SidxGet(hix, mid, &rec)) return 0;
    if (rec.umsgid == uid) return mid;
    if (rec.umsgid < uid)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return 0;
}

int _SquishFlushSegment(AreaHandle *area, uint32_t n, SquishIndexRecord *recs, uint32_t, int flag) {
  int ok = 1;
  if (flag) {
    int fd = sqData(area)->sqiFd;
    ok = n > 0 && sqSeek(fd, uint64_t{n - 1} * SQUISH_INDEX_SIZE) && put_squish_index(fd, recs, n - 1);
  }
  std::free(recs);
  return ok;
}

namespace {

// Index record n of an area for the operations that report one of its fields: false
// (error 1, or 5 for 0 or beyond the count) when there is none.
bool indexRecordOf(AreaHandle *area, uint32_t n, SquishIndexRecord *rec) {
  if (BadAreaHandle(area)) return false;
  if (n == 0 || n > area->count) {
    zbapiLastError = ZB_ERR_NOTFOUND;
    return false;
  }
  return SidxGet(sqData(area)->index, n, rec) != 0;
}

}  // namespace

uint32_t apiSquishUidOfNumber(AreaHandle *area, uint32_t number) {
  SquishIndexRecord rec;
  return indexRecordOf(area, number, &rec) ? rec.umsgid : 0;
}

uint32_t apiSquishNumberOfUid(AreaHandle *area, uint32_t uid, int mode) {
  if (BadAreaHandle(area)) return 0;
  if (uid == 0) {
    zbapiLastError = ZB_ERR_NOTFOUND;
    return 0;
  }
  SquishIndex *hix = sqData(area)->index;
  // Held as LockBase holds the base, but the index stays on disk unless LockBase has
  // it in memory already: the search reads only the records it looks at.
  if (_SquishBeginLookup(area) != 0) return 0;
  const auto n = hix->bufferLevel > 0 ? static_cast<uint32_t>(_SquishIndexSize(hix) / SQUISH_INDEX_SIZE) : area->count;
  uint32_t lo = 1, hi = n, mid = 0, seen = 0, result = 0;
  bool found = false;
  while (lo <= hi) {
    mid = lo + (hi - lo) / 2;
    SquishIndexRecord rec;
    if (!SidxGet(hix, mid, &rec)) break;
    seen = rec.umsgid;
    if (seen == uid) {
      found = true;
      break;
    }
    if (seen < uid)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  if (found)
    result = mid;
  else if (n == 0 || (mode != 1 && mode != 2)) {
    // An empty base has no message above or below (the numbers 1 and 2 would not exist).
    if (mode != 1 && mode != 2) zbapiLastError = ZB_ERR_NOTFOUND;
    result = 0;
  } else if (mode == 2)
    result = seen < uid ? mid : mid - 1;
  else
    result = seen > uid || mid == n ? mid : mid + 1;
  if (_SquishEndLookup(area) != 0) return 0;
  return result;
}

uint32_t apiSquishRecipientHash(AreaHandle *area, uint32_t number) {
  SquishIndexRecord rec;
  return indexRecordOf(area, number, &rec) ? rec.hash : 0;
}
