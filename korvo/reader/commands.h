// The read loop's commands: the command table whose names the configuration's ReadKey lines
// bind, the two key tables (by scan code for keys without a character, by character), the
// navigation between messages and areas, and the commands of the reader's own screens. Every
// command takes no arguments and acts on the current area, current_msg and the positions of
// state.h. The scrolling commands up and down are the display's (cmd_up, cmd_down), scan is
// the area loop's (cmd_scan).
#pragma once

// The command table: 45 rows in their fixed order. The name of row n, null past the last.
const char *reader_command_name(int row);
// Binds the key (a character, or a scan code << 8) to the first row, scan_unscanned tried
// before scan, whose name is a prefix of name (the row name's length is compared, so text
// after it is ignored). A non-zero low byte binds the character table's entry, otherwise the
// extended table's for the high byte. A name that matches no row changes nothing.
void bind_reader_key(int code, const char *name);
// The name of the command bound to the key; null when it is unbound or bound to a handler
// without a name (jump, hex dump, uudecode, file request, rot view).
const char *reader_key_name(int code);
// The default tables again, then the configuration's ReadKey lines in their order.
void apply_reader_key_bindings();
// Runs what the key tables hold for the key; false when they hold nothing for it.
bool run_reader_key(int code);

// Moves by position. Each keeps lastread and the home, back and start positions as the
// read loop's navigation defines them.
void cmd_next();
void cmd_previous();
void cmd_last();
void cmd_first();
void cmd_slast();
void cmd_astart();
void cmd_home();
void cmd_back();
void cmd_link_to();    // a reply of the message, chosen from a list when there are several
void cmd_link_from();  // the message it answers
void cmd_u_next();     // its first reply, remembering where the jump began
// The next and the previous area of the visible list with unread messages (or not yet
// scanned), group separators skipped.
void cmd_next_area();
void cmd_prev_area();
// The " Jump to Message " dialog, preset with the digit typed (none for 0); Alt-G is 0.
void jump_dialog(int digit);
void cmd_jump();

// The reader's own screens.
void cmd_view();  // control lines shown or hidden
void cmd_rot_cycle();  // the next rot view (off, rot13, rot47)
void cmd_shell();
void cmd_dos();
void cmd_sel_chs();
void cmd_config();
void cmd_list();
void cmd_null();
void cmd_exit();  // exit and quit: back to the area loop
void cmd_scan_unscanned();
void cmd_chngaddr();
void cmd_chnodel();
void cmd_name();
void cmd_edithdr();
void cmd_help();
void cmd_hexdump();
void cmd_uudecode();
void cmd_delete();
void cmd_move();
void cmd_export();

// The command processor of the settings, run with the terminal handed over; its status.
int run_comspec();
// The terminal handed to a child program and taken back, as the shell command does: the
// reader's screen closed (main window, hot zones, console; the cursor shown on the last
// row), then laid out again at the size the terminal has afterwards, with the message on
// screen drawn again.
void suspend_screen();
void resume_screen();
// What message handling and the editor ask of the reader's screen: installed once the
// reader runs (reader_dialogs' hand-over, the editor's hooks, the main menu's items).
void install_command_hooks();

// Commands of message handling bound here and built beside it: composing (new message,
// replies, change, export: compose.h, exportdlg.h) and keeping mail in order (erase and the
// move/copy menu: maint.h, the message list: msglist.h, the file request: freq.h). The
// searches: search.h.
void cmd_newmsg();
void cmd_reply();
void cmd_quote();
void cmd_repoth();
void cmd_followup();
void cmd_repext();
void cmd_change();
void cmd_export_msg();
void erase_current();
void move_copy_menu();
// 1 when the user opened a message from the list, 0 when it was left.
int message_list();
void build_file_request();
