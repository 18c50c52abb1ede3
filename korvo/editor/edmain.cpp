// The editor's state, its screen (text rows, status line, insert mark), the main loop, the
// rebuild after a screen change and the trimming of a quoted tail on the way out.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "korvo/editor/edstate.h"
#include "korvo/core/records.h"
#include "korvo/core/switches.h"
#include "korvo/ui/events.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"
#include "korvo/core/xalloc.h"

EdState ed{};
int ed_insert_mode = 1;

int switch_on(int word) { return reader_switches->word[word] != 0; }
int ed_margin() { return std::max(1, static_cast<int>(reader_switches->word[SW_EDIT_MARGIN])); }

std::string line_text(const TextLine *line) {
  return line && line->text ? std::string(line->text) : std::string();
}

void set_line_text(TextLine *line, const std::string &text) {
  char *copy = checked_strdup(text.c_str());
  std::free(line->text);
  line->text = copy;
}

int body_length(const TextLine *line) {
  const std::string t = line_text(line);
  const size_t lf = t.find('\n');
  return static_cast<int>(lf == std::string::npos ? t.size() : lf);
}

int line_end(const TextLine *line) {
  return std::clamp(body_length(line) + 1, 1, ed_margin());
}

void ed_set_first(TextLine *line) {
  ed.first = line;
  // The message always holds the chain, so that nothing is lost whatever ends the edit.
  if (ed.message) ed.message->first_line = line;
}

void ed_go_line(TextLine *line, int n) {
  ed.current = line;
  ed.line_number = n;
}

bool ed_quoted(const TextLine *line) {
  return (line->flags & LINE_QUOTED) || line_is_quoted(line->text);
}

void ed_keep_column() { ed.column = std::min(ed.column, line_end(ed.current)); }

// A screen too small for a text row still gets one, drawn where the window clips it.
int ed_last_text_row() {
  return std::max(1, console_info.rows - (switch_on(SW_STAT_BAR) ? 7 : 6));
}

namespace {

// The line drawn on a text row, counted from the current line on the cursor's row.
TextLine *line_on_row(int row) {
  TextLine *l = ed.current;
  for (int r = ed.row; l && r > row; --r) l = l->previous;
  for (int r = ed.row; l && r < row; ++r) l = l->next;
  return l;
}

void draw_status() {
  if (!switch_on(SW_STAT_BAR)) return;
  char text[48];
  std::snprintf(text, sizeof text, "%c X: %03d  Y: %03d", console_info.glyphs[GLYPH_SV],
                ed.column, ed.line_number);
  text[16] = '\0';
  win_put_text(console_info.cols - 33, console_info.rows - 1, colour_of(COL_MAIN_INFO), text);
}

void place_cursor() {
  const int x = ed.column - 1, y = ed.row + ROW_OFFSET;
  if (x >= 0 && x < console_info.cols && y < console_info.rows) plat().con_goto(y, x);
}

// Clears the columns every line may carry from an earlier edit: the cursor follows the
// one column that is set.
void clear_columns() {
  for (TextLine *l = ed.first; l; l = l->next) l->column = 0;
}

bool begins_with_lf_or_empty(const TextLine *l) { return !l->text || !*l->text || *l->text == '\n'; }

// The user's own text ends at the last line that is not quoted, not empty and not an
// untouched template line; quoted and empty lines after it go, up to a template tail.
void chop_quote() {
  TextLine *found = nullptr;
  for (TextLine *l = ed.first; l; l = l->next)
    if (!ed_quoted(l) && !begins_with_lf_or_empty(l) && !(l->flags & LINE_TEMPLATE)) found = l;
  if (!found || found == ed.first) return;
  TextLine *gone = found->next, *tail = gone;
  while (tail && !(tail->flags & LINE_TEMPLATE)) tail = tail->next;
  if (gone == tail) return;
  if (tail) {
    tail->previous->next = nullptr;
    tail->previous = found;
  }
  found->next = tail;
  free_lines(gone);
}

void rewrap_whole_text() {
  const int margin = ed_margin();
  for (TextLine *l = ed.first; l; l = l->next) wrap_lines(l, margin);
}

}  // namespace

void EdPutLine(TextLine *line, int row) {
  if (row < 1 || row > ed.last_row) EdFatal("EdPutLine", "illegal coordinates - y = %d!", row);
  static TextLine empty{const_cast<char *>(""), 0, 0, nullptr, nullptr};
  if (!line) line = &empty;
  if (line != &empty) {
    if (line_is_quoted(line->text))
      line->flags |= LINE_QUOTED;
    else
      line->flags &= ~LINE_QUOTED;
  }
  editor_hooks.draw_text_line(line, row + ROW_OFFSET);
}

void ScrollUp(int y1, int y2) {
  if (y1 < 1 || y2 > ed.last_row)
    EdFatal("ScrollUp", "illegal coordinates - y1 = %d!, y2 = %d", y1, y2);
  win_scroll(0, y1 + ROW_OFFSET, console_info.cols - 1, y2 + ROW_OFFSET, 1);
}

