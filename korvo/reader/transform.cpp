// uudecode and the hex dump of the current message.
#include "korvo/reader/transform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "ferronlib/dospath.h"
#include "korvo/ui/dialog.h"
#include "korvo/ui/events.h"

namespace {

// The boxes edit names of at most 64 characters; the buffers keep the last one.
constexpr int NAME_LENGTH = 64;
// Shorter than the box's limit, so an offered name fits uudecode_name uncut and the later
// comparison of the two can succeed.
constexpr size_t UU_NAME_MAX = 63;
constexpr size_t DUMP_WIDTH = 16;
// The offset takes 8 columns, the hex digits 32 and the blanks after the groups 4, which makes 44;
// one more blank sets the text apart.
constexpr size_t DUMP_TEXT_COLUMN = 45;

char uudecode_name[NAME_LENGTH + 1];
char hexdump_name[NAME_LENGTH + 1];

bool line_end(char c) { return c == '\0' || c == '\n' || c == '\r'; }
// '\t' to '\r' takes in the line ends, so "begin 644\n" runs out of text and yields no name
// instead of a line feed as the name.
bool scan_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool has_lf(const TextLine *l) { return l->text && std::strchr(l->text, '\n'); }

void warn_not_written() {
  message_box("", "WARNING: Could not write to file", "  Ok  ", nullptr, nullptr);
}

const TextLine *find_begin_line(const MsgRec *m, std::string &name) {
  for (const TextLine *l = m->first_line; l; l = l->next)
    if (uu_begin_name(l->text, name)) return l;
  return nullptr;
}

// The target of the decoded file, or null (nothing is said then). A name that exists is
// overwritten only when the user says so; the name the message offered is never followed
// through a symbolic link, and a new file never replaces one that appeared meanwhile.
std::FILE *open_uudecode_target(const char *typed, bool offered) {
  const char *path = skipDrive(typed);
  if (!*path) return nullptr;
  struct stat st {};
  // lstat does not follow links, so even a link that points nowhere counts as existing and brings
  // up the question.
  const bool exists = lstat(path, &st) == 0;
  if (exists && message_box("", "File exists. Overwrite?", "Yes", "No", nullptr) != MSGBOX_FIRST)
    return nullptr;
  int flags = O_WRONLY | O_CREAT | (exists ? O_TRUNC : O_EXCL);
  if (offered) flags |= O_NOFOLLOW;
  const int fd = open(path, flags, 0666);
  if (fd < 0) return nullptr;
  std::FILE *file = fdopen(fd, "wb");
  // On success the stream owns fd and fclose closes both; only a failed fdopen leaves it to be
  // closed here.
  if (!file) close(fd);
  return file;
}

// The lines after the begin line into the file; a line the display wrapped is put back
// together first. False after a failed write.
bool decode_lines(const TextLine *begin, std::FILE *file) {
  std::string line;
  unsigned char bytes[UU_LINE_BYTES];
  for (const TextLine *l = begin->next; l; l = l->next) {
    if (l->text) line += l->text;
    // A piece without a line feed waits for the next one: "$0V" and "%T\"@``\n" are decoded as one
    // line. The last line is decoded even without a line feed, as nothing is left to join.
    if (!has_lf(l) && l->next) continue;
    const int n = uudecode_line(line.c_str(), bytes);
    line.clear();
    if (n < 0) break;
    if (std::fwrite(bytes, 1, static_cast<size_t>(n), file) != static_cast<size_t>(n)) return false;
  }
  return true;
}

}  // namespace

int uudecode_line(const char *line, unsigned char *out) {
  // "end" has to be tested before the count is taken, since 'e' would pass as one: (101 - 32) & 63
  // = 5.
  if (!line || line_end(line[0]) || line[0] == '`' || std::strncmp(line, "end", 3) == 0) return -1;
  const int count = (static_cast<unsigned char>(line[0]) - 32) & 63;
  if (count == 0) return -1;
  const char *p = line + 1;
  // Stays on the line end once it is reached and gives 0 from then on, so a short line is never
  // read past its NUL.
  auto next = [&p]() -> unsigned {
    if (line_end(*p)) return 0;
    return static_cast<unsigned>((static_cast<unsigned char>(*p++) - 32) & 63);
  };
  int n = 0;
  while (n < count) {
    // Declarators are evaluated from left to right, so the four calls take the characters in
    // order; as arguments of one call they would have no fixed order.
    const unsigned a = next(), b = next(), c = next(), d = next();
    // For 0V%T the values are 16, 54, 5 and 52: 16 << 2 | 54 >> 4 = 67, 'C'; the others are 865
    // and 372, whose low bytes are 97, 'a', and 116, 't'. The cast below drops the higher bits.
    const unsigned group[3] = {a << 2 | b >> 4, b << 4 | c >> 2, c << 6 | d};
    // The test of n drops the padding of the last group: a count of 4 takes two groups but only
    // one byte of the second.
    for (int i = 0; i < 3 && n < count; ++i) out[n++] = static_cast<unsigned char>(group[i]);
  }
  return n;
}

