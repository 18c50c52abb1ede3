// Import of text files into a line list, and export of messages and lines to files,
// the printer and programs.
#include "korvo/msg/impexp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ferronlib/dospath.h"
#include "ferronlib/replace.h"
#include "korvo/core/addrtext.h"
#include "korvo/core/datetext.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/core/textfile.h"
#include "korvo/editor/lines.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/childproc.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/msgtext.h"

namespace {

// Moves text between files and the linked TextLine lists of the reader. An import builds a
// LineChain of its own, wraps it there and only then links it in after the caller's line, so a
// file that cannot be opened leaves the caller's list untouched. The exports share write_export
// and differ in where its stream leads: the end of an existing file, a replacement that is
// committed after a complete write, a device, or a temporary file that becomes a program's input.
// Failures are shown in a box and returned as EXPORT_FAILED.
int sw(int word) { return reader_switches ? reader_switches->word[word] : 0; }
const char *setting(int word) { return reader_settings ? reader_settings->word[word] : nullptr; }

// A lone line feed counts as empty too, so that an import fills a blank line instead of leaving it
// above the text.
bool is_empty_text(const char *text) { return !text[0] || std::strcmp(text, "\n") == 0; }

// The name the frame lines show: the last part of a path, or a bare name upper-cased.
std::string framed_name(const char *file_name) {
  // Both separators count and the later one cuts: "C:\IN/a.txt" gives "a.txt" with its case kept,
  // while a bare "a.txt" becomes "A.TXT".
  const char *slash = std::strrchr(file_name, '/');
  const char *backslash = std::strrchr(file_name, '\\');
  const char *last = slash > backslash ? slash : backslash;
  if (last) return last + 1;
  std::string name = file_name;
  for (char &c : name) c = static_cast<char>(ci_upper(static_cast<unsigned char>(c)));
  return name;
}

// A list under construction. It frees nothing itself: import_text_file links the nodes into the
// caller's list, which then holds them.
struct LineChain {
  TextLine *head = nullptr;
  TextLine *tail = nullptr;
  void add(const std::string &text) {
    tail = add_line_after(tail, text.c_str());
    if (!head) head = tail;
  }
};

// The file's lines as a list of their own, wrapped there, so that wrapping cannot draw
// on the lines the text is inserted into.
bool read_import(const char *file_name, LineChain &chain) {
  char *expanded = tilde_path(file_name);
  std::FILE *file = std::fopen(hostPath(expanded).c_str(), "rb");
  std::free(expanded);
  if (!file) return false;
  const bool frame = sw(SW_IMPORT_FN) != 0;
  const std::string name = framed_name(file_name);
  if (frame) chain.add("   ----- " + name + " begins -----\n");
  TextLineReader reader(file);
  std::string piece, next;
  bool have = reader.next(piece, IMPORT_LINE_MAX);
  while (have) {
    // Reading one piece ahead shows whether the current one is the last, the only one that may
    // need a line feed added.
    const bool more = reader.next(next, IMPORT_LINE_MAX);
    std::string line = expand_tabs_line(piece.c_str());
    // The file's last line ends there even without a line feed.
    if (!more && (line.empty() || line.back() != '\n')) line += '\n';
    chain.add(line);
    piece.swap(next);
    have = more;
  }
  std::fclose(file);
  if (frame) chain.add("   ----- " + name + " ends -----\n");
  const int margin = editor_margin();
  for (TextLine *l = chain.head; l; l = l->next) {
    size_t length = std::strlen(l->text);
    // The line feed takes no column: at a margin of 75, a line of 75 characters and its line feed
    // stays whole.
    if (length && l->text[length - 1] == '\n') --length;
    if (length > static_cast<size_t>(margin)) wrap_lines(l, margin);
  }
  while (chain.tail->next) chain.tail = chain.tail->next;
  return true;
}

// Decides only whether export_to_file asks for a closing form feed; writing a device in place is
// left to the flag given to ReplacementFile.
bool is_device(const struct stat &st) {
  return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

void error_box(const char *text) {
  static const char *const ok[] = {"OK"};
  reader_dialogs.message_box("Error", text, ok, 1);
}

std::string header_block(const MsgRec *m) {
  const AreaRec *area = current_area();
  std::string out = std::string("Date:   ") + format_iso_date(static_cast<time_t>(m->written));
  out += std::string("\nFrom:   ") + (m->from ? m->from : "");
  out += std::string(" of ") + addr_to_text(&m->origin);
  out += std::string("\nTo:     ") + (m->to ? m->to : "");
  // The receiver's address is shown only in netmail areas; elsewhere the line ends after the name.
  if (area && (area->flags & AREA_NETMAIL)) out += std::string(" of ") + addr_to_text(&m->destination);
  out += std::string("\nSubj:   ") + (m->subject ? m->subject : "");
  char attrs[ATTR_LINE_SIZE];
  format_attr_line(attrs, m->attributes, (m->state & MSGST_BASE_BIT16) != 0, m->times_read);
  out += std::string("\nAttr:   ") + attrs;
  char conf[256];
  std::snprintf(conf, sizeof conf, "\nConf:   %-30s", area && area->description ? area->description : "");
  return out + conf + "\n\n";
}

// The exported text; device adds the form feed a printer needs to put the page out.
bool write_export(std::FILE *out, const MsgRec *m, const TextLine *lines, ExportMode mode, bool device) {
  if (m && mode == EXPORT_PLAIN) std::fputs(header_block(m).c_str(), out);
  const bool notes = sw(SW_SHOW_NOTES) != 0;
  // With a message its own lines are written and the lines argument is ignored; without one,
  // everything from lines to the end of the list goes out.
  for (const TextLine *l = m ? m->first_line : lines; l; l = l->next) {
    const char *text = l->text;
    // Skipping empty texts also keeps the index strlen - 1 below from going before the start.
    // Lines that begin with the control byte 1 go out only under SW_SHOW_NOTES.
    if (!text[0] || (text[0] == '\1' && !notes)) continue;
    std::fputs(text, out);
    if (mode == EXPORT_PLAIN && text[std::strlen(text) - 1] != '\n') std::fputc('\n', out);
  }
  if (device) std::fputc('\f', out);
  // Flushing here brings a full disk to light before the caller commits the file; ferror catches
  // failures of the earlier writes.
  return std::fflush(out) == 0 && !std::ferror(out);
}

// Writes into a file that replaces the old one only once complete; a device is written
// in place.
int export_replacing(const std::string &path, const MsgRec *m, const TextLine *lines, ExportMode mode,
                     bool form_feed) {
  ReplacementFile file;
  std::FILE *out = nullptr;
  if (file.open(path.c_str(), kDataFileMode, REPLACE_KEEP_MODE | REPLACE_DEVICES_IN_PLACE))
    out = file.stream();
  // The order matters: commit is reached only after the stream was opened and fully written, so a
  // failed export does not replace the old file.
  if (!out || !write_export(out, m, lines, mode, form_feed) || !file.commit()) {
    file.discard();
    error_box("Cannot write to file!");
    return EXPORT_FAILED;
  }
  return EXPORT_DONE;
}

}  // namespace

std::string expand_tabs_line(const char *source) {
  std::string out;
  for (const char *p = source; *p && out.size() < IMPORT_LINE_MAX; ++p) {
    // Taken as unsigned, so that characters from 128 up are not negative and turned into blanks by
    // the test below 32.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\t') {
      // At least one blank is written before the column is tested: after "ab" a tab adds 6 blanks
      // to reach column 8, and at column 8 it adds 8 more.
      do out += ' ';
      while (out.size() % 8 && out.size() < IMPORT_LINE_MAX);
    } else {
      out += (c < 32 && c != '\n') ? ' ' : static_cast<char>(c);
    }
  }
  const size_t length = std::strlen(source);
  // A line cut at the limit keeps its line feed at the cost of one character: 3000 characters and
  // a line feed become 2046 and a line feed.
  if (out.size() >= IMPORT_LINE_MAX && length && source[length - 1] == '\n' && out.back() != '\n')
    out.back() = '\n';
  return out;
}

