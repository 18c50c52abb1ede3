// *.MSG areas inside the library: the format data of an open area and of an open
// message, and the steps that the msg_* sources share (the stored header, the file
// list and its numbers, the high-water mark). Not part of the public interface.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zbase/formats.h"

// Numbers are 16-bit: an area lists at most this many files.
constexpr uint32_t FIDO_MAX_FILES = 65535;

struct FidoAreaData {
  std::string directory;  // with its trailing "/"
  std::vector<uint32_t> files;
  bool highWaterChanged = false;
  uint16_t openMsgs = 0;
};

struct FidoMsg : MsgHandle {
  uint32_t number = 0;  // position in the file list
  uint32_t fileNo = 0;
  int mode = 0;
  int fd = -1;
  uint32_t readOffset = 0;
  // The control information (the kludge lines at the head of the body) and where the
  // text proper begins in the body, found on first need.
  bool ctrlKnown = false;
  std::string ctrl;
  uint32_t textStart = 0;
  bool addrKludgesDone = false;
  uint16_t addrKludgeLength = 0;
  int64_t textEnd = -1;       // where the next appended piece goes
  bool startedEmpty = false;  // created or truncated when accessed
  int64_t maxWritten = 0;     // end of the furthest write through this handle
};

inline FidoAreaData *fidoData(AreaHandle *area) { return static_cast<FidoAreaData *>(area->formatData); }
inline FidoMsg *fidoMsg(MsgHandle *msg) { return static_cast<FidoMsg *>(msg); }

// The message file that FidoPutText writes to: the last one written through a handle.
extern int fidoPutTextFd;

// The stored header (msg_hdr).
std::string fidoPathOf(const FidoAreaData *d, uint32_t fileNo);
void fidoHeaderFromRecord(const FidoMsgHeader &rec, MsgHeader *hdr);
void fidoRecordFromHeader(const MsgHeader &hdr, FidoMsgHeader *rec);
bool fidoReadRecord(int fd, FidoMsgHeader *rec);
// Reads the stored header of one message file: ZB_ERR_NONE, ZB_ERR_NOTFOUND when the
// file cannot be opened, ZB_ERR_BADFILE when it is shorter than a header.
uint16_t fidoReadRecordOf(const std::string &path, FidoMsgHeader *rec);
bool fidoWriteRecord(int fd, const FidoMsgHeader &rec);

// The area (msg_area).
// Directory text as the area keeps it: no drive letter, "/" between components and
// at the end.
std::string fidoNormaliseDirectory(const char *directory);
// The number of the message with uid in the file list (modes as NumberOfUid).
uint32_t fidoNumberOfUid(const FidoAreaData *d, uint32_t count, uint32_t uid, int mode);
// Sets the high-water value (a file number), noting a change for the close.
void fidoMarkHighWater(AreaHandle *area, uint32_t value);

// The operations, in the slot order of AreaOps.
int FidoShutArea(AreaHandle *area);
MsgHandle *FidoAccessMsg(AreaHandle *area, int mode, uint32_t number);
int FidoReleaseMsg(MsgHandle *msg);
int32_t FidoFetchMsg(MsgHandle *msg, MsgHeader *header, uint32_t offset, uint32_t textLength, char *text,
                     uint32_t ctrlLength, char *ctrl);
int FidoWriteMsg(MsgHandle *msg, int append, MsgHeader *header, const char *text, uint32_t textLength,
                 uint32_t totalLength, uint32_t ctrlLength, const char *ctrl);
int FidoEraseMsg(AreaHandle *area, uint32_t number);
int FidoLockBase(AreaHandle *area);
int FidoUnlockBase(AreaHandle *area);
int FidoSetReadOffset(MsgHandle *msg, uint32_t offset);
uint32_t FidoGetReadOffset(MsgHandle *msg);
uint32_t FidoUidOfNumber(AreaHandle *area, uint32_t number);
uint32_t FidoNumberOfUid(AreaHandle *area, uint32_t uid, int mode);
uint32_t FidoFetchHighWater(AreaHandle *area);
int FidoStoreHighWater(AreaHandle *area, uint32_t number);
uint32_t FidoTextSize(MsgHandle *msg);
uint32_t FidoCtrlSize(MsgHandle *msg);
uint32_t FidoNextFreeUid(AreaHandle *area);
uint32_t FidoRecipientHash(AreaHandle *area, uint32_t number);

extern const AreaOps fidoAreaOps;
