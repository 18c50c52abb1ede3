// The settings report: the banner, the main settings, the addresses, the switches the
// report names and one line per area, composed in memory and written in one piece.
#include "korvo/config/report.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ferronlib/fdio.h"
#include "korvo/config/loadcfg.h"
#include "korvo/core/addrtext.h"
#include "korvo/core/console.h"
#include "korvo/core/records.h"
#include "korvo/core/version.h"

namespace {

// Unset settings are null pointers, and passing null for %s is undefined behaviour, so optional
// texts go through here.
const char *or_not_set(const char *text) { return text ? text : "<not set>"; }

const char *base_type_name(int32_t type) {
  switch (type) {
    case BASE_MSG: return "fido";
    case BASE_HUDSON: return "hudson";
    case BASE_SQUISH: return "squish";
    // JAM has no name of its own here and appears as "other".
    default: return "other";
  }
}

// Takes any stream and checks none of its writes; dump_settings learns of a failure when it closes
// the stream. It relies on load_config having made sure that a primary address exists.
void write_report(std::FILE *out, int macro_count) {
  const ReaderSettings &s = *reader_settings;
  const int32_t *sw = reader_switches->word;
  std::fprintf(out, "\n%s;%s %s\n", reader_version, " Mail Reader",
               (std::string("Compiled on ") + build_date_text()).c_str());
  std::fprintf(out, "%s\n", std::string(73, '-').c_str());
  std::fprintf(out, "Screen size       : %d columns, %d rows\n", console_info.cols, console_info.rows);
  std::fprintf(out, "User              : \"%s\" (%s)\n", or_not_set(s.word[SET_USER_NAME]),
               addr_to_text(primary_address()));
  std::fprintf(out, "Origin            : \"%s\"\n", or_not_set(s.word[SET_ORIGIN]));
  std::fprintf(out, "Macros            : %d macros defined\n", macro_count);
  // Filled by remember_start_dir shortly before the report; without a readable working directory
  // it may still be unset.
  std::fprintf(out, "Home directory    : %s\n", or_not_set(s.word[SET_START_DIR]));
  std::fprintf(out, "Quote string      : \"%s\"\n", or_not_set(s.word[SET_QUOTE]));
  std::fprintf(out, "Export file       : %s (default)\n", or_not_set(s.word[SET_EXPORT_FILE]));
  std::fprintf(out, "Config file       : %s\n", or_not_set(s.word[SET_CONFIG_FILE]));
  std::fprintf(out, "Echotoss log      : %s\n", or_not_set(s.word[SET_ECHOTOSS]));
  std::fprintf(out, "Template file     : %s\n", or_not_set(s.word[SET_TEMPLATE]));
  std::fprintf(out, "Swap path         : %s\n", or_not_set(s.word[SET_SWAP_PATH]));
  std::fprintf(out, "Help file         : %s\n", or_not_set(s.word[SET_HELP_FILE]));
  std::fprintf(out, "Command processor : %s\n", or_not_set(s.word[SET_COMSPEC]));
  std::fprintf(out, "External editor   : %s\n", or_not_set(s.word[SET_EDITOR]));
  std::fprintf(out, "QuickBBS path     : %s\n", or_not_set(s.word[SET_QUICKBBS]));

  std::fprintf(out, "\nAddresses                 : %d addresses configured\n", sw[SW_ADDRESS_COUNT]);
  for (int32_t i = 0; i < sw[SW_ADDRESS_COUNT]; i++)
    std::fprintf(out, "%s\n", addr_to_text(&own_addresses[i]));
  const int32_t areas = sw[SW_AREA_COUNT];
  std::fprintf(out, "\nAreas                     : %d area%s configured\n", areas,
               areas == 1 ? "" : "s");

  static const struct {
    const char *label;
    // Index into the switch words. The numbers must be kept in step with the switch layout, since
    // nothing ties a label to its switch. Lines print in the order given here, not by index: 44 is
    // followed by 57 and 58, then 45.
    int word;
  } lines[] = {
      {"Generate MSGIDs", 23},           {"Generate Opus time stamps", 24},
      {"Show hidden lines", 25},         {"Show SEEN-BY lines", 26},
      {"Show origin lines", 27},         {"Show tearlines", 28},
      {"Confirm deletes, aborts", 29},   {"Show date arrived", 30},
      {"Show current address", 31},      {"Use lastread/current", 32},
      {"Quote quotes", 33},              {"Save original carbon copy", 34},
      {"Save raw carbon copy", 35},      {"Chop end of quoted msgs", 36},
      {"Use \"HardQuotes\" feature", 37}, {"Show paragraph markers", 38},
      {"Show end-of-line markers", 39},  {"Show real message numbers", 40},
      {"Enable mouse support", 41},      {"Expand tab character", 42},
      {"Only show CRs in editor", 43},   {"Generate PID", 44},
      {"Generate echo tearlines", 57},   {"Generate echo origins", 58},
      {"Generate SOT/EOT", 45},          {"Show system time", 46},
      {"Show file hdrs on import", 47},  {"Msg num at top of screen", 48},
      {"Show status bar", 49},           {"Perform address lookup", 50},
      {"Format external messages", 51},  {"Exact match in area list", 52},
      {"Generate echomail FLAGS", 53},   {"Generate netmail Via", 54},
      {"Domain in origin line", 55},     {"Key right to next unread", 56},
  };
  // Labels are padded to 26 columns to line up the colons: "Generate PID" has 12 characters and
  // gets 14 blanks. Any non-zero word counts as "Yes".
  for (const auto &line : lines)
    std::fprintf(out, "%-26s: %s\n", line.label, sw[line.word] ? "Yes" : "No");
  std::fprintf(out, "%s\n", std::string(79, '-').c_str());
  // Follows the table as it now stands, so areas appear in sorted order if sorting is on. A Hudson
  // area from the FastEcho or GEcho files has no path and shows "<not set>".
  for (int32_t i = 0; i < areas; i++) {
    const AreaRec &a = area_table[i];
    std::fprintf(out, "%s: %s (%s)\n", or_not_set(a.tag), or_not_set(a.path),
                 base_type_name(a.base_type));
  }
}

// A report that does not reach its reader (a full device, a closed stream) is a failure
// and must not end like a finished one.
[[noreturn]] void report_failure(int error) {
  // Written to stderr, because standard output may be the very stream that failed. Status 1 tells
  // this apart from a finished report, 0, and from a configuration error, 255.
  std::fprintf(stderr, "Error! Could not write the settings report: %s\n", std::strerror(error));
  std::exit(1);
}

}  // namespace

// Never returns: the process ends with 0 once the report is written, or through report_failure.
void dump_settings(int macro_count) {
  // The memory stream sets both variables, and they can be relied on only after it is flushed or
  // closed, so they are not used before the fclose below.
  char *text = nullptr;
  size_t size = 0;
  std::FILE *out = open_memstream(&text, &size);
  if (!out) report_failure(errno);
  write_report(out, macro_count);
  // Closing writes out what is still buffered, so running out of memory while the report grew
  // shows up here, before any of it is printed.
  if (std::fclose(out) != 0) report_failure(errno);
  // Earlier output (progress marks) goes first; the report follows as one block, where a
  // line-buffered terminal stream would write it line by line.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) report_failure(errno ? errno : EIO);
  // Goes straight to the descriptor, past stdio's buffer. That is why stdout has to be flushed
  // first: text still waiting there would otherwise come out after the report.
  if (!writeFull(STDOUT_FILENO, text, size)) report_failure(errno);
  // The stream's buffer belongs to the caller once the stream is closed, and fclose does not
  // release it.
  std::free(text);
  std::exit(0);
}

