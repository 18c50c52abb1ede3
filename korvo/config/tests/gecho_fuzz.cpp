// libFuzzer target: the GEcho reader. Inputs longer than a setup.ge record give both
// files; shorter ones are areafile.ge beside a valid setup.ge.
#include <cstdint>
#include <string>

#include "korvo/config/arealist.h"
#include "korvo/config/cfgfile.h"
#include "korvo/config/loadcfg.h"
#include "korvo/config/tests/cfgfixture.h"
#include "korvo/config/tests/gecho_fixture.h"
#include "korvo/core/groups.h"
#include "korvo/core/records.h"
#include "testsupport/fuzzinput.h"

// Passes one input to the GEcho reader through real files in a scratch directory, resetting
// configuration and groups first so that areas do not pile up from run to run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &dir = fuzzScratchDir("korvoge.");
  constexpr size_t setup_size = 5762;
  if (size > setup_size) {
    fuzzWriteFile(dir + "/setup.ge", data, setup_size);
    fuzzWriteFile(dir + "/areafile.ge", data + setup_size, size - setup_size);
  } else {
    // An input of exactly 5762 bytes comes here too, since a split would leave nothing for
    // areafile.ge.
    GeSetupFile setup;
    setup.netmail_path = "/tmp/netmail";
    setup.akas = {{2, 5020, 1, 0}};
    const std::string bytes = setup.bytes();
    fuzzWriteFile(dir + "/setup.ge", bytes.data(), bytes.size());
    fuzzWriteFile(dir + "/areafile.ge", data, size);
  }
  free_configuration();
  free_groups();
  alloc_settings();
  // The address is required: without one the reader exits the process, which would stop the
  // fuzzing run.
  parse_config_text(dir, "Name Fuzz\nAddress 2:5020/1\nQuickBBS /tmp\n");
  read_gecho_files(dir.c_str());
  return 0;
}
