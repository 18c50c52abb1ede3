// Squish bases inside the library: the format data of an open area and of an open
// message, and the steps that the sq_* sources share (base files and locks, the
// index, frames and their two chains). Not part of the public interface.
#pragma once
#include <cstdint>
#include <vector>

#include "zbase/formats.h"

constexpr uint16_t ID_HIDX = 0x9FEE;
enum : uint16_t { FRAME_NORMAL = 0, FRAME_FREE = 1, FRAME_UPDATE = 3 };
// The most messages an opened base may hold; a new message beyond it is refused, so
// that the library never writes a base it would not open again.
constexpr uint32_t SQUISH_MAX_MSGS = 1000000;
// The file names are built in 120 bytes on the original platform.
constexpr size_t SQUISH_MAX_PATH = 115;
constexpr uint32_t SQUISH_NO_HASH = 0xFFFFFFFFu;

struct SquishMsg;

// The index of one area. While the base is locked the whole index is held here; the
// records sit in one run with a gap of unused room after the place of the last change,
// so that a series of removals or appends moves each record once, not once per change.
// (A run cannot outgrow the 0x13FFFFFF records of a segment: the frames of that many
// messages would not fit below the 4 GiB that a frame offset can address.)
struct SquishIndex {
  uint16_t id;
  AreaHandle *area;
  int32_t allocated;  // records the .sqi has room for; -1 until first needed
  int32_t deltaLow;   // changed records while buffered, 1-based; -1 none
  int32_t deltaHigh;
  int bufferLevel;
  std::vector<SquishIndexRecord> recs;  // used records plus the gap
  uint32_t used;
  uint32_t gapAt;
  uint32_t gapLen;
  // While not buffered: records read ahead for _SquishPeekIndex, from peekFirst on.
  std::vector<SquishIndexRecord> peeks;
  uint32_t peekFirst;
};

struct SquishAreaData {
  uint16_t baseHeaderLen;
  uint16_t frameHeaderSize;
  uint32_t maxMsgs;
  uint16_t keepDays;
  uint16_t skipMsgs;
  uint32_t nextUid;
  uint32_t foFirst, foLast, foFree, foLastFree, foEnd;
  uint32_t foNext, foPrev, foCur;  // neighbours of the current message (0 = unknown)
  uint16_t fHaveExclusive;
  uint16_t fileLockLevel;
  uint16_t lockBaseLevel;
  int sqdFd;
  int sqiFd;
  SquishBaseHeader lastHeader;
  AreaHandle *nextArea;
  SquishMsg *openMsgs;
  SquishIndex *index;
  // While this area holds LockBase no other process changes a frame, so frames, the
  // message headers after them and the messages' control information and texts are
  // read in blocks: the bytes of the .sqd from blockAt on. Emptied by every write of
  // this area to the .sqd and when the lock ends.
  std::vector<uint8_t> block;
  uint64_t blockAt;
};

struct SquishMsg : MsgHandle {
  uint32_t readOffset;
  uint32_t number;
  uint32_t foRead;
  SquishFrameHeader frameRead;
  uint32_t foWrite;
  SquishFrameHeader frameWrite;
  uint32_t uid;
  uint32_t bytesWritten;
  uint16_t mode;
  uint16_t wroteSomething;
  SquishMsg *next;
  // A message opened to be written anew: its index record before the access, so that
  // a release without any write can give the message back.
  uint16_t rewriting;
  SquishIndexRecord oldRecord;
  // The number's lock is held (see _SquishHoldNumber).
  uint16_t numberHeld;
  // The message header as read with the frame at the access (headerRead), for the
  // fetch that follows.
  uint16_t headerRead;
  uint8_t header[SQUISH_MSGHDR_SIZE];
};

inline SquishAreaData *sqData(AreaHandle *area) { return static_cast<SquishAreaData *>(area->formatData); }
inline SquishMsg *sqMsg(MsgHandle *msg) { return static_cast<SquishMsg *>(msg); }

extern const AreaOps squishAreaOps;

// Whole transfers at a file offset.
bool sqSeek(int fd, uint64_t offset);
// Writes to the .sqd through the area: the bytes at offset, and the read block
// forgotten.
bool sqWriteSqd(AreaHandle *area, const void *buf, size_t n, uint64_t offset);