bool uu_begin_name(const char *line, std::string &name) {
  if (!line || std::strncmp(line, "begin", 5) != 0) return false;
  const char *p = line + 5;
  while (scan_space(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;
  if (!is_octal(*p)) return false;
  while (is_octal(*p)) ++p;
  while (scan_space(*p)) ++p;
  const char *start = p;
  while (*p && !scan_space(*p) && static_cast<size_t>(p - start) < UU_NAME_MAX) ++p;
  if (p == start) return false;
  // name is set on success alone; a line that fails leaves it as it was.
  name.assign(start, static_cast<size_t>(p - start));
  return true;
}

std::string uu_safe_name(const std::string &name) {
  // The path goes first, then the drive, again and again for a name like A:B:x. "." and ".." are
  // tested last, because the cuts can expose them, as in "C:..".
  const size_t slash = name.find_last_of("/\\");
  std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  while (skipDrive(last.c_str()) != last.c_str()) last.erase(0, 2);
  if (last.empty() || last == "." || last == "..") return std::string();
  return last;
}

int uudecode_message(const MsgRec *message) {
  if (!message) return 0;
  std::string name;
  const TextLine *begin = find_begin_line(message, name);
  if (!begin) return 0;
  const std::string offered = uu_safe_name(name);
  std::snprintf(uudecode_name, sizeof uudecode_name, "%s", offered.c_str());
  if (!input_box("UUdecode", "Enter filename", uudecode_name, NAME_LENGTH)) return 0;
  // Only an offer left unchanged in the box counts as the message's name; an edited one is the
  // user's choice and may go through a link.
  std::FILE *file = open_uudecode_target(uudecode_name, !offered.empty() && offered == uudecode_name);
  if (!file) return 0;
  bool written = decode_lines(begin, file);
  // fclose writes out what is still buffered, so a full disk may show only now. It is also needed
  // after a failed write, to close the file.
  if (std::fclose(file) != 0) written = false;
  if (!written) warn_not_written();
  return written ? 1 : 0;
}

void EdUudecode(MsgRec *message) {
  uudecode_message(message);
  show_cursor(1);
}

std::string hexdump_line(unsigned long offset, const unsigned char *bytes, size_t n) {
  // Room for the 16 hex digits of a 64-bit offset, two blanks and the NUL.
  char field[24];
  std::snprintf(field, sizeof field, "%.6lX  ", offset);
  std::string out = field;
  for (size_t i = 0; i < DUMP_WIDTH; ++i) {
    if (i < n) {
      std::snprintf(field, sizeof field, "%.2X", bytes[i]);
      out += field;
    } else {
      out += "  ";
    }
    if (i % 4 == 3) out += ' ';
  }
  out.resize(DUMP_TEXT_COLUMN, ' ');
  for (size_t i = 0; i < n && i < DUMP_WIDTH; ++i)
    out += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
  return out;
}

int hexdump_message(const MsgRec *message) {
  if (!message || !message->first_line) return 0;
  if (!input_box("", "Enter filename", hexdump_name, NAME_LENGTH)) return 0;
  std::FILE *file = std::fopen(skipDrive(hexdump_name), "w");
  if (!file) {
    // Nothing more: there is no file to dump into.
    warn_not_written();
    return 0;
  }
  unsigned char bytes[DUMP_WIDTH];
  size_t n = 0;
  unsigned long offset = 0;
  bool written = true;
  // Prints before it advances, as the line shows the offset of its first byte. Setting n to 0
  // keeps the index into bytes below 16.
  auto flush_line = [&]() {
    if (std::fprintf(file, "%s\n", hexdump_line(offset, bytes, n).c_str()) < 0) written = false;
    offset += n;
    n = 0;
  };
  for (const TextLine *l = message->first_line; l; l = l->next)
    for (const char *p = l->text ? l->text : ""; *p; ++p) {
      bytes[n++] = static_cast<unsigned char>(*p);
      if (n == DUMP_WIDTH) flush_line();
    }
  // 20 bytes leave n at 4 here; a multiple of 16 leaves 0, and no empty line is written.
  if (n > 0) flush_line();
  if (std::fclose(file) != 0) written = false;
  if (!written) warn_not_written();
  return written ? 1 : 0;
}
