// JAM bases inside the message base library: the area and message state, the message
// cache, the conversions between MsgHeader/control information and JAM subfields,
// and the few public operations on single JAM messages that are not in AreaOps.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "zbase/zbase.h"

struct FreeDeleter {
  void operator()(void *p) const { std::free(p); }
};
using SubfieldBlock = std::unique_ptr<JamSubfieldList, FreeDeleter>;

constexpr uint32_t JAM_NO_OFFSET = 0xFFFFFFFFu;
constexpr uint32_t JAM_NO_CRC = 0xFFFFFFFFu;
constexpr uint32_t JAM_ATTR_DELETED = 0x80000000u;
constexpr uint32_t JAM_ATTR_TYPEECHO = 0x1000000u;
constexpr uint32_t JAM_ATTR_TYPENET = 0x2000000u;
constexpr uint32_t JAM_ATTR2_BIT31 = 0x800u;
// A .jhr this large is no longer read whole into memory.
constexpr int64_t JAM_WHOLE_HDR_LIMIT = 0xA00000;

enum : uint16_t {
  JAMSUB_OADDRESS = 0,
  JAMSUB_DADDRESS = 1,
  JAMSUB_SENDERNAME = 2,
  JAMSUB_RECEIVERNAME = 3,
  JAMSUB_MSGID = 4,
  JAMSUB_REPLYID = 5,
  JAMSUB_SUBJECT = 6,
  JAMSUB_PID = 7,
  JAMSUB_TRACE = 8,
  JAMSUB_FTSKLUDGE = 2000,
  JAMSUB_SEENBY2D = 2001,
  JAMSUB_PATH2D = 2002,
  JAMSUB_FLAGS = 2003,
  JAMSUB_TZUTCINFO = 2004,
};

// The message's subfield list (cache mode 1 only) is kept beside the entries, in
// JamAreaData::lists: a cache of a large base then holds nothing to free per entry.
struct JamCacheEntry {
  uint32_t indexPos;  // byte offset of the record in the .jdx
  uint32_t hdrOffset;
  uint32_t userCrc;
  JamMsgHeader hdr;
};

// Reads of the .jhr served from one window of the file read in a large piece, so that a
// pass in file order (loading the cache of a large base, then its messages' subfields
// one by one) reads the file in blocks instead of record by record. Writes through
// the handle keep it in step; it is dropped with the cache.
struct JamWindow {
  std::vector<uint8_t> buf;
  uint64_t start = 0;
  size_t length = 0;
  // n bytes at offset, from the window or read anew; NULL when the file ends before
  // them or cannot be read.
  const uint8_t *at(int fd, uint64_t offset, size_t n);
  // Bytes written at offset: a window that holds any of them is dropped.
  void forget(uint64_t offset, size_t n) {
    if (length && offset < start + length && offset + n > start) length = 0;
  }
  void drop() {
    length = 0;
    buf.clear();
    buf.shrink_to_fit();
  }
};

struct JamAreaData {
  std::string path;
  int jhr = -1, jdt = -1, jdx = -1, jlr = -1;
  JamBaseHeader hdr{};
  std::vector<JamCacheEntry> cache;
  std::vector<SubfieldBlock> lists;  // cache mode 1: the subfield list of each entry (or none)
  uint16_t cacheMode = 0;  // 0 not loaded, 1 whole .jhr in memory, 2 header by header
  JamWindow window;        // cache mode 2
  uint16_t openMsgs = 0;
  // The subfield block of the last message handle released, kept for the next access
  // (a reader takes and gives back one handle per message), and its size.
  SubfieldBlock spareList;
  size_t spareCapacity = 0;
  mode_t perms = 0666;
  uint16_t mode = 0;
  uint16_t changed = 0;
  AreaHandle *area = nullptr;
  JamAreaData *next = nullptr;
  // What this handle last saw of the files, so that a write under the lock can tell
  // whether another process has changed the base since. While LockBase holds the lock
  // and the handle has looked once under it (synced), nobody else can have written:
  // the sizes follow this handle's own writes without asking the files. A size of -1
  // is not known.
  uint32_t diskActive = 0;
  uint32_t loadedHighWater = 0;
  int64_t knownJdx = 0, knownJhr = 0, knownJdt = -1;
  bool synced = false;
  // A size the .jdt is known to have reached: texts that end within it need no look
  // at the file to be checked against its end.
  int64_t textKnown = -1;
};

// The in-memory form of a subfield list while it is being built.
struct JamSubfieldItem {
  uint16_t id = 0;
  uint16_t reserved = 0;
  std::string data;
};
using JamSubfieldBuild = std::vector<JamSubfieldItem>;

struct JamMsgHandle : MsgHandle {
  uint32_t bytesWritten = 0;
  uint32_t readOffset = 0;
  uint32_t userCrc = 0;
  uint32_t hdrOffset = JAM_NO_OFFSET;
  JamMsgHeader hdr{};
  SubfieldBlock SubFieldPtr;
  size_t listCapacity = 0;  // bytes of the SubFieldPtr block (0: not known)
  uint32_t indexPos = 0;
  uint32_t newHdrOffset = JAM_NO_OFFSET;
  std::string ctrl;  // clen = ctrl.size()
  std::string tail;  // lclen = tail.size()
  bool decoded = false;  // ctrl and tail have been built from SubFieldPtr
  uint32_t number = 0;
  uint16_t mode = 0;
};

extern const AreaOps jamAreaOps;

