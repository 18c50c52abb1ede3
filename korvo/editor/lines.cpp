// Line nodes, the quoted-line test, quote prefixes, the quote count and the word wrap.
#include "korvo/editor/lines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "korvo/platform/platform.h"
#include "korvo/core/records.h"
#include "korvo/core/xalloc.h"

namespace {

constexpr size_t NO_CUT = std::string::npos;

size_t text_len(const char *t) { return t ? std::strlen(t) : 0; }
bool has_lf(const char *t) { return t && std::strchr(t, '\n'); }
bool no_text(const TextLine *l) { return !l->text || !*l->text; }
bool line_end_char(char c) { return c == '\0' || c == '\n' || c == '\r'; }
int quoted_flag(const TextLine *l) { return l->flags & LINE_QUOTED; }
size_t prefix_len(const char *t) { return t ? static_cast<size_t>(quote_skip(t) - t) : 0; }

void set_text(TextLine *l, const std::string &s) {
  std::free(l->text);
  l->text = checked_strdup(s.c_str());
}

void unlink_and_free(TextLine *l) {
  if (l->previous) l->previous->next = l->next;
  if (l->next) l->next->previous = l->previous;
  std::free(l->text);
  std::free(l);
}

// The cut of find_wrap_point, except that a cut at or before the end of the quote prefix is
// made at the margin instead: the continuation repeats the prefix, and handing on the
// whole first word again would make the same line for ever (a long address after "JS> ").
size_t cut_offset(const char *text, int margin) {
  const char *p = find_wrap_point(text, margin);
  if (!p) return NO_CUT;
  size_t cut = static_cast<size_t>(p - text);
  const size_t prefix = prefix_len(text);
  if (prefix == 0 || cut > prefix) return cut;
  const size_t hard = static_cast<size_t>(margin - 1);
  if (hard <= prefix || line_end_char(text[hard])) return NO_CUT;
  return hard;
}

// A line fits when it is shorter than the margin or has no place to be cut.
bool fits(const std::string &text, int margin) {
  return text.size() < static_cast<size_t>(margin) || cut_offset(text.c_str(), margin) == NO_CUT;
}

// Moves the column of a line whose characters from `from` on went to `to`, where they now
// begin at offset `at`.
void carry_column(TextLine *line, size_t from, TextLine *to, size_t at) {
  if (line->column <= 0 || static_cast<size_t>(line->column - 1) < from) return;
  to->column = static_cast<int>(at + (static_cast<size_t>(line->column - 1) - from) + 1);
  if (to != line) line->column = 0;
}

// Step 1: n holds margin or more characters. False when the wrap ends here.
bool cut_line(TextLine *n, int margin, bool quoted_first, bool *changed) {
  const size_t cut = cut_offset(n->text, margin);
  if (cut == NO_CUT) return false;
  const std::string text = n->text;
  const std::string overflow = text.substr(cut);
  TextLine *next = n->next;
  const bool new_line = !next || no_text(next) || has_lf(n->text) ||
                        quoted_flag(n) != quoted_flag(next);
  if (new_line) {
    TextLine *added = line_insert_after(n);
    std::string prefix;
    if (quoted_first) {
      added->flags |= LINE_QUOTED;
      prefix = text.substr(0, prefix_len(n->text));
    }
    set_text(added, prefix + overflow);
    carry_column(n, cut, added, prefix.size());
  } else {
    const std::string rest = next->text;
    const size_t prefix = prefix_len(next->text);
    const std::string gap = ends_in_blank(overflow.c_str()) ? "" : " ";
    if (next->column > 0 && static_cast<size_t>(next->column - 1) >= prefix)
      next->column += static_cast<int>(overflow.size() + gap.size());
    set_text(next, rest.substr(0, prefix) + overflow + gap + rest.substr(prefix));
    carry_column(n, cut, next, prefix);
  }
  set_text(n, text.substr(0, cut));
  *changed = true;
  return true;
}

// Step 2: n is shorter than the margin and may take words from the next line. False when
// the wrap ends here.
bool pull_words(TextLine *n, int margin, bool *changed) {
  TextLine *next = n->next;
  if (!next || no_text(next) || has_lf(n->text) || quoted_flag(n) != quoted_flag(next))
    return true;
  const char *candidate = quote_skip(next->text);
  const size_t prefix = static_cast<size_t>(candidate - next->text);
  const size_t length = std::strlen(candidate);
  const std::string head = n->text ? n->text : "";
  const bool gap = !ends_in_blank(n->text) && !is_blank(candidate[0]) && candidate[0] != '\n';
  const size_t base = head.size() + (gap ? 1 : 0);
  const std::string joined = head + (gap ? " " : "");

  if (fits(joined + candidate, margin)) {
    if (next->column > 0) {
      const size_t at = static_cast<size_t>(next->column - 1);
      n->column = static_cast<int>(base + (at >= prefix ? at - prefix : 0) + 1);
    }
    set_text(n, joined + candidate);
    unlink_and_free(next);
    *changed = true;
    return true;
  }
  // Only what lands before the margin may move: the candidate's character at `last` would
  // stand on the margin's own column.
  if (base >= static_cast<size_t>(margin)) return false;
  const size_t last = static_cast<size_t>(margin) - 1 - base;
  if (last >= length) return false;
  size_t part;
  if (is_blank(candidate[last])) {
    part = last;
    while (part < length && is_blank(candidate[part])) ++part;
  } else {
    size_t k = last;
    while (k > 0 && !is_blank(candidate[k - 1])) --k;
    if (k == 0) return false;  // the first word is longer than the room
    part = k;
  }
  const std::string rest = next->text;
  if (next->column > 0 && static_cast<size_t>(next->column - 1) >= prefix) {
    const size_t at = static_cast<size_t>(next->column - 1) - prefix;
    if (at < part) {
      n->column = static_cast<int>(base + at + 1);
      next->column = 0;
    } else {
      next->column -= static_cast<int>(part);
    }
  }
  set_text(n, joined + rest.substr(prefix, part));
  set_text(next, rest.substr(0, prefix) + rest.substr(prefix + part));
  *changed = true;
  return true;
}

}  // namespace

