// Loading a generated configuration of n areas, n/10 links and n/100 groups: the
// time must grow linearly with n.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "veldra/bench/benchconfig.h"
#include "veldra/veldra.h"

namespace {

std::string writeConfig(int areas) {
  char dir[] = "/tmp/veldra-bench-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  std::string path = std::string(dir) + "/config";
  if (!writeBenchConfig(path, areas)) std::abort();
  return path;
}

void BM_LoadConfig(benchmark::State &state) {
  const std::string path = writeConfig(static_cast<int>(state.range(0)));
  // A clean configuration prints nothing; only the temporary directory must exist.
  setenv("TEMP", path.substr(0, path.rfind('/')).c_str(), 1);
  for (auto _ : state) {
    CfgSystem *config = loadConfig(path.c_str());
    if (!config) std::abort();
    benchmark::DoNotOptimize(config->echoAreaCount());
    releaseConfig(config);
  }
  state.SetComplexityN(state.range(0));
  std::remove(path.c_str());
  rmdir(path.substr(0, path.rfind('/')).c_str());
}

}  // namespace

BENCHMARK(BM_LoadConfig)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
