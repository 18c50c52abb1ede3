// Erasing Squish messages: the frame leaves the message chain (its neighbours are
// linked to each other) and the index, and joins the end of the free chain; the
// area's counters and cached positions follow.
#include "zbase/sq_help.h"

int _SquishInsertFreeChain(AreaHandle *area, uint32_t offset, SquishFrameHeader frame) {
  SquishAreaData *d = sqData(area);
  const uint32_t last = d->foLastFree;
  frame.frameType = FRAME_FREE;
  frame.nextFrame = 0;
  frame.prevFrame = last;
  if (!last) {
    if (!_SquishPutFrame(area, offset, &frame)) return 0;
    d->foFree = d->foLastFree = offset;
    return 1;
  }
  SquishFrameHeader tail;
  if (last < SQUISH_BASE_SIZE) {
    zbapiLastError = ZB_ERR_BADARG;
    return 0;
  }
  if (!_SquishGetFrame(area, last, &tail)) {
    zbapiLastError = ZB_ERR_BADFILE;
    return 0;
  }
  const uint32_t oldNext = tail.nextFrame;
  tail.nextFrame = offset;
  if (!_SquishPutFrame(area, last, &tail)) return 0;
  if (!_SquishPutFrame(area, offset, &frame)) {
    uint16_t error = zbapiLastError;
    tail.nextFrame = oldNext;
    _SquishPutFrame(area, last, &tail);
    zbapiLastError = error;
    return 0;
  }
  d->foLastFree = offset;
  return 1;
}

void _SquishFixMemoryPointers(AreaHandle *area, uint32_t n, const SquishFrameHeader *removed) {
  SquishAreaData *d = sqData(area);
  if (n == 1) d->foFirst = removed->nextFrame;
  if (n == area->count) d->foLast = removed->prevFrame;
  if (n == area->current + 1) d->foNext = removed->nextFrame;
  if (area->current == n + 1) d->foPrev = removed->prevFrame;
  if (n == area->current) {
    SquishFrameHeader frame;
    if (removed->prevFrame >= SQUISH_BASE_SIZE && _SquishGetFrame(area, removed->prevFrame, &frame)) {
      d->foCur = removed->prevFrame;
      d->foNext = frame.nextFrame;
      d->foPrev = frame.prevFrame;
      area->current--;
    } else {
      area->current = 0;
      d->foNext = d->foFirst;
      d->foPrev = d->foCur = 0;
    }
  } else if (area->current > n) {
    area->current--;
  }
  area->count--;
  area->highest--;
  // The mark is a unique id, yet it moves like a message number (see the base limit).
  if (area->highWater >= n) area->highWater--;
}

int _SquishKill(AreaHandle *area, uint32_t n) {
  SquishAreaData *d = sqData(area);
  uint32_t offset = _SquishFrameOfMsg(area, n);
  SquishFrameHeader frame;
  if (!offset || !_SquishGetFrame(area, offset, &frame)) return -1;
  if (!_SquishGainExclusive(area)) return -1;
  // Found again under exclusive access: another process may have changed the base,
  // relinked the frame, or be about to rewrite it.
  auto fail = [area](uint16_t error) {
    _SquishLeaveExclusive(area);
    return zbFail(error);
  };
  SquishIndexRecord rec;
  if (n > area->count) return fail(ZB_ERR_NOTFOUND);
  if (!SidxGet(d->index, n, &rec)) return fail(ZB_ERR_BADFILE);
  if (rec.ofs == 0) return fail(ZB_ERR_NOTFOUND);
  offset = rec.ofs;
  if (!_SquishGetFrame(area, offset, &frame)) return fail(zbapiLastError);
  if (frame.frameType != FRAME_NORMAL)
    return fail(frame.frameType == FRAME_FREE     ? ZB_ERR_BADFRAME
                : frame.frameType == FRAME_UPDATE ? ZB_ERR_INUSE
                                                  : ZB_ERR_BADFILE);
  if (frame.prevFrame && !_SquishPatchNext(area, frame.prevFrame, frame.nextFrame)) return fail(zbapiLastError);
  if (frame.nextFrame && !_SquishPatchPrev(area, frame.nextFrame, frame.prevFrame)) return fail(zbapiLastError);
  if (!_SquishRemoveIndexEntry(d->index, n, nullptr, &frame, 1)) return fail(ZB_ERR_BADFILE);
  bool inserted = _SquishInsertFreeChain(area, offset, frame);
  uint16_t error = zbapiLastError;
  bool left = _SquishLeaveExclusive(area);
  if (!inserted) zbapiLastError = error;
  return inserted && left ? 0 : -1;
}

int apiSquishEraseMsg(AreaHandle *area, uint32_t number) {
  if (BadAreaHandle(area)) return -1;
  if (number == 0 || number > area->count) return zbFail(ZB_ERR_NOTFOUND);
  return _SquishKill(area, number);
}
