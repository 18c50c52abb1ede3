// libFuzzer target: the FastEcho 1.45 reader on any bytes as its configuration file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "korvo/config/arealist.h"
#include "korvo/config/cfgfile.h"
#include "korvo/config/loadcfg.h"
#include "korvo/core/groups.h"
#include "korvo/core/records.h"

namespace {

std::string scratch_file(const char *suffix) {
  char name[] = "/tmp/korvofe.XXXXXX";
  const int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  return std::string(name) + suffix;
}

void write_file(const std::string &name, const void *data, size_t size) {
  if (std::FILE *out = std::fopen(name.c_str(), "wb")) {
    std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
}

// An own address and a name, so that the reader reads rather than ends the process.
void identity() {
  static const std::string name = scratch_file(".cfg");
  static const char text[] = "Name Fuzz\nAddress 2:5020/1\nQuickBBS /tmp\n";
  write_file(name, text, sizeof text - 1);
  if (std::FILE *in = std::fopen(name.c_str(), "r")) {
    parse_config_file(in);
    std::fclose(in);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string file = scratch_file("");
  write_file(file, data, size);
  free_configuration();
  free_groups();
  alloc_settings();
  identity();
  read_fastecho_cfg(file.c_str());
  return 0;
}
