// Setting the size of an open file: ftruncate in place of the DOS zero-length write.
#include "ferronlib/filesize.h"

#include "ferronlib/fslinux.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

// Unlike the DOS original this reports failure: a base whose index could not be cut
// must not be taken for consistent.
int linuxResizeOpenFile(int handle, int64_t size) {
  if (size < 0) {
    errno = EINVAL;
    return -1;
  }
  off_t position = lseek(handle, 0, SEEK_CUR);
  if (position == static_cast<off_t>(-1)) return -1;
  int result = ftruncate(handle, static_cast<off_t>(size)) == 0 ? 0 : -1;
  int saved = errno;
  if (lseek(handle, position, SEEK_SET) == static_cast<off_t>(-1)) return -1;
  errno = saved;
  return result;
}
