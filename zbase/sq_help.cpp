// Squish base files: opening, creating, checking, closing and removing a base, the
// header fields kept in memory, and the two locks every operation relies on
// (exclusive access around each change, LockBase around a series of operations).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "ferronlib/dospath.h"
#include "ferronlib/fexist.h"
#include "ferronlib/locking.h"
#include "zbase/sq_help.h"

namespace {

AreaHandle *openAreas = nullptr;

constexpr int kLockSeconds = 5;

bool shareOn() { return zbapiSettings.shareResident != 0; }

// The file name of one member of the pair.
std::string memberName(const char *basePath, const char *ext) { return hostPath(basePath) + ext; }

// Lowers the file-lock level of a holder that is going away, releasing the region
// with the last one.
void dropLevel(SquishAreaData *d) {
  if (d->fileLockLevel > 0 && --d->fileLockLevel == 0 && shareOn()) unlockRegion(d->sqdFd, 0, 1);
}

// Raises the file-lock level, taking the region for the first holder. False (error
// 9, level unchanged) when another process keeps it longer than the wait.
bool raiseLevel(SquishAreaData *d) {
  if (d->fileLockLevel++ == 0 && shareOn() && lockRegionTimed(d->sqdFd, 0, 1, kLockSeconds) != 0) {
    d->fileLockLevel--;
    zbapiLastError = ZB_ERR_INUSE;
    return false;
  }
  return true;
}

// Reads the header afresh and takes its fields over (another process may have
// changed the base since it was last read).
bool reloadHeader(AreaHandle *area) {
  SquishBaseHeader header;
  if (!_SquishGetBaseHeader(area, &header)) return false;
  if (!_SquishHeaderValid(&header)) {
    zbapiLastError = ZB_ERR_BADFILE;
    return false;
  }
  _SquishLoadBaseFields(area, &header);
  return true;
}

void closeFiles(SquishAreaData *d) {
  if (d->sqdFd >= 0) ::close(d->sqdFd);
  if (d->sqiFd >= 0) ::close(d->sqiFd);
  d->sqdFd = d->sqiFd = -1;
}

void freeArea(AreaHandle *area, SquishAreaData *d) {
  if (d) {
    delete d->index;
    delete d;
  }
  zbFreeAreaHandle(area);
}

bool unlinkArea(AreaHandle *area) {
  for (AreaHandle **p = &openAreas; *p; p = &sqData(*p)->nextArea) {
    if (*p == area) {
      *p = sqData(area)->nextArea;
      return true;
    }
  }
  return false;
}

// A fresh header for a new base.
SquishBaseHeader newHeader(const char *basePath) {
  SquishBaseHeader h;
  std::memset(&h, 0, sizeof h);
  h.len = SQUISH_BASE_SIZE;
  h.uid = 1;
  std::strncpy(h.base, basePath, sizeof h.base - 1);
  h.endFrame = SQUISH_BASE_SIZE;
  h.szSqhdr = SQUISH_FRAME_SIZE;
  return h;
}

}  // namespace

bool sqWriteSqd(AreaHandle *area, const void *buf, size_t n, uint64_t offset) {
  SquishAreaData *d = sqData(area);
  d->block.clear();
  return zbWriteAt(d->sqdFd, buf, n, offset);
}

bool sqSeek(int fd, uint64_t offset) {
  return offset <= INT64_MAX && lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}



// ---------------------------------------------------------------------------
// Files and header

int _SquishOpenPair(AreaHandle *area, const char *basePath, int extraFlags) {
  SquishAreaData *d = sqData(area);
  std::string sqd = memberName(basePath, ".sqd"), sqi = memberName(basePath, ".sqi");
  const int flags = O_RDWR | O_CLOEXEC | extraFlags;
  d->sqdFd = ::open(sqd.c_str(), flags, 0666);
  if (d->sqdFd < 0 && errno == ENOENT && (extraFlags & O_CREAT)) {
    size_t cut = sqd.rfind('/');
    if (cut != std::string::npos && cut > 0 && makeDirPath(sqd.substr(0, cut).c_str()) == 0)
      d->sqdFd = ::open(sqd.c_str(), flags, 0666);
  }
  if (d->sqdFd < 0) {
    zbapiLastError = ZB_ERR_NOTFOUND;
    return 0;
  }
  d->sqiFd = ::open(sqi.c_str(), flags, 0666);
  if (d->sqiFd < 0) {
    ::close(d->sqdFd);
    d->sqdFd = -1;
    // A data file made just now would otherwise leave a pair that neither opens nor
    // can be created again.
    if (extraFlags & O_EXCL) ::unlink(sqd.c_str());
    zbapiLastError = ZB_ERR_NOTFOUND;
    return 0;
  }
  return 1;
}

