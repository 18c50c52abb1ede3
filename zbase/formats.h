// What the library frame and the format sources share: the handle registry, one
// descriptor per format (the only way the frame reaches a format), and small helpers
// for the error word. Not part of the public interface.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "zbase/zbase.h"

// Creates an area handle with a heap copy of the format's table: id, length 36 and
// highWater ZB_BADVALUE set, the rest zero. NULL (error 3) when out of memory.
AreaHandle *zbNewAreaHandle(const AreaOps *ops, void *formatData);
// Clears the id word, unregisters the handle and frees it with its table copy (not
// the format data, which the format frees first).
void zbFreeAreaHandle(AreaHandle *area);
// A format's message handle (a record that begins with MsgHandle) counts from
// zbRegisterMsg to zbUnregisterMsg; the latter clears its id word.
void zbRegisterMsg(MsgHandle *msg, AreaHandle *area);
void zbUnregisterMsg(MsgHandle *msg);

// Whole-buffer transfers at a file offset, retried after interruptions; a short count
// (end of file, full disk) is a failure.
bool zbReadAt(int fd, void *buf, size_t n, uint64_t offset);
// Reads up to n bytes at a file offset, fewer only at the end of the file: the bytes
// read, or -1.
int64_t zbReadUpTo(int fd, void *buf, size_t n, uint64_t offset);
bool zbWriteAt(int fd, const void *buf, size_t n, uint64_t offset);

// memcpy for the short runs of subfield data (names, kludges): fixed-size pieces that
// the compiler turns into a few loads and stores, not a call (or a string instruction)
// per field.
inline void zbCopyShort(void *dst, const void *src, size_t n) {
  auto *to = static_cast<uint8_t *>(dst);
  const auto *from = static_cast<const uint8_t *>(src);
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// decode_subfield into the block *list already holds (*capacity bytes of it) when the
// list fits there, else into a new block (the old one freed); *capacity follows.
int zbDecodeSubfieldsReusing(const uint8_t *raw, JamSubfieldList **list, uint32_t *length, size_t *capacity);

inline int zbFail(uint16_t code) {
  zbapiLastError = code;
  return -1;
}

// Readable handles are modes 1 and 3; writable ones 0, 2 and 3.
inline bool zbModeReads(int mode) { return (mode & ~2) == 1; }
inline bool zbModeWrites(int mode) { return mode == 0 || mode == 2 || mode == 3; }

// One message base format as the library frame sees it. Each format defines its
// descriptor once, last in its main source, beside its AreaOps table.
struct AreaFormat {
  // The AREATYPE_* value that OpenAreaOfType, DeleteAreaOfType and AreaOfTypeExists
  // find the format by (the low four bits of their type argument).
  uint32_t type;
  const char *name;
  // Called by ZbapiStartup; NULL when the format has nothing to prepare.
  void (*startup)();
  // Opens or creates the area (an AREAMODE_*); the type argument comes whole, with
  // its AREATYPE_ECHO bit. NULL with zbapiLastError on failure.
  AreaHandle *(*open)(const char *name, int mode, uint32_t type);
  // Deletes the area's files: 1, or 0 when they could not all be removed.
  int (*remove)(const char *name);
  // 1 when the area's files exist, else 0.
  int (*exists)(const char *name);
  // Closes every open area of the format (ZbapiShutdown and the exit hook): 0, or -1
  // when one could not be closed properly. NULL when the format keeps no such list.
  int (*shutAll)();
};

extern const AreaFormat fidoFormat;    // msg_api
extern const AreaFormat squishFormat;  // sq_msg
extern const AreaFormat jamFormat;     // api_jam

// The entry points behind the descriptors, for the tests that reach a format directly.
// Squish (sq_* sources).
void SquishStartup();
AreaHandle *SquishAttachArea(const char *name, int mode, uint32_t type);
int SquishRemoveBase(const char *name);
int SquishBaseExists(const char *name);
void SquishShutAllAreas();

// JAM (api_jam and jam_* sources).
AreaHandle *JamAttachArea(const char *name, int mode, uint32_t type);
int JamRemoveBase(const char *name);
int JamBaseExists(const char *name);
int JamShutAllAreas();
