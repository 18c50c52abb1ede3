// A second process that holds a region lock, for the tests of every form of the locks: it
// opens the file itself (an inherited descriptor would share the lock) and holds the range
// with the Linux form until it is told to let go, or for holdMs.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ferronlib/fsops.h"
#include "ferronlib/mstimer.h"

class LockHolder {
 public:
  LockHolder(const std::string &file, int64_t offset, int64_t length, int holdMs = -1) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release_[1]);
      int fd = open(file.c_str(), O_RDWR);
      char ok = fd >= 0 && linuxFileSystem.lockRegion(fd, offset, length) == 0 ? 'y' : 'n';
      if (write(ready[1], &ok, 1) != 1) _exit(2);
      if (holdMs >= 0) {
        sleepMs(static_cast<unsigned>(holdMs));
      } else {
        char c;
        while (read(release_[0], &c, 1) < 0) {
        }
      }
      _exit(0);
    }
    close(ready[1]);
    close(release_[0]);
    char ok = 'n';
    if (read(ready[0], &ok, 1) != 1) ok = 'n';
    close(ready[0]);
    locked_ = ok == 'y';
  }
  ~LockHolder() { release(); }
  LockHolder(const LockHolder &) = delete;
  LockHolder &operator=(const LockHolder &) = delete;
  void release() {
    if (pid_ <= 0) return;
    close(release_[1]);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  bool locked_ = false;
};
