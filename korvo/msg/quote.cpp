// The quote of a reply: prefix, line rules, re-flow of quoted paragraphs; and the quoted
// line tests behind them.
#include "korvo/msg/quote.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/core/xalloc.h"
#include "korvo/editor/lines.h"

namespace {

// The window of the prefix tests after the first '>' has been found.
constexpr int PREFIX_WINDOW = 12;
constexpr size_t MAX_INITIALS = 10;

bool sw_on(int word) { return reader_switches && reader_switches->word[word] != 0; }
int sw_value(int word) { return reader_switches ? reader_switches->word[word] : 0; }

bool white(char c) { return c == ' ' || c == '\r' || c == '\t' || c == '\n'; }
bool ascii_alnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool has_lf(const TextLine *l) { return l->text && std::strchr(l->text, '\n'); }
bool no_text(const TextLine *l) { return !l->text || !*l->text; }
bool starts(const char *text, const char *prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void set_text(TextLine *l, const std::string &s) {
  std::free(l->text);
  l->text = checked_strdup(s.c_str());
}

// Index of the last '>' among the first 12 characters, or -1.
int last_quote_mark(const char *text) {
  int at = -1;
  for (int i = 0; i < PREFIX_WINDOW && text[i]; ++i)
    if (text[i] == '>') at = i;
  return at;
}

size_t prefix_length(const char *text) {
  const int at = last_quote_mark(text);
  if (at < 0) return 0;
  return static_cast<size_t>(at) + (text[at + 1] ? 2 : 1);
}

// What follows a quoted line's prefix: the text after its last '>' and one blank.
const char *quote_body(const char *text) {
  const int at = last_quote_mark(text);
  if (at < 0) return text;
  const char *body = text + at + 1;
  return *body == ' ' ? body + 1 : body;
}

bool only_white(const char *text) {
  for (; *text; ++text)
    if (!white(*text)) return false;
  return true;
}

void unlink_and_free(TextLine *l) {
  if (l->previous) l->previous->next = l->next;
  if (l->next) l->next->previous = l->previous;
  std::free(l->text);
  std::free(l);
}

// Step 1: at most ten initials, one per word of the name.
std::string initials_of(const char *author) {
  std::string out;
  if (!author) return out;
  const char *p = author;
  while (*p && out.size() < MAX_INITIALS) {
    while (*p && white(*p)) ++p;
    if (!*p) break;
    if (ascii_alnum(static_cast<unsigned char>(*p)))
      out += *p;
    else if (p[1] && !white(p[1]))
      out += p[1];
    while (*p && !white(*p)) ++p;
  }
  return out;
}

// Step 2: the first '&' of the setting stands for the initials, every '^' and '*' for the
// first and second initial (nothing when there is none).
std::string make_prefix(const char *setting, const std::string &initials) {
  std::string out;
  bool initials_done = false;
  for (const char *p = setting ? setting : " > "; *p; ++p) {
    if (*p == '&' && !initials_done) {
      out += initials;
      initials_done = true;
    } else if (*p == '^') {
      if (!initials.empty()) out += initials[0];
    } else if (*p == '*') {
      if (initials.size() > 1) out += initials[1];
    } else {
      out += *p;
    }
  }
  return out;
}

struct Quoting {
  std::string prefix;
  int margin;       // the quote margin
  int body_margin;  // the margin for the text behind the prefix
};

void clear_flags(TextLine *l) { l->flags &= ~(LINE_BLOCK | LINE_CONTROL | LINE_QUOTED); }

void prepare(TextLine *l) {
  clear_flags(l);
  if (no_text(l)) set_text(l, "\n");
}

// A line of a paragraph that was quoted already: one level more with QQuotes, a line end,
// and no blank in front (the last pass puts the setting's blank back).
void requote_quoted_line(TextLine *l) {
  std::string text = l->text;
  if (sw_on(SW_QQUOTES)) {
    const size_t mark = text.find('>');
    if (mark != std::string::npos && mark < PREFIX_WINDOW) text.insert(mark + 1, 1, '>');
  }
  if (text.find('\n') == std::string::npos) text += '\n';
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  set_text(l, text);
  l->flags |= LINE_QUOTED;
}

// An unquoted line with its line feed.
void quote_hard_line(TextLine *l, const Quoting &q) {
  if (std::strcmp(l->text, "\n") == 0) return;
  if (only_white(l->text)) {
    set_text(l, "\n");
    return;
  }
  l->text = strip_quoted_kludges(l->text);
  set_text(l, q.prefix + l->text);
  l->flags |= LINE_QUOTED;
}

// Step 3 on one paragraph: the lines from start up to the first that ends with a line feed.
// An empty line is a paragraph of its own. Returns the line after the paragraph.
TextLine *quote_paragraph(TextLine *start, const Quoting &q) {
  prepare(start);
  if (is_quote_prefix(start->text)) {
    TextLine *l = start;
    for (;;) {
      const bool ends = has_lf(l);
      requote_quoted_line(l);
      l = l->next;
      if (ends || !l || no_text(l)) return l;
      clear_flags(l);
    }
  }
  // The pieces of a soft-wrapped paragraph wrap as one text; an empty line ends it.
  for (TextLine *l = start->next, *prev = start; l && !has_lf(prev) && !no_text(l); prev = l, l = l->next)
    clear_flags(l);
  if (has_lf(start) && sw_on(SW_HARD_QUOTE)) wrap_lines(start, q.body_margin);
  if (has_lf(start)) {
    quote_hard_line(start, q);
    return start->next;
  }
  wrap_lines(start, q.body_margin);
  TextLine *l = start;
  while (l && !has_lf(l)) {
    prepare(l);
    if (has_lf(l)) break;  // an empty piece became a lone line feed
    l->text = strip_quoted_kludges(l->text);
    set_text(l, q.prefix + l->text + "\n");
    l->flags |= LINE_QUOTED;
    l = l->next;
    if (l && no_text(l)) return l;
  }
  if (!l) return nullptr;
  prepare(l);
  quote_hard_line(l, q);
  return l->next;
}

// Step 4: nothing stays longer than the quote margin.
void wrap_long_lines(TextLine *first, int margin) {
  for (TextLine *l = first; l; l = l->next)
    if (std::strlen(l->text) >= static_cast<size_t>(margin)) wrap_lines(l, margin);
}

// Step 5: consecutive quoted lines with equal prefixes become one paragraph again, wrapped
// at the quote margin; a blank quoted line ends the paragraph.
void reflow(TextLine *first, int margin) {
  TextLine *l = first;
  while (l) {
    TextLine *n = l->next;
    const bool joins = n && has_lf(l) && (l->flags & LINE_QUOTED) && !is_blank_line(l) &&
                       !is_blank_line(n) && same_quote_prefix(l, n);
    if (!joins) {
      l = n;
      continue;
    }
    std::string head = l->text;
    head.erase(head.find('\n'));
    const char *body = quote_body(n->text);
    if (!head.empty() && head.back() != ' ' && *body != ' ') head += ' ';
    // A following piece without a line end carries the paragraph on into the next line.
    set_text(l, head + body);
    unlink_and_free(n);
    wrap_lines(l, margin);
    while (!has_lf(l) && l->next) l = l->next;
  }
}

// Step 6: the setting's leading blank on every line but the last, and a line end on
// every quoted one.
void last_pass(TextLine *first, const char *setting) {
  const bool blank_first = setting && setting[0] == ' ';
  for (TextLine *l = first; l && l->next; l = l->next) {
    std::string text = l->text;
    bool changed = false;
    if (blank_first && text.size() >= 2 && text[0] != ' ') {
      text.insert(0, 1, ' ');
      changed = true;
    }
    if ((l->flags & LINE_QUOTED) && text.find('\n') == std::string::npos) {
      text += '\n';
      changed = true;
    }
    if (changed) set_text(l, text);
  }
}

}  // namespace

int is_quote_prefix(const char *text) {
  if (!text) return 0;
  for (int i = 0; i <= PREFIX_WINDOW && text[i]; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '>') return 1;
    if (!ascii_alnum(c) && c != ' ' && c != '-' && c != ':' && c != '@') return 0;
  }
  return 0;
}

