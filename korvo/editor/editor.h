// The reader's internal editor: edits the TextLine chain of one message in place below the
// message header, with live word wrap, blocks, a clipboard, undelete and forty commands that
// the configuration's EditKey lines can bind to other keys.
#pragma once
#include "korvo/editor/lines.h"
#include "korvo/core/msgrec.h"

// Edits the message's text. chop allows ChopQuote to trim a quoted tail on the way out.
// 1: save, -1: abort. The reader's screen (main window, header) is expected to be laid out;
// without a current window the editor lays out the screen through editor_hooks first.
int EdMainLoop(MsgRec *message, int chop);

// Draws a line on a text row (1 .. last text row) after setting its quoted flag from its
// text; a null line draws an empty row.
void EdPutLine(TextLine *line, int row);
// Scroll text rows y1..y2 by one line across the screen's width.
void ScrollUp(int y1, int y2);
void ScrollDown(int y1, int y2);
// Lays the editor screen out again after a screen change or a shell; a new width re-wraps
// the text and keeps the cursor on its character.
void reopen_screen();
// Writes "\nError! function %s: %s" to the standard error stream and ends the program with
// status -1.
[[noreturn]] void EdFatal(const char *function, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// Binds a key code (character, or scan code << 8) to the first command, in table order,
// whose name is a prefix of name; a name that matches none binds nothing.
void bind_editor_key(int code, const char *name);
// The command bound to a key, or null when the key is unbound or has an unnamed handler.
const char *editor_key_name(int code);
// The name of the i-th command (0-based), null past the last.
const char *editor_command_name(int i);
// Puts the default bindings back and applies the EditKey lines of the configuration in
// their order. The first edit does it by itself; the start-up calls it after a load.
void apply_editor_key_bindings();

// What the editor needs from the rest of the reader. The reader installs its own functions
// when it lays out its screen; the defaults keep the editor usable on its own (a plain
// header, a Yes/No box). A null service makes its command say that it is not there.
struct EditorHooks {
  // The reader's screen: close_screen closes the main window, drops the reader's hot zones,
  // moves the cursor to the last row and closes the console; open_screen opens the console
  // and the main window at the screen's size and draws the layout and the message's header.
  void (*close_screen)();
  void (*open_screen)(MsgRec *message);
  void (*draw_header)(MsgRec *message);
  // One text line on a screen row, coloured by its flags.
  void (*draw_text_line)(const TextLine *line, int screen_row);
  // Yes/No question; true at once when the switch Confirm is off.
  int (*confirm)(const char *question);
  void (*setup_menu)();
  void (*help_show)(int topic);
  void (*uudecode)(MsgRec *message);
  // Header entry on a copy: clone_msg_record gives a copy without lines, header_entry_loop
  // returns 27 when it was left with Esc.
  MsgRec *(*clone_msg_record)(const MsgRec *message);
  int (*header_entry_loop)(MsgRec *message);
  // Inserts a text file after the line; exports a message (with its header) or, for a null
  // message, the given lines.
  void (*import_text_file)(TextLine *line);
  void (*export_message)(MsgRec *message, TextLine *lines);
  // Runs a command line (null: the command processor) with the terminal handed over,
  // writing intro (may be null) first; the command's exit status.
  int (*run_command)(const char *command, const char *intro);
};
extern EditorHooks editor_hooks;
extern const EditorHooks default_editor_hooks;
