// The template processor: reading a template file, its @ commands and name lists, and
// joining the template lines with the message's own text and its edited trailer.
#include "korvo/msg/template.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korvo/core/addrtext.h"
#include "korvo/core/datetext.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/core/textfile.h"
#include "korvo/msg/writemsg.h"

RequoteFn requote_hook = nullptr;

namespace {

constexpr size_t TEMPLATE_LINE_MAX = 249;

int sw(int word) { return reader_switches ? reader_switches->word[word] : 0; }
const char *setting(int word) { return reader_settings ? reader_settings->word[word] : nullptr; }

// A list of lines being built up at its end.
struct LineChain {
  TextLine *head = nullptr;
  TextLine *tail = nullptr;
  void add(const std::string &text, int flags = 0) {
    tail = add_line_after(tail, text.c_str());
    tail->flags |= flags;
    if (!head) head = tail;
  }
  void splice(TextLine *first) {
    if (!first) return;
    first->previous = tail;
    if (tail) tail->next = first;
    else head = first;
    tail = first;
    while (tail->next) tail = tail->next;
  }
};

bool is_word_break(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The month (twelve) or weekday (seven) names an @o or @w line gives the expansion; a
// line with fewer words puts the built-in names back in force.
class NameList {
 public:
  explicit NameList(size_t count) : count_(count) {}
  void set(const std::string &rest) {
    std::vector<std::string> words;
    for (size_t i = 0; i < rest.size() && words.size() < count_;) {
      while (i < rest.size() && is_word_break(rest[i])) ++i;
      const size_t begin = i;
      while (i < rest.size() && !is_word_break(rest[i])) ++i;
      if (i > begin) words.push_back(rest.substr(begin, i - begin));
    }
    in_force_ = words.size() == count_;
    if (!in_force_) return;
    words_ = std::move(words);
    pointers_.clear();
    for (const std::string &w : words_) pointers_.push_back(w.c_str());
  }
  // Null while the built-in names hold.
  const char *const *table() const { return in_force_ ? pointers_.data() : nullptr; }

 private:
  size_t count_;
  std::vector<std::string> words_;
  std::vector<const char *> pointers_;
  bool in_force_ = false;
};

// One run of the template over a message.
struct TemplateRun {
  MsgRec *message;
  const MsgRec *original;
  int area_index;
  int mode;
  TextLine *text;  // the message's own lines until they are placed
  LineChain lines;
  NameList months{12};
  NameList weekdays{7};
};

TextLine *quoted_if_asked(TextLine *text, const TemplateRun &run) {
  if (!text || !(run.mode & COMPOSE_QUOTE) || !requote_hook) return text;
  const MsgRec *author = run.original ? run.original : run.message;
  return requote_hook(text, author->from ? author->from : "");
}

void add_template_line(TemplateRun &run, const std::string &text) {
  char *expanded = expand_attrib_line(run.message, run.original, run.area_index, text.c_str(),
                                      run.weekdays.table(), run.months.table());
  run.lines.add(expanded, LINE_TEMPLATE);
  std::free(expanded);
}

// The message's text can be placed only once; a second @m finds nothing left.
void place_text(TemplateRun &run) {
  run.lines.splice(quoted_if_asked(run.text, run));
  run.text = nullptr;
}

bool condition_holds(char command, int mode) {
  switch (ci_lower(static_cast<unsigned char>(command))) {
    case 'a': return mode & COMPOSE_OTHER_AREA;
    case 'f': return mode & COMPOSE_FORWARD;
    case 'l': return mode & COMPOSE_FOLLOW_UP;
    case 'n': return mode & COMPOSE_NEW;
    case 'q': return mode & COMPOSE_QUOTE;
    case 'r': return mode & COMPOSE_REDIRECT;
    default: return true;
  }
}

void template_command(TemplateRun &run, const std::string &line) {
  const std::string rest = line.substr(2);
  switch (ci_lower(static_cast<unsigned char>(line[1]))) {
    case 'm': place_text(run); return;
    case 'o': run.months.set(rest); return;
    case 'w': run.weekdays.set(rest); return;
    default: break;
  }
  if (condition_holds(line[1], run.mode)) add_template_line(run, rest.empty() ? "\n" : rest);
}

// A line beginning "@" and another character than "@" is a command; "@@" and a lone "@"
// at the very end are text. The file's last line ends there even without a line feed.
void template_line(TemplateRun &run, std::string line, bool last) {
  if (line.empty() || line[0] == ';') return;
  const bool command = line.size() >= 2 && line[0] == '@' && line[1] != '@';
  if (last && line.back() != '\n') line += '\n';
  if (command) template_command(run, line);
  else add_template_line(run, line);
}

bool read_template(TemplateRun &run, const char *name) {
  std::FILE *file = std::fopen(name, "rb");
  if (!file) return false;
  TextLineReader reader(file);
  std::string line, next;
  bool have = reader.next(line, TEMPLATE_LINE_MAX);
  while (have) {
    const bool more = reader.next(next, TEMPLATE_LINE_MAX);
    template_line(run, line, !more);
    line.swap(next);
    have = more;
  }
  std::fclose(file);
  return true;
}

bool is_empty_line(const TextLine *line) {
  return line && (line->text[0] == '\0' || std::strcmp(line->text, "\n") == 0);
}

// The tear and origin lines the user may edit; write_message finds and keeps them. The
// origin is expanded here, because a kept origin is stored as it stands.
void add_edited_trailer(TemplateRun &run) {
  const AreaRec *area = current_area();
  if (!area || !(area->flags & AREA_ECHO) || (run.mode & (COMPOSE_FORWARD | COMPOSE_REDIRECT))) return;
  const bool tear = sw(SW_TEAR_LINES), origin = sw(SW_ORIGIN_LINES);
  const bool edit_tear = sw(SW_EDIT_TEAR_LINES), edit_origin = sw(SW_EDIT_ORIGIN_LINES);
  if (tear && origin && (edit_tear || edit_origin) && !is_empty_line(run.lines.tail)) run.lines.add("\n");
  if (tear && edit_tear) run.lines.add(tear_line_text() + "\n");
  if (origin && edit_origin) {
    run.message->first_line = run.lines.head;
    const std::string text = expand_origin(pick_origin(), run.message);
    const AddrRec &a = run.message->origin;
    const std::string address = sw(SW_DOMAIN_ORIGIN) ? addr_to_text(&a) : addr_to_text_brief(&a);
    run.lines.add(" * Origin: " + text + " (" + address + ")\n");
  }
}

}  // namespace

void apply_template(MsgRec *message, const MsgRec *original, int area_index, int mode) {
  TemplateRun run{message, original, area_index, mode, message->first_line, {}};
  const char *name = setting(SET_TEMPLATE);
  if (!name || !read_template(run, name)) {
    message->first_line = quoted_if_asked(message->first_line, run);
    return;
  }
  // A template without @m still keeps the text, after its own lines.
  place_text(run);
  add_edited_trailer(run);
  message->first_line = run.lines.head;
}
