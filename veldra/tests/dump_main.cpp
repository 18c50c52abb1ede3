// veldra_dump [config]: loads a configuration (the search order when none is named)
// and prints it as field=value lines; used to write the expected dumps of the tests.
#include <cstdio>

#include "veldra/tests/dump.h"

int main(int argc, char **argv) {
  CfgSystem *config = loadConfig(argc > 1 ? argv[1] : nullptr);
  if (!config) return 1;
  std::fputs(dumpConfig(config).c_str(), stdout);
  releaseConfig(config);
  return 0;
}
