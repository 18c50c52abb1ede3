// Whole files for the tests: read at once, written at once.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The bytes of the file; empty when it cannot be read.
std::string slurp(const std::string &path);
// Makes or truncates the file and writes the bytes; false when that fails.
bool spit(const std::string &path, std::string_view bytes);
bool spit(const std::string &path, const void *data, size_t size);
