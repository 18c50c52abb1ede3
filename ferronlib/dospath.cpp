// DOS path forms reduced to the host's: the drive letter and the second separator.
#include "ferronlib/dospath.h"

const char *lastPathSeparator(const char *path) {
  const char *last = nullptr;
  for (const char *p = path; *p; ++p)
    if (isPathSeparator(*p)) last = p;
  return last;
}

char driveLetter(const char *path) {
  char c = path[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // For an empty path c is NUL, so the test ends before path[1] is read.
  return c >= 'A' && c <= 'Z' && path[1] == ':' ? c : 0;
}

const char *skipDrive(const char *path) { return driveLetter(path) ? path + 2 : path; }

std::string hostPath(std::string_view path) {
  if (path.size() >= 2) {
    // A string_view need not end in NUL, so driveLetter gets a terminated copy of the first two
    // characters. "C:\a\b" becomes "/a/b", while "C:a" becomes the relative "a".
    const char two[3] = {path[0], path[1], '\0'};
    if (driveLetter(two)) path.remove_prefix(2);
  }
  std::string out(path);
  for (char &c : out)
    if (c == '\\') c = '/';
  return out;
}