// The steps of writing a message where the kill tests stop a writer (test builds
// only): the number handed out, the frame linked, its header written, the index
// record written (the base header comes next).
enum class SquishStep { Numbered, Linked, FrameWritten, Indexed };
#ifdef ZBASE_TEST_HOOKS
extern void (*squishStepHook)(SquishStep step);
inline void _SquishStep(SquishStep step) {
  if (squishStepHook) squishStepHook(step);
}
#else
inline void _SquishStep(SquishStep) {}
#endif

// Base files, header and locks (sq_help).
int _SquishOpenPair(AreaHandle *area, const char *basePath, int extraFlags);
int _SquishGetBaseHeader(AreaHandle *area, SquishBaseHeader *header);
int _SquishPutBaseHeader(AreaHandle *area, const SquishBaseHeader *header);
void _SquishLoadBaseFields(AreaHandle *area, const SquishBaseHeader *header);
void _SquishStoreBaseFields(AreaHandle *area, SquishBaseHeader *header);
bool _SquishHeaderValid(const SquishBaseHeader *header);
int _SquishGainExclusive(AreaHandle *area);
// Exclusive access on one attempt at the region (0 when another process holds it).
int _SquishTryExclusive(AreaHandle *area);
int _SquishLeaveExclusive(AreaHandle *area);
bool _SquishTakeFileLock(AreaHandle *area, int seconds);
bool _SquishDropFileLock(AreaHandle *area);
int _SquishEraseFiles(const char *basePath);
int _SquishShutOpenAreas();
int apiSquishShutArea(AreaHandle *area);
int apiSquishLockBase(AreaHandle *area);
int apiSquishUnlockBase(AreaHandle *area);
// Around a look into the index that reads its records from the file: the base held
// and its header read afresh as LockBase does, the index neither loaded nor written
// back; at the end the .sqi is cut to the count as the end of LockBase cuts it. Under
// LockBase both do nothing. 0, or -1 with the error LockBase and UnlockBase give.
int _SquishBeginLookup(AreaHandle *area);
int _SquishEndLookup(AreaHandle *area);
uint32_t apiSquishFetchHighWater(AreaHandle *area);
int apiSquishStoreHighWater(AreaHandle *area, uint32_t number);
uint32_t apiSquishNextFreeUid(AreaHandle *area);
// -1 for a value keeps it. 1 when the values are stored (or nothing changed), else 0.
int SquishSetLimits(AreaHandle *area, long maxMsgs, long skipMsgs, long keepDays);
void SquishGetLimits(AreaHandle *area, uint32_t *maxMsgs, uint32_t *skipMsgs, uint32_t *keepDays);

// Index (sq_idx).
SquishIndex *_SquishNewIndex(AreaHandle *area);
int _SquishBeginBuffer(SquishIndex *hix);
int _SquishEndBuffer(SquishIndex *hix);
// Unbuffered, for a look at single records: 1 when the .sqi holds the count's records
// (else 0, error 2); and the .sqi cut to the count (0, error 4, when it cannot be).
// Both 1 at once while buffered.
int _SquishCheckIndex(SquishIndex *hix);
int _SquishCutIndex(SquishIndex *hix);
int _SquishFreeBuffer(SquishIndex *hix);
int _SquishCloseIndex(SquishIndex *hix);
uint64_t _SquishIndexSize(SquishIndex *hix);
int SidxGet(SquishIndex *hix, uint32_t n, SquishIndexRecord *rec);
int SidxPut(SquishIndex *hix, uint32_t n, const SquishIndexRecord *rec);
int _SquishAppendIndexRecord(SquishIndex *hix, const SquishIndexRecord *rec);
int _SquishRemoveIndexEntry(SquishIndex *hix, uint32_t n, SquishIndexRecord *removed,
                            const SquishFrameHeader *frame, int fix);
// Record n for a check that a reader going through the messages makes of a link it
// has cached: while the index is not held in memory, from a block of records read
// ahead, which other processes may have changed since. A record that disagrees with
// the link is to be read again with SidxGet.
int _SquishPeekIndex(SquishIndex *hix, uint32_t n, SquishIndexRecord *rec);
// The number of the message with unique id uid (exact; records 1..count are in
// ascending uid order), found by a binary search of single records. 0 when absent.
uint32_t _SquishFindUid(SquishIndex *hix, uint32_t uid);
int _SquishFlushSegment(AreaHandle *area, uint32_t n, SquishIndexRecord *recs, uint32_t unused, int flag);
uint32_t apiSquishUidOfNumber(AreaHandle *area, uint32_t number);
uint32_t apiSquishNumberOfUid(AreaHandle *area, uint32_t uid, int mode);
uint32_t apiSquishRecipientHash(AreaHandle *area, uint32_t number);

