// Read-only binary files of the lookups: an owning handle and a positioned read that
// reports a short read as a failure, so that a truncated file is never read past.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

struct NlFileClose {
  void operator()(std::FILE *file) const { std::fclose(file); }
};
using NlFile = std::unique_ptr<std::FILE, NlFileClose>;

inline NlFile open_read_file(const char *path) { return NlFile(std::fopen(path, "rb")); }

// True only when all size bytes at offset were read.
inline bool read_at(std::FILE *file, int64_t offset, void *buffer, size_t size) {
  if (offset < 0 || fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(buffer, 1, size, file) == size;
}
