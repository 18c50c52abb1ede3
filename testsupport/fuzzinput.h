// What the fuzz targets share: one scratch directory for the whole run, files written
// from the fuzzer's bytes, and one input cut at NUL bytes into the texts of several files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Made from the prefix on the first call, removed when the run exits; aborts when it
// cannot be made.
const std::string &fuzzScratchDir(const char *prefix);
// Once per run: the scratch directory becomes the working directory and standard output,
// where the code under test reports, goes to the null device; aborts when it cannot.
void fuzzWorkInScratchDir(const char *prefix);
// Makes or truncates the file with the bytes; aborts when it cannot, since a target
// would go on with a stale file.
void fuzzWriteFile(const std::string &path, const void *data, size_t size);
// Exactly count pieces: each up to the next NUL, the last all that is left (NULs
// included); pieces past the end of the input are empty.
std::vector<std::string_view> splitAtNul(const uint8_t *data, size_t size, size_t count);
