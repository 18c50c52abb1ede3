// Region locks as Linux open-file-description locks: like DOS locks they belong to
// the open descriptor, so a second open of the same file conflicts even in this
// process, and they conflict with other programs' POSIX record locks.
#include "ferronlib/locking.h"

#include "ferronlib/fslinux.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "ferronlib/mstimer.h"

namespace {

int setLock(int handle, int64_t offset, int64_t length, short type) {
  // A length of 0 would mean "to the end of the file" to fcntl, never "nothing".
  if (handle < 0 || offset < 0 || length <= 0) {
    errno = EINVAL;
    return -1;
  }
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  return fcntl(handle, F_OFD_SETLK, &fl) == 0 ? 0 : -1;
}

// Only a range held elsewhere (or a full lock table) can come free by waiting; a bad
// descriptor or range would otherwise keep the caller waiting for ever.
bool worthRetrying(int error) {
  return error == EAGAIN || error == EACCES || error == ENOLCK || error == EINTR;
}

}  // namespace

int linuxLockRegion(int handle, int64_t offset, int64_t length) {
  if (setLock(handle, offset, length, F_WRLCK) == 0) return 0;
  // A write lock needs a descriptor open for writing; on a read-only one the read
  // lock is the strongest there is, and it still keeps every writer out.
  if (errno == EBADF && handle >= 0) {
    int flags = fcntl(handle, F_GETFL);
    if (flags != -1 && (flags & O_ACCMODE) == O_RDONLY) return setLock(handle, offset, length, F_RDLCK);
    errno = EBADF;
  }
  return -1;
}

int linuxUnlockRegion(int handle, int64_t offset, int64_t length) {
  return setLock(handle, offset, length, F_UNLCK);
}

int linuxLockRegionRetry(int handle, int64_t offset, int64_t length) {
  while (linuxLockRegion(handle, offset, length) != 0) {
    if (!worthRetrying(errno)) return -1;
    sleepMs(100);
  }
  return 0;
}

int linuxLockRegionTimed(int handle, int64_t offset, int64_t length, int seconds) {
  if (seconds == 0) return linuxLockRegionRetry(handle, offset, length);
  int64_t attempts = seconds < 0 ? 1 : int64_t{10} * seconds + 1;
  int result = linuxLockRegion(handle, offset, length);
  for (int64_t i = 1; i < attempts && result != 0 && worthRetrying(errno); ++i) {
    sleepMs(100);
    result = linuxLockRegion(handle, offset, length);
  }
  return result;
}

// Linux always enforces these locks between cooperating processes.
int isShareResident() { return 1; }
