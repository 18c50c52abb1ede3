// File tests and creation of a whole directory path.
#pragma once
#include <cstdint>
#include <ctime>

// A leading drive "X:" is dropped (the one emulated drive is the root); makeDirPath
// takes both "/" and "\" as separators.

// The path without its drive: the one emulated drive stands for the root, so its letter
// carries no meaning on this machine.
const char *dropDrive(const char *path);

int fileExists(const char *path);
int isDirectory(const char *path);
int64_t fileLength(const char *path);
time_t fileModTime(const char *path);
int makeDirPath(const char *path);
