// The directory scan on Linux: readdir over the pattern's directory, DOS wildcard
// matching of the last component, and the DOS attribute bits and packed times that
// callers written for DOS find-first/find-next expect.
#include "ferronlib/dirscan.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "ferronlib/fexist.h"

struct DirScanState {
  DIR *dir = nullptr;
  std::string pattern;
  int attributes = 0;
};

namespace {

unsigned char fold(char c) { return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))); }

// "*" any run, "?" one character, letters compared without case. Iterative with one
// backtrack point, so a long name and many stars stay linear in practice.
bool globMatch(const char *name, const char *pat) {
  const char *star = nullptr;
  const char *resume = nullptr;
  while (*name) {
    if (*pat == '*') {
      star = pat++;
      resume = name;
    } else if (*pat && (*pat == '?' || fold(*pat) == fold(*name))) {
      ++pat;
      ++name;
    } else if (star) {
      pat = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pat == '*') ++pat;
  return *pat == '\0';
}

// DOS lets a trailing ".*" stand for "no extension" too, so "*.*" matches "README".
bool dosMatch(const char *name, const std::string &pattern) {
  if (globMatch(name, pattern.c_str())) return true;
  size_t n = pattern.size();
  if (n >= 2 && pattern[n - 2] == '.' && pattern[n - 1] == '*')
    return globMatch(name, pattern.substr(0, n - 2).c_str());
  return false;
}

uint8_t attributesOf(const char *name, const struct stat &st) {
  uint8_t attr = 0;
  if (S_ISDIR(st.st_mode))
    attr |= DOS_ATTR_DIRECTORY;
  else
    attr |= DOS_ATTR_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) attr |= DOS_ATTR_READONLY;
  if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
    attr |= DOS_ATTR_HIDDEN;
  return attr;
}

// DOS packs years from 1980 in 7 bits; times outside that span are pinned to its ends.
void packDosTime(time_t when, uint16_t *dosTime, uint16_t *dosDate) {
  struct tm t;
  if (!localtime_r(&when, &t) || t.tm_year < 80) {
    *dosTime = 0;
    *dosDate = (1 << 5) | 1;
    return;
  }
  if (t.tm_year > 80 + 127) {
    *dosTime = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    *dosDate = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    return;
  }
  *dosTime = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
  *dosDate = static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

// Normal files always qualify; hidden, system and directory entries only when asked for.
bool qualifies(uint8_t attr, int mask) {
  const int special = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
  return (attr & special & ~mask) == 0;
}

// Advances to the next qualifying entry and copies it into the record.
bool findNext(DirScan *scan) {
  DirScanState *st = scan->findState;
  while (struct dirent *ent = readdir(st->dir)) {
    if (!dosMatch(ent->d_name, st->pattern)) continue;
    struct stat info;
    if (fstatat(dirfd(st->dir), ent->d_name, &info, 0) != 0) continue;
    // DOS directories hold only files and directories; a FIFO or device listed as a
    // plain file would hang or confuse callers that open what they find.
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) continue;
    uint8_t attr = attributesOf(ent->d_name, info);
    if (!qualifies(attr, st->attributes)) continue;
    scan->attribute = attr;
    packDosTime(info.st_mtime, &scan->time, &scan->date);
    scan->size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(info.st_size);
    std::strncpy(scan->name, ent->d_name, sizeof scan->name - 1);
    scan->name[sizeof scan->name - 1] = '\0';
    return true;
  }
  return false;
}

}  // namespace

DirScan *dirScanFirst(const char *pattern, int attributes) {
  if (!pattern) return nullptr;
  std::string path = dropDrive(pattern);
  for (char &c : path)
    if (c == '\\') c = '/';
  size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);

  DirScan *scan = new (std::nothrow) DirScan{};
  if (!scan) return nullptr;
  scan->findState = new (std::nothrow) DirScanState;
  if (!scan->findState) {
    delete scan;
    return nullptr;
  }
  scan->findState->pattern = slash == std::string::npos ? path : path.substr(slash + 1);
  scan->findState->attributes = attributes;
  scan->findState->dir = opendir(directory.c_str());
  if (!scan->findState->dir || !findNext(scan)) {
    dirScanClose(scan);
    return nullptr;
  }
  return scan;
}

DirScan *dirScanFirstFile(const char *pattern) { return dirScanFirst(pattern, 0); }

int dirScanNext(DirScan *scan) {
  if (!scan || !scan->findState || !scan->findState->dir) return -1;
  return findNext(scan) ? 0 : -1;
}

void dirScanClose(DirScan *scan) {
  if (!scan) return;
  if (scan->findState) {
    if (scan->findState->dir) closedir(scan->findState->dir);
    delete scan->findState;
  }
  delete scan;
}
