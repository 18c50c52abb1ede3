// Loading a configuration of 10,000 areas: the line engine, the keywords and add_area.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "korvo/config/cfgfile.h"
#include "korvo/config/loadcfg.h"
#include "korvo/core/records.h"
#include "testsupport/files.h"
#include "testsupport/scratch.h"

namespace {

std::string write_config(int areas) {
  static const TempDir dir("korvobench.");
  const std::string name = dir.path("korvo.cfg");
  std::string text = "Name \"Bench User\"\nAddress 2:5020/1\nAreaExcl JUNK.*\n";
  for (int i = 0; i < areas; i++)
    text += "Squish e \"Area number " + std::to_string(i) + "\" /mail/area" + std::to_string(i) +
            " AREA." + std::to_string(i) + "\n";
  // Every tenth area defined twice: the merge path.
  for (int i = 0; i < areas; i += 10)
    text += "Jam e Again /MAIL/AREA" + std::to_string(i) + "/ AGAIN\n";
  return spit(name, text) ? name : "";
}

void BM_LoadAreas(benchmark::State &state) {
  const std::string name = write_config(static_cast<int>(state.range(0)));
  {
    // The progress marks go to the null device while the loads run.
    StdoutSilenced quiet;
    for (auto _ : state) {
      free_configuration();
      alloc_settings();
      std::FILE *file = std::fopen(name.c_str(), "r");
      parse_config_file(file);
      std::fclose(file);
      benchmark::DoNotOptimize(reader_switches->word[SW_AREA_COUNT]);
    }
  }
  state.SetComplexityN(state.range(0));
  std::remove(name.c_str());
}
BENCHMARK(BM_LoadAreas)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);

}  // namespace
