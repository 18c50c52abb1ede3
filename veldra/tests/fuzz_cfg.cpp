// Fuzzes the configuration file reader. The input is up to four files separated by
// NUL bytes: "config" (read first) and "inc1" to "inc3" in a fixture directory, so
// that includes, loops between them, conditions and variables all get exercised.
// Every reading must end (no include loop), and no line may hold a line feed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testsupport/fuzzinput.h"
#include "veldra/veldra.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The reader reports on standard output; the fuzzer's own output stays readable.
  fuzzWorkInScratchDir("veldra-fuzz-");
  static const char *const names[] = {"config", "inc1", "inc2", "inc3"};
  std::vector<std::string_view> pieces = splitAtNul(data, size, 4);
  for (size_t i = 0; i < pieces.size(); ++i) fuzzWriteFile(names[i], pieces[i].data(), pieces[i].size());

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
