// Fuzzes loadConfig. The input is up to three files separated by NUL bytes: "config"
// (loaded) and "inc1", "inc2" beside it in a fixture directory, so that includes and
// every keyword handler get exercised. A fatal configuration error unwinds back here
// instead of ending the process; every load must end, and release must be clean.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "veldra/veldra.h"

namespace {

struct FatalExit {
  int status;
};

[[noreturn]] void throwExit(int status) { throw FatalExit{status}; }

std::string fixture;

void removeFixture() {
  for (const char *name : {"config", "inc1", "inc2"}) unlink((fixture + "/" + name).c_str());
  rmdir(fixture.c_str());
}

void prepare() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  char pattern[] = "/tmp/veldra-fuzz-load-XXXXXX";
  const char *made = mkdtemp(pattern);
  if (!made || chdir(made) != 0) std::abort();
  // The loader reports on standard output; keep the fuzzer's own output readable.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  fixture = made;
  std::atexit(removeFixture);
  setConfigExitHandler(throwExit);
}

void writeFile(const char *name, const char *data, size_t size) {
  FILE *f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  prepare();
  static const char *const names[] = {"config", "inc1", "inc2"};
  const char *bytes = reinterpret_cast<const char *>(data);
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const void *nul = start < size ? std::memchr(bytes + start, 0, size - start) : nullptr;
    size_t end = nul ? static_cast<size_t>(static_cast<const char *>(nul) - bytes) : size;
    if (i == 2) end = size;
    writeFile(names[i], bytes + start, start < end ? end - start : 0);
    start = end < size ? end + 1 : size;
  }
  try {
    CfgSystem *config = loadConfig("config");
    releaseConfig(config);
  } catch (const FatalExit &) {
  }
  assignConfigVar("module", nullptr);
  return 0;
}
