// The directory scan on Linux: readdir over the pattern's directory, DOS wildcard
// matching of the last component, and the DOS attribute bits and packed times that
// callers written for DOS find-first/find-next expect.
#include "ferronlib/dirscan.h"

#include "ferronlib/dosdate.h"
#include "ferronlib/dospath.h"
#include "ferronlib/fslinux.h"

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

// Advances to the next qualifying entry and copies it into the record.
bool findNext(DirScan *scan) {
  DirScanState *st = scan->findState;
  while (struct dirent *ent = readdir(st->dir)) {
    if (!dosNameMatch(st->pattern.c_str(), ent->d_name)) continue;
    struct stat info;
    if (fstatat(dirfd(st->dir), ent->d_name, &info, 0) != 0) continue;
    // DOS directories hold only files and directories; a FIFO or device listed as a
    // plain file would hang or confuse callers that open what they find.
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) continue;
    uint8_t attr = dosAttributesOf(ent->d_name, info.st_mode);
    if (!dosFindQualifies(attr, st->attributes)) continue;
    scan->attribute = attr;
    localDosStamp(info.st_mtime, &scan->date, &scan->time);
    scan->size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(info.st_size);
    std::strncpy(scan->name, ent->d_name, sizeof scan->name - 1);
    scan->name[sizeof scan->name - 1] = '\0';
    return true;
  }
  return false;
}

}  // namespace

namespace {

unsigned char fold(char c) { return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

// Iterative with one backtrack point, so a long name and many stars stay linear in
// practice.
bool dosWildMatch(const char *pat, const char *name) {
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

bool dosNameMatch(const char *pattern, const char *name) {
  if (dosWildMatch(pattern, name)) return true;
  size_t n = std::strlen(pattern);
  if (n >= 2 && pattern[n - 2] == '.' && pattern[n - 1] == '*')
    return dosWildMatch(std::string(pattern, n - 2).c_str(), name);
  return false;
}

uint8_t dosAttributesOf(const char *name, unsigned mode) {
  uint8_t attr = 0;
  if (S_ISDIR(mode))
    attr |= DOS_ATTR_DIRECTORY;
  else if (S_ISREG(mode))
    attr |= DOS_ATTR_ARCHIVE;
  else
    attr |= DOS_ATTR_SYSTEM;
  if (!(mode & S_IWUSR)) attr |= DOS_ATTR_READONLY;
  if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
    attr |= DOS_ATTR_HIDDEN;
  return attr;
}

bool dosFindQualifies(uint8_t attributes, int mask) {
  const int special = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
  return (attributes & special & ~mask) == 0;
}

DirScan *linuxDirScanFirst(const char *pattern, int attributes) {
  if (!pattern) return nullptr;
  std::string path = hostPath(pattern);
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
    linuxDirScanClose(scan);
    return nullptr;
  }
  return scan;
}

DirScan *dirScanFirstFile(const char *pattern) { return dirScanFirst(pattern, 0); }

int linuxDirScanNext(DirScan *scan) {
  if (!scan || !scan->findState || !scan->findState->dir) return -1;
  return findNext(scan) ? 0 : -1;
}

void linuxDirScanClose(DirScan *scan) {
  if (!scan) return;
  if (scan->findState) {
    if (scan->findState->dir) closedir(scan->findState->dir);
    delete scan->findState;
  }
  delete scan;
}
