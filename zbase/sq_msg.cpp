// Squish messages: the frame primitives, opening and releasing a message, reading its
// header, control information and text, its read offset and sizes; and the format's
// table of operations and its descriptor.
#include <algorithm>
#include <cstring>
#include <new>

#include "zbase/sq_help.h"

namespace {

constexpr uint32_t kFirstFrame = SQUISH_BASE_SIZE;
// A read block of the .sqd holds the frames, headers and texts of about a hundred messages.
constexpr size_t kReadBlock = 65536;

// Only a link beyond the end of the frame area is bad: one at the end is what a writer
// killed after linking its frame leaves on the message before, which stays readable.
bool linkValid(const SquishAreaData *d, uint32_t link) { return link == 0 || (link >= kFirstFrame && link <= d->foEnd); }

// A frame must lie inside the frame area and hold what it claims to hold; anything
// else would make reads and rewrites reach into the neighbouring frames.
bool frameSound(const SquishAreaData *d, uint32_t offset, const SquishFrameHeader *frame) {
  if (frame->id != SQUISH_FRAME_ID) return false;
  const uint64_t end = uint64_t{offset} + SQUISH_FRAME_SIZE + frame->frameLength;
  const bool message = frame->frameType == FRAME_NORMAL || frame->frameType == FRAME_UPDATE;
  return end <= d->foEnd && !(message && (frame->msgLength > frame->frameLength ||
                                          uint64_t{frame->clen} + SQUISH_MSGHDR_SIZE > frame->msgLength));
}

// The frame at offset as _SquishGetFrame reads it, and with it, in the same read, the
// message header that follows it (*withHeader says whether it could be read too).
// The frame and header at offset from the area's read block (read anew when it does
// not hold them), while LockBase keeps other processes from changing frames.
const uint8_t *fromBlock(SquishAreaData *d, uint32_t offset) {
  constexpr size_t kWant = SQUISH_FRAME_SIZE + SQUISH_MSGHDR_SIZE;
  if (d->lockBaseLevel == 0) return nullptr;
  if (offset < d->blockAt || offset - d->blockAt + kWant > d->block.size()) {
    const size_t size = static_cast<size_t>(std::min<uint64_t>(kReadBlock, d->foEnd - offset));
    d->block.resize(size);
    const int64_t got = zbReadUpTo(d->sqdFd, d->block.data(), size, offset);
    d->block.resize(got > 0 ? static_cast<size_t>(got) : 0);
    d->blockAt = offset;
    if (d->block.size() < kWant) return nullptr;
  }
  return d->block.data() + (offset - d->blockAt);
}

// n bytes of the .sqd at offset: from the read block while LockBase keeps it true and it
// holds them all (the control information and text of most messages lie in the block
// read for their frame), else from the file.
bool readSqd(SquishAreaData *d, void *buf, size_t n, uint64_t offset) {
  if (d->lockBaseLevel > 0 && offset >= d->blockAt && offset - d->blockAt + n <= d->block.size()) {
    std::memcpy(buf, d->block.data() + (offset - d->blockAt), n);
    return true;
  }
  return zbReadAt(d->sqdFd, buf, n, offset);
}

int getFrameAndHeader(AreaHandle *area, uint32_t offset, SquishFrameHeader *frame, uint8_t *header,
                      bool *withHeader) {
  SquishAreaData *d = sqData(area);
  uint8_t buf[SQUISH_FRAME_SIZE + SQUISH_MSGHDR_SIZE];
  const uint8_t *raw = buf;
  *withHeader = false;
  if (offset < kFirstFrame || offset >= d->foEnd) return _SquishGetFrame(area, offset, frame);
  if (!(raw = fromBlock(d, offset))) {
    raw = buf;
    if (!zbReadAt(d->sqdFd, buf, sizeof buf, offset)) return _SquishGetFrame(area, offset, frame);
  }
  decode_squish_frame(raw, frame);
  if (!frameSound(d, offset, frame)) {
    zbapiLastError = ZB_ERR_BADFILE;
    return 0;
  }
  std::memcpy(header, raw + SQUISH_FRAME_SIZE, SQUISH_MSGHDR_SIZE);
  *withHeader = true;
  return 1;
}

void resetPosition(AreaHandle *area) {
  SquishAreaData *d = sqData(area);
  area->current = 0;
  d->foNext = d->foFirst;
  d->foPrev = d->foCur = 0;
}

void joinOpenList(SquishMsg *msg) {
  SquishAreaData *d = sqData(msg->area);
  msg->next = d->openMsgs;
  d->openMsgs = msg;
}

bool leaveOpenList(SquishMsg *msg) {
  for (SquishMsg **p = &sqData(msg->area)->openMsgs; *p; p = &(*p)->next) {
    if (*p == msg) {
      *p = msg->next;
      return true;
    }
  }
  return false;
}

void freeMsg(SquishMsg *msg) {
  zbUnregisterMsg(msg);
  delete msg;
}

// The error for a frame of the wrong type where a message is expected.
uint16_t frameTypeError(uint16_t type) {
  return type == FRAME_FREE ? ZB_ERR_BADFRAME : type == FRAME_UPDATE ? ZB_ERR_INUSE : ZB_ERR_BADFILE;
}

MsgHandle *openExisting(AreaHandle *area, SquishMsg *msg, uint32_t n) {
  SquishAreaData *d = sqData(area);
  if (n == 0) {
    resetPosition(area);
    zbapiLastError = ZB_ERR_NOTFOUND;
    return nullptr;
  }
  if (n > area->count) {
    zbapiLastError = ZB_ERR_NOTFOUND;
    return nullptr;
  }
  const bool viaNeighbour = n != area->current && ((n + 1 == area->current && d->foPrev) ||
                                                    (n == area->current + 1 && d->foNext));
  uint32_t offset = _SquishFrameOfMsg(area, n);
  SquishIndexRecord rec;
  if (viaNeighbour && !(offset != d->foCur && _SquishPeekIndex(d->index, n, &rec) && rec.ofs == offset)) {
    // The index holds where a neighbour's link disagrees (damage, or another writer's
    // work in progress), and a link back to the current frame is never followed.
    const uint16_t error = zbapiLastError;
    if (SidxGet(d->index, n, &rec)) {
      offset = rec.ofs;
      zbapiLastError = offset ? error : static_cast<uint16_t>(ZB_ERR_NOTFOUND);
    } else {
      zbapiLastError = error;
      if (offset == d->foCur) {
        offset = 0;
        zbapiLastError = ZB_ERR_BADFILE;
      }
    }
  }
  // A number that a dead writer left is put right, and the message looked up again.
  if (!offset && zbapiLastError == ZB_ERR_NOTFOUND && _SquishRepairNumberAt(area, n)) {
    if (n > area->count) return nullptr;
    offset = _SquishFrameOfMsg(area, n);
  }
  SquishFrameHeader frame;
  bool withHeader = false;
  if (!offset || !getFrameAndHeader(area, offset, &frame, msg->header, &withHeader)) return nullptr;
  msg->headerRead = withHeader;
  if (!linkValid(d, frame.nextFrame) || !linkValid(d, frame.prevFrame)) {
    zbapiLastError = ZB_ERR_BADFILE;
    return nullptr;
  }
  if (frame.frameType != FRAME_NORMAL) {
    zbapiLastError = frameTypeError(frame.frameType);
    return nullptr;
  }
  area->current = n;
  d->foCur = offset;
  d->foNext = frame.nextFrame;
  d->foPrev = frame.prevFrame;
  msg->foRead = offset;
  msg->frameRead = frame;
  return msg;
}

// Mode 0 over an existing number: the index forgets the frame and the frame is marked
// as being rewritten, so that other processes keep off it until it is written.
bool prepareRewrite(AreaHandle *area, SquishMsg *msg, uint32_t n) {
  SquishAreaData *d = sqData(area);
  SquishIndexRecord rec;
  if (!SidxGet(d->index, n, &rec)) {
    zbapiLastError = ZB_ERR_BADFILE;
    return false;
  }
  if (rec.ofs == 0) {
    zbapiLastError = ZB_ERR_BADFILE;
    return false;
  }
  SquishFrameHeader frame;
  if (!_SquishGetFrame(area, rec.ofs, &frame)) return false;
  if (frame.frameType != FRAME_NORMAL) {
    zbapiLastError = frameTypeError(frame.frameType);
    return false;
  }
  msg->oldRecord = rec;
  msg->rewriting = 1;
  msg->uid = rec.umsgid;
  _SquishHoldNumber(msg);
  msg->foRead = rec.ofs;
  msg->frameRead = frame;
  SquishIndexRecord pending = {0, rec.umsgid, SQUISH_NO_HASH};
  if (!SidxPut(d->index, n, &pending)) return false;
  SquishFrameHeader marked = frame;
  marked.frameType = FRAME_UPDATE;
  if (!_SquishPutFrame(area, rec.ofs, &marked)) {
    SidxPut(d->index, n, &rec);
    return false;
  }
  return true;
}

bool prepareNew(AreaHandle *area, SquishMsg *msg) {
  SquishAreaData *d = sqData(area);
  if (area->count >= SQUISH_MAX_MSGS) {
    zbapiLastError = ZB_ERR_LIMIT;
    return false;
  }
  // Under LockBase the outermost lock has already looked for dead writers' traces.
  if (d->index->bufferLevel == 0) _SquishRepairTail(area, false);
  if (!_SquishReduceMaxMsgs(area)) return false;
  SquishIndexRecord rec = {0, d->nextUid, SQUISH_NO_HASH};
  msg->uid = rec.umsgid;
  _SquishHoldNumber(msg);
  if (!_SquishAppendIndexRecord(d->index, &rec)) return false;
  d->nextUid++;
  area->count++;
  area->highest++;
  msg->number = area->count;
  return true;
}

// The handle's index record, found by its unique id: other processes may have added
// or erased messages since the access. 0 when it is gone.
uint32_t ownRecord(AreaHandle *area, SquishMsg *msg, SquishIndexRecord *rec) {
  SquishIndex *hix = sqData(area)->index;
  uint32_t n = msg->number;
  if (n < 1 || n > area->count || !SidxGet(hix, n, rec) || rec->umsgid != msg->uid) {
    n = _SquishFindUid(hix, msg->uid);
    if (n == 0 || !SidxGet(hix, n, rec)) return 0;
  }
  return n;
}

// Gives a message opened to be written anew, but never written, back to the base.
void restoreRewrite(AreaHandle *area, SquishMsg *msg) {
  SquishAreaData *d = sqData(area);
  if (!_SquishGainExclusive(area)) return;
  SquishIndexRecord rec;
  SquishFrameHeader frame;
  uint32_t n = ownRecord(area, msg, &rec);
  if (n && rec.ofs == 0 && _SquishGetFrame(area, msg->foRead, &frame) && frame.frameType == FRAME_UPDATE) {
    frame.frameType = FRAME_NORMAL;
    if (_SquishPutFrame(area, msg->foRead, &frame)) SidxPut(d->index, n, &msg->oldRecord);
  }
  _SquishLeaveExclusive(area);
}

// Takes a new message that was never written out of the base again. The message has
// no frame, so only the index and the counters change.
void dropUnwritten(AreaHandle *area, SquishMsg *msg) {
  if (!_SquishGainExclusive(area)) return;
  SquishIndexRecord rec;
  uint32_t n = ownRecord(area, msg, &rec);
  if (n && rec.ofs == 0 && _SquishRemoveIndexEntry(sqData(area)->index, n, nullptr, nullptr, 0)) {
    area->count--;
    area->highest--;
    if (area->current > n) area->current--;
  }
  _SquishLeaveExclusive(area);
}

}  // namespace

