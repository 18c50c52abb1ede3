// The message base library: one handle-based interface over Squish, JAM and *.MSG
// areas, with the records each format keeps on disk, FTS-0001 dates, control
// information (kludge lines kept apart from the text) and the recipient-name hash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "ferronlib/ftnaddr.h"

// ---------------------------------------------------------------------------
// Library state, errors and constants

struct ZbapiInfo {
  uint16_t requiredVersion;  // in
  uint16_t defaultZone;      // in
  uint16_t shareResident;    // out
  uint16_t version;          // out
  uint16_t subVersion;       // out
};

extern ZbapiInfo zbapiSettings;
extern uint16_t zbapiLastError;

enum : uint16_t {
  ZB_ERR_NONE = 0,
  ZB_ERR_BADHANDLE = 1,
  ZB_ERR_BADFILE = 2,
  ZB_ERR_NOMEM = 3,
  ZB_ERR_NODISK = 4,
  ZB_ERR_NOTFOUND = 5,
  ZB_ERR_BADARG = 6,
  ZB_ERR_STILLOPEN = 7,
  ZB_ERR_NEEDLOCK = 8,
  ZB_ERR_INUSE = 9,
  ZB_ERR_DENIED = 10,
  ZB_ERR_BADFRAME = 11,
  ZB_ERR_TOOBIG = 12,
  ZB_ERR_BADNAME = 13,
  ZB_ERR_LIMIT = 14,
  ZB_ERR_INTERNAL = 15,
};

enum : uint32_t {
  AREATYPE_MSG = 1,
  AREATYPE_SQUISH = 2,
  AREATYPE_HUDSON = 4,
  AREATYPE_JAM = 8,
  AREATYPE_ECHO = 0x80,
  AREATYPE_NOTYPE = 0x100,
};

enum : int {
  AREAMODE_EXISTING = 0,
  AREAMODE_CREATE = 1,
  AREAMODE_CREATE_IF_MISSING = 2,
};

enum : int {
  MSGMODE_CREATE = 0,
  MSGMODE_READ = 1,
  MSGMODE_WRITE = 2,
  MSGMODE_READWRITE = 3,
};

// Message numbers are unsigned; the relative ones are the wrapped negatives.
constexpr uint32_t MSGNUM_NEW = 0;
constexpr uint32_t MSGNUM_CURRENT = 0xFFFFFFFFu;   // -1
constexpr uint32_t MSGNUM_PREVIOUS = 0xFFFFFFFEu;  // -2
constexpr uint32_t MSGNUM_NEXT = 0xFFFFFFFDu;      // -3
// The "-1" result of the operations that return a number, an offset or a size.
constexpr uint32_t ZB_BADVALUE = 0xFFFFFFFFu;

constexpr uint32_t AREA_HANDLE_ID = 0x0201414D;
constexpr uint32_t MSG_HANDLE_ID = 0x0302484D;

// MsgHeader.attr bits the library gives meaning to (the low 16 are FTS-0001's).
enum : uint32_t {
  MSGATTR_PRIVATE = 0x0001,
  MSGATTR_CRASH = 0x0002,
  MSGATTR_RECEIVED = 0x0004,
  MSGATTR_SENT = 0x0008,
  MSGATTR_FILE = 0x0010,
  MSGATTR_TRANSIT = 0x0020,
  MSGATTR_ORPHAN = 0x0040,
  MSGATTR_KILLSENT = 0x0080,
  MSGATTR_LOCAL = 0x0100,
  MSGATTR_HOLD = 0x0200,
  MSGATTR_DIRECT = 0x0400,
  MSGATTR_FREQ = 0x0800,
  MSGATTR_RRREQ = 0x1000,
  MSGATTR_RR = 0x2000,
  MSGATTR_AUDIT = 0x4000,
  MSGATTR_UPDATE = 0x8000,
  ATTR_UIDVALID = 0x20000,
  MSGATTR_IMMEDIATE = 0x40000,
  MSGATTR_LOCKED = 0x40000000,
  MSGATTR_JAMBIT31 = 0x80000000,
};

constexpr uint32_t RECEIVED_HASH_BIT = 0x80000000u;

// ---------------------------------------------------------------------------
// Records

// DOS date word: day 0-4, month 5-8, year-1980 9-15. DOS time word: seconds/2 0-4,
// minutes 5-10, hours 11-15.
struct DosStamp {
  uint16_t date;
  uint16_t time;
};

struct MsgHeader {
  uint32_t attr;
  char from[36];
  char to[36];
  char subject[72];
  FtnAddr orig;
  FtnAddr dest;
  DosStamp dateWritten;
  DosStamp dateArrived;
  int16_t utcOffset;
  uint32_t replyTo;
  // [0] first reply (JAM) or next reply (*.MSG); [6] cost; [7] times read;
  // [8] next reply (JAM).
  uint32_t replies[9];
  uint32_t uid;
  char ftsDate[20];
};

