// The editor's defaults for what the rest of the reader lends it: a plain screen with the
// header fields and the divider, the line drawer and the Yes/No question. The services of
// the reader's other screens stay null until the reader plugs them in.
#include <algorithm>
#include <string>

#include "korvo/editor/edstate.h"
#include "korvo/core/records.h"
#include "korvo/ui/dialog.h"
#include "korvo/ui/events.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"

namespace {

// Set by plain_open_screen and cleared by plain_close_screen; the main loop closes the screen
// before it reopens it, so the pointer is not overwritten while its window is open.
WindowRecord *main_window = nullptr;

// A null message draws the labels alone. The Attr row has no value here in either case.
void plain_draw_header(MsgRec *m) {
  static const char *const labels[4] = {" From :", " To   :", " Subj :", " Attr :"};
  const char *fields[4] = {m ? m->from : nullptr, m ? m->to : nullptr, m ? m->subject : nullptr,
                           nullptr};
  const int width = console_info.cols;
  for (int i = 0; i < 4; ++i) {
    win_fill(0, i + 1, width - 1, i + 1, colour_of(COL_MAIN_NETINF));
    win_put_text(0, i + 1, colour_of(COL_MAIN_HEADER), labels[i]);
    // The labels fill columns 0 to 6 and column 7 stays blank, so on 80 columns the value gets 72,
    // from 8 to 79.
    if (fields[i]) win_put_field(8, i + 1, width - 8, colour_of(COL_MAIN_HDRTXT), fields[i]);
  }
}

void plain_open_screen(MsgRec *m) {
  con_open();
  const int width = console_info.cols, height = console_info.rows;
  main_window = win_open(0, 0, width - 1, height - 1, WIN_NO_FRAME, colour_of(COL_MAIN_NORM),
                         colour_of(COL_MAIN_NORM));
  win_fill(0, 0, width - 1, 0, colour_of(COL_MAIN_NETINF));
  plain_draw_header(m);
  // Text row 1 lies directly below this divider, because EdPutLine adds ROW_OFFSET to its row.
  win_put_run(0, ROW_OFFSET, width, console_info.glyphs[GLYPH_SH], colour_of(COL_MAIN_DIVIDE));
  // ed_last_text_row gives up a row under the same switch: of 25 rows, 18 hold text with the bar
  // and 19 without.
  if (switch_on(SW_STAT_BAR)) win_fill(0, height - 1, width - 1, height - 1, colour_of(COL_MAIN_INFO));
}

void plain_close_screen() {
  win_close(main_window);
  main_window = nullptr;
  plat().con_goto(console_info.rows - 1, 0);
  con_close();
}

// The first flag that matches decides the colour, so a quoted line inside a block shows as block.
void plain_draw_text_line(const TextLine *line, int row) {
  const int flags = line->flags;
  const int c = colour_of((flags & LINE_BLOCK)      ? COL_MAIN_BLOCK
                       : (flags & LINE_QUOTED)   ? COL_MAIN_QUOTE
                       : (flags & LINE_CONTROL)  ? COL_MAIN_KLUDGE
                       : (flags & LINE_TEMPLATE) ? COL_MAIN_TEMPL
                                                 : COL_MAIN_NORM);
  const std::string text = line->text ? line->text : "";
  const size_t end = text.find_first_of("\r\n");
  const int width = console_info.cols;
  // Without a line break end is npos, and min then cuts at the screen width.
  const std::string shown = text.substr(0, std::min(end, static_cast<size_t>(width)));
  win_fill(0, row, width - 1, row, c);
  win_put_text(0, row, c, shown.c_str());
  if (end == std::string::npos || !switch_on(SW_SHOW_CR)) return;
  // The marks stand out from the text in the other intensity.
  std::string marks(1, console_info.glyphs[GLYPH_PARAGRAPH]);
  if (switch_on(SW_SHOW_EOL)) marks += console_info.glyphs[GLYPH_LEFT_RIGHT];
  // For "Hi\n" shown holds two characters, so the marks start at column 2.
  win_put_text(static_cast<int>(shown.size()), row, c ^ 0x08, marks.c_str());
}

int plain_confirm(const char *question) {
  if (!switch_on(SW_CONFIRM)) return 1;
  // Any result other than the Yes button counts as a refusal.
  return message_box("", question, "Yes", "No", nullptr) == MSGBOX_FIRST;
}

}  // namespace

// Designated initializers have to keep the order in which EditorHooks declares its members.
const EditorHooks default_editor_hooks = {
    .close_screen = plain_close_screen,
    .open_screen = plain_open_screen,
    .draw_header = plain_draw_header,
    .draw_text_line = plain_draw_text_line,
    .confirm = plain_confirm,
    .setup_menu = nullptr,
    .help_show = nullptr,
    .uudecode = nullptr,
    .clone_msg_record = nullptr,
    .header_entry_loop = nullptr,
    .import_text_file = nullptr,
    .export_message = nullptr,
    .run_command = nullptr,
};

// The editor calls through this writable copy; the constant defaults stay intact beside it.
EditorHooks editor_hooks = default_editor_hooks;
