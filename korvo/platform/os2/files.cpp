// The OS/2 build's files, drives and locks: the platform layer's directory scan on the
// system's shared search handle, drives and the current directory, and the utility
// library's directory scan (a handle per scan), region locks and file sizing.
#include "korvo/platform/os2/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ferronlib/dospath.h"
#include "hostemu/os2/os2.h"
#include "korvo/platform/os2/os2plat.h"

namespace {

// How long one wait of lockRegionRetry lasts before it asks again.
constexpr uint32_t RETRY_TIMEOUT_MS = 60000;

void fill_record(FindRecord *rec, const os2::FindBuf &buf) {
  rec->attribute = static_cast<uint8_t>(buf.attributes);
  rec->date = buf.write_date;
  rec->time = buf.write_time;
  rec->size = buf.size;
  std::memcpy(rec->name, buf.name, sizeof rec->name);
  rec->name[sizeof rec->name - 1] = '\0';
}

// The scan record holds at most 259 characters of a name and its NUL.
void fill_scan(DirScan *scan, const os2::FindBuf &buf) {
  scan->attribute = static_cast<uint8_t>(buf.attributes);
  scan->time = buf.write_time;
  scan->date = buf.write_date;
  scan->size = buf.size;
  std::strncpy(scan->name, buf.name, sizeof scan->name - 1);
  scan->name[sizeof scan->name - 1] = '\0';
}

os2::FileLock range_of(int64_t offset, int64_t length) { return os2::FileLock{offset, length}; }

DirScan *os2_dir_scan_first(const char *pattern, int attributes) {
  if (!pattern) return nullptr;
  auto *scan = static_cast<DirScan *>(std::calloc(1, sizeof(DirScan)));
  if (!scan) return nullptr;
  os2::FindBuf buf{};
  uint32_t handle = os2::HDIR_CREATE, count = 1;
  if (os2::DosFindFirst(pattern, &handle, static_cast<uint32_t>(attributes), &buf, sizeof buf,
                        &count, os2::FIL_STANDARD) != os2::NO_ERROR ||
      count == 0) {
    std::free(scan);
    return nullptr;
  }
  scan->findHandle = handle;
  fill_scan(scan, buf);
  return scan;
}

int os2_dir_scan_next(DirScan *scan) {
  if (!scan || !scan->findHandle) return -1;
  os2::FindBuf buf{};
  uint32_t count = 1;
  if (os2::DosFindNext(scan->findHandle, &buf, sizeof buf, &count) != os2::NO_ERROR || count == 0)
    return -1;
  fill_scan(scan, buf);
  return 0;
}

void os2_dir_scan_close(DirScan *scan) {
  if (!scan) return;
  if (scan->findHandle) os2::DosFindClose(scan->findHandle);
  std::free(scan);
}

int os2_lock_region(int handle, int64_t offset, int64_t length) {
  const os2::FileLock range = range_of(offset, length);
  return os2::DosSetFileLocks(handle, nullptr, &range, 0, 0) == os2::NO_ERROR ? 0 : -1;
}

int os2_unlock_region(int handle, int64_t offset, int64_t length) {
  const os2::FileLock range = range_of(offset, length);
  return os2::DosSetFileLocks(handle, &range, nullptr, 0, 0) == os2::NO_ERROR ? 0 : -1;
}

// Asks again after each minute of waiting; a failure that waiting cannot mend (a bad
// handle or range) ends it with -1 instead of asking for ever.
int os2_lock_region_retry(int handle, int64_t offset, int64_t length) {
  const os2::FileLock range = range_of(offset, length);
  for (;;) {
    uint32_t rc = os2::DosSetFileLocks(handle, nullptr, &range, RETRY_TIMEOUT_MS, 0);
    if (rc == os2::NO_ERROR) return 0;
    if (rc != os2::ERROR_LOCK_VIOLATION) return -1;
  }
}

// Zero seconds, and a negative count too, make one attempt without waiting.
int os2_lock_region_timed(int handle, int64_t offset, int64_t length, int seconds) {
  const os2::FileLock range = range_of(offset, length);
  uint32_t timeout = seconds > 0 ? static_cast<uint32_t>(seconds) * 1000u : 0;
  return static_cast<int>(os2::DosSetFileLocks(handle, nullptr, &range, timeout, 0));
}

int os2_resize_open_file(int handle, int64_t size) {
  return static_cast<int>(os2::DosSetFileSize(handle, size));
}

}  // namespace

