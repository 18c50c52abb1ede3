// Loading a generated configuration of n areas, n/10 links and n/100 groups: the
// time must grow linearly with n.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/scratch.h"
#include "veldra/veldra.h"

namespace {

std::string writeConfig(int areas) {
  static const TempDir dir("veldra-bench-");
  std::string path = dir.path("config");
  FILE *f = std::fopen(path.c_str(), "w");
  if (!f) std::abort();
  const int links = areas / 10, groups = areas / 100;
  std::fprintf(f, "address 2:5000/1\nlinkdefaults\npassword secret\nlinkdefaults end\n");
  for (int i = 0; i < links; ++i)
    std::fprintf(f, "link L%d\naka 2:%d/%d\nlevel %d\npktpwd p%d\n", i, 5001 + i / 100, i % 100 + 1, i % 7, i);
  for (int g = 0; g < groups; ++g) std::fprintf(f, "areagroup G%d G%d.*\n", g, g);
  for (int g = 0; g < groups; g += 10) std::fprintf(f, "areagroupdefaults G%d -b jam -p 30\n", g);
  for (int i = 0; i < areas; ++i) {
    int a = i % links, b = (i * 7 + 3) % links;
    std::fprintf(f, "echoarea G%d.AREA%d /msg/area%d -g G%d -d \"Area %d\" 2:%d/%d 2:%d/%d -r\n", i % groups, i, i,
                 i % groups, i, 5001 + a / 100, a % 100 + 1, 5001 + b / 100, b % 100 + 1);
  }
  std::fclose(f);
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