int _SquishGetBaseHeader(AreaHandle *area, SquishBaseHeader *header) {
  SquishAreaData *d = sqData(area);
  if (!sqSeek(d->sqdFd, 0) || !get_squish_base(d->sqdFd, header)) {
    // Linux never refuses a read because of a region lock, so "access denied" (9)
    // cannot arise here.
    zbapiLastError = ZB_ERR_BADFILE;
    return 0;
  }
  return 1;
}

int _SquishPutBaseHeader(AreaHandle *area, const SquishBaseHeader *header) {
  SquishAreaData *d = sqData(area);
  d->block.clear();
  if (!sqSeek(d->sqdFd, 0) || !put_squish_base(d->sqdFd, header)) {
    zbapiLastError = ZB_ERR_NODISK;
    return 0;
  }
  return 1;
}

bool _SquishHeaderValid(const SquishBaseHeader *h) {
  return h->numMsg <= h->highMsg && h->numMsg == h->highMsg && h->numMsg <= SQUISH_MAX_MSGS &&
         uint64_t{h->highMsg} <= uint64_t{h->uid} + 1 && uint64_t{h->numMsg} <= uint64_t{h->uid} + 1 &&
         h->len >= 256 && h->len <= 1023 && h->beginFrame <= h->endFrame && h->lastFrame <= h->endFrame &&
         h->freeFrame <= h->endFrame && h->lastFreeFrame <= h->endFrame && h->endFrame != 0;
}

void _SquishLoadBaseFields(AreaHandle *area, const SquishBaseHeader *h) {
  SquishAreaData *d = sqData(area);
  d->baseHeaderLen = h->len;
  d->frameHeaderSize = h->szSqhdr;
  d->maxMsgs = h->maxMsg;
  d->keepDays = h->keepDays;
  d->skipMsgs = static_cast<uint16_t>(h->skipMsg);
  d->nextUid = h->uid;
  d->foFirst = h->beginFrame;
  d->foLast = h->lastFrame;
  d->foFree = h->freeFrame;
  d->foLastFree = h->lastFreeFrame;
  d->foEnd = h->endFrame;
  area->count = h->numMsg;
  area->highest = h->highMsg;
  area->highWater = h->highWater;
  d->lastHeader = *h;
}

// Built on the header as last read, so that the base name and the reserved bytes,
// which the library does not manage, stay as they are on disk.
void _SquishStoreBaseFields(AreaHandle *area, SquishBaseHeader *h) {
  SquishAreaData *d = sqData(area);
  *h = d->lastHeader;
  h->len = d->baseHeaderLen;
  h->numMsg = area->count;
  h->highMsg = area->highest;
  h->skipMsg = d->skipMsgs;
  h->highWater = area->highWater;
  h->uid = d->nextUid;
  h->beginFrame = d->foFirst;
  h->lastFrame = d->foLast;
  h->freeFrame = d->foFree;
  h->lastFreeFrame = d->foLastFree;
  h->endFrame = d->foEnd;
  h->maxMsg = d->maxMsgs;
  h->keepDays = d->keepDays;
  h->szSqhdr = d->frameHeaderSize;
}

// ---------------------------------------------------------------------------
// Locks

int _SquishGainExclusive(AreaHandle *area) {
  SquishAreaData *d = sqData(area);
  if (d->fHaveExclusive) {
    zbapiLastError = ZB_ERR_INUSE;
    return 0;
  }
  if (!raiseLevel(d)) return 0;
  if (!reloadHeader(area)) {
    dropLevel(d);
    return 0;
  }
  d->fHaveExclusive = 1;
  return 1;
}

int _SquishTryExclusive(AreaHandle *area) {
  SquishAreaData *d = sqData(area);
  if (d->fHaveExclusive) return 0;
  if (d->fileLockLevel++ == 0 && shareOn() && lockRegion(d->sqdFd, 0, 1) != 0) {
    d->fileLockLevel--;
    return 0;
  }
  if (!reloadHeader(area)) {
    dropLevel(d);
    return 0;
  }
  d->fHaveExclusive = 1;
  return 1;
}

int _SquishLeaveExclusive(AreaHandle *area) {
  SquishAreaData *d = sqData(area);
  if (!d->fHaveExclusive) {
    zbapiLastError = ZB_ERR_NEEDLOCK;
    return 0;
  }
  SquishBaseHeader header;
  _SquishStoreBaseFields(area, &header);
  int ok = _SquishPutBaseHeader(area, &header);
  if (ok) d->lastHeader = header;
  dropLevel(d);
  d->fHaveExclusive = 0;
  return ok;
}

