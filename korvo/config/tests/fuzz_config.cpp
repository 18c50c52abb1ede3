// libFuzzer target: the configuration line engine with its keywords, and the areas.bbs
// and squish.cfg readers, over the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "korvo/config/arealist.h"
#include "korvo/config/cfgfile.h"
#include "korvo/config/loadcfg.h"
#include "korvo/config/tests/cfgfixture.h"
#include "korvo/core/charset.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "testsupport/fuzzinput.h"

namespace {

const std::string &fuzz_file() {
  static const std::string name = fuzzScratchDir("korvofuzz.") + "/input";
  return name;
}

// Lines that would open other files (which could be endless devices) or end the
// process are not what this target explores.
bool acceptable(const std::string &text) {
  std::string lower = text;
  downcase_str(lower.data());
  return lower.find("include") == std::string::npos && lower.find("areafile") == std::string::npos &&
         lower.find("quick") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  if (!acceptable(text)) return 0;
  fuzzWriteFile(fuzz_file(), data, size);

  free_configuration();
  alloc_settings();
  std::FILE *prelude = std::fopen(fuzz_file().c_str(), "r");
  if (!prelude) return 0;
  // Name and address first so that area lines are taken rather than fatal.
  parse_config_text(fuzzScratchDir("korvofuzz."), "Name Fuzz\nAddress 2:5020/1\n");
  parse_config_file(prelude);
  std::fclose(prelude);
  read_areas_bbs(fuzz_file().c_str());
  read_squish_cfg(fuzz_file().c_str());
  free_charset_map_set(read_charset_map_file(fuzz_file().c_str()));
  return 0;
}
