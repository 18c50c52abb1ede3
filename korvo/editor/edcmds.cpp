// The editor's commands: typing, moving, deleting and undeleting, blocks and the clipboard,
// and the commands that reach out of the editor (import, export, header, shell).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "korvo/editor/edstate.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/core/platwords.h"
#include "korvo/core/records.h"
#include "korvo/ui/dialog.h"
#include "korvo/ui/events.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"
#include "korvo/core/xalloc.h"

// Carries out the editor's commands on the message text, a doubly linked chain of lines that
// starts at ed.first. The commands share ed, where the current line, its number counted from 1,
// and the screen row and column have to be moved together. Edits within a line build a new text,
// store it with set_line_text() and let the rewrap draw the result. Lines deleted whole go to the
// undelete stack and cut blocks to ed_clipboard; both own their lines until ed_reset_buffers().
// Work outside the text goes through editor_hooks.
TextLine *ed_clipboard = nullptr;

namespace {

constexpr size_t UNDELETE_DEPTH = 51;
std::deque<TextLine *> undelete_stack;  // newest first

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool marked(const TextLine *l) { return (l->flags & LINE_BLOCK) != 0; }
bool empty_line(const TextLine *l) {
  return !l->text || !*l->text || std::strcmp(l->text, "\n") == 0;
}
// Stricter than empty_line(): a line whose text is null or "" does not count.
bool lone_lf(const TextLine *l) { return l->text && std::strcmp(l->text, "\n") == 0; }

// Takes a line out of the chain; the first line moves on when it was the first.
void unlink(TextLine *l) {
  // This has to come before the links are cleared, since it needs l->next. ed.current is not
  // touched, so the caller must move it off the line.
  if (l == ed.first) ed_set_first(l->next);
  if (l->previous) l->previous->next = l->next;
  if (l->next) l->next->previous = l->previous;
  l->previous = l->next = nullptr;
}

// The line must be out of the chain already, or its neighbours would keep pointers to freed
// memory.
void free_line(TextLine *l) {
  std::free(l->text);
  std::free(l);
}

// Takes ownership of an unlinked line. The 52nd line pushes out the oldest one, which is then
// freed for good.
void push_undelete(TextLine *l) {
  undelete_stack.push_front(l);
  if (undelete_stack.size() > UNDELETE_DEPTH) {
    free_line(undelete_stack.back());
    undelete_stack.pop_back();
  }
}

void clear_marks() {
  for (TextLine *l = ed.first; l; l = l->next) l->flags &= ~LINE_BLOCK;
  ed.block = 0;
}

TextLine *first_marked() {
  TextLine *l = ed.first;
  while (l && !marked(l)) l = l->next;
  return l;
}

// Counts from 1; for a line that is not in the chain the result is one more than the number of
// lines.
int number_of(const TextLine *line) {
  int n = 1;
  for (const TextLine *l = ed.first; l && l != line; l = l->next) ++n;
  return n;
}

void notice(const char *text) { message_box(" Notice ", text, "  Ok  ", nullptr, nullptr); }

// Makes line (numbered n) current. Within the rows on screen only the cursor's row moves;
// otherwise the line goes to the nearer edge and the text rows are drawn again.
void go_to(TextLine *line, int n) {
  const int row = ed.row + (n - ed.line_number);
  ed_go_line(line, n);
  if (row >= 1 && row <= ed.last_row) {
    ed.row = row;
    return;
  }
  ed.row = row < 1 ? 1 : ed.last_row;
  ed_redraw_all();
}

// One line up or down, scrolling the text rows at the first and last row.
void step_up() {
  // There must be a previous line; the callers check that first, as step_down()'s callers do for
  // the next one.
  ed_go_line(ed.current->previous, ed.line_number - 1);
  if (ed.row > 1) {
    --ed.row;
    return;
  }
  // The rows already drawn are shifted by one, so only the new current line, set above, needs
  // drawing.
  ScrollDown(1, ed.last_row);
  ed_redraw_line();
}

void step_down() {
  ed_go_line(ed.current->next, ed.line_number + 1);
  if (ed.row < ed.last_row) {
    ++ed.row;
    return;
  }
  ScrollUp(1, ed.last_row);
  ed_redraw_line();
}

// The current line with its line on the first text row: everything drawn again.
void show_on_first_row(TextLine *line, int n) {
  ed_go_line(line, n);
  ed.row = 1;
  ed_keep_column();
  ed_redraw_all();
}

// The current line leaves the text onto the undelete stack; the drawing is the caller's.
void delete_current_line() {
  // The neighbours are kept in locals because unlink() clears the line's own links.
  TextLine *l = ed.current, *prev = l->previous, *next = l->next;
  unlink(l);
  push_undelete(l);
  if (!prev && !next) {
    // The text never becomes an empty chain: when its only line goes, a line with just a LF takes
    // its place.
    TextLine *empty = add_line_after(nullptr, "\n");
    ed_set_first(empty);
    ed_go_line(empty, 1);
  } else if (!next) {
    // When the last line goes, this switch puts a fresh empty line in its place under the same
    // number; otherwise the cursor moves up to the line before.
    if (switch_on(SW_TOLVAN)) {
      ed_go_line(add_line_after(prev, "\n"), ed.line_number);
    } else {
      ed_go_line(prev, ed.line_number - 1);
      if (ed.row > 1) --ed.row;
    }
  } else {
    ed_go_line(next, ed.line_number);
  }
  ed_keep_column();
}

// A new chain holding copies of the lines from first along a run of marked lines (or the
// whole chain when not only_marked).
TextLine *copy_lines(const TextLine *first, bool only_marked) {
  TextLine *head = nullptr, *tail = nullptr;
  for (const TextLine *l = first; l && (!only_marked || marked(l)); l = l->next) {
    tail = add_line_after(tail, l->text);
    // Only the quote mark is copied, so the copies are neither part of a block nor template lines.
    tail->flags = l->flags & LINE_QUOTED;
    if (!head) head = tail;
  }
  return head;
}

// Lines that come back into the text (a paste, an undelete) were cut at the margin of
// their time; wrapped on their own first, they fit the margin of this screen.
void wrap_chain(TextLine *first) {
  for (TextLine *l = first; l; l = l->next) wrap_lines(l, ed_margin());
}

TextLine *last_of(TextLine *l) {
  while (l->next) l = l->next;
  return l;
}

// Until the reader plugs in what a command reaches out to, the command says so.
bool missing(bool present, const char *what) {
  // True tells the caller to give up, after the user has seen the notice.
  if (present) return false;
  notice(what);
  return true;
}

}  // namespace

