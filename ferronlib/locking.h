// Byte-range locks on open files between processes, with retries and time-outs.
#pragma once
#include <cstdint>

int lockRegion(int handle, int64_t offset, int64_t length);
int unlockRegion(int handle, int64_t offset, int64_t length);
int lockRegionRetry(int handle, int64_t offset, int64_t length);
int lockRegionTimed(int handle, int64_t offset, int64_t length, int seconds);
int isShareResident();
