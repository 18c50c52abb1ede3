// JAM base files: opening, creating, closing and removing a base, the message cache
// through which messages are numbered, locking, high water, and the JAM table.
#include "zbase/api_jam.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "ferronlib/dospath.h"
#include "ferronlib/fexist.h"
#include "ferronlib/locking.h"
#include "ferronlib/log.h"
#include "zbase/formats.h"

namespace {

// Head of the list of open JAM areas, linked through next. JamAttachArea adds an area once its
// header has been accepted, JamShutArea takes it out before freeing it, and JamShutAllAreas walks
// what is left.
JamAreaData *openJamAreas = nullptr;

// Walks the links rather than the nodes, so the head needs no case of its own. An area that was
// not linked yet leaves the list as it is.
void unlinkArea(JamAreaData *jd) {
  for (JamAreaData **p = &openJamAreas; *p; p = &(*p)->next) {
    if (*p == jd) {
      *p = jd->next;
      return;
    }
  }
}

// A negative offset is refused before the cast, which would turn it into a huge position.
bool readBlock(int fd, int64_t offset, void *buf, size_t n) {
  return offset >= 0 && zbReadAt(fd, buf, n, static_cast<uint64_t>(offset));
}

int openFile(const std::string &path, int flags, mode_t perms) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, perms);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Keeps the separator: "a/b.jhr" gives "a/". A bare file name gives an empty string, which
// createFile takes as no directory to make.
std::string dirOf(const std::string &path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Creates one base file, making the base's directories once when they are missing.
int createFile(const std::string &path, int flags, mode_t perms) {
  int fd = openFile(path, flags, perms);
  // Only a missing path earns a second try. Other failures, such as EEXIST under O_EXCL, go
  // straight back to the caller.
  if (fd < 0 && errno == ENOENT) {
    std::string dir = dirOf(path);
    if (!dir.empty() && makeDirPath(dir.c_str()) == 0) fd = openFile(path, flags, perms);
  }
  return fd;
}

// Resetting to -1 makes a second close harmless: after a failed open, JamOpenOrCreate and then
// freeArea both run JamShutFiles on the same data.
void closeFd(int &fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Decodes into the caller's struct, so that JamBeginUpdate can compare the disk's counters with
// jd->hdr before taking them over. The signature is not checked here.
bool readBaseHeader(JamAreaData *jd, JamBaseHeader *h) {
  uint8_t raw[JAM_BASEHDR_SIZE];
  if (!zbReadAt(jd->jhr, raw, sizeof raw, 0)) return false;
  decode_jam_baseheader(raw, h);
  return true;
}

bool writeBaseHeader(JamAreaData *jd) {
  uint8_t raw[JAM_BASEHDR_SIZE];
  encode_jam_baseheader(&jd->hdr, raw);
  return JamWriteHeaderFile(jd, 0, raw, sizeof raw);
}

// The flags decide what happens to existing files: O_TRUNC empties them, O_EXCL fails on them. On
// failure the descriptors opened so far stay in jd, and the caller must close them with
// JamShutFiles.
bool createBase(JamAreaData *jd, int flags) {
  jd->jhr = createFile(jd->path + ".jhr", flags, jd->perms);
  if (jd->jhr < 0) return false;
  jd->jdt = createFile(jd->path + ".jdt", flags, jd->perms);
  jd->jdx = createFile(jd->path + ".jdx", flags, jd->perms);
  if (jd->jdt < 0 || jd->jdx < 0) return false;
  // Other JAM programs refuse a base without its lastread file; an empty one is a
  // base nobody has read yet. This library itself never opens it.
  int jlr = openFile(jd->path + ".jlr", O_RDWR | O_CREAT, jd->perms);
  if (jlr >= 0) ::close(jlr);
  jd->hdr = JamBaseHeader{};
  // Four bytes, so the terminating zero is part of the signature; JamAttachArea compares the same
  // four.
  std::memcpy(jd->hdr.signature, "JAM", 4);
  jd->hdr.dateCreated = static_cast<uint32_t>(static_cast<int64_t>(std::time(nullptr)) + LocalZoneOffset());
  jd->hdr.modCounter = 1;
  jd->hdr.passwordCrc = JAM_NO_CRC;
  jd->hdr.baseMsgNum = 1;
  return writeBaseHeader(jd);
}

// For an area that is not in the open list, or no longer. zbFreeAreaHandle does not free
// formatData, so the JAM data has to be deleted here first.
void freeArea(AreaHandle *area, JamAreaData *jd) {
  JamShutFiles(jd);
  delete jd;
  area->formatData = nullptr;
  zbFreeAreaHandle(area);
}

// Region locks are used only when start-up found sharing support. Without it, LockBase merely sets
// area->locked.
bool share() { return zbapiSettings.shareResident != 0; }

// The cache of a large base is megabytes of memory filled once, front to back: on a
// system that offers large pages on request, asking for them saves most of the page
// faults of filling it. Only whole large pages inside the block are advised.
void adviseLargePages(void *block, size_t bytes) {
  // Rounds the start up and the end down to 2 MiB. A 6 MiB block at address 3 MiB spans 3 to 9
  // MiB, so 4 to 8 MiB is advised; a block holding no whole large page gives end <= begin and no
  // call.
  constexpr uintptr_t kLarge = 2u << 20;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kLarge - 1) & ~(kLarge - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kLarge - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

// Returns -1 for a closed descriptor or a failed fstat, so callers can tell an unknown size from
// an empty file.
int64_t JamFileSize(int fd) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

// The text file of an existing base stays closed until JamEnsureTextFile opens it; until then its
// size is looked up by path.
int64_t JamTextFileSize(JamAreaData *jd) {
  return jd->jdt >= 0 ? JamFileSize(jd->jdt) : fileLength((jd->path + ".jdt").c_str());
}

// The window is told first, whatever the write's result, because a write that fails part-way may
// still have changed bytes on disk.
bool JamWriteHeaderFile(JamAreaData *jd, uint64_t offset, const void *buf, size_t n) {
  jd->window.forget(offset, n);
  return zbWriteAt(jd->jhr, buf, n, offset);
}

// An empty window forces the next read to go to the file; otherwise at() could still serve bytes
// from beyond the new end.
void JamCutHeaderFile(JamAreaData *jd, int64_t size) {
  jd->window.length = 0;
  (void)!::ftruncate(jd->jhr, size);
}

// Returns n bytes of the file at offset, or nullptr when they can't be had. The pointer leads into
// the shared buffer, so it holds only until the next call, which may refill or move it.
const uint8_t *JamWindow::at(int fd, uint64_t offset, size_t n) {
  static const uint8_t kNothing = 0;
  if (n == 0) return &kNothing;
  // Written with subtractions so that a large offset or n can't overflow. With start 1000, length
  // 500 and n 76, offsets 1000 to 1424 are served from the buffer.
  if (length && offset >= start && n <= length && offset - start <= length - n) return buf.data() + (offset - start);
  // A block when the reads go on forward from the window (or begin), else only what
  // was asked for: a read out of order does not cost a whole block.
  constexpr size_t kBlock = 128u << 10, kSmall = 4096;
  // With a window of 131072 bytes at 0, a miss at an offset up to 262144 still counts as forward
  // and reads a full block; one further on, or before the start, reads 4096 bytes or n.
  bool forward = length == 0 || (offset >= start && offset - start <= length + kBlock);
  size_t want = std::max(n, forward ? kBlock : kSmall);
  // Emptied before the buffer is overwritten, so a failed read can't leave the old position
  // standing over new bytes.
  length = 0;
  // A length from a damaged header is checked against the file before memory is
  // taken for it.
  if (n > kBlock) {
    int64_t size = JamFileSize(fd);
    if (size < 0 || offset > static_cast<uint64_t>(size) || n > static_cast<uint64_t>(size) - offset) return nullptr;
  }
  try {
    if (buf.size() < want) buf.resize(want);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  const int64_t got = zbReadUpTo(fd, buf.data(), want, offset);
  // Near the end of the file a read shorter than want is normal; only fewer than the n bytes asked
  // for is a failure.
  if (got < 0 || static_cast<uint64_t>(got) < n) return nullptr;
  start = offset;
  length = static_cast<size_t>(got);
  return buf.data();
}

// Returns 1 with the header and index files open, or 0 with all descriptors closed. For an
// existing base the text file is left to JamEnsureTextFile.
int JamOpenOrCreate(JamAreaData *jd, int mode, mode_t perms) {
  jd->perms = perms;
  jd->mode = static_cast<uint16_t>(mode);
  if (mode == AREAMODE_CREATE) {
    if (createBase(jd, O_RDWR | O_CREAT | O_TRUNC)) return 1;
    JamShutFiles(jd);
    return 0;
  }
  jd->jhr = openFile(jd->path + ".jhr", O_RDWR, 0);
  jd->jdx = openFile(jd->path + ".jdx", O_RDWR, 0);
  if (jd->jhr >= 0 && jd->jdx >= 0) return 1;
  JamShutFiles(jd);
  if (mode == AREAMODE_CREATE_IF_MISSING) {
    // O_EXCL makes this fail on a header file that exists but could not be opened, rather than
    // empty it.
    if (createBase(jd, O_RDWR | O_CREAT | O_EXCL)) {
      jd->mode = AREAMODE_CREATE;
      return 1;
    }
    JamShutFiles(jd);
  }
  zbapiLastError = ZB_ERR_NOTFOUND;
  return 0;
}

int JamOpenChecked(JamAreaData *jd, int mode, mode_t perms) {
  if (BadNullArg(jd)) return 0;
  return JamOpenOrCreate(jd, mode, perms);
}

// Opens the text file on first need. Failure closes the header and index files as well, so the
// area can't be read or written afterwards.
int JamEnsureTextFile(JamAreaData *jd) {
  if (jd->jdt >= 0) return 1;
  if (jd->mode == AREAMODE_CREATE)
    jd->jdt = createFile(jd->path + ".jdt", O_RDWR | O_CREAT | O_TRUNC, jd->perms);
  else
    jd->jdt = openFile(jd->path + ".jdt", O_RDWR, 0);
  if (jd->jdt < 0 && jd->mode == AREAMODE_CREATE_IF_MISSING) {
    jd->mode = AREAMODE_CREATE;
    jd->jdt = createFile(jd->path + ".jdt", O_RDWR | O_CREAT | O_EXCL, jd->perms);
  }
  if (jd->jdt >= 0) return 1;
  JamShutFiles(jd);
  zbapiLastError = ZB_ERR_NOTFOUND;
  return 0;
}

void JamShutFiles(JamAreaData *jd) {
  if (BadNullArg(jd)) return;
  closeFd(jd->jhr);
  closeFd(jd->jdt);
  closeFd(jd->jdx);
  closeFd(jd->jlr);
}

// Builds the area in steps, and the clean-up depends on how far it got: plain delete until the
// handle exists, freeArea until the area is linked, JamShutArea from then on.
AreaHandle *JamAttachArea(const char *name, int mode, uint32_t type) {
  if (!name || !*name) {
    zbapiLastError = ZB_ERR_BADNAME;
    return nullptr;
  }
  JamAreaData *jd = new (std::nothrow) JamAreaData;
  if (!jd) {
    zbapiLastError = ZB_ERR_NOMEM;
    return nullptr;
  }
  try {
    jd->path = hostPath(name);
  } catch (const std::bad_alloc &) {
    delete jd;
    zbapiLastError = ZB_ERR_NOMEM;
    return nullptr;
  }
  AreaHandle *area = zbNewAreaHandle(&jamAreaOps, jd);
  if (!area) {
    delete jd;
    return nullptr;
  }
  jd->area = area;
  area->type = AREATYPE_JAM;
  area->headerSize = 268;
  // Echo wins when both flags are set: ECHO gives 1, NOTYPE alone gives 3, neither gives 0.
  area->echo = (type & AREATYPE_ECHO) ? 1 : (type & AREATYPE_NOTYPE) ? 3 : 0;

  if (!JamOpenOrCreate(jd, mode, 0666) || !readBaseHeader(jd, &jd->hdr) ||
      std::memcmp(jd->hdr.signature, "JAM", 4) != 0) {
    freeArea(area, jd);
    // Set after the clean-up and replaces the earlier code, so a missing base is reported as a bad
    // file too, not as ZB_ERR_NOTFOUND.
    zbapiLastError = ZB_ERR_BADFILE;
    return nullptr;
  }
  jd->next = openJamAreas;
  openJamAreas = jd;

  // Remembers the count as stored, before the correction below. With 10 in the header and 8 index
  // records, diskActive stays 10 while hdr.activeMsgs becomes 8, so JamBeginUpdate does not
  // mistake our own correction for another process's write.
  jd->diskActive = jd->hdr.activeMsgs;
  jd->knownJdx = JamFileSize(jd->jdx);
  jd->knownJhr = JamFileSize(jd->jhr);
  jd->knownJdt = JamTextFileSize(jd);
  uint32_t records = static_cast<uint32_t>(jd->knownJdx / static_cast<int64_t>(JAM_INDEX_SIZE));
  if (records < jd->hdr.activeMsgs) {
    jd->hdr.activeMsgs = records;
    jd->changed = 1;
  }
  // Index records with an active count of zero mean either that all are deleted or that the count
  // is wrong; loading the cache counts them.
  if (records > 0 && jd->hdr.activeMsgs == 0 && !load_jam_cache(jd)) {
    JamShutArea(area);
    zbapiLastError = ZB_ERR_BADFILE;
    return nullptr;
  }
  area->count = area->highest = jd->hdr.activeMsgs;
  // The second copy lets JamShutArea see whether this handle moved the mark.
  area->highWater = jd->loadedHighWater = jd->hdr.highWater;
  zbapiLastError = ZB_ERR_NONE;
  return area;
}

// Mode 0 is what makes JamNeedCache load again. The counters in hdr and area are left alone, so
// callers must set those themselves.
void JamDropCache(JamAreaData *jd) {
  jd->cache.clear();
  jd->cache.shrink_to_fit();
  jd->lists.clear();
  jd->lists.shrink_to_fit();
  jd->window.drop();
  jd->cacheMode = 0;
}

// Rebuilds the cache from the index in file order, leaving out unusable and deleted records, so
// that message n is cache[n - 1]. A small header file is read whole and its subfields decoded; for
// a larger one only the fixed headers are read, through the window, and lists stays empty.
int load_jam_cache(JamAreaData *jd) {
  JamDropCache(jd);
  int64_t jdxSize = JamFileSize(jd->jdx);
  int64_t jhrSize = JamFileSize(jd->jhr);
  if (jdxSize < 0 || jhrSize < 0) return 0;
  size_t records = static_cast<size_t>(jdxSize) / JAM_INDEX_SIZE;
  std::vector<uint8_t> index, whole;
  try {
    index.resize(records * JAM_INDEX_SIZE);
    if (!index.empty() && !readBlock(jd->jdx, 0, index.data(), index.size())) return 0;
    uint16_t mode = jhrSize < JAM_WHOLE_HDR_LIMIT ? 1 : 2;
    if (mode == 1) {
      whole.resize(static_cast<size_t>(jhrSize));
      if (!whole.empty() && !readBlock(jd->jhr, 0, whole.data(), whole.size())) return 0;
    }
    // The smaller of the two counts, so a damaged active count can't reserve more entries than the
    // index has records.
    jd->cache.reserve(std::min<size_t>(jd->hdr.activeMsgs, records));
    if (mode == 1) jd->lists.reserve(jd->cache.capacity());
    adviseLargePages(jd->cache.data(), jd->cache.capacity() * sizeof(JamCacheEntry));
    for (size_t k = 0; k < records; ++k) {
      JamIndexRecord rec;
      decode_jam_indexrec(index.data() + k * JAM_INDEX_SIZE, &rec);
      if (rec.hdrOffset == JAM_NO_OFFSET) continue;
      // Besides skipping damaged offsets, this keeps the decode from whole below inside its
      // buffer.
      if (static_cast<int64_t>(rec.hdrOffset) + static_cast<int64_t>(JAM_MSGHDR_SIZE) > jhrSize) continue;
      JamMsgHeader h;
      if (mode == 1) {
        decode_jam_msghdr(whole.data() + rec.hdrOffset, &h);
      } else {
        const uint8_t *raw = jd->window.at(jd->jhr, rec.hdrOffset, JAM_MSGHDR_SIZE);
        if (!raw) {
          JamDropCache(jd);
          return 0;
        }
        decode_jam_msghdr(raw, &h);
      }
      if (h.attribute & JAM_ATTR_DELETED) continue;
      uint64_t subStart = static_cast<uint64_t>(rec.hdrOffset) + JAM_MSGHDR_SIZE;
      if (mode == 1) {
        SubfieldBlock block;
        // A subfield block running past the end of the file is not decoded, but its empty entry is
        // still pushed, so that lists[i] keeps belonging to cache[i].
        if (subStart + h.subfieldLen <= static_cast<uint64_t>(jhrSize)) {
          JamSubfieldList *list = nullptr;
          uint32_t length = h.subfieldLen;
          if (!decode_subfield(whole.data() + subStart, &list, &length)) {
            JamDropCache(jd);
            zbapiLastError = ZB_ERR_NOMEM;
            return 0;
          }
          block.reset(list);
        }
        jd->lists.push_back(std::move(block));
      }
      // Keeps the byte position of the index record, since skipped records leave gaps;
      // JamUidOfNumber works the uid out from it.
      jd->cache.push_back(JamCacheEntry{static_cast<uint32_t>(k * JAM_INDEX_SIZE), rec.hdrOffset, rec.userCrc, h});
    }
    jd->cacheMode = mode;
  } catch (const std::bad_alloc &) {
    JamDropCache(jd);
    zbapiLastError = ZB_ERR_NOMEM;
    return 0;
  }
  // The messages actually found outrank the header's count; changed makes JamShutArea store the
  // correction.
  if (jd->cache.size() != jd->hdr.activeMsgs) {
    jd->hdr.activeMsgs = static_cast<uint32_t>(jd->cache.size());
    jd->changed = 1;
  }
  jd->cache.shrink_to_fit();
  return 1;
}

int JamNeedCache(AreaHandle *area) {
  JamAreaData *jd = jamData(area);
  if (jd->cacheMode != 0) return 1;
  if (!load_jam_cache(jd)) return 0;
  area->count = jd->hdr.activeMsgs;
  return 1;
}

int JamReloadCache(AreaHandle *area) {
  if (BadAreaHandle(area)) return 0;
  JamDropCache(jamData(area));
  return JamNeedCache(area);
}

int JamSaveBaseHeader(JamAreaData *jd) {
  if (!writeBaseHeader(jd)) return zbFail(ZB_ERR_NODISK);
  jd->changed = 0;
  return 0;
}

// Counts deleted records too, unlike hdr.activeMsgs. An unreadable size counts as none.
uint32_t JamIndexCount(JamAreaData *jd) {
  int64_t size = JamFileSize(jd->jdx);
  return size < 0 ? 0 : static_cast<uint32_t>(size / static_cast<int64_t>(JAM_INDEX_SIZE));
}

// Takes the base lock unless LockBase holds it, then brings the counters up to date. taken must be
// handed on to JamEndUpdate, which releases only a lock taken here; wait chooses between retrying
// and a single attempt.
int JamBeginUpdate(JamAreaData *jd, bool wait, bool *taken) {
  *taken = false;
  // Under LockBase, one look at the files suffices until the lock is given up.
  const bool held = jd->area->locked && share();
  if (held && jd->synced) return 0;
  if (!jd->area->locked && share()) {
    int r = wait ? lockRegionRetry(jd->jhr, 0, 1) : lockRegion(jd->jhr, 0, 1);
    if (r != 0) return zbFail(ZB_ERR_INUSE);
    *taken = true;
  }
  // Another process may have written since this handle last looked: take its
  // counters, and drop a cache that no longer matches the files.
  JamBaseHeader disk;
  // The sizes are read after the lock is taken, so no other process that honours the lock can
  // change them before the update ends.
  int64_t jdx = JamFileSize(jd->jdx), jhr = JamFileSize(jd->jhr), jdt = JamTextFileSize(jd);
  bool read = readBaseHeader(jd, &disk);
  if (read) {
    // Taken even when sizes and count match, as another process can change these two without
    // either differing.
    jd->hdr.modCounter = disk.modCounter;
    jd->hdr.highWater = disk.highWater;
  }
  if (read && (disk.activeMsgs != jd->diskActive || jdx != jd->knownJdx || jhr != jd->knownJhr ||
               jdt != jd->knownJdt)) {
    jd->hdr.activeMsgs = disk.activeMsgs;
    jd->hdr.baseMsgNum = disk.baseMsgNum;
    jd->diskActive = disk.activeMsgs;
    uint32_t records = static_cast<uint32_t>(jdx / static_cast<int64_t>(JAM_INDEX_SIZE));
    if (records < jd->hdr.activeMsgs) jd->hdr.activeMsgs = records;
    // Must go along with the new counts, because message numbers index the cache directly.
    JamDropCache(jd);
    jd->area->count = jd->area->highest = jd->hdr.activeMsgs;
  }
  jd->knownJdx = jdx;
  jd->knownJhr = jhr;
  jd->knownJdt = jdt;
  // Set only under LockBase with the files readable; without a lasting lock others may write
  // between two updates, so each one has to look again.
  jd->synced = held && read && jdx >= 0 && jhr >= 0;
  return 0;
}

void JamEndUpdate(JamAreaData *jd, bool taken, bool stored) {
  // The writers keep the known sizes in step with what they wrote; after a failure
  // the next update looks at the files again.
  if (stored) {
    // The counters go to disk while the lock is held, so that a second writer never
    // works from a stale active count.
    if (writeBaseHeader(jd))
      jd->diskActive = jd->hdr.activeMsgs;
    else
      jd->synced = false;
  } else {
    jd->synced = false;
  }
  if (taken) unlockRegion(jd->jhr, 0, 1);
}

// Refuses while messages are open, and the area then stays usable. Otherwise the counters are
// stored if needed, the lock is given up and everything is freed.
int JamShutArea(AreaHandle *area) {
  if (BadAreaHandle(area)) return -1;
  JamAreaData *jd = jamData(area);
  if (jd->openMsgs) return zbFail(ZB_ERR_STILLOPEN);
  if (jd->changed || area->highWater != jd->loadedHighWater) {
    bool taken = false;
    if (JamBeginUpdate(jd, true, &taken) == 0) {
      // Only a mark this handle moved replaces what another process may have stored.
      if (area->highWater != jd->loadedHighWater) jd->hdr.highWater = area->highWater;
      // JamBeginUpdate has just fetched the counter from disk, so this adds to the latest value,
      // not to the one seen at opening.
      jd->hdr.modCounter += 1;
      JamEndUpdate(jd, taken, true);
    }
    jd->changed = 0;
  }
  // Has to come before freeArea, which closes the descriptor the lock is released through.
  if (area->locked && share()) unlockRegion(jd->jhr, 0, 1);
  area->locked = 0;
  jd->synced = false;
  JamDropCache(jd);
  unlinkArea(jd);
  freeArea(area, jd);
  zbapiLastError = ZB_ERR_NONE;
  return 0;
}

int JamShutAllAreas() {
  int result = 0;
  JamAreaData *jd = openJamAreas;
  while (jd) {
    // Both next and the path are copied first, because a successful JamShutArea deletes jd. An
    // area that refuses to close stays listed and the walk goes on.
    JamAreaData *next = jd->next;
    std::string path = jd->path;
    if (JamShutArea(jd->area) != 0) {
      logWrite('A', "ZBASE ERROR: can't close '%s' properly!", path.c_str());
      result = -1;
    }
    jd = next;
  }
  return result;
}

int JamRemoveBase(const char *name) {
  if (!name || !*name) {
    zbapiLastError = ZB_ERR_BADNAME;
    return 0;
  }
  std::string base;
  try {
    base = hostPath(name);
  } catch (const std::bad_alloc &) {
    zbapiLastError = ZB_ERR_NOMEM;
    return 0;
  }
  // A failure does not stop the loop: the remaining files are still removed, and the result is 1
  // only if all three went. The lastread file does not count.
  bool ok = true;
  for (const char *ext : {".jhr", ".jdt", ".jdx"})
    if (::unlink((base + ext).c_str()) != 0) ok = false;
  ::unlink((base + ".jlr").c_str());
  return ok ? 1 : 0;
}

// All three must be regular files. Their contents and the lastread file are not looked at.
int JamBaseExists(const char *name) {
  if (!name || !*name) return 0;
  std::string base = hostPath(name);
  for (const char *ext : {".jhr", ".jdt", ".jdx"}) {
    struct stat st;
    if (::stat((base + ext).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  }
  return 1;
}

// Makes one attempt without waiting. Locks do not nest: a second call succeeds at once, and a
// single unlock ends both.
int JamLockBase(AreaHandle *area) {
  if (BadAreaHandle(area)) return -1;
  JamAreaData *jd = jamData(area);
  if (area->locked) return 0;
  if (share() && lockRegion(jd->jhr, 0, 1) != 0) return -1;
  // Set before JamBeginUpdate, which then sees the lock as held, takes no second one and may mark
  // the data as synced.
  area->locked = 1;
  bool taken = false;
  JamBeginUpdate(jd, false, &taken);
  return 0;
}

int JamUnlockBase(AreaHandle *area) {
  if (BadAreaHandle(area)) return -1;
  if (!area->locked) return -1;
  area->locked = 0;
  // Once the lock is gone other processes may write, so the next update must look at the files
  // again.
  jamData(area)->synced = false;
  if (share()) unlockRegion(jamData(area)->jhr, 0, 1);
  return 0;
}

// A uid is the base number plus the position in the index, deleted records included. With base 1
// and the first record deleted, message 1 sits in record 1 and has uid 2.
uint32_t JamUidOfNumber(AreaHandle *area, uint32_t number) {
  if (BadAreaHandle(area)) return ZB_BADVALUE;
  if (number == 0) return 0;
  if (!JamNeedCache(area) || number > area->count || number > jamData(area)->cache.size()) return ZB_BADVALUE;
  JamAreaData *jd = jamData(area);
  return jd->hdr.baseMsgNum + jd->cache[number - 1].indexPos / static_cast<uint32_t>(JAM_INDEX_SIZE);
}

// Binary search, which works because the cache keeps index order and uids therefore rise. For uids
// 1, 2, 5 and a search for 4 it ends with hi 2 and lo 3: mode 2 gives message 2, the nearest
// below, mode 1 gives message 3, the nearest above, and other modes give 0.
uint32_t JamNumberOfUid(AreaHandle *area, uint32_t uid, int mode) {
  if (BadAreaHandle(area)) return 0;
  JamAreaData *jd = jamData(area);
  // The uid just below the base stands before the first message, so the answer is 0 in every mode,
  // without loading the cache.
  if (uid + 1 == jd->hdr.baseMsgNum) return 0;
  if (!JamNeedCache(area)) return 0;
  int64_t count = std::min<int64_t>(area->count, static_cast<int64_t>(jd->cache.size()));
  int64_t lo = 1, hi = count;
  while (lo <= hi) {
    int64_t mid = (lo + hi) / 2;
    uint32_t u = jd->hdr.baseMsgNum + jd->cache[static_cast<size_t>(mid - 1)].indexPos / JAM_INDEX_SIZE;
    if (u == 0xFFFFFFFFu) return 0;
    if (u == uid) return static_cast<uint32_t>(mid);
    if (uid < u)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  if (mode == 2) return static_cast<uint32_t>(hi < 0 ? 0 : hi);
  // A uid above the last one leaves lo at count + 1, so the last message is given instead.
  if (mode == 1) return static_cast<uint32_t>(std::min(lo, count));
  return 0;
}

// The mark is kept as a uid. Mode 2 lets a mark whose message has since been deleted fall back to
// the nearest one before it.
uint32_t JamFetchHighWater(AreaHandle *area) {
  if (BadAreaHandle(area)) return 0;
  return JamNumberOfUid(area, area->highWater, 2);
}

// Changes the mark in the handle only; JamShutArea writes it to disk. Number 0 resets it.
int JamStoreHighWater(AreaHandle *area, uint32_t number) {
  if (BadAreaHandle(area)) return -1;
  if (number > area->count) return -1;
  if (number == 0) {
    area->highWater = 0;
    return 0;
  }
  uint32_t uid = JamUidOfNumber(area, number);
  JamAreaData *jd = jamData(area);
  // The largest uid in the index, not base + highest: highest counts only the
  // active messages, and deleted records before message n push its uid higher.
  uint32_t records = JamIndexCount(jd);
  // With base 1 and five records of which two are deleted, message 3 can have uid 5, and 1 + 5 - 1
  // lets it pass. Testing records for zero first keeps the subtraction from wrapping when the base
  // number is 0.
  if (uid == ZB_BADVALUE || records == 0 || uid > jd->hdr.baseMsgNum + records - 1) return -1;
  area->highWater = uid;
  return 0;
}

uint32_t JamNextFreeUid(AreaHandle *area) {
  if (BadAreaHandle(area)) return 0;
  if (!area->locked) {
    zbapiLastError = ZB_ERR_NEEDLOCK;
    return 0;
  }
  return area->highest + 1;
}

// zbNewAreaHandle copies this table into each area, so altering one area's entries does not affect
// the others.
const AreaOps jamAreaOps = {
    .ShutArea = JamShutArea,
    .AccessMsg = JamAccessMsg,
    .ReleaseMsg = JamReleaseMsg,
    .FetchMsg = JamFetchMsg,
    .WriteMsg = JamWriteMsg,
    .EraseMsg = JamEraseMsg,
    .LockBase = JamLockBase,
    .UnlockBase = JamUnlockBase,
    .SetReadOffset = JamSetReadOffset,
    .GetReadOffset = JamGetReadOffset,
    .UidOfNumber = JamUidOfNumber,
    .NumberOfUid = JamNumberOfUid,
    .FetchHighWater = JamFetchHighWater,
    .StoreHighWater = JamStoreHighWater,
    .TextSize = JamTextSize,
    .CtrlSize = JamCtrlSize,
    .NextFreeUid = JamNextFreeUid,
    .RecipientHash = JamRecipientHash,
};

// A null startup is skipped by ZbapiStartup. shutAll can run twice, from ZbapiShutdown and from
// the exit hook; the second run finds only areas that could not be closed or were opened since.
const AreaFormat jamFormat = {
    .type = AREATYPE_JAM,
    .name = "JAM",
    .startup = nullptr,
    .open = JamAttachArea,
    .remove = JamRemoveBase,
    .exists = JamBaseExists,
    .shutAll = JamShutAllAreas,
};