TextLine *import_text_file(TextLine *line, const char *file_name) {
  if (!line || !file_name) return nullptr;
  LineChain chain;
  if (!read_import(file_name, chain)) return nullptr;
  if (!chain.head) return line;
  TextLine *first = chain.head;
  if (is_empty_text(line->text)) {
    // The empty line takes the first line's text; the rest follows it.
    std::free(line->text);
    line->text = first->text;
    // The text now belongs to line, so the node must let go of it before it is freed.
    first->text = nullptr;
    chain.head = first->next;
    // When the chain had a single node, that node is about to be freed, so the tail must not go on
    // pointing to it.
    if (chain.tail == first) chain.tail = line;
    // Cut off from its successors, the node is freed alone; otherwise free_lines would be handed
    // the rest of the import too.
    first->next = nullptr;
    free_lines(first);
    if (!chain.head) return line;
  }
  chain.head->previous = line;
  // The old successor has to be linked to the tail before line->next is overwritten below.
  chain.tail->next = line->next;
  if (line->next) line->next->previous = chain.tail;
  line->next = chain.head;
  return chain.tail;
}

int export_to_file(const MsgRec *message, const TextLine *lines, const char *file_name, ExportMode mode,
                   bool append_existing) {
  if (!file_name) return EXPORT_CANCELLED;
  const std::string path = hostPath(file_name);
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  const bool device = exists && is_device(st);
  if (exists && S_ISREG(st.st_mode)) {
    static const char *const buttons[] = {"Append", "Overwrite", "Cancel"};
    const int answer =
        append_existing ? 0 : reader_dialogs.message_box("Attention", "File already exists!", buttons, 3);
    if (answer == 0) {
      std::FILE *out = std::fopen(path.c_str(), "a+");
      const bool ok = out && write_export(out, message, lines, mode, false);
      // The file is closed even when writing failed, because ok is tested last; an error that
      // appears only on closing counts as well.
      if (!out || std::fclose(out) != 0 || !ok) {
        error_box("Cannot write to file!");
        return EXPORT_FAILED;
      }
      return EXPORT_DONE;
    }
    // Only button 1, Overwrite, goes on; any other answer cancels.
    if (answer != 1) return EXPORT_CANCELLED;
  }
  return export_replacing(path, message, lines, mode, device);
}

