// Files written beside their place and renamed over the old one when complete.
#include "ferronlib/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "ferronlib/fdio.h"

namespace {

// Room for the suffix within a name of at most 255 bytes.
constexpr size_t kBaseNameRoom = 240;

mode_t currentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string directoryOf(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The new name is made durable too: after a crash the directory holds the old file or the
// new one. A file system that cannot sync a directory loses nothing it had.
void syncDirectory(const std::string &path) {
  std::string dir = directoryOf(path);
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int renameNoReplace(const char *from, const char *to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // File systems without the flag: a hard link fails on an existing name as well.
  if (::link(from, to) != 0) return -1;
  ::unlink(from);  // the file is in place; a second name left behind loses nothing
  return 0;
}

ReplacementFile::~ReplacementFile() { discard(); }

bool ReplacementFile::open(const char *target, unsigned mode, unsigned flags) {
  discard();
  target_ = target;
  flags_ = flags;
  inPlace_ = false;
  struct stat st;
  bool exists = ::stat(target, &st) == 0;
  if (flags & REPLACE_EXCLUSIVE) {
    struct stat any;
    if (::lstat(target, &any) == 0) {
      errno = EEXIST;
      return false;
    }
  } else if (exists && !S_ISREG(st.st_mode) && (flags & REPLACE_DEVICES_IN_PLACE)) {
    fd_ = ::open(target, O_WRONLY | O_TRUNC | O_CLOEXEC);
    inPlace_ = fd_ >= 0;
    return inPlace_;
  }
  mode_ = mode & ~currentUmask() & 0777;
  // The file replaced is the one under the name: a link gives way, its target keeps its rights.
  struct stat own;
  if ((flags & REPLACE_KEEP_MODE) && ::lstat(target, &own) == 0 && S_ISREG(own.st_mode)) mode_ = own.st_mode & 0777;
  if (flags & REPLACE_SECRET) mode_ &= mode;

  std::string base = target_.substr(directoryOf(target_).size());
  if (base.size() > kBaseNameRoom) base.resize(kBaseNameRoom);
  std::string pattern = directoryOf(target_) + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return false;
  temp_ = name.data();
  return true;
}

FILE *ReplacementFile::stream() {
  if (!file_ && fd_ >= 0) file_ = ::fdopen(fd_, "w");
  return file_;
}

bool ReplacementFile::write(const void *data, size_t size) { return writeFull(fd_, data, size); }

// Closes the stream or the descriptor; false with the errno of the first failure.
bool ReplacementFile::closeFile() {
  bool ok = true;
  int saved = 0;
  if (file_) {
    if (std::fflush(file_) != 0 || std::ferror(file_)) {
      ok = false;
      saved = errno ? errno : EIO;
    }
  }
  // A device or pipe written in place cannot always be synced, and need not be.
  if (ok && !inPlace_ && fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL) {
    ok = false;
    saved = errno;
  }
  if (ok && !inPlace_ && fd_ >= 0 && ::fchmod(fd_, mode_) != 0) {
    ok = false;
    saved = errno;
  }
  int closed = file_ ? std::fclose(file_) : (fd_ >= 0 ? ::close(fd_) : 0);
  if (ok && closed != 0) {
    ok = false;
    saved = errno;
  }
  file_ = nullptr;
  fd_ = -1;
  if (!ok) errno = saved;
  return ok;
}

bool ReplacementFile::commit() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  bool ok = closeFile();
  if (ok && !temp_.empty()) {
    int placed = (flags_ & REPLACE_EXCLUSIVE) ? renameNoReplace(temp_.c_str(), target_.c_str())
                                              : ::rename(temp_.c_str(), target_.c_str());
    ok = placed == 0;
    if (ok) {
      temp_.clear();
      syncDirectory(target_);
    }
  }
  if (!ok) {
    int saved = errno;
    discard();
    errno = saved;
  }
  return ok;
}

void ReplacementFile::discard() {
  int saved = errno;
  if (file_) std::fclose(file_);
  else if (fd_ >= 0) ::close(fd_);
  file_ = nullptr;
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  errno = saved;
}
