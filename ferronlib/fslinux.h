// The Linux forms of the file-system operations (fsops.h), each in the file of its
// subject; the table of them is linuxFileSystem. Not for callers: they go through the table.
#pragma once
#include "ferronlib/dirscan.h"

DirScan *linuxDirScanFirst(const char *pattern, int attributes);
int linuxDirScanNext(DirScan *scan);
void linuxDirScanClose(DirScan *scan);
int linuxLockRegion(int handle, int64_t offset, int64_t length);
int linuxUnlockRegion(int handle, int64_t offset, int64_t length);
int linuxLockRegionRetry(int handle, int64_t offset, int64_t length);
int linuxLockRegionTimed(int handle, int64_t offset, int64_t length, int seconds);
int linuxResizeOpenFile(int handle, int64_t size);