struct AreaOps;

struct AreaHandle {
  uint32_t id;
  uint16_t length;  // 36
  uint16_t type;
  uint32_t count;
  uint32_t current;
  uint32_t highest;
  uint32_t highWater;
  uint16_t headerSize;  // 238 Squish, 268 JAM and *.MSG: reported, not a sizeof
  uint8_t locked;
  uint8_t echo;  // 0 netmail, 1 echomail, 3 neither
  AreaOps *ops;
  void *formatData;
};

// Each format extends this record with its own state.
struct MsgHandle {
  AreaHandle *area;
  uint32_t id;
};

// The operations every format implements, in this slot order. Every operation first
// checks the handle of its first argument (ZB_ERR_BADHANDLE) and fails with the
// result given here; zbapiLastError tells why.
struct AreaOps {
  // Closes the area and frees the handle: 0, or -1 (ZB_ERR_STILLOPEN while messages
  // of the area are open; Squish releases them itself).
  int (*ShutArea)(AreaHandle *area);
  // Opens message number (1..count, or MSGNUM_*) in a MSGMODE_*; mode 0 with number 0
  // prepares a new message, mode 0 with an existing number rewrites it. NULL on
  // failure (ZB_ERR_NOTFOUND for a number out of range).
  MsgHandle *(*AccessMsg)(AreaHandle *area, int mode, uint32_t number);
  // Frees the handle: 0 or -1.
  int (*ReleaseMsg)(MsgHandle *msg);
  // Fills header (when given), copies text from textOffset (at most textLength bytes)
  // and control information (at most ctrlLength bytes) when their buffers are given;
  // a zero length or a NULL buffer skips that part. Nothing is written past a given
  // length; a text or control part is NUL-terminated when it leaves room. Returns the
  // text bytes delivered, or -1.
  int32_t (*FetchMsg)(MsgHandle *msg, MsgHeader *header, uint32_t textOffset, uint32_t textLength,
                      char *text, uint32_t ctrlLength, char *ctrl);
  // Writes header (when given), control information and text. totalLength is the full
  // text size when several calls add pieces with append non-zero; header and control
  // information go with the first call. 0 or -1.
  int (*WriteMsg)(MsgHandle *msg, int append, MsgHeader *header, const char *text, uint32_t textLength,
                  uint32_t totalLength, uint32_t ctrlLength, const char *ctrl);
  // Erases message number (ZB_ERR_NOTFOUND for 0 or beyond count); later ones move
  // down. 0 or -1.
  int (*EraseMsg)(AreaHandle *area, uint32_t number);
  // Hold the base against other processes for a series of operations. 0 or -1.
  int (*LockBase)(AreaHandle *area);
  int (*UnlockBase)(AreaHandle *area);
  // The read offset within the text: 0 or -1; the offset or ZB_BADVALUE.
  int (*SetReadOffset)(MsgHandle *msg, uint32_t offset);
  uint32_t (*GetReadOffset)(MsgHandle *msg);
  // Unique id of message number: 0 for 0; beyond count 0 (Squish) or ZB_BADVALUE.
  uint32_t (*UidOfNumber)(AreaHandle *area, uint32_t number);
  // Number of the message with uid: mode 0 exact (0 when absent), 1 the next above,
  // 2 the last below (0 when none).
  uint32_t (*NumberOfUid)(AreaHandle *area, uint32_t uid, int mode);
  // Message number of the high-water mark.
  uint32_t (*FetchHighWater)(AreaHandle *area);
  // Sets the high-water mark to message number (0 clears it). 0 or -1.
  int (*StoreHighWater)(AreaHandle *area, uint32_t number);
  // Lengths of the text and of the control information; ZB_BADVALUE on failure.
  uint32_t (*TextSize)(MsgHandle *msg);
  uint32_t (*CtrlSize)(MsgHandle *msg);
  // Squish: the next unique id; JAM and *.MSG: highest + 1, only while locked (else
  // ZB_ERR_NEEDLOCK and 0).
  uint32_t (*NextFreeUid)(AreaHandle *area);
  // MsgNameHash of the message's recipient, RECEIVED_HASH_BIT set when received; 0 on
  // failure.
  uint32_t (*RecipientHash)(AreaHandle *area, uint32_t number);
};

// ---------------------------------------------------------------------------
// Library frame

int ZbapiStartup(ZbapiInfo *info);
int ZbapiShutdown();
void ZbapiExitHook();
void ZbapiAlarmNoop(int signo);
const char *ZbapiBuildDate();
bool ZbapiVersionMatches(int major, int minor, int patch, const char *date);
const char *ZbapiErrorText(unsigned code);

