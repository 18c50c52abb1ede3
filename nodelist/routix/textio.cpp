// routix files: text-mode reading, nodelist name patterns, and the temporary file that replaces
// the destination in one rename.
#include "nodelist/routix/routix.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace routix {

std::string textMode(std::string_view raw) {
  // DOS-made files keep their CR LF and a closing ^Z on Linux; the parsers must never see them.
  size_t eof = raw.find('\x1a');
  if (eof != std::string_view::npos) raw = raw.substr(0, eof);
  std::string out;
  out.reserve(raw.size());
  size_t from = 0;
  for (size_t cr; (cr = raw.find('\r', from)) != std::string_view::npos; from = cr + 1) {
    out.append(raw.substr(from, cr - from));
    if (cr + 1 >= raw.size() || raw[cr + 1] != '\n') out.push_back('\r');
  }
  out.append(raw.substr(from));
  return out;
}

bool LineCursor::next(std::string_view &out) {
  if (pos >= text.size()) return false;
  size_t room = std::min(maxLen, text.size() - pos);
  size_t nl = text.find('\n', pos);
  if (nl != std::string_view::npos && nl - pos < room) {
    out = text.substr(pos, nl - pos);
    pos = nl + 1;
  } else {
    out = text.substr(pos, room);
    pos += room;
    // A piece that stops right before its line feed still owns it.
    if (pos < text.size() && text[pos] == '\n' && room == maxLen) ++pos;
  }
  return true;
}

std::string hostPath(const std::string &name) {
  std::string p = name;
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')))
    p.erase(0, 2);
  for (char &c : p)
    if (c == '\\') c = '/';
  return p;
}

bool readTextFile(Routix &r, const std::string &name, std::string &text) {
  std::string raw;
  if (!r.io->readFile(hostPath(name), raw)) return false;
  text = textMode(raw);
  return true;
}

namespace {

bool hostReadFile(const std::string &name, std::string &raw) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return false;
  }
  raw.clear();
  if (S_ISREG(st.st_mode)) raw.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    raw.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// DOS file name matching: case-insensitive, "?" one character, "*" any run.
bool wildMatch(const char *s, const char *p) {
  const char *star = nullptr, *resume = nullptr;
  while (*s) {
    if (*p == '*') {
      star = p++;
      resume = s;
    } else if (*p && (*p == '?' || fold(*p) == fold(*s))) {
      ++p;
      ++s;
    } else if (star) {
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == 0;
}

bool hostExpandPattern(const std::string &pattern, std::string &found) {
  size_t slash = pattern.rfind('/');
  std::string dir = slash == std::string::npos ? "." : pattern.substr(0, slash == 0 ? 1 : slash);
  std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  DIR *d = opendir(dir.c_str());
  if (!d) return false;
  std::string best;
  bool any = false;
  while (struct dirent *de = readdir(d)) {
    std::string name = de->d_name;
    bool ok = wildMatch(name.c_str(), mask.c_str());
    // "*.*" also takes names without a dot, as on DOS.
    if (!ok && name.find('.') == std::string::npos) ok = wildMatch((name + ".").c_str(), mask.c_str());
    if (!ok) continue;
    std::string path = slash == std::string::npos ? name : pattern.substr(0, slash + 1) + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (!any || std::strcmp(path.c_str(), best.c_str()) > 0) best = path;
    any = true;
  }
  closedir(d);
  if (any) found = best;
  return any;
}

int hostCreateTemp(const std::string &name) {
  // The name is predictable, so it is only ever created exclusively; a stale regular file from
  // an earlier run is cleared first, anything else makes the open fail.
  struct stat st;
  if (lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(name.c_str());
  return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void hostRemoveFile(const std::string &name) { unlink(name.c_str()); }

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes, flushes and closes; the descriptor is closed in every case.
bool finishFile(int fd, std::string_view data, mode_t mode, bool setMode) {
  bool ok = writeAll(fd, data);
  if (ok && setMode && fchmod(fd, mode) != 0) ok = false;
  if (ok && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) ok = false;
  if (close(fd) != 0) ok = false;
  return ok;
}

}  // namespace

const RoutixIo hostIo = {
    .readFile = hostReadFile,
    .expandPattern = hostExpandPattern,
    .createTemp = hostCreateTemp,
    .removeFile = hostRemoveFile,
};

void discardTemp(Routix &r) {
  if (r.tempFd >= 0) {
    close(r.tempFd);
    r.tempFd = -1;
    r.io->removeFile(hostPath(r.tempName));
  }
}

int commitDestination(Routix &r) {
  std::string content = r.destHead;
  content += r.out;
  content += r.destTail;
  std::string dest = hostPath(r.destName), temp = hostPath(r.tempName);
  struct stat st;
  bool haveMode = stat(dest.c_str(), &st) == 0;
  mode_t mode = haveMode ? (st.st_mode & 07777) : 0644;
  int fd = r.tempFd;
  r.tempFd = -1;
  if (!finishFile(fd, content, mode, haveMode)) {
    int e = errno;
    r.io->removeFile(temp);
    message(r, "\nUnable to write temp file \"%s\": %s.\n", r.tempName.c_str(), std::strerror(e));
    return 1;
  }
  if (rename(temp.c_str(), dest.c_str()) == 0) return 0;
  if (errno != EXDEV) {
    int e = errno;
    r.io->removeFile(temp);
    message(r, "\nUnable to replace dest file \"%s\": %s.\n", r.destName.c_str(), std::strerror(e));
    return 1;
  }
  // TempFile lies on another file system: write a second copy beside the destination so that
  // the replacement stays a single rename.
  r.io->removeFile(temp);
  std::string beside = dest + ".XXXXXX";
  std::vector<char> tmpl(beside.begin(), beside.end());
  tmpl.push_back(0);
  fd = mkstemp(tmpl.data());
  if (fd < 0 || !finishFile(fd, content, mode, haveMode) || rename(tmpl.data(), dest.c_str()) != 0) {
    int e = errno;
    if (fd >= 0) unlink(tmpl.data());
    message(r, "\nUnable to replace dest file \"%s\": %s.\n", r.destName.c_str(), std::strerror(e));
    return 1;
  }
  return 0;
}

}  // namespace routix
