// routix fuzz target: the configuration reader and the route-file reader on arbitrary text,
// through the table steps and the writers, with every file served from the input itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "nodelist/routix/routix.h"

namespace {

std::string fileText;  // what every file named by the configuration reads as

routix::ReadStatus fuzzRead(const std::string &, std::string &raw, bool) {
  raw = fileText;
  return routix::ReadStatus::Ok;
}
bool fuzzExpand(const std::string &pattern, std::string &found) {
  found = pattern;
  return true;
}
const routix::RoutixIo fuzzIo = {fuzzRead, fuzzExpand};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The configuration is the text before the first NUL, the files' text what follows it.
  std::string in(reinterpret_cast<const char *>(data), size);
  size_t cut = in.find('\0');
  std::string config = in.substr(0, cut);
  fileText = cut == std::string::npos ? config : in.substr(cut + 1);
  static FILE *sink = std::fopen("/dev/null", "w");
  routix::Routix r;
  r.io = &fuzzIo;
  r.err = sink;
  r.maxRoutes = 500;  // keeps each run short; full tables are part of what is exercised
  r.configName = "fuzz.cfg";
  if (routix::readConfigText(r, routix::textMode(config)) == 0) {
    routix::adjustRoutes(r);
    if (r.haveDest) routix::writeRouting(r, 0);
  }
  return 0;
}