inline JamAreaData *jamData(AreaHandle *area) { return static_cast<JamAreaData *>(area->formatData); }

// ---- base files, cache and numbering (api_jam.cpp)
int JamShutArea(AreaHandle *area);
int JamOpenOrCreate(JamAreaData *jd, int mode, mode_t perms);
int JamOpenChecked(JamAreaData *jd, int mode, mode_t perms);
int JamEnsureTextFile(JamAreaData *jd);
void JamShutFiles(JamAreaData *jd);
int load_jam_cache(JamAreaData *jd);
void JamDropCache(JamAreaData *jd);
// Loads the cache when it is not loaded and sets count to the active count.
int JamNeedCache(AreaHandle *area);
int JamReloadCache(AreaHandle *area);
int JamSaveBaseHeader(JamAreaData *jd);
uint32_t JamIndexCount(JamAreaData *jd);
int JamLockBase(AreaHandle *area);
int JamUnlockBase(AreaHandle *area);
uint32_t JamUidOfNumber(AreaHandle *area, uint32_t number);
uint32_t JamNumberOfUid(AreaHandle *area, uint32_t uid, int mode);
uint32_t JamFetchHighWater(AreaHandle *area);
int JamStoreHighWater(AreaHandle *area, uint32_t number);
uint32_t JamNextFreeUid(AreaHandle *area);
// Write-side locking: takes the .jhr region lock unless the caller holds LockBase
// (wait: without limit, else one attempt), then brings the handle in line with what
// other processes wrote. *taken tells the release whether to unlock.
int JamBeginUpdate(JamAreaData *jd, bool wait, bool *taken);
// Stores the base counters for other processes and releases a lock it took.
void JamEndUpdate(JamAreaData *jd, bool taken, bool stored);
int64_t JamFileSize(int fd);
// The .jdt's size, from the open file or by its name when it is not open; -1 when
// missing.
int64_t JamTextFileSize(JamAreaData *jd);
// Writes to and cuts the .jhr through the handle, so that its window stays true.
bool JamWriteHeaderFile(JamAreaData *jd, uint64_t offset, const void *buf, size_t n);
void JamCutHeaderFile(JamAreaData *jd, int64_t size);

// ---- conversions (jam_conv.cpp)
uint32_t JamNameCrc(const char *text, size_t length);
uint32_t JamAttrFromXmsg(uint32_t attr);
uint32_t XmsgAttrFromJam(uint32_t attribute, uint32_t attribute2);
uint32_t JamTimeFromStamp(const DosStamp *stamp);
DosStamp JamStampFromTime(uint32_t seconds);
void ConvertXmsgToJamHdr(AreaHandle *area, const MsgHeader *header, JamMsgHeader *jam, JamSubfieldBuild *list);
int KludgeLineToSubfield(const char *line, size_t length, uint32_t *size, JamSubfieldItem *entry);
void ConvertCtrlToSubf(JamMsgHeader *jam, JamSubfieldBuild *list, uint32_t ctrlLength, const char *ctrl);
// The text without its kludge and SEEN-BY lines; false with error 6 for missing
// arguments. An empty text gives an empty result (error 0).
bool DelimText(JamMsgHeader *jam, JamSubfieldBuild *list, const char *text, size_t length, std::string *out);
void DecodeSubf(JamMsgHandle *msg);
// Subfield list blocks: packing a built list into the library's block form, and
// moving a block into a larger one (error 6, or 15 when the data would not fit).
JamSubfieldList *JamPackSubfields(const JamSubfieldBuild &list);
JamSubfieldList *resize_subfields(JamSubfieldList *list, uint32_t newCount, uint32_t newSize);
uint32_t JamSubfieldAreaLength(const JamSubfieldBuild &list);

// ---- message operations (jam_msg.cpp)
MsgHandle *JamAccessMsg(AreaHandle *area, int mode, uint32_t number);
MsgHandle *JamAccessMsgCore(AreaHandle *area, int mode, uint32_t number);
int JamReleaseMsg(MsgHandle *msg);
int32_t JamFetchMsg(MsgHandle *msg, MsgHeader *header, uint32_t textOffset, uint32_t textLength, char *text,
                    uint32_t ctrlLength, char *ctrl);
int JamWriteMsg(MsgHandle *msg, int append, MsgHeader *header, const char *text, uint32_t textLength,
                uint32_t totalLength, uint32_t ctrlLength, const char *ctrl);
int JamEraseMsg(AreaHandle *area, uint32_t number);
int JamSetReadOffset(MsgHandle *msg, uint32_t offset);
uint32_t JamGetReadOffset(MsgHandle *msg);
uint32_t JamTextSize(MsgHandle *msg);
uint32_t JamCtrlSize(MsgHandle *msg);
uint32_t JamRecipientHash(AreaHandle *area, uint32_t number);

// Public operations on single messages outside AreaOps. Numbers may be 1..count or
// MSGNUM_CURRENT/PREVIOUS/NEXT (the last two move current).
JamSubfield *JamFindSubfield(MsgHandle *msg, uint32_t *position, uint16_t id);
char *JamSubfieldText(AreaHandle *area, uint32_t number, uint16_t id);
JamMsgHeader *JamCachedHeader(AreaHandle *area, uint32_t number);
int JamRewriteHeader(AreaHandle *area, const JamMsgHeader *header, uint32_t number);
bool JamLoadHeader(AreaHandle *area, uint32_t number, JamIndexRecord *index, JamMsgHeader *header);