bool _SquishTakeFileLock(AreaHandle *area, int seconds) {
  SquishAreaData *d = sqData(area);
  return (seconds == -1 ? lockRegion(d->sqdFd, 0, 1) : lockRegionTimed(d->sqdFd, 0, 1, seconds)) == 0;
}

bool _SquishDropFileLock(AreaHandle *area) { return unlockRegion(sqData(area)->sqdFd, 0, 1) == 0; }

int apiSquishLockBase(AreaHandle *area) {
  if (BadAreaHandle(area)) return -1;
  SquishAreaData *d = sqData(area);
  if (d->lockBaseLevel > 0) {
    d->lockBaseLevel++;
    return 0;
  }
  const bool first = d->fileLockLevel == 0;
  if (!raiseLevel(d)) return -1;
  // The index is loaded for the message count of the header: a count that another
  // process has raised since this process last read the header would leave its new
  // records out of the buffer, and the write-back would overwrite them.
  if ((first && !reloadHeader(area)) || !_SquishBeginBuffer(d->index) || !_SquishRepairLocked(area)) {
    dropLevel(d);
    return -1;
  }
  d->lockBaseLevel = 1;
  d->block.clear();
  return 0;
}

int apiSquishUnlockBase(AreaHandle *area) {
  if (BadAreaHandle(area)) return -1;
  SquishAreaData *d = sqData(area);
  if (d->lockBaseLevel == 0) return zbFail(ZB_ERR_NEEDLOCK);
  if (--d->lockBaseLevel > 0) return 0;
  // A failed write-back loses index changes; the caller hears of it, and the base is
  // unlocked all the same.
  int ok = _SquishEndBuffer(d->index);
  std::vector<uint8_t>().swap(d->block);
  dropLevel(d);
  return ok ? 0 : -1;
}

int _SquishBeginLookup(AreaHandle *area) {
  SquishAreaData *d = sqData(area);
  if (d->lockBaseLevel > 0) return 0;
  const bool first = d->fileLockLevel == 0;
  if (!raiseLevel(d)) return -1;
  if ((first && !reloadHeader(area)) || !_SquishCheckIndex(d->index)) {
    dropLevel(d);
    return -1;
  }
  return 0;
}

