// A fresh configuration, configuration text through the line engine, charset map files
// and program runs for the reader tests.
#include "korvo/config/tests/cfgfixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "korvo/config/cfgfile.h"
#include "korvo/config/loadcfg.h"
#include "korvo/core/records.h"
#include "testsupport/files.h"

// Gives the tests a clean configuration, runs text or commands and builds charset map bytes. A
// test calls fresh_configuration first and parse_config_text after it, since the parser fills the
// settings set up there. The helpers make no test assertions: on failure they return early, or
// give -1 or an empty list, so the caller's own checks have to notice.
void fresh_configuration() {
  free_configuration();
  alloc_settings();
}

void parse_config_text(const std::string &dir, const std::string &text) {
  const std::string name = dir + "/test.cfg";
  if (!spit(name, text)) return;
  std::FILE *file = std::fopen(name.c_str(), "r");
  if (!file) return;
  std::fflush(stdout);
  parse_config_file(file);
  std::fflush(stdout);
  std::fclose(file);
}

// Returns -1 when the pipe cannot be opened or the command did not exit normally. Standard error
// is not collected.
int run_capture(const std::string &command, std::string &output) {
  output.clear();
  std::FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> report_area_lines(const std::string &out) {
  const std::string rule(79, '-');
  std::vector<std::string> lines;
  size_t at = out.find(rule + "\n");
  if (at == std::string::npos) return lines;
  at += rule.size() + 1;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    // For a last line without a line end, end is npos; substr then stops at the end of the text.
    lines.push_back(out.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

namespace {

// A name fills exactly 8 bytes: longer ones are cut, shorter ones padded with zeros, and one of 8
// characters has no closing zero.
void put_name(std::string &out, const std::string &name) {
  std::string field = name.substr(0, 8);
  field.resize(8, '\0');
  out += field;
}

void put_u16(std::string &out, int value, bool little) {
  const char lo = static_cast<char>(value & 0xFF), hi = static_cast<char>((value >> 8) & 0xFF);
  out += little ? std::string{lo, hi} : std::string{hi, lo};
}

}  // namespace

// The header takes 12 bytes and each table 288: 32 of table header and 128 pairs. Tests that cut a
// file short count on these sizes.
std::string map_file(const std::string &local, const std::vector<TableSpec> &tables, bool little) {
  std::string out;
  out += static_cast<char>(little ? 1 : 0);
  out += std::string(3, '\0');
  put_name(out, local);
  for (const TableSpec &t : tables) {
    out += std::string(4, '\0');
    put_u16(out, t.version, little);
    put_u16(out, t.level, little);
    out += std::string(8, '\0');
    put_name(out, t.from);
    put_name(out, t.to);
    std::string entries;
    const int base = t.level == 1 ? 0 : 128;
    for (int i = 0; i < 128; i++) {
      entries += '\0';
      entries += static_cast<char>(base + i);
    }
    for (const auto &ch : t.changes) {
      // Only the low seven bits pick the pair: 0xE4 is 228, 228 % 128 is 100, so bytes 200 and 201
      // change.
      entries[2 * (ch[0] % 128)] = static_cast<char>(ch[1]);
      entries[2 * (ch[0] % 128) + 1] = static_cast<char>(ch[2]);
    }
    out += entries;
  }
  return out;
}
