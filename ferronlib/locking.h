// Byte-range locks on open files between processes, with retries and time-outs.
#pragma once
#include <cstdint>

// These go through the installed file-system forms (fsops.h). Ranges must have a length
// of at least 1. In the Linux forms the waiting ones give up with -1 at once when the
// failure is not a range held elsewhere (a bad descriptor or range).
int lockRegion(int handle, int64_t offset, int64_t length);
int unlockRegion(int handle, int64_t offset, int64_t length);
int lockRegionRetry(int handle, int64_t offset, int64_t length);
int lockRegionTimed(int handle, int64_t offset, int64_t length, int seconds);
int isShareResident();