// After a killed writer (sq_fix). A message being written holds a lock of its own
// number from the access until its release, so that others can tell a number whose
// writer is at work from one whose writer died.
void _SquishHoldNumber(SquishMsg *msg);
void _SquishLetNumberGo(SquishMsg *msg);
// Under exclusive access, unbuffered: the records at the end of the index that no
// frame backs and whose writers are gone leave the index; messages of a lock holder
// that died before writing the index back get their records from the chain again;
// the last frame's link past the frame area is cut (withLastLink: also when the index
// ends soundly). The caller's exclusive access writes the header.
void _SquishRepairTail(AreaHandle *area, bool withLastLink);
// At opening: the same when a look at the end of the base finds a killed writer's
// traces and the base is free to take.
void _SquishRepairAtOpen(AreaHandle *area);
// At the outermost LockBase, with the index just loaded: the same, and every number
// anywhere in the index whose writer is gone is put right as _SquishRepairNumberAt
// does. 0 when the index could not be loaded again.
int _SquishRepairLocked(AreaHandle *area);
// A reader that finds message n without a frame: when n is a number whose writer is
// gone and the base is free to take, a message being written anew gets its old frame
// back and any other number leaves the index. 1 when the index changed.
int _SquishRepairNumberAt(AreaHandle *area, uint32_t n);
// MsgNameHash of the recipient, with RECEIVED_HASH_BIT for a received message.
uint32_t _SquishRecipientHash(const MsgHeader *header);

// Frames and messages (sq_msg, sq_write, sq_kill).
bool _SquishCanRead(SquishMsg *msg);
bool _SquishCanWrite(SquishMsg *msg);
uint32_t _SquishFrameOfMsg(AreaHandle *area, uint32_t n);
int _SquishGetFrame(AreaHandle *area, uint32_t offset, SquishFrameHeader *frame);
int _SquishPutFrame(AreaHandle *area, uint32_t offset, const SquishFrameHeader *frame);
int _SquishPatchNext(AreaHandle *area, uint32_t offset, uint32_t next);
int _SquishPatchPrev(AreaHandle *area, uint32_t offset, uint32_t prev);
int _SquishInsertFreeChain(AreaHandle *area, uint32_t offset, SquishFrameHeader frame);
int _SquishRemoveFreeChain(AreaHandle *area, uint32_t offset, const SquishFrameHeader *frame);
int _SquishGetNewFrame(AreaHandle *area, uint32_t need, uint32_t *offset, SquishFrameHeader *frame);
int _SquishGetFrameEOF(AreaHandle *area, uint32_t need, uint32_t *offset, SquishFrameHeader *frame);
void _SquishFixMemoryPointers(AreaHandle *area, uint32_t n, const SquishFrameHeader *removed);
int _SquishReduceMaxMsgs(AreaHandle *area);
int _SquishKill(AreaHandle *area, uint32_t n);

MsgHandle *apiSquishAccessMsg(AreaHandle *area, int mode, uint32_t number);
int apiSquishReleaseMsg(MsgHandle *msg);
int32_t apiSquishFetchMsg(MsgHandle *msg, MsgHeader *header, uint32_t textOffset, uint32_t textLength, char *text,
                          uint32_t ctrlLength, char *ctrl);
int apiSquishWriteMsg(MsgHandle *msg, int append, MsgHeader *header, const char *text, uint32_t textLength,
                      uint32_t totalLength, uint32_t ctrlLength, const char *ctrl);
int apiSquishEraseMsg(AreaHandle *area, uint32_t number);
int apiSquishSetReadOffset(MsgHandle *msg, uint32_t offset);
uint32_t apiSquishGetReadOffset(MsgHandle *msg);
uint32_t apiSquishTextSize(MsgHandle *msg);
uint32_t apiSquishCtrlSize(MsgHandle *msg);
