// Whole-buffer transfers on a file descriptor, taken up again after a signal. A short
// count (end of file, a full disk) is a failure; a write that takes no byte at all fails
// with errno EIO, so that a caller can always report errno.
#pragma once
#include <cstddef>
#include <cstdint>

bool readFull(int fd, void *buf, size_t n);
bool writeFull(int fd, const void *buf, size_t n);
// The same at a file offset, leaving the descriptor's own position alone.
bool readFullAt(int fd, void *buf, size_t n, uint64_t offset);
bool writeFullAt(int fd, const void *buf, size_t n, uint64_t offset);
