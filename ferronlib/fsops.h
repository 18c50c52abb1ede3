// The directory scan, region locks and file sizing of the running program as one table:
// the Linux forms unless the program installs another system's (korvo2e its OS/2 layer's),
// so that the libraries over them, the message bases above all, stay built once.
#pragma once
#include <cstdint>

#include "ferronlib/dirscan.h"

struct FileSystemOps {
  const char *name;
  // A new scan holding the first entry that matches the pattern under the attribute mask
  // (the DOS find rule), or null when nothing matches or memory is short.
  DirScan *(*dirScanFirst)(const char *pattern, int attributes);
  // 0 when the record now holds the next entry, -1 at the end or for a null scan.
  int (*dirScanNext)(DirScan *scan);
  // Ends the search and frees the record; null is allowed.
  void (*dirScanClose)(DirScan *scan);
  // One attempt to lock the byte range of an open descriptor for it: 0 or -1.
  int (*lockRegion)(int handle, int64_t offset, int64_t length);
  int (*unlockRegion)(int handle, int64_t offset, int64_t length);
  // Waits until the range is free and locks it: 0; -1 when waiting cannot help.
  int (*lockRegionRetry)(int handle, int64_t offset, int64_t length);
  // Waits up to the seconds for the range: 0, or non-zero when it stayed held.
  int (*lockRegionTimed)(int handle, int64_t offset, int64_t length, int seconds);
  // Sets the size of an open file and leaves its position: 0, else non-zero.
  int (*resizeOpenFile)(int handle, int64_t size);
};

extern const FileSystemOps linuxFileSystem;

// Installs a program's forms before the first call; null goes back to the Linux forms.
void setFileSystemOps(const FileSystemOps *ops);
const FileSystemOps *fileSystemOps();
