// *.MSG directory areas: one N.msg file per message (the 190-byte FTS-0001 header,
// then kludge lines, text and a NUL), numbered by the ascending list of file numbers;
// in echomail areas 1.msg keeps the high-water mark. This file opens, releases and
// erases messages and holds the format's table and descriptor; msg_area, msg_hdr,
// msg_read and msg_write do the rest.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "zbase/msg_help.h"

namespace {

int openFlags(int mode) {
  switch (mode) {
    case MSGMODE_READ:
      return O_RDONLY;
    case MSGMODE_WRITE:
      return O_WRONLY;
    default:
      return O_RDWR;
  }
}

FidoMsg *newMsg(AreaHandle *area, int fd, int mode, uint32_t number, uint32_t fileNo) {
  auto *m = new (std::nothrow) FidoMsg;
  if (!m) {
    ::close(fd);
    zbapiLastError = ZB_ERR_NOMEM;
    return nullptr;
  }
  zbRegisterMsg(m, area);
  m->fd = fd;
  m->mode = mode;
  m->number = number;
  m->fileNo = fileNo;
  fidoData(area)->openMsgs++;
  return m;
}

void closeMsg(FidoMsg *m) {
  FidoAreaData *d = fidoData(m->area);
  if (d->openMsgs) d->openMsgs--;
  if (fidoPutTextFd == m->fd) fidoPutTextFd = -1;
  if (m->fd >= 0) ::close(m->fd);
  zbUnregisterMsg(m);
  delete m;
}

// A new message takes the next free number. The file is created exclusively: when
// another program took the number meanwhile, the list is read again and the next
// number tried, so that its message is never overwritten.
FidoMsg *createNewMessage(AreaHandle *area) {
  FidoAreaData *d = fidoData(area);
  if (area->count >= FIDO_MAX_FILES) {
    zbapiLastError = ZB_ERR_LIMIT;
    return nullptr;
  }
  // 1.msg is the high-water slot: echomail keeps its mark there, and other programs
  // never export or toss into that file in any area, so a message there would be lost.
  uint32_t fileNo = std::max<uint32_t>(area->highest + 1, 2);
  bool rescanned = false;
  int fd;
  for (;;) {
    if (fileNo > FIDO_MAX_FILES) {
      zbapiLastError = ZB_ERR_LIMIT;
      return nullptr;
    }
    fd = ::open(fidoPathOf(d, fileNo).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    if (errno != EEXIST) {
      zbapiLastError = ZB_ERR_BADFILE;
      return nullptr;
    }
    if (!rescanned) {
      rescanned = true;
      if (!FidoRescan(area)) return nullptr;
      fileNo = std::max(fileNo + 1, area->highest + 1);
    } else {
      ++fileNo;
    }
  }
  try {
    d->files.push_back(fileNo);
  } catch (const std::bad_alloc &) {
    ::close(fd);
    ::unlink(fidoPathOf(d, fileNo).c_str());
    zbapiLastError = ZB_ERR_NOMEM;
    return nullptr;
  }
  area->count = static_cast<uint32_t>(d->files.size());
  area->highest = fileNo;
  area->current = area->count;
  FidoMsg *m = newMsg(area, fd, MSGMODE_CREATE, area->count, fileNo);
  if (m) m->startedEmpty = true;
  return m;
}

}  // namespace

MsgHandle *FidoAccessMsg(AreaHandle *area, int mode, uint32_t number) {
  if (BadAreaHandle(area)) return nullptr;
  if (mode < MSGMODE_CREATE || mode > MSGMODE_READWRITE) {
    zbapiLastError = ZB_ERR_BADARG;
    return nullptr;
  }
  uint32_t n = number;
  if (number == MSGNUM_CURRENT) {
    n = area->current;
  } else if (number == MSGNUM_PREVIOUS) {
    if (area->current <= 1) {
      zbapiLastError = ZB_ERR_NOTFOUND;
      return nullptr;
    }
    n = area->current - 1;
  } else if (number == MSGNUM_NEXT) {
    n = area->current + 1;
  }
  FidoAreaData *d = fidoData(area);
  if (mode != MSGMODE_CREATE) {
    if (n < 1 || n > area->count) {
      zbapiLastError = ZB_ERR_NOTFOUND;
      return nullptr;
    }
    uint32_t fileNo = d->files[n - 1];
    int fd = ::open(fidoPathOf(d, fileNo).c_str(), openFlags(mode) | O_CLOEXEC);
    if (fd < 0) {
      zbapiLastError = ZB_ERR_NOTFOUND;
      return nullptr;
    }
    FidoMsg *m = newMsg(area, fd, mode, n, fileNo);
    if (m) area->current = n;
    return m;
  }
  // A number beyond the area cannot be rewritten: it asks for a new message.
  if (n == 0 || n > area->count) return createNewMessage(area);
  uint32_t fileNo = d->files[n - 1];
  int fd = ::open(fidoPathOf(d, fileNo).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    zbapiLastError = ZB_ERR_BADFILE;
    return nullptr;
  }
  FidoMsg *m = newMsg(area, fd, MSGMODE_CREATE, n, fileNo);
  if (m) m->startedEmpty = true;
  return m;
}

int FidoReleaseMsg(MsgHandle *msg) {
  if (BadMsgHandle(msg)) return -1;
  closeMsg(fidoMsg(msg));
  return 0;
}

int FidoEraseMsg(AreaHandle *area, uint32_t number) {
  if (BadAreaHandle(area)) return -1;
  if (number == 0 || number > area->count) return zbFail(ZB_ERR_NOTFOUND);
  FidoAreaData *d = fidoData(area);
  if (area->highWater == ZB_BADVALUE) FidoLoadHighWater(area);
  uint32_t fileNo = d->files[number - 1];
  if (::unlink(fidoPathOf(d, fileNo).c_str()) != 0) return zbFail(ZB_ERR_NOTFOUND);
  if (area->highWater != ZB_BADVALUE && fidoNumberOfUid(d, area->count, area->highWater, 2) >= number) {
    uint32_t below = number >= 2 ? d->files[number - 2] : 0;
    fidoMarkHighWater(area, below);
  }
  d->files.erase(d->files.begin() + (number - 1));
  area->count = static_cast<uint32_t>(d->files.size());
  if (fileNo == area->highest) area->highest = d->files.empty() ? 0 : d->files.back();
  if (area->current >= number && area->current > 0) area->current--;
  return 0;
}

const AreaOps fidoAreaOps = {
    .ShutArea = FidoShutArea,
    .AccessMsg = FidoAccessMsg,
    .ReleaseMsg = FidoReleaseMsg,
    .FetchMsg = FidoFetchMsg,
    .WriteMsg = FidoWriteMsg,
    .EraseMsg = FidoEraseMsg,
    .LockBase = FidoLockBase,
    .UnlockBase = FidoUnlockBase,
    .SetReadOffset = FidoSetReadOffset,
    .GetReadOffset = FidoGetReadOffset,
    .UidOfNumber = FidoUidOfNumber,
    .NumberOfUid = FidoNumberOfUid,
    .FetchHighWater = FidoFetchHighWater,
    .StoreHighWater = FidoStoreHighWater,
    .TextSize = FidoTextSize,
    .CtrlSize = FidoCtrlSize,
    .NextFreeUid = FidoNextFreeUid,
    .RecipientHash = FidoRecipientHash,
};

const AreaFormat fidoFormat = {
    .type = AREATYPE_MSG,
    .name = "*.MSG",
    .startup = nullptr,
    .open = FidoAttachArea,
    .remove = FidoRemoveBase,
    .exists = FidoBaseExists,
    .shutAll = nullptr,
};