int export_to_printer(const MsgRec *message, const TextLine *lines) {
  const char *printer = setting(SET_PRINTER);
  // An empty setting counts as none. The form feed is asked for whatever the path turns out to be.
  return export_replacing(hostPath(printer && *printer ? printer : "PRN"), message, lines, EXPORT_PLAIN,
                          true);
}

int export_to_program(const MsgRec *message, const TextLine *lines, const char *command_line,
                      ExportMode mode) {
  const std::string command = command_line ? command_line : "";
  const PrivateTempFile input;
  // The stream works on a duplicate descriptor, so that closing it flushes the text but leaves
  // input.fd() open for the child.
  std::FILE *out = input.ok() ? fdopen(dup(input.fd()), "w") : nullptr;
  const bool written = out && write_export(out, message, lines, mode, false);
  if (out) std::fclose(out);
  if (!written) {
    error_box("Cannot write to file!");
    return EXPORT_FAILED;
  }
  // The line is the user's own and runs as the command processor would run it, pipes
  // and quoting included; nothing of the message is ever put into it.
  const char *const argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  // The shell would accept a blank line and report success, so it is given the failure status
  // without being run.
  const bool blank = command.find_first_not_of(" \t") == std::string::npos;
  // 255: the shell itself could not be started; 126 and 127: it could not start the
  // program (not executable, not found).
  const int status = blank ? 255 : run_child_program(argv, input.fd());
  // Any other status counts as done, even a failure reported by the program itself: exit code 1
  // gives EXPORT_DONE.
  if (status == 255 || status == 126 || status == 127) {
    error_box("Cannot execute program!");
    return EXPORT_FAILED;
  }
  return EXPORT_DONE;
}

char *format_attr_line(char *buffer, uint32_t attributes, int scanned, uint32_t times_read) {
  enum Source { BIT, SCANNED, READ };
  struct Mark {
    const char *text;
    Source source;
    uint32_t bit;
  };
  // The table order is the display order. Entries marked SCANNED or READ have no attribute bit and
  // are decided by the other two arguments; "Read" appears from a times_read of 3.
  static const Mark marks[] = {
      {"Pvt ", BIT, MSG_PRIVATE},        {"Cra ", BIT, MSG_CRASH},
      {"Rcv ", BIT, MSG_RECEIVED},       {"Snt ", BIT, MSG_SENT},
      {"Att ", BIT, MSG_FILE_ATTACHED},  {"K/s ", BIT, MSG_KILL_SENT},
      {"Frq ", BIT, MSG_FILE_REQUEST},   {"URq ", BIT, MSG_UPDATE_REQUEST},
      {"Hld ", BIT, MSG_HOLD},           {"Orp ", BIT, MSG_ORPHAN},
      {"Trs ", BIT, MSG_IN_TRANSIT},     {"Loc ", BIT, MSG_LOCAL},
      {"Dir ", BIT, MSG_DIRECT},         {"RRq ", BIT, MSG_RETURN_RECEIPT_REQUEST},
      {"RRc ", BIT, MSG_IS_RETURN_RECEIPT}, {"ARq ", BIT, MSG_AUDIT_REQUEST},
      {"Scn ", SCANNED, 0},              {"Read ", READ, 0},
      {"Kfs ", BIT, MSG_KILL_FILE_SENT}, {"Tfs ", BIT, MSG_TRUNCATE_FILE_SENT},
      {"A/s ", BIT, MSG_ARCHIVE_SENT},   {"Imm ", BIT, MSG_IMMEDIATE},
      {"Lock ", BIT, MSG_LOCK},          {"Cfm ", BIT, MSG_CONFIRM_RECEIPT},
      {"Zon ", BIT, MSG_ZONE_GATE},      {"Hub ", BIT, MSG_HUB_ROUTE},
  };
  std::string line;
  for (const Mark &m : marks) {
    const bool on = m.source == BIT ? (attributes & m.bit) != 0
                    : m.source == SCANNED ? scanned != 0
                                          : times_read > 2;
    if (on) line += m.text;
  }
  // All marks together take 24 * 4 + 2 * 5 = 106 characters, which fits. The caller's buffer must
  // hold ATTR_LINE_SIZE bytes; a new mark has to keep the sum below that.
  std::snprintf(buffer, ATTR_LINE_SIZE, "%s", line.c_str());
  return buffer;
}
