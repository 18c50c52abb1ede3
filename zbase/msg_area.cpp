// *.MSG areas: opening a directory and listing its message files, closing it,
// removing it; message numbers (positions in the ascending list of file numbers) and
// unique ids (the file numbers); the high-water mark, which echomail areas keep in
// 1.msg; and the flag-only lock.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "ferronlib/dospath.h"
#include "ferronlib/fexist.h"
#include "zbase/msg_help.h"

namespace {

// This name in the from field is the only thing isMarker checks, so changing it would make
// existing markers in 1.msg pass for ordinary mail: FidoLoadHighWater would read them as mark 0
// and writeMarker would refuse to replace them.
constexpr const char *kMarkerName = "-=|zbase internal|=-";
constexpr const char *kMarkerSubject = "High wadda' mark";
constexpr uint32_t kMarkerAttr = 0x10D;
// Stored with its NUL straight after the 190-byte header, so a marker file is 190 + 177 = 367
// bytes. That is above the size limit in FidoRescan, which therefore lists the marker like a
// message.
constexpr char kMarkerText[] =
    "NOECHO\r\r"
    "Please ignore.  This message is only used by the SquishMail system to store\r"
    "the high water mark for each conference area."
    "\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r"
    "(Orvel was here!)\r\r\r";
static_assert(sizeof kMarkerText == 177, "the marker text is 176 characters and its NUL");

// The number a listed name gives: its leading decimal digits, kept to 16 bits.
uint32_t numberOfName(const char *name) {
  // Wrapping at each digit keeps the sum from overflowing on long names. "65537.msg" gives 1,
  // while "65536.msg" and a name with no leading digit give 0, which FidoRescan skips.
  uint32_t n = 0;
  for (const char *p = name; *p >= '0' && *p <= '9'; ++p) n = (n * 10 + static_cast<uint32_t>(*p - '0')) % 65536;
  return n;
}

bool endsWith(const char *name, const char *suffix, bool foldCase) {
  // The length test keeps name + n - s from pointing before the start of a name shorter than the
  // suffix.
  size_t n = std::strlen(name), s = std::strlen(suffix);
  if (n < s) return false;
  return foldCase ? strcasecmp(name + n - s, suffix) == 0 : std::strcmp(name + n - s, suffix) == 0;
}

bool isMarker(const FidoMsgHeader &rec) {
  // A stored field may fill all 36 bytes without a NUL, so both calls are bounded by the field
  // size.
  return strnlen(rec.from, 36) == std::strlen(kMarkerName) && std::strncmp(rec.from, kMarkerName, 36) == 0;
}

// The mark lives in 1.msg only, and only while that file is absent or already the
// marker: message 1 may be real mail, which must never be replaced.
void writeMarker(AreaHandle *area) {
  FidoAreaData *d = fidoData(area);
  std::string path = fidoPathOf(d, 1);
  // Exclusive creation tells an absent 1.msg from an existing one in a single step; only the
  // existing one has to prove that it is a marker before it is touched.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno != EEXIST) return;
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    FidoMsgHeader old;
    // A file too short to hold a header fails here as well and is left as it was.
    if (!fidoReadRecord(fd, &old) || !isMarker(old)) {
      ::close(fd);
      return;
    }
    // Emptied first, so that no tail of a longer old body remains behind the new text.
    if (::ftruncate(fd, 0) != 0) {
      ::close(fd);
      return;
    }
  }
  // ftsDate stays empty from the memset, which makes fidoRecordFromHeader build the date text from
  // dateWritten.
  MsgHeader h;
  std::memset(&h, 0, sizeof h);
  std::strcpy(h.from, kMarkerName);
  std::strcpy(h.to, kMarkerName);
  std::strcpy(h.subject, kMarkerSubject);
  h.attr = kMarkerAttr;
  NowAsDosStamp(&h.dateWritten);
  h.dateArrived = h.dateWritten;
  h.orig.zone = h.dest.zone = static_cast<int16_t>(zbapiSettings.defaultZone);
  // The reply field carries the mark, as a file number and not a position; FidoLoadHighWater reads
  // it back from there.
  h.replyTo = area->highWater;
  FidoMsgHeader rec;
  fidoRecordFromHeader(h, &rec);
  if (fidoWriteRecord(fd, rec)) zbWriteAt(fd, kMarkerText, sizeof kMarkerText, FIDO_MSGHDR_SIZE);
  ::close(fd);
}

}  // namespace

