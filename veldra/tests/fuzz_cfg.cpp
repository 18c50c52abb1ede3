// Fuzzes the configuration file reader. The input is up to four files separated by
// NUL bytes: "config" (read first) and "inc1" to "inc3" in a fixture directory, so
// that includes, loops between them, conditions and variables all get exercised.
// Every reading must end (no include loop), and no line may hold a line feed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "veldra/veldra.h"

namespace {

std::string fixture;

void removeFixture() {
  for (const char *name : {"config", "inc1", "inc2", "inc3"}) unlink((fixture + "/" + name).c_str());
  rmdir(fixture.c_str());
}

const char *fixtureDir() {
  static std::string dir = [] {
    char pattern[] = "/tmp/veldra-fuzz-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (!made || chdir(made) != 0) std::abort();
    // The reader reports on both streams; keep the fuzzer's own output readable.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    fixture = made;
    std::atexit(removeFixture);
    return fixture;
  }();
  return dir.c_str();
}

void writeFile(const char *name, const char *data, size_t size) {
  FILE *f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fixtureDir();
  static const char *const names[] = {"config", "inc1", "inc2", "inc3"};
  const char *bytes = reinterpret_cast<const char *>(data);
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const void *nul = start < size ? std::memchr(bytes + start, 0, size - start) : nullptr;
    size_t end = nul ? static_cast<size_t>(static_cast<const char *>(nul) - bytes) : size;
    if (i == 3) end = size;
    writeFile(names[i], bytes + start, start < end ? end - start : 0);
    start = end < size ? end + 1 : size;
  }

  parseErrorFlag = 0;
  if (init_conf("config") != 0) std::abort();
  while (char *line = nextConfigLine()) {
    if (std::strchr(line, '\n')) __builtin_trap();
    // What the dispatcher does with each line: expand its variables.
    char *expanded = expandConfigVars(line);
    std::free(expanded);
  }
  finishConfigReading();
  assignConfigVar("module", nullptr);
  return 0;
}