// ---------------------------------------------------------------------------
// Frame primitives

bool _SquishCanRead(SquishMsg *msg) {
  if (zbModeReads(msg->mode)) return true;
  zbapiLastError = ZB_ERR_DENIED;
  return false;
}

bool _SquishCanWrite(SquishMsg *msg) {
  if (zbModeWrites(msg->mode)) return true;
  zbapiLastError = ZB_ERR_DENIED;
  return false;
}

uint32_t _SquishFrameOfMsg(AreaHandle *area, uint32_t n) {
  SquishAreaData *d = sqData(area);
  uint32_t offset = 0;
  if (n != 0 && n == area->current && d->foCur)
    offset = d->foCur;
  else if (n != 0 && n + 1 == area->current && d->foPrev)
    offset = d->foPrev;
  else if (n != 0 && n == area->current + 1 && d->foNext)
    offset = d->foNext;
  else if (n != 0) {
    SquishIndexRecord rec;
    if (!SidxGet(d->index, n, &rec)) {
      // An index that cannot be read is damage, not a missing message.
      if (d->index->bufferLevel > 0) zbapiLastError = ZB_ERR_NOTFOUND;
      return 0;
    }
    offset = rec.ofs;
  }
  if (offset == 0) zbapiLastError = ZB_ERR_NOTFOUND;
  return offset;
}