TextLine *line_insert_before(TextLine *line) {
  TextLine *node = static_cast<TextLine *>(checked_calloc(1, sizeof(TextLine)));
  if (line) {
    node->next = line;
    node->previous = line->previous;
    if (line->previous) line->previous->next = node;
    line->previous = node;
  }
  return node;
}

TextLine *line_insert_after(TextLine *line) {
  TextLine *node = static_cast<TextLine *>(checked_calloc(1, sizeof(TextLine)));
  if (line) {
    node->previous = line;
    node->next = line->next;
    if (line->next) line->next->previous = node;
    line->next = node;
  }
  return node;
}

int line_is_quoted(const char *text) {
  if (!text) return 0;
  for (int i = 0; i < 14 && text[i]; ++i) {
    if (text[i] == '>') return 1;
    if (text[i] == '<' || text[i] == '=' || text[i] == '-') return 0;
  }
  return 0;
}

const char *quote_skip(const char *text) {
  if (!text) return text;
  size_t body = std::strlen(text);
  if (body && text[body - 1] == '\n') --body;
  if (body == 0 || text[0] == '<') return text;
  size_t limit = std::min<size_t>(14, body - 1);
  if (const char *lt = static_cast<const char *>(std::memchr(text, '<', limit))) {
    limit = static_cast<size_t>(lt - text) - 1;
  }
  size_t gt = limit + 1;
  while (gt > 0 && text[gt - 1] != '>') --gt;
  if (gt == 0) return text;
  const size_t at = gt - 1;  // the prefix's last '>'
  if (at == body - 1) return text + at;
  if (text[at + 1] == ' ' && at + 1 < body - 1) return text + at + 2;
  return text + at + 1;
}

char *quote_skip(char *text) {
  return const_cast<char *>(quote_skip(static_cast<const char *>(text)));
}

void count_quote_chars(const TextLine *first, long *total, long *quoted) {
  long all = 0, in_quotes = 0;
  for (const TextLine *l = first; l; l = l->next) {
    const long n = static_cast<long>(text_len(l->text));
    all += n;
    if (line_is_quoted(l->text)) in_quotes += n;
  }
  if (total) *total = all;
  if (quoted) *quoted = in_quotes;
}

const char *find_wrap_point(const char *text, int margin) {
  if (!text || !*text || margin < 1) return nullptr;
  if (std::strlen(text) < static_cast<size_t>(margin)) return nullptr;
  const char *at = text + margin - 1;
  if (line_end_char(*at)) return nullptr;
  if (is_blank(*at)) {
    // The blanks stay with the line; the next word starts the new one.
    while (is_blank(*at)) ++at;
    return line_end_char(*at) ? nullptr : at;
  }
  const char *start = at;
  while (start > text && !is_blank(start[-1])) --start;
  if (start > text) return start;
  // One word up to the margin: cut it there, but never before its first character.
  const char *hard = at > text ? at : text + 1;
  return line_end_char(*hard) ? nullptr : hard;
}

int wrap_lines(TextLine *first, int margin) {
  if (!first || margin < 1) return 0;
  const bool quoted_first = quoted_flag(first) != 0;
  bool changed = false;
  for (TextLine *n = first; n; n = n->next) {
    const bool go_on = text_len(n->text) >= static_cast<size_t>(margin)
                           ? cut_line(n, margin, quoted_first, &changed)
                           : pull_words(n, margin, &changed);
    // Text never crosses a line feed, so the rest of the chain is as it was.
    if (!go_on || has_lf(n->text)) break;
  }
  return changed ? 1 : 0;
}

int is_blank(int c) { return c == ' ' || c == '\t'; }

int ends_in_blank(const char *text) {
  if (!text || !*text) return 1;
  const char last = text[std::strlen(text) - 1];
  return last == ' ' || last == '\n';
}

void EdSetMargins() {
  int32_t *sw = reader_switches->word;
  const char *quote = reader_settings ? reader_settings->word[SET_QUOTE] : nullptr;
  const int right = std::max(1, std::min<int>(sw[SW_RIGHT], console_info.cols - 1));
  const int quote_len = static_cast<int>(text_len(quote));
  sw[SW_EDIT_MARGIN] = right;
  sw[SW_QUOTE_MARGIN] = std::max(1, std::min<int>(sw[SW_QUOTE_RIGHT], right - quote_len));
}