// Frees what the two stores own and empties them, so that no line of one session can be pasted or
// undeleted in the next; insert mode is switched on again.
void ed_reset_buffers() {
  for (TextLine *l : undelete_stack) free_line(l);
  undelete_stack.clear();
  free_lines(ed_clipboard);
  ed_clipboard = nullptr;
  ed_insert_mode = 1;
}

void ed_type(int c) {
  // A line feed ends a line; typed into the middle of one it would split the text behind
  // the wrap's back.
  if (c == '\n' || c == '\0') return;
  TextLine *cur = ed.current;
  std::string t = line_text(cur);
  const int body = body_length(cur);
  // A cursor beyond the text is pulled back to just behind its last character.
  if (ed.column - 1 > body) ed.column = body + 1;
  const size_t at = static_cast<size_t>(ed.column - 1);
  // Overwriting must not replace the LF, which would take away the line's end. With "ab\n" and
  // column 3, typing "c" inserts and gives "abc\n" even in overwrite mode.
  const bool on_lf = at < t.size() && t[at] == '\n';
  if (ed_insert_mode || on_lf || at >= t.size())
    t.insert(at, 1, static_cast<char>(c));
  else
    t[at] = static_cast<char>(c);
  set_line_text(cur, t);
  cur->flags &= ~LINE_TEMPLATE;
  ed_rewrap_and_draw();
  ++ed.column;
}