std::string fidoNormaliseDirectory(const char *directory) {
  std::string dir = hostPath(directory);
  // fidoPathOf appends the file number directly, so the closing "/" must be there.
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// Binary search over the ascending list; without an exact match, hi ends on the nearest lower
// position and lo on the nearest higher. With files {2, 5, 9} and uid 6 the loop ends at lo = 3,
// hi = 2: mode 0 returns 0, mode 2 returns 2 (file 5), any other mode returns 3 (file 9). For uid
// 10 lo is 4 and is cut to 3. An empty list gives 0 in every mode.
uint32_t fidoNumberOfUid(const FidoAreaData *d, uint32_t count, uint32_t uid, int mode) {
  if (uid == 0) return 0;
  uint32_t lo = 1, hi = count;
  while (lo <= hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    uint32_t at = d->files[mid - 1];
    if (at == uid) return mid;
    if (uid < at)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  if (mode == 0) return 0;
  if (mode == 2) return hi;
  return std::min(lo, count);
}

void fidoMarkHighWater(AreaHandle *area, uint32_t value) {
  // Compared with the value in the handle, not with 1.msg, so setting a mark that is still
  // ZB_BADVALUE counts as a change.
  if (area->highWater != value) fidoData(area)->highWaterChanged = true;
  area->highWater = value;
}

// ---------------------------------------------------------------------------
// Opening, listing, closing, removing

AreaHandle *FidoAttachArea(const char *directory, int mode, uint32_t type) {
  if (!directory || !*directory) {
    zbapiLastError = ZB_ERR_BADNAME;
    return nullptr;
  }
  auto *d = new (std::nothrow) FidoAreaData;
  if (!d) {
    zbapiLastError = ZB_ERR_NOMEM;
    return nullptr;
  }
  try {
    d->directory = fidoNormaliseDirectory(directory);
  } catch (const std::bad_alloc &) {
    delete d;
    zbapiLastError = ZB_ERR_NOMEM;
    return nullptr;
  }
  // Until a handle exists, d belongs to this function and each failure path must delete it.
  AreaHandle *area = zbNewAreaHandle(&fidoAreaOps, d);
  if (!area) {
    delete d;
    return nullptr;
  }
  // The echo bit travels in the type argument and is split off here; FidoShutArea writes the
  // marker only when echo is 1.
  area->type = static_cast<uint16_t>(type & ~AREATYPE_ECHO);
  area->echo = (type & AREATYPE_ECHO) ? 1 : 0;
  area->headerSize = 268;
  // A missing directory is created unless the caller asked for an existing area.
  bool present = isDirectory(d->directory.c_str()) ||
                 (mode != AREAMODE_EXISTING && makeDirPath(d->directory.c_str()) == 0);
  if (!present || !FidoRescan(area)) {
    // The handle is valid here, so a failed rescan can only mean that memory ran out.
    zbapiLastError = present ? ZB_ERR_NOMEM : ZB_ERR_NOTFOUND;
    delete d;
    zbFreeAreaHandle(area);
    return nullptr;
  }
  zbapiLastError = ZB_ERR_NONE;
  return area;
}

// Reads the literal directory (never a pattern made from its text): every regular
// file "<number>.msg" of at least a header's size.
int FidoRescan(AreaHandle *area) {
  if (BadAreaHandle(area)) return 0;
  FidoAreaData *d = fidoData(area);
  // The list is built aside and swapped in at the end, so running out of memory leaves the area's
  // old list and counts intact.
  std::vector<uint32_t> files;
  DIR *dir = ::opendir(d->directory.c_str());
  if (dir) {
    int dfd = ::dirfd(dir);
    try {
      while (struct dirent *e = ::readdir(dir)) {
        if (!endsWith(e->d_name, ".msg", false)) continue;
        uint32_t n = numberOfName(e->d_name);
        if (n == 0) continue;
        struct stat st;
        // Links are followed here, so a link to a regular file is listed, whereas FidoRemoveBase
        // does not follow them.
        if (::fstatat(dfd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_size < static_cast<off_t>(FIDO_MSGHDR_SIZE)) continue;
        files.push_back(n);
      }
    } catch (const std::bad_alloc &) {
      ::closedir(dir);
      zbapiLastError = ZB_ERR_NOMEM;
      return 0;
    }
    ::closedir(dir);
  }
  // readdir promises no order, but the binary search, the use of back() as the highest number and
  // files[0] as the place of 1.msg all need an ascending list. Duplicates arise from names such as
  // "7.msg" and "007.msg".
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  if (files.size() > FIDO_MAX_FILES) files.resize(FIDO_MAX_FILES);
  d->files.swap(files);
  area->count = static_cast<uint32_t>(d->files.size());
  area->highest = d->files.empty() ? 0 : d->files.back();
  // Keeps the current position inside a list that has shrunk: with 7 files left, position 10
  // becomes 7.
  if (area->current > area->count) area->current = area->count;
  return 1;
}

int FidoShutArea(AreaHandle *area) {
  if (BadAreaHandle(area)) return -1;
  FidoAreaData *d = fidoData(area);
  // Open messages still point to this area, and closeMsg uses its format data, so they must be
  // released first.
  if (d->openMsgs) return zbFail(ZB_ERR_STILLOPEN);
  // Must come before d is deleted, because writeMarker takes the directory from it.
  if (d->highWaterChanged && area->echo == 1) writeMarker(area);
  delete d;
  area->formatData = nullptr;
  zbFreeAreaHandle(area);
  return 0;
}

// Returns 1 only when the directory itself is gone. Message files, matched in any letter case, and
// "lastread" are deleted; anything else in the directory makes rmdir fail and the result 0.
int FidoRemoveBase(const char *directory) {
  if (!directory || !*directory) {
    zbapiLastError = ZB_ERR_BADNAME;
    return 0;
  }
  std::string dir = fidoNormaliseDirectory(directory);
  if (DIR *d = ::opendir(dir.c_str())) {
    int dfd = ::dirfd(d);
    // Names are collected before deleting, since what readdir returns for entries removed during
    // the scan is unspecified.
    std::vector<std::string> doomed;
    while (struct dirent *e = ::readdir(d)) {
      struct stat st;
      if (endsWith(e->d_name, ".msg", true) && ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(st.st_mode))
        doomed.emplace_back(e->d_name);
    }
    for (const std::string &name : doomed) ::unlinkat(dfd, name.c_str(), 0);
    ::unlinkat(dfd, "lastread", 0);
    ::closedir(d);
  }
  return ::rmdir(dir.c_str()) == 0 ? 1 : 0;
}

int FidoBaseExists(const char *directory) {
  if (!directory || !*directory) return 0;
  // The directory alone counts, even with no messages in it.
  return isDirectory(fidoNormaliseDirectory(directory).c_str());
}

// ---------------------------------------------------------------------------
// Numbers and the high-water mark

uint32_t FidoUidOfNumber(AreaHandle *area, uint32_t number) {
  if (BadAreaHandle(area)) return ZB_BADVALUE;
  if (number == 0) return 0;
  if (number > area->count) {
    zbapiLastError = ZB_ERR_NOTFOUND;
    return ZB_BADVALUE;
  }
  return fidoData(area)->files[number - 1];
}

uint32_t FidoNumberOfUid(AreaHandle *area, uint32_t uid, int mode) {
  if (BadAreaHandle(area)) return 0;
  return fidoNumberOfUid(fidoData(area), area->count, uid, mode);
}

// Sets the handle's mark from the lowest-numbered file, where 1.msg sorts if present; a first file
// that is not a marker means mark 0. On failure the handle's mark is left unchanged, so a later
// fetch tries again.
uint32_t FidoLoadHighWater(AreaHandle *area) {
  if (BadAreaHandle(area)) return 0;
  FidoAreaData *d = fidoData(area);
  if (area->count == 0) {
    zbapiLastError = ZB_ERR_NOTFOUND;
    return 0;
  }
  FidoMsgHeader rec;
  if (fidoReadRecordOf(fidoPathOf(d, d->files[0]), &rec) != ZB_ERR_NONE) {
    zbapiLastError = ZB_ERR_NOTFOUND;
    return 0;
  }
  area->highWater = isMarker(rec) ? rec.replyTo : 0;
  // The mark may name a file erased since, so the nearest lower message is taken: files {1, 4, 9}
  // with mark 6 give position 2.
  return fidoNumberOfUid(d, area->count, area->highWater, 2);
}

uint32_t FidoFetchHighWater(AreaHandle *area) {
  if (BadAreaHandle(area)) return 0;
  if (area->highWater == ZB_BADVALUE) return FidoLoadHighWater(area);
  return fidoNumberOfUid(fidoData(area), area->count, area->highWater, 2);
}

// The mark is kept as the file number of its message, as the fetch side and other
// programs that read 1.msg take it.
int FidoStoreHighWater(AreaHandle *area, uint32_t number) {
  if (BadAreaHandle(area)) return -1;
  if (number > area->count) return zbFail(ZB_ERR_NOTFOUND);
  // Only the handle changes here; the file is written when the area is shut. Number 0 clears the
  // mark.
  fidoMarkHighWater(area, number ? fidoData(area)->files[number - 1] : 0);
  return 0;
}

// ---------------------------------------------------------------------------
// The lock: no file lock, only the area's flag

int FidoLockBase(AreaHandle *area) {
  if (BadAreaHandle(area)) return -1;
  // FidoNextFreeUid checks this flag; it does not keep other programs out.
  area->locked = 1;
  return 0;
}

int FidoUnlockBase(AreaHandle *area) {
  if (BadAreaHandle(area)) return -1;
  area->locked = 0;
  return 0;
}

uint32_t FidoNextFreeUid(AreaHandle *area) {
  if (BadAreaHandle(area)) return 0;
  if (!area->locked) {
    zbapiLastError = ZB_ERR_NEEDLOCK;
    return 0;
  }
  // Nothing is reserved: repeated calls give the same value until area->highest changes.
  return area->highest + 1;
}