int _SquishGetFrame(AreaHandle *area, uint32_t offset, SquishFrameHeader *frame) {
  SquishAreaData *d = sqData(area);
  if (offset < kFirstFrame) {
    zbapiLastError = ZB_ERR_BADARG;
    return 0;
  }
  uint8_t raw[SQUISH_FRAME_SIZE];
  if (offset >= d->foEnd || !zbReadAt(d->sqdFd, raw, sizeof raw, offset)) {
    zbapiLastError = ZB_ERR_BADFILE;
    return 0;
  }
  decode_squish_frame(raw, frame);
  if (!frameSound(d, offset, frame)) {
    zbapiLastError = ZB_ERR_BADFILE;
    return 0;
  }
  return 1;
}

int _SquishPutFrame(AreaHandle *area, uint32_t offset, const SquishFrameHeader *frame) {
  if (offset < kFirstFrame) {
    zbapiLastError = ZB_ERR_BADARG;
    return 0;
  }
  uint8_t raw[SQUISH_FRAME_SIZE];
  encode_squish_frame(frame, raw);
  if (!sqWriteSqd(area, raw, sizeof raw, offset)) {
    zbapiLastError = ZB_ERR_NODISK;
    return 0;
  }
  return 1;
}

int _SquishPatchNext(AreaHandle *area, uint32_t offset, uint32_t next) {
  SquishFrameHeader frame;
  if (!_SquishGetFrame(area, offset, &frame)) return 0;
  frame.nextFrame = next;
  return _SquishPutFrame(area, offset, &frame);
}

