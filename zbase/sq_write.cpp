// Writing Squish messages: choosing a frame (in place, first fit from the free chain,
// or new at the end of the file), linking it into the message chain, writing header,
// control information and text; and the base limit applied before a new message.
#include <algorithm>
#include <cstring>

#include "zbase/sq_help.h"

namespace {

constexpr uint64_t kOffsetLimit = 0xFFFFFFFFu;

// The frame of the nearest message before n that has one (0: none). Messages that
// other processes have numbered but not yet written have no frame.
bool framePreceding(AreaHandle *area, uint32_t n, uint32_t *before) {
  *before = 0;
  for (uint32_t k = n - 1; k >= 1 && k < n; --k) {
    SquishIndexRecord rec;
    if (!SidxGet(sqData(area)->index, k, &rec)) {
      zbapiLastError = ZB_ERR_BADFILE;
      return false;
    }
    if (rec.ofs) {
      *before = rec.ofs;
      return true;
    }
  }
  return true;
}

// The frame that link names, when it links back to `back` (the frame whose link it
// is, 0 for the base's first frame): a link to a frame past the frame area that the
// header knew when this exclusive access began, or to a frame that does not link
// back, is what a writer killed while linking leaves, and is read as the end of the
// chain. False when the frame cannot be read.
bool successorOf(AreaHandle *area, uint32_t back, uint32_t link, uint32_t offset, uint32_t *next) {
  SquishAreaData *d = sqData(area);
  *next = 0;
  if (link == 0 || link == offset || link >= d->lastHeader.endFrame) return true;
  SquishFrameHeader frame;
  if (!_SquishGetFrame(area, link, &frame)) return false;
  if (frame.prevFrame == back && (frame.frameType == FRAME_NORMAL || frame.frameType == FRAME_UPDATE))
    *next = link;
  return true;
}

// Links the frame at offset into the message chain: in the place of the message it
// replaces (old holds that message's links), or after the frame of the message before
// it in the index. Without other writers that is the last frame; with them, a
// message numbered earlier but written later still takes its place by number, so the
// chain keeps the order of the index.
bool _SquishLinkMessageFrame(AreaHandle *area, SquishMsg *msg, uint32_t offset, SquishFrameHeader *frame,
                             const SquishFrameHeader *old) {
  SquishAreaData *d = sqData(area);
  uint32_t link = 0, back = 0;
  if (old) {
    frame->prevFrame = old->prevFrame;
    link = old->nextFrame;
    back = msg->foRead;
  } else {
    if (!framePreceding(area, msg->number, &frame->prevFrame)) return false;
    link = d->foFirst;
    if (frame->prevFrame) {
      SquishFrameHeader before;
      if (!_SquishGetFrame(area, frame->prevFrame, &before)) return false;
      link = before.nextFrame;
    }
    back = frame->prevFrame;
  }
  if (!successorOf(area, back, link, offset, &frame->nextFrame)) return false;
  if (frame->nextFrame && !_SquishPatchPrev(area, frame->nextFrame, offset)) return false;
  if (frame->prevFrame) {
    if (!_SquishPatchNext(area, frame->prevFrame, offset)) return false;
  } else
    d->foFirst = offset;
  if (!frame->nextFrame) d->foLast = offset;
  if (msg->number == area->current) d->foCur = offset;
  if (msg->number == area->current + 1) d->foNext = offset;
  if (area->current > 0 && msg->number + 1 == area->current) d->foPrev = offset;
  return true;
}

// Other processes may have erased messages since the access: the handle's record is
// found again by its unique id.
bool locateOwnRecord(AreaHandle *area, SquishMsg *msg) {
  if (msg->uid == 0) return true;
  SquishIndex *hix = sqData(area)->index;
  SquishIndexRecord rec;
  if (msg->number >= 1 && msg->number <= area->count && SidxGet(hix, msg->number, &rec) &&
      rec.umsgid == msg->uid)
    return true;
  uint32_t n = _SquishFindUid(hix, msg->uid);
  if (n == 0) {
    zbapiLastError = ZB_ERR_NOTFOUND;
    return false;
  }
  msg->number = n;
  return true;
}

// A message written anew that found no frame: it leaves the chain and the index.
void dropOldMessage(AreaHandle *area, SquishMsg *msg, const SquishFrameHeader *old) {
  if (old->prevFrame) _SquishPatchNext(area, old->prevFrame, old->nextFrame);
  if (old->nextFrame) _SquishPatchPrev(area, old->nextFrame, old->prevFrame);
  _SquishRemoveIndexEntry(sqData(area)->index, msg->number, nullptr, old, 1);
}

// Step 1 for mode 0: a frame for need bytes, linked in, its header written.
bool placeNewFrame(AreaHandle *area, SquishMsg *msg, uint32_t need, uint32_t ctrlLength) {
  SquishFrameHeader old;
  const bool anew = msg->foRead != 0;
  if (anew) {
    // The links as they are now: neighbours may have changed since the access.
    if (!_SquishGetFrame(area, msg->foRead, &old)) return false;
    if (old.frameType != FRAME_UPDATE) {
      zbapiLastError = ZB_ERR_BADFILE;
      return false;
    }
    if (!_SquishInsertFreeChain(area, msg->foRead, old)) return false;
  }
  uint32_t offset = 0;
  SquishFrameHeader frame;
  if (!_SquishGetNewFrame(area, need, &offset, &frame)) {
    if (anew) {
      uint16_t error = zbapiLastError;
      dropOldMessage(area, msg, &old);
      zbapiLastError = error;
    }
    return false;
  }
  frame.id = SQUISH_FRAME_ID;
  frame.msgLength = need;
  frame.clen = ctrlLength;
  frame.frameType = FRAME_NORMAL;
  frame.rsvd = 0;
  if (!_SquishLinkMessageFrame(area, msg, offset, &frame, anew ? &old : nullptr)) return false;
  _SquishStep(SquishStep::Linked);
  if (!_SquishPutFrame(area, offset, &frame)) return false;
  _SquishStep(SquishStep::FrameWritten);
  msg->foWrite = offset;
  msg->frameWrite = frame;
  return true;
}

bool writeHeader(SquishMsg *msg, MsgHeader *header) {
  SquishAreaData *d = sqData(msg->area);
  if (msg->uid == 0) {
    SquishIndexRecord rec;
    if (SidxGet(d->index, msg->number, &rec)) msg->uid = rec.umsgid;
  }
  if ((header->dateWritten.date >> 8) > 39 || header->ftsDate[0] == '\0')
    FtsDateToDosStamp(header->ftsDate, &header->dateWritten);
  header->uid = msg->uid;
  if (msg->uid)
    header->attr |= ATTR_UIDVALID;
  else
    header->attr &= ~ATTR_UIDVALID;
  uint8_t raw[SQUISH_MSGHDR_SIZE];
  encode_squish_msghdr(header, raw);
  if (!sqWriteSqd(msg->area, raw, sizeof raw, uint64_t{msg->foWrite} + SQUISH_FRAME_SIZE)) {
    zbapiLastError = ZB_ERR_NODISK;
    return false;
  }
  return true;
}

// The control information goes in once, with the first write through the handle.
bool writeCtrl(SquishMsg *msg, const char *ctrl, uint32_t ctrlLength) {
  if (!ctrl || !ctrlLength || msg->wroteSomething) return true;
  const uint32_t n = std::min(ctrlLength, msg->frameWrite.clen);
  const uint64_t body = uint64_t{msg->foWrite} + SQUISH_FRAME_SIZE + SQUISH_MSGHDR_SIZE;
  if (n && !sqWriteSqd(msg->area, ctrl, n, body)) {
    zbapiLastError = ZB_ERR_NODISK;
    return false;
  }
  return true;
}

bool updateIndex(SquishMsg *msg, const MsgHeader *header) {
  SquishIndex *hix = sqData(msg->area)->index;
  SquishIndexRecord rec;
  zbapiLastError = ZB_ERR_BADFILE;
  if (!SidxGet(hix, msg->number, &rec)) return false;
  rec.ofs = msg->foWrite;
  rec.hash = _SquishRecipientHash(header);
  zbapiLastError = ZB_ERR_NODISK;
  if (!SidxPut(hix, msg->number, &rec)) return false;
  zbapiLastError = ZB_ERR_NONE;
  return true;
}

// Step 1 of the first write: the frame chosen and linked, and the message's header and
// control information written into it, all before exclusive access ends, so that the
// chain never holds a frame without its header, whoever reads it or however this
// process ends.
bool chooseFrame(AreaHandle *area, SquishMsg *msg, MsgHeader *header, uint32_t totalLength, uint32_t ctrlLength,
                 const char *ctrl) {
  const uint64_t need = uint64_t{totalLength} + ctrlLength + SQUISH_MSGHDR_SIZE;
  if (need > kOffsetLimit) {
    zbapiLastError = ZB_ERR_LIMIT;
    return false;
  }
  if (!_SquishGainExclusive(area)) return false;
  bool ok = locateOwnRecord(area, msg);
  if (ok && msg->mode != MSGMODE_CREATE) {
    ok = need <= msg->frameRead.msgLength;
    if (ok) {
      msg->foWrite = msg->foRead;
      msg->frameWrite = msg->frameRead;
    } else
      zbapiLastError = ZB_ERR_TOOBIG;
  } else if (ok)
    ok = placeNewFrame(area, msg, static_cast<uint32_t>(need), ctrlLength);
  // The index names the frame while the numbering cannot change under this process,
  // even when the header could not be written.
  bool wrote = ok && writeHeader(msg, header) && writeCtrl(msg, ctrl, ctrlLength);
  uint16_t error = zbapiLastError;
  if (ok) ok = updateIndex(msg, header);
  if (ok && !wrote) zbapiLastError = error;
  ok = ok && wrote;
  if (ok) _SquishStep(SquishStep::Indexed);
  error = zbapiLastError;
  bool left = _SquishLeaveExclusive(area);
  if (!ok) zbapiLastError = error;
  msg->bytesWritten = 0;
  return ok && left;
}

}  // namespace

