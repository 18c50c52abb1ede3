// Squish bases after a writer that died at work (killed, or the machine went down):
// what each step of writing a message leaves behind is found again and put right,
// so that numbering, the chain and reading agree. A writer leaves only these traces:
// - a number handed out without a frame (an index record naming no frame), when it
//   died after the access;
// - a link from the last message to a frame past the frame area the header knows,
//   and an index record naming that frame, when it died while placing the frame;
// - index records never written back (zero or blank) for messages it wrote under
//   LockBase, whose frames are in the chain;
// - a frame still marked as being rewritten, when it died while writing a message
//   anew.
// Anything else is damage: it is left as it is, for the operations to report.
#include <cstring>
#include <vector>

#include "ferronlib/locking.h"
#include "zbase/sq_help.h"

#ifdef ZBASE_TEST_HOOKS
void (*squishStepHook)(SquishStep step) = nullptr;
#endif

namespace {

// The numbers' locks lie past any offset a frame can have (frame offsets are 32-bit),
// one byte per unique id, so they never meet the region lock or another program's.
constexpr int64_t kNumberLocks = int64_t{1} << 32;

// A number handed out to a message that has no frame yet.
bool isNumber(const SquishAreaData *d, const SquishIndexRecord &r) {
  return r.ofs == 0 && r.umsgid != 0 && r.umsgid < d->nextUid;
}

// A record of the end of the index that a writer may have left: a number without a
// frame, a record never written back, or one naming the frame past the frame area.
bool isTrace(const SquishAreaData *d, const SquishIndexRecord &r) { return r.ofs == 0 || r.ofs == d->foEnd; }

// Whether the writer that took the number is still at work: a message of this area,
// or another open file (another process, or another area of this one) holding the
// number's lock. A lock that cannot be tested counts as held.
bool writerAlive(AreaHandle *area, uint32_t uid) {
  SquishAreaData *d = sqData(area);
  for (SquishMsg *m = d->openMsgs; m; m = m->next)
    if (m->uid == uid) return true;
  if (lockRegion(d->sqdFd, kNumberLocks + uid, 1) != 0) return true;
  unlockRegion(d->sqdFd, kNumberLocks + uid, 1);
  return false;
}

// Record n as a repair reads it. A lock holder that died after numbering the first
// message since its last write-back leaves the index one record short of the count
// (its index grows on disk only from the second): that record reads as never
// written back. False when the record cannot be read otherwise (damage).
bool recordOf(AreaHandle *area, uint32_t n, SquishIndexRecord *r) {
  SquishIndex *hix = sqData(area)->index;
  if (SidxGet(hix, n, r)) return true;
  if (n != area->count || hix->bufferLevel > 0 || _SquishIndexSize(hix) != uint64_t{n - 1} * SQUISH_INDEX_SIZE)
    return false;
  *r = SquishIndexRecord{0, 0, 0};
  return true;
}

// The last record that names a frame (0: none). False when a record cannot be read.
bool lastFramed(AreaHandle *area, uint32_t *last) {
  SquishAreaData *d = sqData(area);
  for (uint32_t n = area->count; n >= 1; --n) {
    SquishIndexRecord r;
    if (!recordOf(area, n, &r)) return false;
    if (!isTrace(d, r)) {
      *last = n;
      return true;
    }
  }
  *last = 0;
  return true;
}

bool readMsgHeader(AreaHandle *area, uint32_t frame, MsgHeader *h) {
  uint8_t raw[SQUISH_MSGHDR_SIZE];
  if (!zbReadAt(sqData(area)->sqdFd, raw, sizeof raw, uint64_t{frame} + SQUISH_FRAME_SIZE)) return false;
  decode_squish_msghdr(raw, h);
  return true;
}

struct ChainMsg {
  uint32_t ofs, uid, hash;
  uint16_t type;
};

// The messages of the chain after the frame prev (0: from the first frame), each with
// the unique id its header carries, as far as they are sound; *cut is set when the
// last of them links on to something that is not. False when the chain holds more
// messages than there are records for them (not a writer's trace).
bool chainAfter(AreaHandle *area, uint32_t prev, uint32_t at, uint32_t lastUid, size_t records,
                std::vector<ChainMsg> *out, bool *cut) {
  SquishAreaData *d = sqData(area);
  *cut = false;
  while (at != 0) {
    SquishFrameHeader f;
    MsgHeader h;
    if (at < SQUISH_BASE_SIZE || at >= d->foEnd || !_SquishGetFrame(area, at, &f) || f.prevFrame != prev ||
        (f.frameType != FRAME_NORMAL && f.frameType != FRAME_UPDATE) ||
        !readMsgHeader(area, at, &h) || !(h.attr & ATTR_UIDVALID) || h.uid <= lastUid || h.uid >= d->nextUid) {
      *cut = true;
      return true;
    }
    if (out->size() == records) return false;
    out->push_back({at, h.uid, _SquishRecipientHash(&h), f.frameType});
    prev = at;
    lastUid = h.uid;
    at = f.nextFrame;
  }
  return true;
}

// The frame in message n's place in the chain: what follows the frame of the nearest
// message before n that has one (the first frame when none has). False when that
// cannot be read.
bool frameInPlaceOf(AreaHandle *area, uint32_t n, uint32_t *prev, uint32_t *at) {
  SquishAreaData *d = sqData(area);
  *prev = 0;
  *at = d->foFirst;
  for (uint32_t k = n - 1; k >= 1; --k) {
    SquishIndexRecord r;
    if (!SidxGet(d->index, k, &r)) return false;
    if (r.ofs == 0) continue;
    SquishFrameHeader f;
    if (!_SquishGetFrame(area, r.ofs, &f)) return false;
    *prev = r.ofs;
    *at = f.nextFrame;
    return true;
  }
  return true;
}

// Record n, a number whose writer is gone: a message that was being written anew gets
// its old frame back (still marked, and linked in its place); any other number leaves
// the index. Under exclusive access, unbuffered; true when the index changed.
bool repairNumber(AreaHandle *area, uint32_t n) {
  SquishAreaData *d = sqData(area);
  SquishIndexRecord r;
  uint32_t prev = 0, at = 0;
  if (!SidxGet(d->index, n, &r) || !isNumber(d, r) || writerAlive(area, r.umsgid) ||
      !frameInPlaceOf(area, n, &prev, &at))
    return false;
  SquishFrameHeader f;
  MsgHeader h;
  if (at >= SQUISH_BASE_SIZE && at < d->foEnd && _SquishGetFrame(area, at, &f) && f.frameType == FRAME_UPDATE &&
      f.prevFrame == prev && readMsgHeader(area, at, &h) && (h.attr & ATTR_UIDVALID) && h.uid == r.umsgid) {
    f.frameType = FRAME_NORMAL;
    SquishIndexRecord restored = {at, r.umsgid, _SquishRecipientHash(&h)};
    return _SquishPutFrame(area, at, &f) && SidxPut(d->index, n, &restored);
  }
  if (!_SquishRemoveIndexEntry(d->index, n, nullptr, nullptr, 0)) return false;
  area->count--;
  area->highest--;
  if (area->current > n) area->current--;
  return true;
}

bool sameRecord(const SquishIndexRecord &a, const SquishIndexRecord &b) {
  return a.ofs == b.ofs && a.umsgid == b.umsgid && a.hash == b.hash;
}

// Records after the trusted record k come from the chain after k's frame, merged in
// unique-id order with the numbers whose writers are still at work; every record
// that names a frame must be found in that chain, or nothing is changed.
void reconcileTail(AreaHandle *area, uint32_t k) {
  SquishAreaData *d = sqData(area);
  SquishIndex *hix = d->index;
  std::vector<SquishIndexRecord> old;
  for (uint32_t n = k + 1; n <= area->count; ++n) {
    SquishIndexRecord r;
    if (!recordOf(area, n, &r)) return;
    old.push_back(r);
  }
  uint32_t prev = 0, at = d->foFirst, lastUid = 0;
  if (k > 0) {
    SquishIndexRecord r;
    SquishFrameHeader f;
    if (!SidxGet(hix, k, &r) || !_SquishGetFrame(area, r.ofs, &f) || f.frameType != FRAME_NORMAL) return;
    prev = r.ofs;
    at = f.nextFrame;
    lastUid = r.umsgid;
  }
  std::vector<ChainMsg> chain;
  bool cut = false;
  if (!chainAfter(area, prev, at, lastUid, old.size(), &chain, &cut)) return;

  // Both lists run in unique-id order: one pass merges them and checks that every
  // record naming a frame names one of the chain.
  std::vector<SquishIndexRecord> tail;
  std::vector<uint32_t> restore;
  size_t c = 0;
  auto takeChain = [&](const SquishIndexRecord *same) {
    const ChainMsg &m = chain[c++];
    if (m.type == FRAME_UPDATE) restore.push_back(m.ofs);
    tail.push_back(same ? *same : SquishIndexRecord{m.ofs, m.uid, m.hash});
  };
  for (const SquishIndexRecord &r : old) {
    if (r.ofs != 0 && r.ofs != d->foEnd) {
      while (c < chain.size() && chain[c].uid < r.umsgid) takeChain(nullptr);
      if (c == chain.size() || chain[c].ofs != r.ofs || chain[c].uid != r.umsgid || chain[c].type != FRAME_NORMAL)
        return;
      takeChain(&r);
    } else if (isNumber(d, r) && writerAlive(area, r.umsgid)) {
      while (c < chain.size() && chain[c].uid < r.umsgid) takeChain(nullptr);
      // A message being written anew keeps its old frame, marked, until it is written.
      if (c < chain.size() && chain[c].uid == r.umsgid) {
        if (chain[c].type != FRAME_UPDATE) return;
        ++c;
      }
      tail.push_back(r);
    }
  }
  while (c < chain.size()) takeChain(nullptr);

  bool same = !cut && restore.empty() && tail.size() == old.size();
  for (size_t j = 0; same && j < tail.size(); ++j) same = sameRecord(tail[j], old[j]);
  if (same) return;

  for (uint32_t ofs : restore) {
    SquishFrameHeader f;
    if (!_SquishGetFrame(area, ofs, &f)) return;
    f.frameType = FRAME_NORMAL;
    if (!_SquishPutFrame(area, ofs, &f)) return;
  }
  for (size_t j = 0; j < tail.size(); ++j)
    if (j >= old.size() || !sameRecord(tail[j], old[j]))
      if (!SidxPut(hix, k + 1 + static_cast<uint32_t>(j), &tail[j])) return;
  const uint32_t last = chain.empty() ? prev : chain.back().ofs;
  if (cut) {
    if (last && !_SquishPatchNext(area, last, 0)) return;
  }
  if (k == 0) d->foFirst = chain.empty() ? 0 : chain.front().ofs;
  d->foLast = last;
  area->count = area->highest = k + static_cast<uint32_t>(tail.size());
  if (area->current > k) {
    area->current = 0;
    d->foNext = d->foFirst;
    d->foPrev = d->foCur = 0;
  } else if (area->current == k) {
    d->foNext = 0;
  }
}

}  // namespace

