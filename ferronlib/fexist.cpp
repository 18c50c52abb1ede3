// File tests by stat and creation of every directory of a path. Paths may come in
// DOS form: a leading drive "X:" is dropped, and makeDirPath splits at "/" and "\".
#include "ferronlib/fexist.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <string>

namespace {

bool statPath(const char *path, struct stat *st) {
  return path && stat(dropDrive(path), st) == 0;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

const char *dropDrive(const char *path) {
  if (!path) return path;
  const unsigned char c = static_cast<unsigned char>(path[0]);
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return letter && path[1] == ':' ? path + 2 : path;
}

int fileExists(const char *path) {
  struct stat st;
  return statPath(path, &st) && S_ISREG(st.st_mode) ? 1 : 0;
}

int isDirectory(const char *path) {
  struct stat st;
  return statPath(path, &st) && S_ISDIR(st.st_mode) ? 1 : 0;
}

int64_t fileLength(const char *path) {
  struct stat st;
  return statPath(path, &st) ? static_cast<int64_t>(st.st_size) : -1;
}

time_t fileModTime(const char *path) {
  struct stat st;
  return statPath(path, &st) ? st.st_mtime : static_cast<time_t>(-1);
}

int makeDirPath(const char *path) {
  if (!path || !*path) return 1;
  std::string copy = dropDrive(path);
  for (char &c : copy)
    if (c == '\\') c = '/';
  if (copy.empty() || copy.back() != '/') copy += '/';
  // The first character is never a component of its own: a leading "/" is the root.
  for (size_t i = 1; i < copy.size(); ++i) {
    if (!isSeparator(copy[i])) continue;
    std::string prefix = copy.substr(0, i);
    struct stat st;
    if (stat(prefix.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      return 1;
    }
    if (mkdir(prefix.c_str(), 0777) != 0) {
      // Another process may have created it between the test and the mkdir.
      if (errno == EEXIST && stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      return 1;
    }
  }
  return 0;
}