int _SquishRemoveFreeChain(AreaHandle *area, uint32_t offset, const SquishFrameHeader *frame) {
  SquishAreaData *d = sqData(area);
  // Both ends must agree with the header before anything is changed.
  if ((!frame->prevFrame && d->foFree != offset) || (!frame->nextFrame && d->foLastFree != offset)) {
    zbapiLastError = ZB_ERR_BADFILE;
    return 0;
  }
  if (frame->prevFrame) {
    if (!_SquishPatchNext(area, frame->prevFrame, frame->nextFrame)) return 0;
  } else
    d->foFree = frame->nextFrame;
  if (frame->nextFrame) {
    if (!_SquishPatchPrev(area, frame->nextFrame, frame->prevFrame)) return 0;
  } else
    d->foLastFree = frame->prevFrame;
  return 1;
}

int _SquishGetFrameEOF(AreaHandle *area, uint32_t need, uint32_t *offset, SquishFrameHeader *frame) {
  SquishAreaData *d = sqData(area);
  const uint64_t end = uint64_t{d->foEnd} + SQUISH_FRAME_SIZE + need;
  if (end > kOffsetLimit) {
    zbapiLastError = ZB_ERR_LIMIT;
    return 0;
  }
  const char zero = 0;
  if (!sqWriteSqd(area, &zero, 1, end - 1)) {
    zbapiLastError = ZB_ERR_NODISK;
    return 0;
  }
  *offset = d->foEnd;
  std::memset(frame, 0, sizeof *frame);
  frame->frameLength = need;
  d->foEnd = static_cast<uint32_t>(end);
  return 1;
}

