// The editor's state and the screen helpers its commands share (private to the editor).
#pragma once
#include <string>

#include "korvo/core/switches.h"
#include "korvo/editor/editor.h"

// One edit at a time.
struct EdState {
  MsgRec *message;
  TextLine *first;
  TextLine *current;   // the cursor's line
  int line_number;     // of the current line, from 1
  int column;          // cursor column in the current line, from 1
  int row;             // the cursor's text row, from 1
  int last_row;        // the last text row
  int block;           // a block is being marked
  int result;          // 0 editing, 1 save, -1 abort
  int width;           // the screen width the text is wrapped for
  int owner;           // the main window, whose events the editor takes
};
extern EdState ed;

// Kept from one edit to the next.
extern int ed_insert_mode;
extern TextLine *ed_clipboard;

int switch_on(int word);

// Text rows stand below the header: text row r is screen row r + ROW_OFFSET.
constexpr int ROW_OFFSET = 5;

int ed_margin();
std::string line_text(const TextLine *line);
void set_line_text(TextLine *line, const std::string &text);
// Without the line feed.
int body_length(const TextLine *line);
// The column of the line feed, or one past the last character; 1 .. right margin.
int line_end(const TextLine *line);
void ed_set_first(TextLine *line);
// The current line becomes line (numbered n) without redrawing.
void ed_go_line(TextLine *line, int n);
// Quoted by its flag (set when drawn, or by reading and quoting) or by its text.
bool ed_quoted(const TextLine *line);
// The column stays unless the new line is shorter.
void ed_keep_column();
// The last text row for the screen's height and the status bar.
int ed_last_text_row();

// Drawing: the rows from a text row down, everything with the current line on its row, the
// current line alone, and the insert-mode mark.
void ed_redraw_from(int row);
void ed_redraw_all();
void ed_redraw_line();
void ed_draw_insert_mark(int on);

// Re-wraps from the current line and puts the cursor where the character under it went:
// WRAP_NONE, WRAP_CHANGED, or WRAP_SCROLLED when the cursor left the last text row.
enum : int { WRAP_NONE = 0, WRAP_CHANGED = 1, WRAP_SCROLLED = 2 };
int ed_rewrap();
// The same, then the rows from the cursor's row redrawn (all of them after a scroll), or
// only the current line when nothing else changed.
void ed_rewrap_and_draw();

// Typing one character at the cursor (insert or overwrite), with the wrap.
void ed_type(int c);
// The command table's handlers and the unnamed key handlers (edcmds.cpp).
namespace editor_commands {
#define EDCMD(name, handler, scan, ch, ch2) void handler();
#define EDKEY(handler, scan, ch) void handler();
#include "korvo/editor/edcmds.def"
#undef EDCMD
#undef EDKEY
}  // namespace editor_commands
// Runs the handler bound to a key; an unbound character is typed (edkeys.cpp).
void ed_dispatch(int code);
// Frees the undelete stack and the clipboard (tests).
void ed_reset_buffers();
