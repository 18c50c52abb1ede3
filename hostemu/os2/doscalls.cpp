// The emulated OS/2 kernel calls: sleeping and the clock over the host, and directory
// searches, the one drive C:, the current directory, region locks and file sizes over
// Linux, by the rules every emulated machine shares (hostfs.h).
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>

#include "ferronlib/fsops.h"
#include "ferronlib/dospath.h"
#include "ferronlib/mstimer.h"
#include "hostemu/host.h"
#include "hostemu/hostfs.h"
#include "hostemu/os2/machine.h"

namespace {

// Turns Dos calls into host console calls, host file searches and Linux system calls, and their
// outcomes into OS/2 error numbers. Searches live in one shared table under their handles, from
// DosFindFirst until DosFindClose or os2_reset_files. Locks and sizes work on the caller's
// descriptor and keep no state here. The current directory is that of the process itself, so
// changing it affects everything else that runs in it.
constexpr uint32_t DRIVE_C = 3;
// How often a lock held elsewhere is tried again while a time-out runs.
constexpr uint32_t LOCK_RETRY_MS = 10;

// A fresh value is the whole reset, so whatever state is added here is cleared by os2_reset_files
// too.
struct Files {
  std::map<uint32_t, HostFind> searches;
  uint32_t next_handle = 2;  // 1 is the system's own
};

Files files;

void fill(os2::FindBuf *buf, const HostFindEntry &e) {
  buf->write_date = e.date;
  buf->write_time = e.time;
  buf->size = e.size;
  buf->attributes = e.attrib;
  buf->name_length = static_cast<uint8_t>(e.name.size());
  // The NUL is copied as well, so a name may have at most 255 bytes; that is also the most
  // name_length can hold.
  std::memcpy(buf->name, e.name.c_str(), e.name.size() + 1);
}

// Errors without a case of their own come back as access denied.
uint32_t from_errno(int error) {
  switch (error) {
    case EBADF: return os2::ERROR_INVALID_HANDLE;
    case EINVAL: return os2::ERROR_INVALID_PARAMETER;
    case EACCES:
    case EPERM: return os2::ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR: return os2::ERROR_PATH_NOT_FOUND;
    default: return os2::ERROR_ACCESS_DENIED;
  }
}

// Only a range held elsewhere (or a full lock table) comes free by waiting.
bool held_elsewhere(int error) {
  return error == EAGAIN || error == EACCES || error == ENOLCK || error == EINTR;
}

// Tries at least once, even with a time-out of 0. With 25 ms it tries at about 0, 10 and 20 ms,
// then sleeps only the 5 ms left and tries a last time.
uint32_t lock_range(int handle, const os2::FileLock &range, uint32_t timeout_ms) {
  // The steady clock keeps the time-out right when the system time is changed.
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (linuxFileSystem.lockRegion(handle, range.offset, range.range) == 0) return os2::NO_ERROR;
    // Saved at once, because later calls may overwrite errno.
    int error = errno;
    if (!held_elsewhere(error)) return from_errno(error);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
    // Past this check timeout_ms - waited is above 0, which the sleep below relies on.
    if (waited >= timeout_ms) return os2::ERROR_LOCK_VIOLATION;
    sleepMs(static_cast<unsigned>(std::min<long long>(LOCK_RETRY_MS, timeout_ms - waited)));
  }
}

}  // namespace