int same_quote_prefix(const TextLine *a, const TextLine *b) {
  if (!a || !b || !is_quote_prefix(a->text) || !is_quote_prefix(b->text)) return 0;
  const size_t la = prefix_length(a->text), lb = prefix_length(b->text);
  return ci_strncmp(a->text, b->text, std::max(la, lb)) == 0 ? 1 : 0;
}

int is_blank_line(const TextLine *line) {
  if (!line || !line->text) return 1;
  const char *text = line->text;
  if (is_quote_prefix(text)) {
    const int at = last_quote_mark(text);
    if (at >= 0) text += at + 1;
  }
  return only_white(text) ? 1 : 0;
}

char *strip_quoted_kludges(char *text) {
  std::string s = text ? text : "";
  std::free(text);
  if (!s.empty() && s[0] == '\1') s[0] = '@';
  if (!sw_on(SW_SOTEOT)) {
    if (starts(s.c_str(), " * Ori"))
      s[1] = '+';
    else if (starts(s.c_str(), "---") && !starts(s.c_str(), "----"))
      s[1] = '+';
    else if (starts(s.c_str(), "SEEN-BY:"))
      s[4] = '+';
  }
  if (!sw_on(SW_HARD_QUOTE)) {
    const size_t keep = s.find_first_not_of(" \r\t\n");
    if (keep != std::string::npos) s.erase(0, keep);
  }
  return checked_strdup(s.c_str());
}

TextLine *requote_text(TextLine *first, const char *author) {
  if (!first) return first;
  const char *setting = reader_settings ? reader_settings->word[SET_QUOTE] : nullptr;
  Quoting q;
  q.prefix = make_prefix(setting, initials_of(author));
  q.margin = sw_value(SW_QUOTE_MARGIN);
  q.body_margin = q.margin - static_cast<int>(q.prefix.size());
  for (TextLine *l = first; l;) l = quote_paragraph(l, q);
  wrap_long_lines(first, q.margin);
  reflow(first, q.margin);
  last_pass(first, setting ? setting : " > ");
  return first;
}