// The handlers have a namespace of their own: the read loop's commands go by some of the
// same names (cmd_up, cmd_first, cmd_export, ...).
namespace editor_commands {

// Works as a step to the left followed by cmd_del(). From column 1 the step leads to the end of
// the previous line; on the first line nothing happens.
void cmd_backspace() {
  if (ed.column > 1) {
    --ed.column;
    cmd_del();
    return;
  }
  if (!ed.current->previous) return;
  step_up();
  ed.column = line_end(ed.current);
  cmd_del();
}

void cmd_del() {
  TextLine *cur = ed.current;
  if (!empty_line(cur)) {
    std::string t = line_text(cur);
    const size_t at = static_cast<size_t>(ed.column - 1);
    // The position is checked against the whole text and not the body, so the LF can be erased
    // too.
    if (at < t.size()) t.erase(at, 1);
    set_line_text(cur, t);
    cur->flags &= ~LINE_TEMPLATE;
    ed_rewrap_and_draw();
    return;
  }
  // An empty line is removed as a whole and freed, without passing through the undelete stack. The
  // last line stays, because no line follows to become current.
  if (!cur->next) return;
  TextLine *next = cur->next;
  unlink(cur);
  free_line(cur);
  ed_go_line(next, ed.line_number);
  ed_keep_column();
  ed_redraw_from(ed.row);
}

void cmd_deleol() {
  TextLine *cur = ed.current;
  const std::string t = line_text(cur);
  const size_t at = static_cast<size_t>(ed.column - 1);
  if (at >= static_cast<size_t>(body_length(cur))) return;
  const bool lf = t.find('\n') != std::string::npos;
  // The LF is put back if there was one, so the line stays separate from the next: "hello\n" at
  // column 3 becomes "he\n".
  set_line_text(cur, t.substr(0, at) + (lf ? "\n" : ""));
  cur->flags &= ~LINE_TEMPLATE;
  ed_rewrap_and_draw();
}

void cmd_left() {
  if (ed.column > 1) {
    --ed.column;
  } else if (ed.current->previous) {
    step_up();
    ed.column = line_end(ed.current);
  }
}

void cmd_right() {
  if (ed.column < line_end(ed.current)) {
    ++ed.column;
  } else if (ed.current->next) {
    step_down();
    ed.column = 1;
  }
}

// Skips the rest of the word and then separators, across line ends if need be. In "one two" from
// column 1, p goes from 0 to 3 to 4, which is column 5.
void cmd_wordright() {
  TextLine *l = ed.current;
  int n = ed.line_number;
  std::string t = line_text(l);
  size_t p = static_cast<size_t>(ed.column - 1);
  while (p < t.size() && !is_separator(t[p])) ++p;
  for (;;) {
    while (p < t.size() && is_separator(t[p])) ++p;
    if (p < t.size() || !l->next) break;
    l = l->next;
    ++n;
    t = line_text(l);
    p = 0;
  }
  go_to(l, n);
  // At the end of the text p may stand behind the last character, so the column is held to the
  // line's end.
  ed.column = std::min(static_cast<int>(p) + 1, line_end(l));
}

// Steps back over separators, into earlier lines if need be, until a word character stands before
// p, then on to that word's start. In "one two" from column 5, p goes from 4 to 3 to 0, which is
// column 1.
void cmd_wordleft() {
  TextLine *l = ed.current;
  int n = ed.line_number;
  std::string t = line_text(l);
  size_t p = std::min(static_cast<size_t>(ed.column - 1), t.size());
  for (;;) {
    if (p > 0 && !is_separator(t[p - 1])) break;
    if (p > 0) {
      --p;
    } else if (l->previous) {
      l = l->previous;
      --n;
      t = line_text(l);
      p = t.size();
    } else {
      break;
    }
  }
  while (p > 0 && !is_separator(t[p - 1])) --p;
  go_to(l, n);
  ed.column = std::min(static_cast<int>(p) + 1, line_end(l));
}

void cmd_newline() {
  TextLine *cur = ed.current;
  std::string t = line_text(cur);
  // A quoted line without a LF gets one here, so the part that moves down ends with its own LF.
  if ((cur->flags & LINE_QUOTED) && t.find('\n') == std::string::npos) t += '\n';
  const size_t at = std::min(static_cast<size_t>(ed.column - 1), static_cast<size_t>(body_length(cur)));
  TextLine *added = line_insert_after(cur);
  // The tail is stored before the old line is cut: "abcd\n" at column 3 becomes "ab\n" and "cd\n".
  set_line_text(added, t.substr(at));
  set_line_text(cur, t.substr(0, at) + "\n");
  // The new line takes over the block mark, so splitting a line inside a block leaves no gap in
  // it.
  added->flags |= cur->flags & LINE_BLOCK;
  // The line loses its template flag because it was edited. Split at column 1, the new line holds
  // the whole old text, so the flag moves there.
  if (cur->flags & LINE_TEMPLATE) {
    cur->flags &= ~LINE_TEMPLATE;
    if (ed.column == 1) added->flags |= LINE_TEMPLATE;
  }
  const bool scroll = ed.row >= ed.last_row;
  ed_go_line(added, ed.line_number + 1);
  if (!scroll) ++ed.row;
  ed.column = 1;
  const bool scrolled = ed_rewrap() == WRAP_SCROLLED;
  // Without scrolling, drawing starts one row higher, as the line that was split has changed too.
  if (scroll || scrolled)
    ed_redraw_all();
  else
    ed_redraw_from(ed.row - 1);
}

void cmd_up() {
  if (!ed.current->previous) return;
  step_up();
  ed_keep_column();
}

void cmd_down() {
  if (!ed.current->next) return;
  step_down();
  ed_keep_column();
}

void cmd_pgup() {
  TextLine *l = ed.current;
  int n = ed.line_number;
  // Moves one line less than a screen: with a last_row of 20 it goes up 19 lines, and the old
  // current line ends up on row 20.
  for (int i = 0; i < ed.last_row - 1 && l->previous; ++i, --n) l = l->previous;
  show_on_first_row(l, n);
}

void cmd_pgdn() {
  TextLine *l = ed.current;
  int n = ed.line_number;
  for (int i = 0; i < ed.last_row - 1 && l->next; ++i, ++n) l = l->next;
  show_on_first_row(l, n);
}

void cmd_emacskill() {
  if (ed.column == 1 && empty_line(ed.current))
    cmd_delline();
  else
    cmd_deleol();
}

void cmd_delline() {
  delete_current_line();
  ed_redraw_from(ed.row);
}

void cmd_goeol() { ed.column = line_end(ed.current); }

// Moves the first unbroken run of marked lines from the text to the clipboard. The old clipboard
// is freed only once a run is found, so a cut without one keeps it.
void cmd_cut() {
  if (!ed.block) return;
  ed.block = 0;
  TextLine *run = first_marked();
  if (!run) return;
  TextLine *end = run;
  while (end->next && marked(end->next)) end = end->next;
  free_lines(ed_clipboard);
  TextLine *before = run->previous, *after = end->next;
  if (before) before->next = after;
  else ed_set_first(after);
  if (after) after->previous = before;
  run->previous = nullptr;
  end->next = nullptr;
  ed_clipboard = run;
  // The cursor goes to the line before the run, or to the one after it if the run began the text;
  // if nothing is left, an empty line is made.
  TextLine *target = before ? before : after;
  if (!target) {
    target = add_line_after(nullptr, "\n");
    ed_set_first(target);
  }
  // Counted anew from the first line, since the lines cut may have stood above the cursor.
  ed_go_line(target, number_of(target));
  ed.row = std::min(ed.row, ed.line_number);
  ed_keep_column();
  ed_redraw_all();
}

void cmd_anchor() {
  TextLine *cur = ed.current;
  if (!ed.block && marked(cur)) {
    clear_marks();
    cur->flags |= LINE_BLOCK;
  } else if (!marked(cur)) {
    TextLine *above = cur->previous;
    while (above && !marked(above)) above = above->previous;
    TextLine *below = nullptr;
    if (!above && ed.block) {
      below = cur->next;
      while (below && !marked(below)) below = below->next;
    }
    if (above) {
      for (TextLine *l = above; l != cur; l = l->next) l->flags |= LINE_BLOCK;
    } else if (below) {
      for (TextLine *l = cur; l != below; l = l->next) l->flags |= LINE_BLOCK;
    }
    cur->flags |= LINE_BLOCK;
  }
  ed.block = 1;
  ed_redraw_all();
}

void cmd_paste() {
  if (!ed_clipboard) return;
  clear_marks();
  // A copy goes into the text, so the clipboard can be pasted again. It is put in after the
  // current line, and the cursor stays where it is.
  TextLine *copy = copy_lines(ed_clipboard, false);
  wrap_chain(copy);
  // The end is looked up after wrapping, which may have added lines to the copy.
  TextLine *cur = ed.current, *end = last_of(copy);
  end->next = cur->next;
  if (cur->next) cur->next->previous = end;
  cur->next = copy;
  copy->previous = cur;
  ed_redraw_all();
}

void cmd_quit() { ed.result = 1; }

void cmd_abort() {
  if (editor_hooks.confirm("Cancel?")) ed.result = -1;
  show_cursor(1);
}

void cmd_import() {
  if (missing(editor_hooks.import_text_file != nullptr, "Importing a text file is not available yet."))
    return;
  editor_hooks.import_text_file(ed.current);
  ed_keep_column();
  ed_redraw_all();
}

void cmd_export() {
  if (missing(editor_hooks.export_message != nullptr, "Exporting text is not available yet."))
    return;
  // Without a clipboard or a block there is no question and the message is exported. An answer
  // that is none of the buttons gives NONE, and nothing is exported.
  enum { NONE, MESSAGE, CLIPBOARD, BLOCK } what = MESSAGE;
  TextLine *run = ed.block ? first_marked() : nullptr;
  const bool clip = ed_clipboard != nullptr;
  if (clip && !run) {
    const int r = message_box(" Export ", "Export what?", "Clipboard", "Message", nullptr);
    what = r == MSGBOX_FIRST ? CLIPBOARD : r == MSGBOX_SECOND ? MESSAGE : NONE;
  } else if (clip && run) {
    const int r = message_box(" Export ", "Export what?", "Clipboard", "Block", "Message");
    what = r == MSGBOX_FIRST ? CLIPBOARD : r == MSGBOX_SECOND ? BLOCK : r == MSGBOX_THIRD ? MESSAGE : NONE;
  } else if (run) {
    const int r = message_box(" Export ", "Export what?", "Block", "Message", nullptr);
    what = r == MSGBOX_FIRST ? BLOCK : r == MSGBOX_SECOND ? MESSAGE : NONE;
  }
  if (what == MESSAGE) {
    editor_hooks.export_message(ed.message, nullptr);
  } else if (what == CLIPBOARD) {
    editor_hooks.export_message(nullptr, ed_clipboard);
  } else if (what == BLOCK) {
    // The run is still linked to the lines behind it, so the hook gets a separate chain that ends
    // with the block; it is freed after the call.
    TextLine *lines = copy_lines(run, true);
    editor_hooks.export_message(nullptr, lines);
    free_lines(lines);
  }
}

void cmd_shell() {
  if (missing(editor_hooks.run_command != nullptr, "Running a command is not available in this build."))
    return;
  char dir[PATH_MAX] = "";
  // The directory is noted so that it can be restored after the shell, which may start in another
  // one; if dir stays empty, nothing is restored.
  plat().cwd_query(dir, sizeof dir);
  const char *start = reader_settings ? reader_settings->word[SET_START_DIR] : nullptr;
  if (start && *start) plat().change_dir(start);
  editor_hooks.close_screen();
  show_cursor(1);
  editor_hooks.run_command(nullptr, platform_words().shell_notice);
  reopen_screen();
  if (*dir) plat().change_dir(dir);
}

void cmd_gobol() { ed.column = 1; }

void cmd_insert() {
  ed_insert_mode = !ed_insert_mode;
  ed_draw_insert_mark(ed_insert_mode);
}

void cmd_undel() {
  if (undelete_stack.empty()) return;
  TextLine *l = undelete_stack.front();
  undelete_stack.pop_front();
  TextLine *cur = ed.current;
  l->flags &= ~LINE_TEMPLATE;
  // Inside an open block the line takes the mark of the line it is put before, so the block has no
  // gap. Without one, an old mark survives only next to a marked line.
  if (ed.block)
    l->flags = (l->flags & ~LINE_BLOCK) | (cur->flags & LINE_BLOCK);
  else if (!marked(cur))
    l->flags &= ~LINE_BLOCK;
  wrap_chain(l);
  TextLine *end = last_of(l);
  // Wrapping may have split the line; all its pieces must carry the same block mark.
  for (TextLine *p = l->next; p; p = p->next) p->flags = (p->flags & ~LINE_BLOCK) | (l->flags & LINE_BLOCK);
  end->next = cur;
  // The old cur->previous is needed here and in the next step, so it is overwritten only
  // afterwards.
  l->previous = cur->previous;
  if (cur->previous) cur->previous->next = l;
  cur->previous = end;
  if (cur == ed.first) ed_set_first(l);
  // The line takes over the current line's number and row, and the former current line follows it.
  ed_go_line(l, ed.line_number);
  ed_keep_column();
  ed_redraw_from(ed.row);
}

void cmd_tab() {
  // At least 1, because the loop below divides by it.
  const int size = std::max(1, static_cast<int>(reader_switches->word[SW_TAB_SIZE]));
  ed_type(' ');
  // With a size of 8 and column 1, the first blank leads to column 2, the loop to 8 and the last
  // blank to 9. The count limits the loop in case a rewrap moves the column.
  for (int i = 0; i < size && ed.column % size != 0; ++i) ed_type(' ');
  ed_type(' ');
}

void cmd_null() {}

void cmd_top() {
  TextLine *l = ed.current;
  int n = ed.line_number;
  // Goes back as many lines as the cursor is below row 1. The same lines stay on the screen, so
  // nothing is drawn.
  for (int r = ed.row; r > 1 && l->previous; --r, --n) l = l->previous;
  ed_go_line(l, n);
  ed.row = 1;
  ed_keep_column();
}

void cmd_bottom() {
  TextLine *l = ed.current;
  int n = ed.line_number, r = ed.row;
  // Stops early when the text ends above the last row.
  for (; r < ed.last_row && l->next; ++r, ++n) l = l->next;
  ed_go_line(l, n);
  ed.row = r;
  ed_keep_column();
}

void cmd_first() { show_on_first_row(ed.first, 1); }

void cmd_last() {
  TextLine *l = ed.current;
  int n = ed.line_number;
  for (; l->next; ++n) l = l->next;
  show_on_first_row(l, n);
}

// Removes the rest of the word and the separators behind it: "one two\n" at column 1 becomes
// "two\n". A LF is a separator too, so on the last word it goes as well.
void cmd_killword() {
  TextLine *cur = ed.current;
  std::string t = line_text(cur);
  const size_t at = static_cast<size_t>(ed.column - 1);
  if (at >= t.size()) return;
  size_t end = at;
  while (end < t.size() && !is_separator(t[end])) ++end;
  while (end < t.size() && is_separator(t[end])) ++end;
  t.erase(at, end - at);
  set_line_text(cur, t);
  cur->flags &= ~LINE_TEMPLATE;
  ed_rewrap_and_draw();
}

// The flag shows in the line's colour; drawing through EdPutLine would test the text again.
void cmd_toggleq() {
  ed.current->flags ^= LINE_QUOTED;
  editor_hooks.draw_text_line(ed.current, ed.row + ROW_OFFSET);
}

void cmd_bytecount() {
  long total = 0, in_quotes = 0;
  count_quote_chars(ed.first, &total, &in_quotes);
  char text[96];
  // The ratio is a whole percentage, 40 of 200 giving 20; an empty message gives 0 and avoids a
  // division by zero.
  std::snprintf(text, sizeof text, "Message size is %ld characters (quote ratio: %ld%%)", total,
                total ? in_quotes * 100 / total : 0L);
  message_box(" Message Size ", text, "  Ok  ", nullptr, nullptr);
}

void cmd_oscmd() {
  if (missing(editor_hooks.run_command != nullptr, "Running a command is not available in this build."))
    return;
  char dir[PATH_MAX] = "";
  plat().cwd_query(dir, sizeof dir);
  // One byte more than the 64 passed as the limit, for the closing NUL.
  char command[65] = "";
  if (!input_box(" System Command ", platform_words().command_prompt, command, 64)) return;
  WindowRecord *previous = win_current();
  // The command gets a frameless window over the whole screen; closing it and selecting the
  // previous window brings the editor's window back.
  WindowRecord *full = win_open(0, 0, console_info.cols - 1, console_info.rows - 1, WIN_NO_FRAME,
                                colour_of(COL_MAIN_NORM), colour_of(COL_MAIN_NORM));
  show_cursor(1);
  const int status = editor_hooks.run_command(command, nullptr);
  show_cursor(0);
  char text[64];
  // The format comes from the words record and is given one int, so a record's text must fit that.
  std::snprintf(text, sizeof text, platform_words().command_returned, status);
  message_box(" Info ", text, "  Ok  ", nullptr, nullptr);
  win_close(full);
  win_select(previous);
  if (*dir) plat().change_dir(dir);
  show_cursor(1);
}

void cmd_unblock() {
  clear_marks();
  ed_redraw_all();
}

void cmd_edithdr() {
  if (missing(editor_hooks.header_entry_loop && editor_hooks.clone_msg_record,
              "Editing the header is not available yet."))
    return;
  // The header is edited in a copy, so cancelling leaves the message untouched. Refusing the
  // cancel question returns to the same copy with its changes.
  MsgRec *copy = editor_hooks.clone_msg_record(ed.message);
  for (;;) {
    if (editor_hooks.header_entry_loop(copy) != 27) {
      // The accepted header takes the place of the old one; the text stays.
      TextLine *text = ed.message->first_line;
      free_lines(copy->first_line);
      copy->first_line = nullptr;
      // The text is detached first, so the old record released below no longer refers to lines
      // that stay in use.
      ed.message->first_line = nullptr;
      // The contents are exchanged and not the pointer, so ed.message keeps its address. The copy
      // is then freed as a bare record, since its members now belong to ed.message.
      MsgRec *old = static_cast<MsgRec *>(checked_malloc(sizeof(MsgRec)));
      *old = *ed.message;
      *ed.message = *copy;
      ed.message->first_line = text;
      std::free(copy);
      release_message(old);
      break;
    }
    if (editor_hooks.confirm("Cancel?...")) {
      release_message(copy);
      break;
    }
  }
  editor_hooks.draw_header(ed.message);
}

void cmd_setup() {
  if (missing(editor_hooks.setup_menu != nullptr, "The setup menu is not available yet.")) return;
  editor_hooks.setup_menu();
  // The number of text rows is asked for again after the menu, and the cursor's row is held within
  // it.
  ed.last_row = ed_last_text_row();
  ed.row = std::min(ed.row, ed.last_row);
  ed_redraw_all();
}

// Deletes quoted and blank lines from the cursor on, up to the first other line or the last line
// of the text. They go to the undelete stack, so only the newest 51 can come back.
void cmd_zap() {
  while (ed.current->next && (ed_quoted(ed.current) || lone_lf(ed.current))) delete_current_line();
  ed_redraw_from(ed.row);
}

// Steps through the modes 0, 1 and 2 and back to 0.
void key_rot() { view_filter_mode = (view_filter_mode + 1) % 3; }

void key_help() {
  if (editor_hooks.help_show) editor_hooks.help_show(1);
}

void key_uudecode() {
  if (missing(editor_hooks.uudecode != nullptr, "UUdecode is not available yet.")) return;
  editor_hooks.uudecode(ed.message);
  show_cursor(1);
}

}  // namespace editor_commands
