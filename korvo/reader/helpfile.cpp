// Reading a compiled help file: header, topic table, lines and topic pages, for the
// viewer and the decompiler alike. A damaged file gives an error result, never a read
// past its end.
#include "korvo/reader/helpfile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// A line shorter than the mark compares unequal, so "*En" does not match "*End".
bool starts_with(const std::string &line, const char *mark) {
  return line.compare(0, std::strlen(mark), mark) == 0;
}

}  // namespace

// Case counts and whatever follows the mark is ignored: "*Endless" is an End line, "*end" is Text.
// A line with an unknown star word is Text too.
HelpLineKind help_line_kind(const std::string &line) {
  if (line.empty() || line[0] != '*') return HelpLineKind::Text;
  if (starts_with(line, "*Begin")) return HelpLineKind::Begin;
  if (starts_with(line, "*Page")) return HelpLineKind::Page;
  if (starts_with(line, "*End")) return HelpLineKind::End;
  if (starts_with(line, "*High")) return HelpLineKind::High;
  return HelpLineKind::Text;
}

bool HelpLineReader::seek(long position) {
  // A successful seek also clears the stream's end-of-file state, so a file read to its end can be
  // read again. After a failure position_ keeps its old value.
  if (position < 0 || fseeko(file_, position, SEEK_SET) != 0) return false;
  position_ = position;
  return true;
}

bool HelpLineReader::next(std::string &line, size_t cap) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::getc(file_)) != EOF) {
    // Every byte counts, including the LF, a dropped CR and what exceeds cap, so position() is the
    // true start of the next line. "*Page" with CR LF at 100 leaves it at 107.
    ++position_;
    any = true;
    if (c == '\n') break;
    if (line.size() < cap) line.push_back(static_cast<char>(c));
  }
  // Files compiled from CR LF text elsewhere keep the CR.
  if (!line.empty() && line.back() == '\r' && c == '\n') line.pop_back();
  // True for an empty line and for a last line without LF; only a call that reads no byte gives
  // false.
  return any;
}

HelpHeader read_help_header(std::FILE *file, std::vector<uint32_t> &offsets) {
  offsets.clear();
  unsigned char head[HELP_HEADER_SIZE];
  if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(head, 1, sizeof head, file) != sizeof head)
    return HelpHeader::Short;
  if (head[0] != 'c' || head[1] != 'z') return HelpHeader::NotHelp;
  // Low byte first: bytes 2 and 1 give 258 topics.
  const size_t count = static_cast<size_t>(head[3] | head[4] << 8);
  struct stat st;
  // Checked before the table is allocated: three topics need at least 5 + 12 = 17 bytes.
  if (fstat(fileno(file), &st) != 0 || st.st_size < HELP_HEADER_SIZE + static_cast<off_t>(4 * count))
    return HelpHeader::Short;
  std::vector<unsigned char> table(4 * count);
  if (count && std::fread(table.data(), 1, table.size(), file) != table.size()) return HelpHeader::Short;
  // Filled only once the whole table is in, so every result but Ok leaves offsets empty.
  offsets.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const unsigned char *p = &table[4 * i];
    // Each byte is widened before its shift, since a high byte of 0x80 or more would not fit a
    // signed int. The offsets themselves are not checked here; scan_help_topic finds those that
    // lead nowhere.
    offsets[i] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
  return HelpHeader::Ok;
}

TopicScan scan_help_topic(std::FILE *file, uint32_t offset, std::vector<long> &pages) {
  pages.clear();
  HelpLineReader reader(file);
  std::string line;
  if (!reader.seek(static_cast<long>(offset)) || !reader.next(line, HELP_LINE_MAX)) return TopicScan::Unreadable;
  if (help_line_kind(line) != HelpLineKind::Begin) return TopicScan::NotTopic;
  // A page starts after its marker line: "*Begin" plus LF at 100 puts the first page at 107.
  pages.push_back(reader.position());
  while (reader.next(line, HELP_LINE_MAX)) {
    const HelpLineKind kind = help_line_kind(line);
    if (kind == HelpLineKind::End) return TopicScan::Ok;
    if (kind == HelpLineKind::Page) pages.push_back(reader.position());
  }
  // Pages found before the end of the file are dropped, so callers get positions only with Ok.
  pages.clear();
  return TopicScan::NoEnd;
}

namespace {

// Prints the lines of one page as the viewer would show them, with the "*High" marks.
void print_page(std::FILE *file, long start, std::FILE *out) {
  HelpLineReader reader(file);
  std::string line;
  if (!reader.seek(start)) return;
  // No cap here, unlike in the viewer: long lines are printed whole.
  while (reader.next(line)) {
    const HelpLineKind kind = help_line_kind(line);
    if (kind == HelpLineKind::Page || kind == HelpLineKind::End) return;
    if (line.empty()) continue;
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
  }
}

}  // namespace

int decompile_help_file(const char *path, std::FILE *out, std::FILE *err) {
  std::FILE *file = std::fopen(path, "rb");
  if (!file) {
    std::fprintf(err, "HELPINFO: Error opening help source file, '%s' : %s\n", path, std::strerror(errno));
    return 1;
  }
  int status = 0;
  std::vector<uint32_t> offsets;
  if (read_help_header(file, offsets) != HelpHeader::Ok) {
    std::fprintf(err, "HELPINFO: '%s' is not a compiled help file\n", path);
    status = 1;
  }
  std::vector<long> pages;
  // After a bad header offsets is empty, so the loop does nothing and the file is still closed
  // below.
  for (uint32_t offset : offsets) {
    const TopicScan scan = scan_help_topic(file, offset, pages);
    // An offset that leads to some other line is passed over without changing the exit status.
    if (scan == TopicScan::NotTopic) continue;
    if (scan != TopicScan::Ok) {
      std::fprintf(err, "HELPINFO: Input line too long!\n");
      status = 1;
      continue;
    }
    for (long page : pages) print_page(file, page, out);
  }
  std::fclose(file);
  // The writes in print_page are not checked one by one; the flush and the stream's error flag
  // catch a failure here. The stream stays open for the caller.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "HELPINFO: Error writing the help text : %s\n", std::strerror(errno));
    status = 1;
  }
  return status;
}
