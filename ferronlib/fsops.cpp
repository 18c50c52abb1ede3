// The installed file-system forms, and the library's own names calling through them.
#include "ferronlib/fsops.h"

#include "ferronlib/filesize.h"
#include "ferronlib/fslinux.h"
#include "ferronlib/locking.h"

namespace {
// Sends directory scans, region locks and file sizing through one table of function pointers, so a
// program can swap the system layer without its callers changing. The public functions here add no
// checks or state of their own; arguments and results pass straight through. The pointer starts at
// the Linux table by constant initialization, so calls work even when nothing was installed.
const FileSystemOps *installed = &linuxFileSystem;
}

// Only the pointer is kept, so the table must outlive the calls made through it; a scan should be
// closed under the table that opened it.
void setFileSystemOps(const FileSystemOps *ops) { installed = ops ? ops : &linuxFileSystem; }

const FileSystemOps *fileSystemOps() { return installed; }

DirScan *dirScanFirst(const char *pattern, int attributes) {
  return installed->dirScanFirst(pattern, attributes);
}
int dirScanNext(DirScan *scan) { return installed->dirScanNext(scan); }
void dirScanClose(DirScan *scan) { installed->dirScanClose(scan); }
int lockRegion(int handle, int64_t offset, int64_t length) {
  return installed->lockRegion(handle, offset, length);
}
int unlockRegion(int handle, int64_t offset, int64_t length) {
  return installed->unlockRegion(handle, offset, length);
}
int lockRegionRetry(int handle, int64_t offset, int64_t length) {
  return installed->lockRegionRetry(handle, offset, length);
}
int lockRegionTimed(int handle, int64_t offset, int64_t length, int seconds) {
  return installed->lockRegionTimed(handle, offset, length, seconds);
}
int resizeOpenFile(int handle, int64_t size) { return installed->resizeOpenFile(handle, size); }

const FileSystemOps linuxFileSystem = {
    .name = "Linux",
    .dirScanFirst = linuxDirScanFirst,
    .dirScanNext = linuxDirScanNext,
    .dirScanClose = linuxDirScanClose,
    .lockRegion = linuxLockRegion,
    .unlockRegion = linuxUnlockRegion,
    .lockRegionRetry = linuxLockRegionRetry,
    .lockRegionTimed = linuxLockRegionTimed,
    .resizeOpenFile = linuxResizeOpenFile,
};
