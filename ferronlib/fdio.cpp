/*
 * Moves whole buffers by repeating a system call until every byte is through. The four public
 * functions differ only in the call they wrap in a lambda; transferAll counts progress and decides
 * when to retry or fail. On failure part of the data may already have moved, and the count is not
 * reported.
 */
#include "ferronlib/fdio.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace {

// One loop for all four: step moves up to `left` bytes at `done` and returns what the
// system call returned.
template <class Step>
bool transferAll(size_t n, bool writing, Step step) {
  size_t done = 0;
  while (done < n) {
    ssize_t moved = step(done, n - done);
    // This must precede the failure test, since an interrupted call also returns -1.
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) {
      // A read that meets end of file leaves errno untouched, so it may hold an older error.
      if (moved == 0 && writing) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(moved);
  }
  return true;
}

}  // namespace

bool readFull(int fd, void *buf, size_t n) {
  auto *p = static_cast<unsigned char *>(buf);
  return transferAll(n, false, [&](size_t done, size_t left) { return ::read(fd, p + done, left); });
}

bool writeFull(int fd, const void *buf, size_t n) {
  const auto *p = static_cast<const unsigned char *>(buf);
  return transferAll(n, true, [&](size_t done, size_t left) { return ::write(fd, p + done, left); });
}

bool readFullAt(int fd, void *buf, size_t n, uint64_t offset) {
  auto *p = static_cast<unsigned char *>(buf);
  return transferAll(n, false, [&](size_t done, size_t left) {
    // pread does not advance the descriptor, so each retry adds the bytes already done.
    return ::pread(fd, p + done, left, static_cast<off_t>(offset + done));
  });
}

bool writeFullAt(int fd, const void *buf, size_t n, uint64_t offset) {
  const auto *p = static_cast<const unsigned char *>(buf);
  return transferAll(n, true, [&](size_t done, size_t left) {
    return ::pwrite(fd, p + done, left, static_cast<off_t>(offset + done));
  });
}
