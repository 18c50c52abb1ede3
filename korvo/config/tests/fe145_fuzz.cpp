// libFuzzer target: the FastEcho 1.45 reader on any bytes as its configuration file.
#include <cstdint>
#include <string>

#include "korvo/config/arealist.h"
#include "korvo/config/cfgfile.h"
#include "korvo/config/loadcfg.h"
#include "korvo/config/tests/cfgfixture.h"
#include "korvo/core/groups.h"
#include "korvo/core/records.h"
#include "testsupport/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string file = fuzzScratchDir("korvofe.") + "/fastecho.cfg";
  fuzzWriteFile(file, data, size);
  free_configuration();
  free_groups();
  alloc_settings();
  // An own address and a name, so that the reader reads rather than ends the process.
  parse_config_text(fuzzScratchDir("korvofe."), "Name Fuzz\nAddress 2:5020/1\nQuickBBS /tmp\n");
  read_fastecho_cfg(file.c_str());
  return 0;
}
