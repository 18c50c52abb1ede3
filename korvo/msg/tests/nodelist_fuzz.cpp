// Fuzz target: V7 lookups over a fuzzed index and data file, and the user-list lookup over
// the same bytes. Input: a 16-bit index length, the index, then the data file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "korvo/msg/nodelist.h"
#include "korvo/core/records.h"
#include "korvo/core/xalloc.h"
#include "testsupport/fuzzinput.h"

namespace {

// Empty until the first input arrives, which is how the entry point knows that set_up has yet to
// run.
std::string scratch;

void spit(const char *name, const uint8_t *bytes, size_t size) {
  std::ofstream out(scratch + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes), static_cast<std::streamsize>(size));
}

const LookupScreen choose_first = {
    [](int, int, const char *, const char *, int, int) { return true; },
    [] {},
    [] { return false; },
    [](int, int, int, int, char **lines, int, int, const char *) { return lines[0] ? 0 : -1; },
};

void set_up() {
  scratch = fuzzScratchDir("korvo-v7fuzz.");
  alloc_settings();
  reader_settings->word[SET_NODE_PATH] = checked_strdup(scratch.c_str());
  reader_settings->word[SET_NODELIST] = checked_strdup("nodex");
  reader_settings->word[SET_NODELIST2] = checked_strdup("sysop.ndx");
  lookup_screen = choose_first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (scratch.empty()) set_up();
  if (size < 2) return 0;
  // The length is little-endian and capped at the bytes that follow it: with 10 bytes of input and
  // a stored length of 500, the index takes 8 and the data file is empty.
  const size_t index_size = std::min<size_t>(size - 2, static_cast<size_t>(data[0] | data[1] << 8));
  const uint8_t *index = data + 2, *rest = index + index_size;
  const size_t rest_size = size - 2 - index_size;
  spit("nodex.ndx", index, index_size);
  // The same bytes serve as both indexes, so the address search and the name search each meet the
  // fuzzed tree.
  spit("sysop.ndx", index, index_size);
  spit("nodex.dat", rest, rest_size);
  spit("users.lst", rest, rest_size);

  char out[V7_INFO_SIZE];
  for (AddrRec a : {AddrRec{2, 5020, 10, 0, nullptr, ADDR_FTN}, AddrRec{2, 5020, 10, 7, nullptr, ADDR_FTN},
                    AddrRec{1, 1, 1, 0, nullptr, ADDR_FTN}, AddrRec{3, 0, 0, 0, nullptr, ADDR_FTN}}) {
    v7_sysop_of_addr(&a, out);
    v7_system_info(&a, out);
  }
  for (const char *name : {"John Smith", "Last Node", "Smith"}) {
    AddrRec a = v7_addr_of_name(name);
    std::free(a.domain);
  }
  V7Record record;
  // The offset is the first data byte, 0 to 255, so it can fall inside the file or past its end.
  // Without data there is no byte to read, hence the 0.
  read_v7_record(&record, (scratch + "/nodex.dat").c_str(), rest_size ? rest[0] : 0);

  AddrRec result{};
  char name[40] = "John Smith";
  nodelist_lookup(&result, name, sizeof name, (scratch + "/users.lst").c_str());
  std::free(result.domain);
  return 0;
}