uint32_t _SquishRecipientHash(const MsgHeader *header) {
  char to[sizeof header->to + 1];
  std::memcpy(to, header->to, sizeof header->to);
  to[sizeof header->to] = '\0';
  return MsgNameHash(to) | ((header->attr & MSGATTR_RECEIVED) ? RECEIVED_HASH_BIT : 0);
}

void _SquishHoldNumber(SquishMsg *msg) {
  if (msg->uid && lockRegion(sqData(msg->area)->sqdFd, kNumberLocks + msg->uid, 1) == 0) msg->numberHeld = 1;
}

void _SquishLetNumberGo(SquishMsg *msg) {
  if (!msg->numberHeld) return;
  unlockRegion(sqData(msg->area)->sqdFd, kNumberLocks + msg->uid, 1);
  msg->numberHeld = 0;
}

void _SquishRepairTail(AreaHandle *area, bool withLastLink) {
  const uint16_t error = zbapiLastError;
  uint32_t k = 0;
  if (lastFramed(area, &k) && (k < area->count || withLastLink)) reconcileTail(area, k);
  zbapiLastError = error;
}

void _SquishRepairAtOpen(AreaHandle *area) {
  SquishAreaData *d = sqData(area);
  uint32_t k = 0;
  if (!lastFramed(area, &k)) return;
  bool traces = k < area->count;
  SquishFrameHeader f;
  if (!traces && d->foLast && _SquishGetFrame(area, d->foLast, &f)) traces = f.nextFrame != 0;
  // A base held by another process is that process's to put right.
  if (traces && _SquishTryExclusive(area)) {
    _SquishRepairTail(area, true);
    _SquishLeaveExclusive(area);
  }
  zbapiLastError = ZB_ERR_NONE;
}

