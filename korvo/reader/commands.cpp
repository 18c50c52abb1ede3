// The read loop's commands over the reader's own screens: views of the message, the shell
// and the system command, the choosers and the setup menu, the message list's entry, the
// header edit, help, the transforms; and what the reader lends message handling and the
// editor (the terminal's hand-over, the editor's hooks).
#include "korvo/reader/commands.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "korvo/core/platwords.h"
#include "korvo/core/records.h"
#include "korvo/core/switches.h"
#include "korvo/editor/editor.h"
#include "korvo/editor/lines.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/writemsg.h"
#include "korvo/reader/display.h"
#include "korvo/reader/help.h"
#include "korvo/reader/readdlg.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "korvo/reader/transform.h"
#include "korvo/ui/dialog.h"
#include "korvo/ui/events.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"

namespace {

int32_t *sw() { return reader_switches->word; }

void read_again() { current_msg = discard_message(current_msg); }

// The current directory of a command's start, current again when the command ends.
class DirectoryKept {
 public:
  DirectoryKept() {
    if (plat().cwd_query(dir_, sizeof dir_) != 0) dir_[0] = '\0';
  }
  ~DirectoryKept() {
    if (dir_[0]) plat().change_dir(dir_);
  }
  DirectoryKept(const DirectoryKept &) = delete;
  DirectoryKept &operator=(const DirectoryKept &) = delete;

 private:
  char dir_[PATH_MAX];
};

// The reader's screen at the terminal's present size: console, main window, hot zones and
// menus, the fixed parts and the status line.
void lay_out_screen() {
  if (!check_screen_size()) {
    // The terminal went away while a child had it: nothing more can be shown.
    report_no_terminal();
    leave_reader(nullptr);
    std::exit(255);
  }
  plat().con_show_cursor(0);
  EdSetMargins();
  setup_reader_layout();
  draw_header_labels();
  draw_status_line();
}

void editor_open_screen(MsgRec *message) {
  lay_out_screen();
  draw_header(message);
}

void editor_draw_header(MsgRec *message) { draw_header(message); }
int editor_confirm(const char *question) { return confirm(question) ? 1 : 0; }
void editor_setup_menu() {
  if (setup_menu()) draw_status_line();
}

// A command line (null: the command processor) for the editor, after its intro on the
// standard error stream, where the terminal shows it once the screen is closed.
int editor_run_command(const char *command, const char *intro) {
  if (intro) {
    std::fputs(intro, stderr);
    std::fflush(stderr);
  }
  return command ? plat().run_system(command) : run_comspec();
}

}  // namespace

int run_comspec() { return plat().run_system(nullptr); }

void suspend_screen() {
  pop_reader_zones();
  close_screen();
}

void resume_screen() {
  lay_out_screen();
  if (current_msg) {
    draw_header(current_msg);
    draw_text_lines(current_msg->first_line, TEXT_FIRST_ROW);
  } else {
    clear_message_area();
    draw_header(nullptr);
  }
}

void install_command_hooks() {
  reader_dialogs.suspend_screen = suspend_screen;
  reader_dialogs.resume_screen = resume_screen;
  editor_hooks.close_screen = suspend_screen;
  editor_hooks.open_screen = editor_open_screen;
  editor_hooks.draw_header = editor_draw_header;
  editor_hooks.draw_text_line = draw_text_line;
  editor_hooks.confirm = editor_confirm;
  editor_hooks.setup_menu = editor_setup_menu;
  editor_hooks.help_show = help_show;
  editor_hooks.uudecode = EdUudecode;
  editor_hooks.run_command = editor_run_command;
  main_menu_items[0].function = cmd_scan;
  main_menu_items[1].function = cmd_list;
  main_menu_items[2].function = cmd_config;
}

void cmd_view() {
  sw()[SW_SHOW_NOTES] = !sw()[SW_SHOW_NOTES];
  read_again();
}

void cmd_rot_cycle() {
  view_filter_mode = (view_filter_mode + 1) % 3;
  read_again();
}

void cmd_shell() {
  DirectoryKept here;
  const char *start = reader_settings->word[SET_START_DIR];
  if (start && *start) plat().change_dir(start);
  suspend_screen();
  std::fputs(platform_words().shell_notice, stderr);
  std::fflush(stderr);
  run_comspec();
  resume_screen();
  read_again();
}

void cmd_dos() {
  DirectoryKept here;
  char command[65] = "";
  if (!input_box(" System Command ", platform_words().command_prompt, command, 64)) return;
  WindowRecord *previous = win_current();
  const int norm = colour_of(COL_MAIN_NORM);
  WindowRecord *full = win_open(0, 0, console_info.cols - 1, console_info.rows - 1, WIN_NO_FRAME, norm, norm);
  show_cursor(1);
  const int status = plat().run_system(command[0] ? command : nullptr);
  show_cursor(0);
  char text[64];
  std::snprintf(text, sizeof text, platform_words().command_returned, status);
  message_box(" Info ", text, "  Ok  ", nullptr, nullptr);
  if (full) win_close(full);
  if (previous) win_select(previous);
  read_again();
}

void cmd_sel_chs() {
  if (choose_charset_override()) read_again();
}

void cmd_config() {
  if (!setup_menu()) return;
  // The switches may have turned the status bar on or off: the text rows and the hot zones
  // follow it.
  pop_reader_zones();
  setup_reader_layout();
  draw_header_labels();
  draw_status_line();
  read_again();
}

void cmd_list() {
  if (sw()[SW_DIRECT_LIST]) {
    reader_state = READER_TO_AREAS;
    return;
  }
  if (!current_msg) return;
  message_list();
  draw_header_labels();
  draw_status_line();
  read_again();
}

void cmd_null() {}

void cmd_exit() { reader_state = READER_TO_AREAS; }

void cmd_scan_unscanned() { scan_areas(0); }

void cmd_chngaddr() {
  if (!choose_own_address()) return;
  draw_status_line();
  draw_header(current_msg);
}

void cmd_chnodel() {
  // The system names on the header come from the nodelist chosen.
  if (choose_nodelist()) draw_header(current_msg);
}

void cmd_name() { choose_user_name(); }

// The header dialog belongs to composing, which hands it to the editor; the read loop
// uses the same one.
void cmd_edithdr() {
  if (!current_msg || !editor_hooks.header_entry_loop) return;
  for (;;) {
    if (editor_hooks.header_entry_loop(current_msg) != 27) {
      write_message(current_msg);
      break;
    }
    if (!sw()[SW_CONFIRM] || message_box("", "Cancel?", "Yes", "No", nullptr) == MSGBOX_FIRST) break;
  }
  read_again();
}

void cmd_help() { help_show(HELP_READ_LOOP); }

void cmd_hexdump() { hexdump_message(current_msg); }

void cmd_uudecode() { uudecode_message(current_msg); }

void cmd_delete() { erase_current(); }

void cmd_move() {
  if (current_msg) move_copy_menu();
}

void cmd_export() {
  if (current_msg) cmd_export_msg();
}
