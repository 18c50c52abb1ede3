// The reader screen of one message: the top line with the area and the main menu, the four
// header rows, the divider, the text with its colours and scrolling, the status bar and the
// reader's hot zones; the screen-size check that opens the console and the main window; and
// the small progress windows of the scans and searches.
#pragma once
#include <cstdint>

#include "korvo/core/msgrec.h"
#include "korvo/ui/picklist.h"

// The text starts on this row; it ends on text_bottom_row().
constexpr int TEXT_FIRST_ROW = 6;

// The first line shown on the first text row, null when no text is shown; and the last
// line shown, kept by cmd_down.
extern TextLine *top_line;
extern TextLine *bottom_line;

// The reader's hot zones (on the main window).
enum ReaderZone : int {
  ZONE_NEXT = 100,         // right edge of the text
  ZONE_PREVIOUS = 101,     // left edge of the text
  ZONE_SCROLL_BACK = 102,  // the first two text rows
  ZONE_SCROLL_ON = 103,    // the last text row
  ZONE_REPLIES = 109,      // the reply links on row 2
  ZONE_REPLY_TO = 110,     // the reply-to position on row 2
};

// The main menu in the last 28 columns of row 0 (switch UseMouse): a fixed line of four
// items that the read loop runs when row 0 is clicked there. Scan runs cmd_scan; List and
// Setup call what their commands install in the items' function slots; Quit returns its id.
enum MainMenuId : int { MENU_QUIT = 104, MENU_SCAN = 106, MENU_SETUP = 108, MENU_LIST = 111 };
extern MenuItem main_menu_items[4];
extern MenuRecord main_menu;

// Opens the console and the main window for the configured (MaxX, MaxY) or the actual
// screen size, warning on standard error when a configured size exceeds the screen. False
// when there is no screen to open (no terminal); nothing is open then.
bool check_screen_size();
// On standard error: the reader was started without a terminal.
void report_no_terminal();
// Pushes the reader's hot zones, places the main menu's items and gives the menus, pick
// lists, dialogs and window shadows the configured colours and switches.
void setup_reader_layout();
void pop_reader_zones();
// The screen laid out anew at the console's present size: main window and hot zones
// gone, console closed and opened again, layout set up (after a screen change).
void relayout_screen();
// Gives the screen back: the main window closed, the cursor shown on the last row, the
// console closed. Nothing when the console is not open.
void close_screen();

// The last row of the message text: H - 1, or H - 2 with the status bar.
int text_bottom_row();

// A text on the status bar after " version | ", where the counter stands: in a field of
// width columns, or to the end of the row for 0.
constexpr int STATUS_COUNTER_WIDTH = 19;
void draw_status_bar_text(const char *text, int width);
// Row 0 (area description, main menu) and the divider row.
void draw_status_line();
// The fixed parts: the header rows' background and labels, the divider, the status bar.
void draw_header_labels();
// Rows 0 to the last text row in MainHeader (after the message list).
void clear_screen_area();
// Rows 0 and H - 1 of the main window in MenuNorm, under the lists' titles and prompts.
void clear_prompt_rows();
// The header fields and the text rows cleared; top_line becomes null.
void clear_message_area();
void draw_header(const MsgRec *message);
void show_header_address(const char *name, const AddrRec *address, int row, int highlight,
                         int name_only);
void show_subject_field(const char *subject);
void show_attr_field(const MsgRec *message);

void draw_text_line(const TextLine *line, int row);
// The lines from first on, one per row from first_row to the last text row; rows past
// the end of the text are blank. top_line becomes first.
void draw_text_lines(TextLine *first, int first_row);
// The display's own moves through the text of current_msg.
void cmd_up();
void cmd_down();
void page_down();
void page_up();

// A centred window (InputBorder, InputNorm) with an optional title and a text at x, y of
// its text area; false when it cannot be opened. The window current before is selected
// again by progress_close.
bool progress_open(int width, int height, const char *title, const char *text, int x, int y);
// The text centred on a cleared row of the progress window.
void progress_text(const char *text, int row);
void progress_close();