namespace os2 {

// The flush comes first so that the screen shows the program's latest output during the pause.
uint32_t DosSleep(uint32_t ms) {
  os2_flush();
  // The host takes an int; without the limit 0xFFFFFFFF would arrive as -1.
  host_current()->sleep(static_cast<int>(std::min<uint32_t>(ms, 0x7FFFFFFF)));
  return NO_ERROR;
}

uint32_t DosGetDateTime(DateTime *now) {
  if (!now) return ERROR_INVALID_PARAMETER;
  HostTime t = host_current()->now();
  using namespace std::chrono;
  year_month_day date{std::chrono::year{t.year}, std::chrono::month{static_cast<unsigned>(t.month)},
                      std::chrono::day{static_cast<unsigned>(t.day)}};
  // The weekday is worked out from the date, with Sunday as 0: 2024-03-10 gives 0.
  weekday wd{sys_days{date}};
  *now = DateTime{static_cast<uint8_t>(t.hour),  static_cast<uint8_t>(t.minute),
                  static_cast<uint8_t>(t.second), static_cast<uint8_t>(t.hundredths),
                  static_cast<uint8_t>(t.day),   static_cast<uint8_t>(t.month),
                  static_cast<uint16_t>(t.year), -1,
                  static_cast<uint8_t>(wd.c_encoding())};
  return NO_ERROR;
}

uint32_t DosFindFirst(const char *pattern, uint32_t *handle, uint32_t attributes, FindBuf *buf,
                      uint32_t buf_length, uint32_t *count, uint32_t level) {
  if (!pattern || !handle || !buf || !count || *count == 0) return ERROR_INVALID_PARAMETER;
  if (level != FIL_STANDARD) return ERROR_INVALID_LEVEL;
  if (buf_length < sizeof(FindBuf)) return ERROR_BUFFER_OVERFLOW;
  uint32_t h = *handle;
  // The system handle needs no earlier search; another number must still be open in the table.
  if (h != HDIR_CREATE && h != HDIR_SYSTEM && !files.searches.count(h)) return ERROR_INVALID_HANDLE;
  HostFind search;
  HostFindEntry entry;
  HostFindResult found = host_find_first(pattern, attributes, &search, &entry);
  if (found != HOST_FOUND) {
    *count = 0;
    // The handle given stays open, with nothing more to find.
    if (h != HDIR_CREATE) files.searches[h] = HostFind{};
    // A missing directory is told apart from a directory without a match.
    return found == HOST_NO_DIRECTORY ? ERROR_PATH_NOT_FOUND : ERROR_NO_MORE_FILES;
  }
  // A number is drawn only after a match, so a failed search uses none up.
  if (h == HDIR_CREATE) h = files.next_handle++;
  // Replaces the search the handle had before, which is how a handle starts over.
  files.searches[h] = std::move(search);
  fill(buf, entry);
  *handle = h;
  *count = 1;
  return NO_ERROR;
}

uint32_t DosFindNext(uint32_t handle, FindBuf *buf, uint32_t buf_length, uint32_t *count) {
  if (!buf || !count || *count == 0) return ERROR_INVALID_PARAMETER;
  if (buf_length < sizeof(FindBuf)) return ERROR_BUFFER_OVERFLOW;
  auto it = files.searches.find(handle);
  if (it == files.searches.end()) return ERROR_INVALID_HANDLE;
  HostFindEntry entry;
  if (!host_find_next(&it->second, &entry)) {
    *count = 0;
    // The handle stays in the table after the last entry and still has to be closed.
    return ERROR_NO_MORE_FILES;
  }
  fill(buf, entry);
  *count = 1;
  return NO_ERROR;
}

uint32_t DosFindClose(uint32_t handle) {
  return files.searches.erase(handle) ? NO_ERROR : ERROR_INVALID_HANDLE;
}

uint32_t DosSetDefaultDisk(uint32_t drive) {
  return drive == DRIVE_C ? NO_ERROR : ERROR_INVALID_DRIVE;
}

uint32_t DosQueryCurrentDisk(uint32_t *drive, uint32_t *logical_map) {
  if (!drive || !logical_map) return ERROR_INVALID_PARAMETER;
  *drive = DRIVE_C;
  *logical_map = 1u << (DRIVE_C - 1);
  // Bit 0 of the map stands for A, so C alone gives 1 << 2 = 4.
  return NO_ERROR;
}

uint32_t DosSetCurrentDir(const char *dir) {
  if (!dir) return ERROR_INVALID_PARAMETER;
  return ::chdir(hostPath(dir).c_str()) == 0 ? NO_ERROR : from_errno(errno);
}

uint32_t DosQueryCurrentDir(uint32_t drive, char *buf, uint32_t *length) {
  if (!buf || !length) return ERROR_INVALID_PARAMETER;
  if (drive != 0 && drive != DRIVE_C) return ERROR_INVALID_DRIVE;
  std::string cwd;
  char here[4096];
  if (!::getcwd(here, sizeof here)) return from_errno(errno);
  // "/tmp/x" becomes "tmp/x" and needs 6 bytes with the NUL; the root becomes an empty string and
  // needs 1.
  cwd = here[0] == '/' ? here + 1 : here;
  uint32_t needed = static_cast<uint32_t>(cwd.size() + 1);
  // On overflow buf is left alone, and the caller can try again with the length written back.
  if (*length < needed) {
    *length = needed;
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memcpy(buf, cwd.c_str(), needed);
  *length = needed;
  return NO_ERROR;
}

uint32_t DosSetFileLocks(int handle, const FileLock *unlock, const FileLock *lock,
                         uint32_t timeout_ms, uint32_t flags) {
  if (handle < 0) return ERROR_INVALID_HANDLE;
  if (flags != 0) return ERROR_INVALID_PARAMETER;
  // A failed unlock ends the call before any locking. If the lock fails afterwards, the unlocked
  // range is not taken back.
  if (unlock && linuxFileSystem.unlockRegion(handle, unlock->offset, unlock->range) != 0)
    return errno == EBADF || errno == EINVAL ? from_errno(errno) : ERROR_LOCK_VIOLATION;
  if (lock) return lock_range(handle, *lock, timeout_ms);
  return NO_ERROR;
}

uint32_t DosSetFileSize(int handle, int64_t size) {
  if (handle < 0) return ERROR_INVALID_HANDLE;
  if (size < 0) return ERROR_INVALID_PARAMETER;
  // Cuts the file or extends it with zero bytes, without moving the file position.
  return ::ftruncate(handle, static_cast<off_t>(size)) == 0 ? NO_ERROR : from_errno(errno);
}

}  // namespace os2

// Open search handles become invalid, and new ones count from 2 again.
void os2_reset_files() { files = Files{}; }