int os2_list_dir_first(const char *pattern, int attributes, FindRecord *rec) {
  os2::FindBuf buf{};
  uint32_t handle = os2::HDIR_SYSTEM, count = 1;
  if (!pattern ||
      os2::DosFindFirst(pattern, &handle, static_cast<uint32_t>(attributes), &buf, sizeof buf,
                        &count, os2::FIL_STANDARD) != os2::NO_ERROR ||
      count == 0) {
    os2::DosFindClose(os2::HDIR_SYSTEM);
    errno = 1;
    return -1;
  }
  fill_record(rec, buf);
  errno = 0;
  return 0;
}

int os2_list_dir_next(FindRecord *rec) {
  os2::FindBuf buf{};
  uint32_t count = 1;
  if (os2::DosFindNext(os2::HDIR_SYSTEM, &buf, sizeof buf, &count) != os2::NO_ERROR ||
      count == 0) {
    os2::DosFindClose(os2::HDIR_SYSTEM);
    return -1;
  }
  fill_record(rec, buf);
  return 0;
}

int os2_drive_select(int drive) {
  return static_cast<int>(os2::DosSetDefaultDisk(static_cast<uint32_t>(drive + 1)));
}

int os2_drive_current() {
  uint32_t drive = 0, map = 0;
  os2::DosQueryCurrentDisk(&drive, &map);
  return static_cast<int>(drive) - 1;
}

char *os2_drive_list() {
  char *list = static_cast<char *>(std::malloc(27));
  if (!list) return nullptr;
  uint32_t drive = 0, map = 0;
  os2::DosQueryCurrentDisk(&drive, &map);
  int n = 0;
  for (int j = 0; j < 26; ++j)
    if (map & (1u << j)) list[n++] = static_cast<char>('A' + j);
  list[n] = '\0';
  return list;
}

int os2_change_dir(const char *path) {
  if (!path) return -1;
  // Only a leading letter and colon name a drive: a colon elsewhere is part of a Linux name.
  if (char letter = driveLetter(path)) {
    os2::DosSetDefaultDisk(static_cast<uint32_t>(letter - 64));
    path = skipDrive(path);
  }
  return static_cast<int>(os2::DosSetCurrentDir(path));
}

// The system gives the directory without its drive and leading separator; handed back to
// change_dir that would be taken from wherever the program stands then, so the drive and
// the root are put in front.
int os2_cwd_query(char *buffer, int size) {
  if (!buffer || size <= 0) return -1;
  buffer[0] = '\0';
  if (size < 4) return static_cast<int>(os2::ERROR_BUFFER_OVERFLOW);
  uint32_t drive = 0, map = 0;
  os2::DosQueryCurrentDisk(&drive, &map);
  buffer[0] = static_cast<char>('A' + drive - 1);
  buffer[1] = ':';
  buffer[2] = '/';
  uint32_t length = static_cast<uint32_t>(size - 3);
  uint32_t rc = os2::DosQueryCurrentDir(0, buffer + 3, &length);
  if (rc != os2::NO_ERROR) buffer[0] = '\0';
  return static_cast<int>(rc);
}

const FileSystemOps os2FileSystemOps = {
    .name = "OS/2",
    .dirScanFirst = os2_dir_scan_first,
    .dirScanNext = os2_dir_scan_next,
    .dirScanClose = os2_dir_scan_close,
    .lockRegion = os2_lock_region,
    .unlockRegion = os2_unlock_region,
    .lockRegionRetry = os2_lock_region_retry,
    .lockRegionTimed = os2_lock_region_timed,
    .resizeOpenFile = os2_resize_open_file,
};

const FileSystemOps *os2_file_system() { return &os2FileSystemOps; }
