// Paths that may come in DOS form. The one emulated drive stands for the root, so a
// leading drive "X:" carries no meaning and is dropped before a file is opened; "/" and
// "\" both separate the parts of a path.
#pragma once
#include <string>
#include <string_view>

inline bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

// The last "/" or "\" of path, or null.
const char *lastPathSeparator(const char *path);

// The drive letter (upper case) when path starts with a letter and a colon, else 0. Only
// a leading letter names a drive: a colon elsewhere is part of a name.
char driveLetter(const char *path);
// path past its drive, or path itself.
const char *skipDrive(const char *path);

// The path as this system opens it: the drive dropped, every "\" made "/".
std::string hostPath(std::string_view path);