int _SquishPatchPrev(AreaHandle *area, uint32_t offset, uint32_t prev) {
  SquishFrameHeader frame;
  if (!_SquishGetFrame(area, offset, &frame)) return 0;
  frame.prevFrame = prev;
  return _SquishPutFrame(area, offset, &frame);
}

// ---------------------------------------------------------------------------
// Messages

MsgHandle *apiSquishAccessMsg(AreaHandle *area, int mode, uint32_t number) {
  if (BadAreaHandle(area)) return nullptr;
  if (mode < MSGMODE_CREATE || mode > MSGMODE_READWRITE) {
    zbapiLastError = ZB_ERR_BADARG;
    return nullptr;
  }
  auto *msg = new (std::nothrow) SquishMsg{};
  if (!msg) {
    zbapiLastError = ZB_ERR_NOMEM;
    return nullptr;
  }
  zbRegisterMsg(msg, area);
  msg->mode = static_cast<uint16_t>(mode);
  if (number == MSGNUM_CURRENT)
    number = area->current;
  else if (number == MSGNUM_PREVIOUS)
    number = area->current - 1;
  else if (number == MSGNUM_NEXT)
    number = area->current + 1;
  msg->number = number;

  if (mode != MSGMODE_CREATE) {
    if (!openExisting(area, msg, number)) {
      freeMsg(msg);
      return nullptr;
    }
  } else {
    if (!_SquishGainExclusive(area)) {
      freeMsg(msg);
      return nullptr;
    }
    bool ok = number >= 1 && number <= area->count ? prepareRewrite(area, msg, number) : prepareNew(area, msg);
    uint16_t error = zbapiLastError;
    bool left = _SquishLeaveExclusive(area);
    if (!ok || !left) {
      if (!ok) zbapiLastError = error;
      _SquishLetNumberGo(msg);
      freeMsg(msg);
      return nullptr;
    }
    _SquishStep(SquishStep::Numbered);
  }
  joinOpenList(msg);
  zbapiLastError = ZB_ERR_NONE;
  return msg;
}

int apiSquishReleaseMsg(MsgHandle *handle) {
  if (BadMsgHandle(handle)) return -1;
  SquishMsg *msg = sqMsg(handle);
  AreaHandle *area = msg->area;
  if (msg->mode == MSGMODE_CREATE && msg->foWrite == 0) {
    if (msg->rewriting)
      restoreRewrite(area, msg);
    else
      dropUnwritten(area, msg);
  }
  _SquishLetNumberGo(msg);
  bool listed = leaveOpenList(msg);
  freeMsg(msg);
  return listed ? 0 : zbFail(ZB_ERR_BADARG);
}

