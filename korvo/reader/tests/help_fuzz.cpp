// Fuzz target: the compiled help file reader (header, topic pages, page lines and the
// decompiler) over the fuzzed bytes as a compiled file, and the compiler over them as a
// source, whose output must then read back topic for topic.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "korvo/reader/help.h"
#include "korvo/reader/helpfile.h"
#include "testsupport/fuzzinput.h"

namespace {

std::string scratch;
std::FILE *null_out = nullptr;

void set_up() {
  scratch = fuzzScratchDir("korvo-helpfuzz.");
  null_out = std::fopen("/dev/null", "w");
  // The compiler's progress lines would flood the fuzzer's output.
  if (!null_out || !std::freopen("/dev/null", "w", stdout)) std::abort();
}

void read_every_page(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return;
  std::vector<uint32_t> offsets;
  if (read_help_header(file, offsets) == HelpHeader::Ok) {
    std::vector<long> pages;
    std::string line;
    for (uint32_t offset : offsets) {
      if (scan_help_topic(file, offset, pages) != TopicScan::Ok) continue;
      for (long page : pages) {
        HelpLineReader reader(file);
        if (!reader.seek(page)) std::abort();
        for (int row = 0; row < 14 && reader.next(line, HELP_LINE_MAX); ++row) {
          if (line.size() > HELP_LINE_MAX) std::abort();
          const HelpLineKind kind = help_line_kind(line);
          if (kind == HelpLineKind::Page || kind == HelpLineKind::End) break;
        }
      }
    }
  }
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (scratch.empty()) set_up();
  const std::string input = scratch + "/input", compiled = scratch + "/compiled";
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  }
  read_every_page(input);
  decompile_help_file(input.c_str(), null_out, null_out);
  if (help_open(input.c_str())) help_close();

  // Every topic the compiler counts must start at its offset in what it wrote.
  const char *argv[] = {"-hc", input.c_str(), compiled.c_str()};
  if (help_compile(3, argv) != 0) std::abort();
  std::FILE *file = std::fopen(compiled.c_str(), "rb");
  if (!file) std::abort();
  std::vector<uint32_t> offsets;
  std::vector<long> pages;
  if (read_help_header(file, offsets) == HelpHeader::Ok) {
    for (uint32_t offset : offsets)
      if (scan_help_topic(file, offset, pages) == TopicScan::NotTopic) std::abort();
  } else {
    std::fseek(file, 0, SEEK_END);
    if (std::ftell(file) != 0) std::abort();
  }
  std::fclose(file);
  return 0;
}
