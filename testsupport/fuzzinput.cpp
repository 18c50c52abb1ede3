// The fuzz targets' scratch directory, input files and NUL-separated inputs.
#include "testsupport/fuzzinput.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "testsupport/files.h"
#include "testsupport/scratch.h"

const std::string &fuzzScratchDir(const char *prefix) {
  // A failure to make it escapes as an exception and so ends the run; the exit removes it.
  static const TempDir dir(prefix);
  return dir.path();
}

void fuzzWorkInScratchDir(const char *prefix) {
  static bool done = false;
  if (done) return;
  done = true;
  if (chdir(fuzzScratchDir(prefix).c_str()) != 0) std::abort();
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

void fuzzWriteFile(const std::string &path, const void *data, size_t size) {
  if (!spit(path, data, size)) std::abort();
}

std::vector<std::string_view> splitAtNul(const uint8_t *data, size_t size, size_t count) {
  std::vector<std::string_view> pieces;
  std::string_view rest(reinterpret_cast<const char *>(data), size);
  for (size_t i = 0; i < count; ++i) {
    size_t end = i + 1 == count ? rest.size() : std::min(rest.find('\0'), rest.size());
    pieces.push_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return pieces;
}
