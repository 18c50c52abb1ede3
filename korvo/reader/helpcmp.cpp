// The help compiler (-hc), which puts a table of topic offsets in front of the help text,
// and the decompiler (-hi), which prints a compiled file's topics back as text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ferronlib/replace.h"
#include "korvo/core/textfile.h"
#include "korvo/reader/help.h"
#include "korvo/reader/helpfile.h"

namespace {

// The source as the compiled file carries it, and where its topics begin in that text.
struct HelpSource {
  std::string text;
  std::vector<size_t> topic_starts;
};

// The source is text: a CR before a LF is dropped and ^Z ends it, as DOS reads it.
bool read_source(std::FILE *file, HelpSource &source) {
  TextLineReader reader(file);
  std::string line;
  while (reader.next(line, SIZE_MAX)) {
    if (help_line_kind(line) == HelpLineKind::Begin) source.topic_starts.push_back(source.text.size());
    source.text += line;
  }
  return !std::ferror(file);
}

void put_u32(std::string &out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

// Header, topic table and text, each topic's offset counted in the compiled file.
std::string compiled_head(const HelpSource &source) {
  const size_t count = source.topic_starts.size();
  std::string head = {'c', 'z', '\0', static_cast<char>(count & 0xFF), static_cast<char>(count >> 8 & 0xFF)};
  const size_t body = static_cast<size_t>(HELP_HEADER_SIZE) + 4 * count;
  for (size_t start : source.topic_starts) put_u32(head, static_cast<uint32_t>(body + start));
  return head;
}

int fail(const char *format, const char *name) {
  std::fflush(stdout);
  std::fprintf(stderr, format, name, std::strerror(errno));
  return 1;
}

int fail_pass(const char *message) {
  std::printf(" error!\n");
  std::fflush(stdout);
  std::fputs(message, stderr);
  return 1;
}

int compile(const char *source_name, const char *target_name) {
  std::FILE *in = std::fopen(source_name, "rb");
  if (!in) return fail("HELPCMP: Error opening help source file, '%s' : %s\n", source_name);
  // A failed compile leaves the old help in place; a device is written in place.
  ReplacementFile out;
  if (!out.open(target_name, kDataFileMode, REPLACE_KEEP_MODE | REPLACE_DEVICES_IN_PLACE) ||
      !out.stream()) {
    std::fclose(in);
    return fail("HELPCMP: Error opening help target file, '%s' : %s\n", target_name);
  }
  std::printf("\nHELPCMP: Compiling, pass one (reading)...");
  std::fflush(stdout);
  HelpSource source;
  bool read_ok;
  try {
    read_ok = read_source(in, source);
  } catch (const std::bad_alloc &) {
    std::fclose(in);
    return fail_pass("HELPCMP: Memory allocation failure!\n");
  }
  std::fclose(in);
  if (!read_ok) {
    std::printf(" error!\n");
    return fail("HELPCMP: Error reading help source file, '%s' : %s\n", source_name);
  }
  std::printf(" done.\n");

  const size_t topics = source.topic_starts.size();
  if (topics > 0) {
    std::printf("HELPCMP: Compiling %zu topics, pass two (writing)...", topics);
    std::fflush(stdout);
    // The table holds a 16-bit count and 32-bit offsets.
    if (topics > static_cast<size_t>(HELP_MAX_TOPICS)) return fail_pass("HELPCMP: Too many topics (at most 65535)!\n");
    if (HELP_HEADER_SIZE + 4 * topics + source.text.size() > UINT32_MAX)
      return fail_pass("HELPCMP: Help source file too large!\n");
    const std::string head = compiled_head(source);
    if (std::fwrite(head.data(), 1, head.size(), out.stream()) != head.size() ||
        std::fwrite(source.text.data(), 1, source.text.size(), out.stream()) != source.text.size()) {
      std::printf(" error!\n");
      return fail("HELPCMP: Error writing help target file, '%s' : %s\n", target_name);
    }
  }
  if (!out.commit()) {
    if (topics > 0) std::printf(" error!\n");
    return fail("HELPCMP: Error writing help target file, '%s' : %s\n", target_name);
  }
  if (topics > 0) std::printf(" done.\n");
  return 0;
}

}  // namespace

int help_compile(int argc, const char *const *argv) {
  std::printf("Korvo help file compiler\n");
  if (argc < 3) {
    std::printf("\nUsage: KORVO -hc <source> <target>\n");
    return 0;
  }
  const int status = compile(argv[1], argv[2]);
  std::fflush(stdout);
  return status;
}

int help_decompile(int argc, const char *const *argv) {
  std::printf("Korvo help file decompiler\n");
  if (argc < 2) {
    std::printf("\nUsage: KORVO -hi <source>\n");
    return 0;
  }
  std::fflush(stdout);
  return decompile_help_file(argv[1], stdout, stderr);
}
