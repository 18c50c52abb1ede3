// Fuzzes loadConfig. The input is up to three files separated by NUL bytes: "config"
// (loaded) and "inc1", "inc2" beside it in a fixture directory, so that includes and
// every keyword handler get exercised. A fatal configuration error unwinds back here
// instead of ending the process; every load must end, and release must be clean.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "testsupport/fuzzinput.h"
#include "veldra/veldra.h"

namespace {

struct FatalExit {
  int status;
};

[[noreturn]] void throwExit(int status) { throw FatalExit{status}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The loader reports on standard output; the fuzzer's own output stays readable.
  fuzzWorkInScratchDir("veldra-fuzz-load-");
  setConfigExitHandler(throwExit);
  static const char *const names[] = {"config", "inc1", "inc2"};
  std::vector<std::string_view> pieces = splitAtNul(data, size, 3);
  for (size_t i = 0; i < pieces.size(); ++i) fuzzWriteFile(names[i], pieces[i].data(), pieces[i].size());
  try {
    CfgSystem *config = loadConfig("config");
    releaseConfig(config);
  } catch (const FatalExit &) {
  }
  assignConfigVar("module", nullptr);
  return 0;
}
