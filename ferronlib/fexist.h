// File tests and creation of a whole directory path.
#pragma once
#include <cstdint>
#include <ctime>

int fileExists(const char *path);
int isDirectory(const char *path);
int64_t fileLength(const char *path);
time_t fileModTime(const char *path);
int makeDirPath(const char *path);