AreaHandle *OpenAreaOfType(const char *name, int mode, uint32_t type);
int DeleteAreaOfType(const char *name, uint32_t type);
int AreaOfTypeExists(uint32_t type, const char *name);

// Handle checks at the head of every operation. A handle counts only while it is
// registered (from creation to its ShutArea or ReleaseMsg), so a stale pointer is
// refused without its memory being read.
bool BadAreaHandle(const AreaHandle *area);
bool BadMsgHandle(const MsgHandle *msg);
bool BadNullArg(const void *ptr);

// ---------------------------------------------------------------------------
// Dates (local time)

long LocalZoneOffset();
struct tm *DosStampToTm(const DosStamp *stamp, struct tm *tm);
DosStamp *TmToDosStamp(const struct tm *tm, DosStamp *stamp);
char *DosStampToText(const DosStamp *stamp, char *text);
char *TmToText(const struct tm *tm, char *text);
DosStamp *NowAsDosStamp(DosStamp *stamp);
// text must have room for 20 bytes.
void FtsDateToDosStamp(char *text, DosStamp *stamp);
// Test hook: a fixed "now" for the functions above (0 returns to the clock).
void ZbapiSetClock(time_t now);

// ---------------------------------------------------------------------------
// Control information and the name hash. Returned strings are malloc'ed; free them.

size_t ScanKludgeLines(const char *text, char *out, const char **textStart);
char *KludgesToCtrl(const char *text, const char **textStart, size_t *length);
char *CtrlGetField(const char *ctrl, const char *name);
void CtrlApplyAddrKludges(const char *ctrl, FtnAddr *orig, FtnAddr *dest);
char *CtrlToKludgeText(const char *ctrl);
void CtrlDeleteField(char *ctrl, const char *name);
int CtrlFieldCount(const char *ctrl);
char *BlankCtrlChars(char *str);
uint32_t MsgNameHash(const char *name);

// ---------------------------------------------------------------------------
// On-disk records, read and written field by field (little-endian) on an open file
// descriptor at its current position. Every function returns 1 when the whole record
// was transferred, else 0.

struct SquishBaseHeader {
  uint16_t len;
  uint16_t reserved;
  uint32_t numMsg;
  uint32_t highMsg;
  uint32_t skipMsg;
  uint32_t highWater;
  uint32_t uid;
  char base[80];
  uint32_t beginFrame;
  uint32_t lastFrame;
  uint32_t freeFrame;
  uint32_t lastFreeFrame;
  uint32_t endFrame;
  uint32_t maxMsg;
  uint16_t keepDays;
  uint16_t szSqhdr;
  uint8_t rsvd[124];
};

constexpr uint32_t SQUISH_FRAME_ID = 0xAFAE4453u;

struct SquishFrameHeader {
  uint32_t id;
  uint32_t nextFrame;
  uint32_t prevFrame;
  uint32_t frameLength;
  uint32_t msgLength;
  uint32_t clen;
  uint16_t frameType;
  uint16_t rsvd;
};

struct SquishIndexRecord {
  uint32_t ofs;
  uint32_t umsgid;
  uint32_t hash;
};

// The 190-byte FTS-0001 stored message header of an N.msg file.
struct FidoMsgHeader {
  char from[36];
  char to[36];
  char subject[72];
  char date[20];
  uint16_t timesRead;
  uint16_t destNode;
  uint16_t origNode;
  uint16_t cost;
  uint16_t origNet;
  uint16_t destNet;
  DosStamp dateWritten;
  DosStamp dateArrived;
  uint16_t replyTo;
  uint16_t attr;
  uint16_t nextReply;
};

struct JamBaseHeader {
  char signature[4];
  uint32_t dateCreated;
  uint32_t modCounter;
  uint32_t activeMsgs;
  uint32_t passwordCrc;
  uint32_t baseMsgNum;
  uint32_t highWater;
  uint8_t reserved[996];
};

struct JamMsgHeader {
  char signature[4];
  uint16_t revision;
  uint16_t reservedWord;
  uint32_t subfieldLen;
  uint32_t timesRead;
  uint32_t msgIdCrc;
  uint32_t replyCrc;
  uint32_t replyTo;
  uint32_t reply1st;
  uint32_t replyNext;
  uint32_t dateWritten;
  uint32_t dateReceived;
  uint32_t dateProcessed;
  uint32_t msgNum;
  uint32_t attribute;
  uint32_t attribute2;
  uint32_t txtOffset;
  uint32_t txtLen;
  uint32_t passwordCrc;
  uint32_t cost;
};

struct JamIndexRecord {
  uint32_t userCrc;
  uint32_t hdrOffset;
};

// One subfield of a JamSubfieldList; Buffer points into the list's own block.
struct JamSubfield {
  uint16_t LoID;
  uint16_t HiID;
  uint32_t DatLen;
  uint8_t *Buffer;
};