int _SquishRepairNumberAt(AreaHandle *area, uint32_t n) {
  SquishAreaData *d = sqData(area);
  SquishIndexRecord r;
  const uint16_t error = zbapiLastError;
  int changed = 0;
  if (d->index->bufferLevel == 0 && SidxGet(d->index, n, &r) && isNumber(d, r) && !writerAlive(area, r.umsgid) &&
      _SquishTryExclusive(area)) {
    changed = n <= area->count && repairNumber(area, n);
    _SquishLeaveExclusive(area);
  }
  zbapiLastError = error;
  return changed;
}

int _SquishRepairLocked(AreaHandle *area) {
  SquishAreaData *d = sqData(area);
  SquishIndex *hix = d->index;
  // Numbers of dead writers anywhere, and the end of the index.
  std::vector<uint32_t> dead;
  uint32_t k = area->count;
  for (SquishIndexRecord r; k > 0 && SidxGet(hix, k, &r) && isTrace(d, r);) --k;
  bool tail = k < area->count;
  if (!tail && d->foLast) {
    SquishFrameHeader f;
    const uint16_t error = zbapiLastError;
    tail = _SquishGetFrame(area, d->foLast, &f) && f.nextFrame != 0;
    zbapiLastError = error;
  }
  for (uint32_t n = 1; n <= k; ++n) {
    SquishIndexRecord r{};
    SidxGet(hix, n, &r);
    if (isNumber(d, r) && !writerAlive(area, r.umsgid)) dead.push_back(n);
  }
  if (dead.empty() && !tail) return 1;
  // The repair writes straight to the files, so that the header it writes never
  // counts records that only memory holds.
  _SquishFreeBuffer(hix);
  if (_SquishGainExclusive(area)) {
    const uint16_t error = zbapiLastError;
    for (auto n = dead.rbegin(); n != dead.rend(); ++n) repairNumber(area, *n);
    _SquishRepairTail(area, true);
    zbapiLastError = error;
    _SquishLeaveExclusive(area);
  }
  return _SquishBeginBuffer(hix);
}
