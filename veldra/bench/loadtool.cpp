// vld_load write AREAS FILE: writes the benchmark configuration of AREAS areas.
// vld_load load FILE: loads it with loadConfig and releases it, as a converter does;
// prints the number of echo areas. The speed comparison times the second beside
// wc -w of the same file.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "veldra/bench/benchconfig.h"
#include "veldra/veldra.h"

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "write") == 0) return writeBenchConfig(argv[3], std::atoi(argv[2])) ? 0 : 1;
  if (argc == 3 && std::strcmp(argv[1], "load") == 0) {
    CfgSystem *config = loadConfig(argv[2]);
    if (!config) return 1;
    std::printf("%zu echo areas\n", static_cast<size_t>(config->echoAreaCount()));
    releaseConfig(config);
    return 0;
  }
  std::fprintf(stderr, "usage: vld_load write AREAS FILE | vld_load load FILE\n");
  return 2;
}
