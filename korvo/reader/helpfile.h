// The compiled help file as the viewer and the decompiler read it: the header with its
// topic table, lines from a file position, and the pages of one topic.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// "cz", a zero byte, the topic count (u16); then one u32 offset per topic; then the text.
constexpr long HELP_HEADER_SIZE = 5;
constexpr int HELP_MAX_TOPICS = 65535;
// Source lines are at most this long; the viewer keeps no more of a line.
constexpr size_t HELP_LINE_MAX = 254;
constexpr size_t HELP_HIGH_MARK = 5;  // "*High"

enum class HelpLineKind { Text, Begin, Page, End, High };
// The markers are tested on the start of the line only.
HelpLineKind help_line_kind(const std::string &line);

// Lines of an open binary file from a position, each without its LF and a CR before it.
class HelpLineReader {
 public:
  explicit HelpLineReader(std::FILE *file) : file_(file) {}
  bool seek(long position);
  // False at the end of the file with nothing read. Of a longer line only the first cap
  // bytes are kept; the rest is passed over.
  bool next(std::string &line, size_t cap = SIZE_MAX);
  long position() const { return position_; }

 private:
  std::FILE *file_;
  long position_ = 0;
};

enum class HelpHeader { Ok, Short, NotHelp };
// Reads the header and the topic table; the table is read only when the file is long
// enough to hold it.
HelpHeader read_help_header(std::FILE *file, std::vector<uint32_t> &offsets);

enum class TopicScan {
  Ok,
  Unreadable,  // nothing could be read at the topic's offset
  NotTopic,    // the line there is no "*Begin" line
  NoEnd,       // the file ends before the topic's "*End" line
};
// The file positions of the topic's pages: after its "*Begin" line, and after each
// "*Page" line up to its "*End" line.
TopicScan scan_help_topic(std::FILE *file, uint32_t offset, std::vector<long> &pages);

// The -hi job on one file, printing to out and reporting to err; the exit status.
int decompile_help_file(const char *path, std::FILE *out, std::FILE *err);