int _SquishGetNewFrame(AreaHandle *area, uint32_t need, uint32_t *offset, SquishFrameHeader *frame) {
  SquishAreaData *d = sqData(area);
  // Each visited frame must link back to the one before, which no loop can keep up;
  // the bound is a second fence against a chain longer than the file could hold.
  uint64_t steps = (uint64_t{d->foEnd} - SQUISH_BASE_SIZE) / SQUISH_FRAME_SIZE + 1;
  uint32_t prev = 0;
  for (uint32_t at = d->foFree; at != 0; at = frame->nextFrame) {
    if (steps-- == 0 || !_SquishGetFrame(area, at, frame) || frame->frameType != FRAME_FREE ||
        frame->prevFrame != prev || frame->nextFrame == at) {
      zbapiLastError = ZB_ERR_BADFILE;
      return 0;
    }
    if (frame->frameLength >= need) {
      if (!_SquishRemoveFreeChain(area, at, frame)) return 0;
      *offset = at;
      return 1;
    }
    prev = at;
  }
  return _SquishGetFrameEOF(area, need, offset, frame);
}

int apiSquishWriteMsg(MsgHandle *handle, int append, MsgHeader *header, const char *text, uint32_t textLength,
                      uint32_t totalLength, uint32_t ctrlLength, const char *ctrl) {
  if (BadMsgHandle(handle)) return -1;
  SquishMsg *msg = sqMsg(handle);
  if (!_SquishCanWrite(msg)) return -1;
  msg->headerRead = 0;
  const bool first = msg->foWrite == 0;
  if (first) {
    if (BadNullArg(header)) return -1;
    if (!ctrl) ctrlLength = 0;
    if (!chooseFrame(msg->area, msg, header, totalLength, ctrlLength, ctrl)) return -1;
  } else {
    if (header && !writeHeader(msg, header)) return -1;
    if (!writeCtrl(msg, ctrl, ctrlLength)) return -1;
  }
  const SquishFrameHeader &frame = msg->frameWrite;
  const uint64_t body = uint64_t{msg->foWrite} + SQUISH_FRAME_SIZE + SQUISH_MSGHDR_SIZE;
  if (text && textLength) {
    const uint32_t room = frame.msgLength - frame.clen - SQUISH_MSGHDR_SIZE;
    const uint32_t already = append ? std::min(msg->bytesWritten, room) : 0;
    uint32_t n = std::min(textLength, room - already);
    if (n && !sqWriteSqd(msg->area, text, n, body + frame.clen + already)) return zbFail(ZB_ERR_NODISK);
    msg->bytesWritten += n;
  }
  if (header && !first && !updateIndex(msg, header)) return -1;
  msg->wroteSomething = 1;
  return 0;
}