void ScrollDown(int y1, int y2) {
  if (y1 < 1 || y2 > ed.last_row)
    EdFatal("ScrollDown", "illegal coordinates - y1 = %d!, y2 = %d", y1, y2);
  win_scroll(0, y1 + ROW_OFFSET, console_info.cols - 1, y2 + ROW_OFFSET, 0);
}

void ed_redraw_from(int row) {
  row = std::max(row, 1);
  TextLine *l = line_on_row(row);
  // Above the first line there is nothing to draw on: start at the text's first row.
  if (!l && row < ed.row) {
    l = ed.first;
    row = ed.row - (ed.line_number - 1);
  }
  for (int r = row; r <= ed.last_row; ++r) {
    EdPutLine(l, r);
    if (l) l = l->next;
  }
}

void ed_redraw_all() { ed_redraw_from(1); }

void ed_redraw_line() { EdPutLine(ed.current, ed.row); }

void ed_draw_insert_mark(int on) {
  const char dash = console_info.glyphs[GLYPH_SH];
  const char off[] = {dash, dash, dash, '\0'};
  win_put_text(console_info.cols - 5, ROW_OFFSET, colour_of(COL_MAIN_DIVIDE), on ? "ins" : off);
}

int ed_rewrap() {
  TextLine *cur = ed.current;
  cur->column = ed.column;
  const int changed = wrap_lines(cur, ed_margin());
  TextLine *l = cur;
  int n = ed.line_number, row = ed.row;
  while (l && l->column == 0) {
    l = l->next;
    ++n;
    ++row;
  }
  if (!l) {  // the character itself went: the cursor stays where it was
    l = cur;
    n = ed.line_number;
    row = ed.row;
    ed.column = std::min(ed.column, line_end(cur));
  } else {
    ed.column = l->column;
    l->column = 0;
  }
  ed_go_line(l, n);
  if (row > ed.last_row) {
    ed.row = ed.last_row;
    return WRAP_SCROLLED;
  }
  ed.row = row;
  return changed ? WRAP_CHANGED : WRAP_NONE;
}

void ed_rewrap_and_draw() {
  const int from = ed.row;
  switch (ed_rewrap()) {
    case WRAP_SCROLLED: ed_redraw_all(); break;
    case WRAP_CHANGED: ed_redraw_from(from); break;
    default: ed_redraw_line(); break;
  }
}

void reopen_screen() {
  show_cursor(0);
  editor_hooks.open_screen(ed.message);
  if (WindowRecord *w = win_current()) ed.owner = w->id;
  ed.last_row = ed_last_text_row();
  if (console_info.cols != ed.width) {
    EdSetMargins();
    clear_columns();
    if (ed.current) ed.current->column = ed.column;
    rewrap_whole_text();
    int n = 1;
    TextLine *l = ed.first;
    while (l && l->column == 0) {
      l = l->next;
      ++n;
    }
    if (!l) EdFatal("reopen_screen", "lost track of cursor!");
    ed_go_line(l, n);
    ed.column = l->column;
    l->column = 0;
    ed.width = console_info.cols;
  }
  ed.row = std::clamp(ed.row, 1, std::max(1, ed.last_row));
  ed.row = std::min(ed.row, ed.line_number);
  ed_redraw_all();
  if (ed_insert_mode) ed_draw_insert_mark(1);
  show_cursor(1);
  place_cursor();
}

void EdFatal(const char *function, const char *format, ...) {
  char message[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::fprintf(stderr, "\nError! function %s: %s", function, message);
  std::fflush(stderr);
  std::exit(-1);
}

int EdMainLoop(MsgRec *message, int chop) {
  if (!win_current()) editor_hooks.open_screen(message);
  ed = EdState{};
  ed.message = message;
  ed.width = console_info.cols;
  ed.owner = win_current() ? win_current()->id : 0;
  if (reader_switches->word[SW_EDIT_MARGIN] < 1) EdSetMargins();
  ed.column = ed.line_number = ed.row = 1;
  ed.last_row = ed_last_text_row();
  if (ed_insert_mode) ed_draw_insert_mark(1);
  if (!message->first_line) message->first_line = add_line_after(nullptr, "\n");
  ed_set_first(message->first_line);
  ed.current = ed.first;
  clear_columns();

  int32_t *sw = reader_switches->word;
  const int32_t show_cr = sw[SW_SHOW_CR];
  if (sw[SW_EDIT_CR_ONLY]) sw[SW_SHOW_CR] = 1;

  ed_redraw_all();
  show_cursor(1);
  place_cursor();
  while (ed.result == 0) {
    if (screen_changed) {
      editor_hooks.close_screen();
      show_cursor(1);
      reopen_screen();
      screen_changed = 0;
    }
    draw_status();
    place_cursor();
    EventRecord ev{};
    get_event(&ev, ed.owner);
    if (ev.kind == EVENT_KEY) ed_dispatch(ev.code);
  }

  message->first_line = ed.first;
  if (switch_on(SW_CHOP_QUOTE) && chop) chop_quote();
  if (ed_insert_mode) ed_draw_insert_mark(0);
  if (sw[SW_EDIT_CR_ONLY]) sw[SW_SHOW_CR] = show_cr;
  ed.block = 0;
  show_cursor(0);
  return ed.result;
}