int _SquishEndLookup(AreaHandle *area) {
  SquishAreaData *d = sqData(area);
  if (d->lockBaseLevel > 0) return 0;
  int ok = _SquishCutIndex(d->index);
  dropLevel(d);
  return ok ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Limits, high-water mark, unique ids

int SquishSetLimits(AreaHandle *area, long maxMsgs, long skipMsgs, long keepDays) {
  if (BadAreaHandle(area)) return 0;
  SquishAreaData *d = sqData(area);
  if ((maxMsgs == -1 || static_cast<uint32_t>(maxMsgs) == d->maxMsgs) &&
      (skipMsgs == -1 || static_cast<uint16_t>(skipMsgs) == d->skipMsgs) &&
      (keepDays == -1 || static_cast<uint16_t>(keepDays) == d->keepDays))
    return 1;
  if (!_SquishGainExclusive(area)) return 0;
  if (maxMsgs != -1) d->maxMsgs = static_cast<uint32_t>(maxMsgs);
  if (skipMsgs != -1) d->skipMsgs = static_cast<uint16_t>(skipMsgs);
  if (keepDays != -1) d->keepDays = static_cast<uint16_t>(keepDays);
  return _SquishLeaveExclusive(area);
}

void SquishGetLimits(AreaHandle *area, uint32_t *maxMsgs, uint32_t *skipMsgs, uint32_t *keepDays) {
  if (BadAreaHandle(area)) return;
  SquishAreaData *d = sqData(area);
  if (maxMsgs) *maxMsgs = d->maxMsgs;
  if (skipMsgs) *skipMsgs = d->skipMsgs;
  if (keepDays) *keepDays = d->keepDays;
}

uint32_t apiSquishFetchHighWater(AreaHandle *area) {
  if (BadAreaHandle(area)) return ZB_BADVALUE;
  return apiSquishNumberOfUid(area, area->highWater, 2);
}

int apiSquishStoreHighWater(AreaHandle *area, uint32_t number) {
  if (BadAreaHandle(area)) return -1;
  if (number > area->count) return zbFail(ZB_ERR_NOTFOUND);
  if (!_SquishGainExclusive(area)) return -1;
  area->highWater = number == 0 ? 0 : apiSquishUidOfNumber(area, number);
  return _SquishLeaveExclusive(area) ? 0 : -1;
}

uint32_t apiSquishNextFreeUid(AreaHandle *area) {
  if (BadAreaHandle(area)) return 0;
  return sqData(area)->nextUid;
}

// ---------------------------------------------------------------------------
// Areas

void SquishStartup() {}

AreaHandle *SquishAttachArea(const char *basePath, int mode, uint32_t type) {
  if (!basePath) {
    zbapiLastError = ZB_ERR_BADARG;
    return nullptr;
  }
  if (!*basePath || std::strlen(basePath) > SQUISH_MAX_PATH) {
    zbapiLastError = ZB_ERR_BADNAME;
    return nullptr;
  }
  auto *d = new (std::nothrow) SquishAreaData{};
  if (!d) {
    zbapiLastError = ZB_ERR_NOMEM;
    return nullptr;
  }
  d->sqdFd = d->sqiFd = -1;
  AreaHandle *area = zbNewAreaHandle(&squishAreaOps, d);
  if (!area) {
    delete d;
    return nullptr;
  }
  d->index = _SquishNewIndex(area);
  if (!d->index) {
    freeArea(area, d);
    return nullptr;
  }
  area->type = static_cast<uint16_t>(type & ~AREATYPE_ECHO);
  area->echo = (type & AREATYPE_ECHO) ? 1 : 0;

  bool create = mode == AREAMODE_CREATE;
  SquishBaseHeader header;
  if (mode == AREAMODE_EXISTING || mode == AREAMODE_CREATE_IF_MISSING) {
    if (_SquishOpenPair(area, basePath, 0)) {
      if (!_SquishGetBaseHeader(area, &header) || !_SquishHeaderValid(&header)) {
        zbapiLastError = ZB_ERR_BADFILE;
        closeFiles(d);
        freeArea(area, d);
        return nullptr;
      }
    } else {
      create = mode == AREAMODE_CREATE_IF_MISSING;
      if (!create) {
        freeArea(area, d);
        return nullptr;
      }
    }
  } else if (!create) {
    zbapiLastError = ZB_ERR_NOTFOUND;
    freeArea(area, d);
    return nullptr;
  }
  if (create) {
    if (!_SquishOpenPair(area, basePath, O_CREAT | O_EXCL)) {
      freeArea(area, d);
      return nullptr;
    }
    header = newHeader(basePath);
    if (!_SquishPutBaseHeader(area, &header)) {
      closeFiles(d);
      _SquishEraseFiles(basePath);
      freeArea(area, d);
      return nullptr;
    }
  }
  _SquishLoadBaseFields(area, &header);
  area->current = 0;
  d->foNext = d->foFirst;
  d->foPrev = d->foCur = 0;
  area->headerSize = SQUISH_MSGHDR_SIZE;
  if (!create) _SquishRepairAtOpen(area);
  d->nextArea = openAreas;
  openAreas = area;
  zbapiLastError = ZB_ERR_NONE;
  return area;
}

int apiSquishShutArea(AreaHandle *area) {
  if (BadAreaHandle(area)) return -1;
  SquishAreaData *d = sqData(area);
  while (d->openMsgs) {
    if (apiSquishReleaseMsg(d->openMsgs) != 0) return zbFail(ZB_ERR_STILLOPEN);
  }
  if (d->fHaveExclusive) _SquishLeaveExclusive(area);
  if (d->lockBaseLevel > 0) {
    if (d->fileLockLevel != 0) d->fileLockLevel = 1;
    d->lockBaseLevel = 1;
    apiSquishUnlockBase(area);
  }
  _SquishCloseIndex(d->index);
  d->index = nullptr;
  closeFiles(d);
  if (!unlinkArea(area)) zbapiLastError = ZB_ERR_BADARG;
  freeArea(area, d);
  return 0;
}

void SquishShutAllAreas() {
  while (openAreas) {
    AreaHandle *area = openAreas;
    // An area that cannot be closed leaves the list all the same, or this would never end.
    if (apiSquishShutArea(area) != 0 && openAreas == area) openAreas = sqData(area)->nextArea;
  }
}

int _SquishShutOpenAreas() {
  SquishShutAllAreas();
  return 1;
}

int _SquishEraseFiles(const char *basePath) {
  bool ok = ::unlink(memberName(basePath, ".sqd").c_str()) == 0;
  ok = (::unlink(memberName(basePath, ".sqi").c_str()) == 0) && ok;
  ::unlink(memberName(basePath, ".sql").c_str());
  ::unlink(memberName(basePath, ".lck").c_str());
  return ok ? 1 : 0;
}

int SquishRemoveBase(const char *basePath) {
  if (!basePath || std::strlen(basePath) > SQUISH_MAX_PATH) return 0;
  return _SquishEraseFiles(basePath);
}

int SquishBaseExists(const char *basePath) {
  if (!basePath) return 0;
  return fileExists(memberName(basePath, ".sqd").c_str()) && fileExists(memberName(basePath, ".sqi").c_str()) ? 1
                                                                                                              : 0;
}
