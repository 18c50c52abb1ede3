// routix files: text-mode reading, nodelist name patterns, and the new destination that
// replaces the old one in one rename.
#include "nodelist/routix/routix.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdarg>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ferronlib/dirscan.h"
#include "ferronlib/dospath.h"
#include "ferronlib/replace.h"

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

ReadStatus readPlainTextFile(Routix &r, const std::string &name, std::string &text) {
  std::string raw;
  ReadStatus st = r.io->readFile(hostPath(name), raw, true);
  if (st == ReadStatus::Ok) text = textMode(raw);
  return st;
}

bool readTextFile(Routix &r, const std::string &name, std::string &text) {
  std::string raw;
  if (r.io->readFile(hostPath(name), raw, false) != ReadStatus::Ok) return false;
  text = textMode(raw);
  return true;
}

namespace {

ReadStatus hostReadFile(const std::string &name, std::string &raw, bool plainOnly) {
  // Not blocking in the open: a pipe with no writer must not hold the run before it is refused.
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | (plainOnly ? O_NONBLOCK : 0));
  if (fd < 0) return ReadStatus::NotOpened;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return ReadStatus::NotOpened;
  }
  if (plainOnly && !S_ISREG(st.st_mode)) {
    close(fd);
    return ReadStatus::NotPlain;
  }
  raw.clear();
  // A plain file is read as far as it reached when opened, so one that grows meanwhile ends.
  size_t left = plainOnly ? static_cast<size_t>(st.st_size) : SIZE_MAX;
  if (S_ISREG(st.st_mode)) raw.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  while (left > 0) {
    ssize_t n = read(fd, buf, std::min(sizeof buf, left));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return ReadStatus::NotOpened;
    }
    if (n == 0) break;
    raw.append(buf, static_cast<size_t>(n));
    left -= static_cast<size_t>(n);
  }
  close(fd);
  return ReadStatus::Ok;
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
    bool ok = dosWildMatch(mask.c_str(), name.c_str());
    // "*.*" also takes names without a dot, as on DOS.
    if (!ok && name.find('.') == std::string::npos) ok = dosWildMatch(mask.c_str(), (name + ".").c_str());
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

}  // namespace

const RoutixIo hostIo = {
    .readFile = hostReadFile,
    .expandPattern = hostExpandPattern,
};

int commitDestination(Routix &r) {
  std::string content = r.destHead;
  content += r.out;
  content += r.destTail;
  std::string dest = hostPath(r.destName);
  // Private to this run, so that a parallel run can neither remove it nor rename it.
  ReplacementFile out;
  if (!out.open(dest.c_str(), kDataFileMode, REPLACE_KEEP_MODE)) {
    message(r, "\nUnable to open temp file \"%s.XXXXXX\": %s.\n", r.destName.c_str(), std::strerror(errno));
    return 1;
  }
  if (!out.write(content.data(), content.size())) {
    int e = errno;
    message(r, "\nUnable to write temp file \"%s\": %s.\n", out.tempPath().c_str(), std::strerror(e));
    return 1;
  }
  if (!out.commit()) {
    message(r, "\nUnable to replace dest file \"%s\": %s.\n", r.destName.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace routix