// ---------------------------------------------------------------------------
// The base limit

namespace {

struct Run {
  uint32_t before = 0;  // frame of message S
  uint32_t after = 0;   // frame after the last deleted one
  uint32_t deleted = 0;
};

bool deleteOldest(AreaHandle *area, uint32_t limit, uint32_t skip, Run *run) {
  SquishAreaData *d = sqData(area);
  while (area->count >= limit && area->count > skip) {
    SquishIndexRecord rec;
    SquishFrameHeader frame;
    if (!SidxGet(d->index, skip + 1, &rec)) {
      zbapiLastError = ZB_ERR_BADFILE;
      return false;
    }
    if (!_SquishGetFrame(area, rec.ofs, &frame)) return false;
    area->count--;
    area->highest--;
    if (run->deleted == 0) run->before = frame.prevFrame;
    run->after = frame.nextFrame;
    if (!_SquishInsertFreeChain(area, rec.ofs, frame)) return false;
    if (!_SquishRemoveIndexEntry(d->index, skip + 1, nullptr, nullptr, 0)) return false;
    run->deleted++;
  }
  return true;
}

bool relink(AreaHandle *area, uint32_t skip, const Run &run) {
  SquishAreaData *d = sqData(area);
  const uint32_t before = skip > 0 ? run.before : 0;
  if (before) {
    if (!_SquishPatchNext(area, before, run.after)) return false;
  } else
    d->foFirst = run.after;
  if (run.after) {
    if (!_SquishPatchPrev(area, run.after, before)) return false;
  } else
    d->foLast = before;
  return true;
}

void movePosition(AreaHandle *area, uint32_t skip, const Run &run, uint32_t was) {
  SquishAreaData *d = sqData(area);
  const uint32_t before = skip > 0 ? run.before : 0;
  if (was == skip + run.deleted + 1) {
    area->current = skip + 1;
    d->foPrev = before;
  } else if (was == skip) {
    d->foNext = run.after;
  } else if (was > skip + run.deleted + 1) {
    area->current = was - run.deleted;
  } else if (was > skip) {
    SquishFrameHeader frame;
    if (skip > 0 && before && _SquishGetFrame(area, before, &frame)) {
      area->current = skip;
      d->foCur = before;
      d->foNext = frame.nextFrame;
      d->foPrev = frame.prevFrame;
    } else {
      area->current = 0;
      d->foNext = d->foFirst;
      d->foPrev = d->foCur = 0;
    }
  }
  // The mark is a unique id, yet it is moved like a message number, as other
  // programs that share these bases do.
  if (area->highWater >= skip) area->highWater = std::max(area->highWater - std::min(area->highWater, run.deleted), skip);
}

}  // namespace

int _SquishReduceMaxMsgs(AreaHandle *area) {
  SquishAreaData *d = sqData(area);
  const uint32_t limit = d->maxMsgs, skip = d->skipMsgs;
  if (limit == 0 || area->count < limit || skip >= area->count) return 1;
  if (!_SquishBeginBuffer(d->index)) return 0;
  const uint32_t was = area->current;
  Run run;
  bool ok = deleteOldest(area, limit, skip, &run);
  if (ok && run.deleted > 0) {
    ok = relink(area, skip, run);
    if (ok) movePosition(area, skip, run, was);
  }
  uint16_t error = zbapiLastError;
  bool written = _SquishEndBuffer(d->index);
  if (!ok) zbapiLastError = error;
  return ok && written ? 1 : 0;
}