// One malloc'ed block: this head, then subfieldCount entries (room for one more),
// then each subfield's data followed by a NUL. Freed with free().
struct JamSubfieldList {
  uint32_t subfieldCount;
  uint32_t arraySize;  // bytes of the whole block
};

inline JamSubfield *jamSubfields(JamSubfieldList *list) { return reinterpret_cast<JamSubfield *>(list + 1); }
inline const JamSubfield *jamSubfields(const JamSubfieldList *list) {
  return reinterpret_cast<const JamSubfield *>(list + 1);
}

constexpr size_t SQUISH_BASE_SIZE = 256;
constexpr size_t SQUISH_FRAME_SIZE = 28;
constexpr size_t SQUISH_MSGHDR_SIZE = 238;
constexpr size_t SQUISH_INDEX_SIZE = 12;
constexpr size_t FIDO_MSGHDR_SIZE = 190;
constexpr size_t JAM_BASEHDR_SIZE = 1024;
constexpr size_t JAM_MSGHDR_SIZE = 76;
constexpr size_t JAM_SUBFIELD_HDR_SIZE = 8;
constexpr size_t JAM_INDEX_SIZE = 8;

int get_squish_base(int fd, SquishBaseHeader *rec);
int put_squish_base(int fd, const SquishBaseHeader *rec);
int get_squish_frame(int fd, SquishFrameHeader *rec);
int put_squish_frame(int fd, const SquishFrameHeader *rec);
int get_squish_msghdr(int fd, MsgHeader *hdr);
int put_squish_msghdr(int fd, const MsgHeader *hdr);
int get_squish_index(int fd, SquishIndexRecord *recs, size_t count);
int put_squish_index(int fd, const SquishIndexRecord *recs, size_t count);
int get_fido_msghdr(int fd, FidoMsgHeader *rec);
int put_fido_msghdr(int fd, const FidoMsgHeader *rec);
int get_jam_baseheader(int fd, JamBaseHeader *rec);
int put_jam_baseheader(int fd, const JamBaseHeader *rec);
int get_jam_msghdr(int fd, JamMsgHeader *rec);
int put_jam_msghdr(int fd, const JamMsgHeader *rec);
int get_jam_indexrec(int fd, JamIndexRecord *rec);
int put_jam_indexrec(int fd, const JamIndexRecord *rec);
// Reads *length bytes of subfield area (bounded by what the file really holds) and
// decodes them; *length becomes the bytes the decoded subfields cover.
int get_jam_subfields(int fd, JamSubfieldList **list, uint32_t *length);
int put_jam_subfields(int fd, const JamSubfieldList *list, uint32_t length);
int decode_subfield(const uint8_t *raw, JamSubfieldList **list, uint32_t *length);
void clone_subfields(JamSubfieldList **copy, const JamSubfieldList *list);

// The same records on memory buffers (exactly their size), for formats that read a
// file in one piece.
void decode_fido_msghdr(const uint8_t *raw, FidoMsgHeader *rec);
void encode_fido_msghdr(const FidoMsgHeader *rec, uint8_t *raw);
void decode_squish_index(const uint8_t *raw, SquishIndexRecord *rec);
void encode_squish_index(const SquishIndexRecord *rec, uint8_t *raw);
void decode_squish_frame(const uint8_t *raw, SquishFrameHeader *rec);
void encode_squish_frame(const SquishFrameHeader *rec, uint8_t *raw);
// Like get_squish_msghdr, the domains of hdr are left as they are.
void decode_squish_msghdr(const uint8_t *raw, MsgHeader *hdr);
void encode_squish_msghdr(const MsgHeader *hdr, uint8_t *raw);
void decode_jam_baseheader(const uint8_t *raw, JamBaseHeader *rec);
void encode_jam_baseheader(const JamBaseHeader *rec, uint8_t *raw);
void decode_jam_msghdr(const uint8_t *raw, JamMsgHeader *rec);
void encode_jam_msghdr(const JamMsgHeader *rec, uint8_t *raw);
void decode_jam_indexrec(const uint8_t *raw, JamIndexRecord *rec);
void encode_jam_indexrec(const JamIndexRecord *rec, uint8_t *raw);

// ---------------------------------------------------------------------------
// *.MSG directory areas (also reached through OpenAreaOfType with type 1)

AreaHandle *FidoAttachArea(const char *directory, int mode, uint32_t type);
int FidoRemoveBase(const char *directory);
int FidoBaseExists(const char *directory);
int FidoRescan(AreaHandle *area);
uint32_t FidoLoadHighWater(AreaHandle *area);
int FidoEmitAddrKludges(const MsgHeader *header, const char *ctrl, int (*output)(const char *text));
int FidoPutText(const char *text);
