// Loading a generated configuration of n areas, n/10 links and n/100 groups: the
// time must grow linearly with n.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/scratch.h"
#include "veldra/bench/benchconfig.h"
#include "veldra/veldra.h"

namespace {

// One scratch directory for every size, made before TEMP points into it.
const TempDir &scratch() {
  static const TempDir dir("veldra-bench-");
  return dir;
}

void BM_LoadConfig(benchmark::State &state) {
  const TempDir &dir = scratch();
  const std::string path = dir.path("config");
  if (!writeBenchConfig(path, static_cast<int>(state.range(0)))) std::abort();
  // A clean configuration prints nothing; only the temporary directory must exist.
  setenv("TEMP", dir.path().c_str(), 1);
  for (auto _ : state) {
    CfgSystem *config = loadConfig(path.c_str());
    if (!config) std::abort();
    benchmark::DoNotOptimize(config->echoAreaCount());
    releaseConfig(config);
  }
  state.SetComplexityN(state.range(0));
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(BM_LoadConfig)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