int32_t apiSquishFetchMsg(MsgHandle *handle, MsgHeader *header, uint32_t textOffset, uint32_t textLength, char *text,
                          uint32_t ctrlLength, char *ctrl) {
  if (BadMsgHandle(handle)) return -1;
  SquishMsg *msg = sqMsg(handle);
  if (!_SquishCanRead(msg)) return -1;
  SquishAreaData *d = sqData(msg->area);
  const SquishFrameHeader &frame = msg->frameRead;
  const uint64_t body = uint64_t{msg->foRead} + SQUISH_FRAME_SIZE + SQUISH_MSGHDR_SIZE;
  if (header) {
    // The header read with the frame at the access serves, unless this handle has
    // written one since.
    if (msg->headerRead)
      decode_squish_msghdr(msg->header, header);
    else if (!zbReadAt(d->sqdFd, msg->header, SQUISH_MSGHDR_SIZE, uint64_t{msg->foRead} + SQUISH_FRAME_SIZE))
      return zbFail(ZB_ERR_BADFILE);
    else
      decode_squish_msghdr(msg->header, header);
    if (header->attr & ATTR_UIDVALID) msg->uid = header->uid;
  }
  if (ctrl && ctrlLength) {
    uint32_t n = std::min(ctrlLength, frame.clen);
    if (n && !readSqd(d, ctrl, n, body)) return zbFail(ZB_ERR_BADFILE);
    if (n < ctrlLength) ctrl[n] = '\0';
  }
  int32_t result = 0;
  if (text && textLength) {
    const uint32_t size = frame.msgLength - frame.clen - SQUISH_MSGHDR_SIZE;
    msg->readOffset = std::min(textOffset, size);
    uint32_t n = std::min(textLength, size - msg->readOffset);
    if (n && !readSqd(d, text, n, body + frame.clen + msg->readOffset)) return zbFail(ZB_ERR_BADFILE);
    if (n < textLength) text[n] = '\0';
    msg->readOffset += n;
    result = static_cast<int32_t>(std::min<uint32_t>(n, INT32_MAX));
  }
  return result;
}

int apiSquishSetReadOffset(MsgHandle *handle, uint32_t offset) {
  if (BadMsgHandle(handle) || !_SquishCanRead(sqMsg(handle))) return -1;
  sqMsg(handle)->readOffset = offset;
  return 0;
}

uint32_t apiSquishGetReadOffset(MsgHandle *handle) {
  if (BadMsgHandle(handle) || !_SquishCanRead(sqMsg(handle))) return ZB_BADVALUE;
  return sqMsg(handle)->readOffset;
}

uint32_t apiSquishTextSize(MsgHandle *handle) {
  if (BadMsgHandle(handle) || !_SquishCanRead(sqMsg(handle))) return ZB_BADVALUE;
  const SquishFrameHeader &frame = sqMsg(handle)->frameRead;
  return frame.msgLength - frame.clen - SQUISH_MSGHDR_SIZE;
}

uint32_t apiSquishCtrlSize(MsgHandle *handle) {
  if (BadMsgHandle(handle) || !_SquishCanRead(sqMsg(handle))) return ZB_BADVALUE;
  return sqMsg(handle)->frameRead.clen;
}

namespace {
// The list of open areas closes whatever fails; the frame hears of no failure.
int shutAllSquish() {
  SquishShutAllAreas();
  return 0;
}
}  // namespace

const AreaOps squishAreaOps = {
    .ShutArea = apiSquishShutArea,
    .AccessMsg = apiSquishAccessMsg,
    .ReleaseMsg = apiSquishReleaseMsg,
    .FetchMsg = apiSquishFetchMsg,
    .WriteMsg = apiSquishWriteMsg,
    .EraseMsg = apiSquishEraseMsg,
    .LockBase = apiSquishLockBase,
    .UnlockBase = apiSquishUnlockBase,
    .SetReadOffset = apiSquishSetReadOffset,
    .GetReadOffset = apiSquishGetReadOffset,
    .UidOfNumber = apiSquishUidOfNumber,
    .NumberOfUid = apiSquishNumberOfUid,
    .FetchHighWater = apiSquishFetchHighWater,
    .StoreHighWater = apiSquishStoreHighWater,
    .TextSize = apiSquishTextSize,
    .CtrlSize = apiSquishCtrlSize,
    .NextFreeUid = apiSquishNextFreeUid,
    .RecipientHash = apiSquishRecipientHash,
};

const AreaFormat squishFormat = {
    .type = AREATYPE_SQUISH,
    .name = "Squish",
    .startup = SquishStartup,
    .open = SquishAttachArea,
    .remove = SquishRemoveBase,
    .exists = SquishBaseExists,
    .shutAll = shutAllSquish,
};
