// libFuzzer target: the GEcho reader. Inputs longer than a setup.ge record give both
// files; shorter ones are areafile.ge beside a valid setup.ge.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "korvo/config/arealist.h"
#include "korvo/config/cfgfile.h"
#include "korvo/config/loadcfg.h"
#include "korvo/config/tests/gecho_fixture.h"
#include "korvo/core/groups.h"
#include "korvo/core/records.h"

namespace {

void write_file(const std::string &name, const void *data, size_t size) {
  if (std::FILE *out = std::fopen(name.c_str(), "wb")) {
    std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
}

const std::string &scratch_dir() {
  static const std::string dir = [] {
    char name[] = "/tmp/korvoge.XXXXXX";
    const char *made = mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

void identity() {
  const std::string name = scratch_dir() + "/korvo.cfg";
  static const char text[] = "Name Fuzz\nAddress 2:5020/1\nQuickBBS /tmp\n";
  write_file(name, text, sizeof text - 1);
  if (std::FILE *in = std::fopen(name.c_str(), "r")) {
    parse_config_file(in);
    std::fclose(in);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &dir = scratch_dir();
  constexpr size_t setup_size = 5762;
  if (size > setup_size) {
    write_file(dir + "/setup.ge", data, setup_size);
    write_file(dir + "/areafile.ge", data + setup_size, size - setup_size);
  } else {
    GeSetupFile setup;
    setup.netmail_path = "/tmp/netmail";
    setup.akas = {{2, 5020, 1, 0}};
    const std::string bytes = setup.bytes();
    write_file(dir + "/setup.ge", bytes.data(), bytes.size());
    write_file(dir + "/areafile.ge", data, size);
  }
  free_configuration();
  free_groups();
  alloc_settings();
  identity();
  read_gecho_files(dir.c_str());
  return 0;
}
