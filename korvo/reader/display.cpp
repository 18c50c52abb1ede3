// The message screen: layout and hot zones, the header rows, the text and its scrolling,
// the status bar, the screen-size check and the progress windows.
#include "korvo/reader/display.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "korvo/core/addrtext.h"
#include "korvo/core/areas.h"
#include "korvo/core/console.h"
#include "korvo/core/datetext.h"
#include "korvo/core/groups.h"
#include "korvo/core/platwords.h"
#include "korvo/core/records.h"
#include "korvo/core/switches.h"
#include "korvo/core/version.h"
#include "korvo/msg/impexp.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/nodelist.h"
#include "korvo/reader/state.h"
#include "korvo/ui/dialog.h"
#include "korvo/ui/events.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"

// Lays out and paints the one-message screen and moves through its text. check_screen_size opens
// the console and main_window and settles the size that W() and H() return; setup_reader_layout
// then needs that window for its zones, menu columns and colours. The drawing routines return at
// once while main_window is null, or leave that test to their callers, and most select the main
// window for the time of the drawing. top_line and bottom_line hold the scroll position:
// draw_text_lines sets them, the four moves start from top_line, and clear_message_area drops
// both. Progress windows lie on top and give the selection back when closed.
TextLine *top_line = nullptr;
TextLine *bottom_line = nullptr;

// The column of each item is 0 here and is filled in by setup_reader_layout once the width is
// known.
MenuItem main_menu_items[4] = {
    {MENU_SCAN, 0, nullptr, nullptr, "Scan", 'c', 0, 0},
    {MENU_LIST, 0, nullptr, nullptr, "List", 'l', 0, 0},
    {MENU_SETUP, 0, nullptr, nullptr, "Setup", 's', 0, 0},
    {MENU_QUIT, MENU_RETURNS, nullptr, nullptr, "Quit", 'q', 0, 0},
};
// Drawn into the main window (flag 0x20: no window of its own, which has no frame, so the
// items' hot zones lie on row 0 itself), items of 7 columns.
MenuRecord main_menu = {0, 0, 0, 0, 0, WIN_NO_SAVE | WIN_NO_FRAME, 0, 1, 7, -1, 4, main_menu_items};

namespace {

constexpr int HEADER_FIELD_COL = 8;
constexpr int DIVIDER_ROW = 5;
constexpr int SUBJECT_WIDTH = 72;
constexpr int DATE_WIDTH = 19;

int W() { return console_info.cols; }
int H() { return console_info.rows; }
// Reads 0 for every switch while reader_switches is null, so drawing before the settings are
// loaded takes the "off" branches.
int sw(int word) { return reader_switches ? reader_switches->word[word] : 0; }
char glyph(int index) { return console_info.glyphs[index]; }
char status_mark() { return glyph(GLYPH_SV); }

// True from a successful con_open until the matching close; relayout_screen and close_screen test
// it so that the console is not closed twice.
bool console_open = false;
HotZone reader_zones[6];
HotZoneList reader_zone_list = {0, 6, reader_zones};
WindowRecord *progress_window = nullptr;
WindowRecord *progress_previous = nullptr;

// Draws into the main window and selects the window current before again afterwards, so
// that a screen part can be redrawn while a progress window or a list is open.
struct InMainWindow {
  InMainWindow() : previous(win_current()) { win_select(main_window); }
  ~InMainWindow() { win_select(previous); }
  InMainWindow(const InMainWindow &) = delete;
  InMainWindow &operator=(const InMainWindow &) = delete;
  WindowRecord *previous;
};

// The mark is passed even to formats without a %c; surplus arguments of snprintf are evaluated and
// ignored. The result is cut to 63 characters.
std::string formatted(const char *format, long a, long b, char mark) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b, mark);
  return text;
}

const char *area_description(const AreaRec *area) {
  return area && area->description ? area->description : "";
}

// The description as row 0 shows it: padded and cut to min(W, 170) - 31 characters.
int description_width() { return std::max(std::min(W(), 170) - 31, 0); }

// The length without padding, which draw_header uses to put the counter right behind the visible
// description.
int shown_description_length(const AreaRec *area) {
  return static_cast<int>(std::min<size_t>(std::strlen(area_description(area)),
                                           static_cast<size_t>(description_width())));
}

// The line is drawn over the full width first; the area's address and "DV" then overwrite parts of
// it, so the order matters.
void draw_divider() {
  const int divide = colour_of(COL_MAIN_DIVIDE);
  win_put_run(0, DIVIDER_ROW, W(), static_cast<unsigned char>(glyph(GLYPH_SH)), divide);
  const AreaRec *area = current_area();
  if (sw(SW_SHOW_ADDR) && area) win_put_text(3, DIVIDER_ROW, divide, addr_to_text(&area->address));
  if (plat().con_multitasker()) win_put_text(W() - 7, DIVIDER_ROW, divide, "DV");
}

// " version | " in MainInfo on the last row, the rest of the row blank.
void draw_status_bar() {
  // The prefix takes the version's length plus 4 columns. draw_status_bar_text starts at the
  // length plus 6, so for "1.0" the prefix fills columns 0 to 6 and the text begins at column 9. A
  // change to one needs the other checked.
  const int info = colour_of(COL_MAIN_INFO);
  std::string bar = std::string(" ") + (reader_version ? reader_version : "") + " " +
                    status_mark() + " ";
  win_put_field(0, H() - 1, W(), info, bar.c_str());
}

// Lines starting with the \1 character are hidden unless SW_SHOW_NOTES is on. A null line counts
// as shown.
bool text_shown(const TextLine *line) {
  return sw(SW_SHOW_NOTES) || !line || line->text[0] != '\1';
}

// With 25 rows and no status bar the text runs from row 6 to row 24, which is 19 rows; the bar
// takes one of them. A screen too low for text gives 0, not a negative count.
int text_rows() { return std::max(text_bottom_row() - TEXT_FIRST_ROW + 1, 0); }

void fill_reader_zones() {
  const int w = W(), bottom = text_bottom_row();
  // The side columns come first: the hit test takes the first zone holding the point.
  reader_zones[0] = {ZONE_NEXT, w - 2, TEXT_FIRST_ROW, w - 1, bottom, 0};
  // Zones 0 and 1 overlap the two scroll zones in the corners, where the side column wins. The
  // bottom zone is one row high, the top one two.
  reader_zones[1] = {ZONE_PREVIOUS, 0, TEXT_FIRST_ROW, 1, bottom, 0};
  reader_zones[2] = {ZONE_SCROLL_BACK, 0, TEXT_FIRST_ROW, w - 1, TEXT_FIRST_ROW + 1, 0};
  reader_zones[3] = {ZONE_SCROLL_ON, 0, bottom, w - 1, bottom, 0};
  // The reply fields are drawn from the right edge; their zones follow them (the same
  // columns as fixed ones on an 80-column screen).
  reader_zones[4] = {ZONE_REPLY_TO, w - 15, 2, w - 11, 2, 0};
  // On 80 columns these two zones cover columns 65 to 69 and 70 to 75 of row 2. They must move
  // together with the columns draw_header uses for the links.
  reader_zones[5] = {ZONE_REPLIES, w - 10, 2, w - 5, 2, 0};
  reader_zone_list.owner = main_window ? main_window->id : 0;
}

void warn_size(const char *name) {
  std::fprintf(stderr,
               "Warning: %s setting does not seem to match your actual terminal size. Screen\n"
               "corruption will result from this. If you know your %s setting is correct,\n"
               "ignore this message. If you see screen corruption, remove the %s setting\n"
               "setting from your configuration.\n",
               name, name, name);
}

// The flags are tested in order of rank, so a quoted line inside a marked block gets the block
// colour. The text returned is the line's own, not a copy.
const char *line_colour_text(const TextLine *line, int *colour) {
  if (line->flags & LINE_BLOCK) *colour = colour_of(COL_MAIN_BLOCK);
  else if (line->flags & LINE_QUOTED) *colour = colour_of(COL_MAIN_QUOTE);
  else if (line->flags & LINE_CONTROL) *colour = colour_of(COL_MAIN_KLUDGE);
  else if (line->flags & LINE_TEMPLATE) *colour = colour_of(COL_MAIN_TEMPL);
  else *colour = colour_of(COL_MAIN_NORM);
  return line->text;
}

}  // namespace

int text_bottom_row() { return sw(SW_STAT_BAR) ? H() - 2 : H() - 1; }

bool check_screen_size() {
  // The mouse option is set before con_open so that it is already in place when the console
  // starts.
  if (sw(SW_USE_MOUSE))
    console_info.options &= static_cast<uint8_t>(~CONSOLE_NO_MOUSE);
  else
    console_info.options |= CONSOLE_NO_MOUSE;
  if (plat().con_open() < 0) {
    plat().con_close();
    return false;
  }
  console_open = true;
  // A configured size replaces the real one in both directions: MaxX 60 on an 80-column screen is
  // taken silently, while MaxX 132 is warned about and still used.
  int width = console_info.cols, height = console_info.rows;
  if (wanted_max_x > 0) {
    if (width < wanted_max_x) warn_size("MaxX");
    width = wanted_max_x;
  }
  // The cap also applies to a configured MaxX, so 300 becomes 255. The height has no such cap.
  width = std::min(width, 255);
  if (wanted_max_y > 0) {
    if (height < wanted_max_y) warn_size("MaxY");
    height = wanted_max_y;
  }
  // Written back because W(), H() and so all later layout read console_info; the main window is
  // opened with the same numbers.
  console_info.cols = static_cast<uint16_t>(width);
  console_info.rows = static_cast<uint16_t>(height);
  display_width = width;
  main_window = win_open(0, 0, width - 1, height - 1, WIN_NO_FRAME, colour_of(COL_MAIN_NORM),
                         colour_of(COL_MAIN_NORM));
  return true;
}

void report_no_terminal() {
  std::fprintf(stderr, "\n%s needs a terminal: standard input and output are not one.\n",
               platform_words().product);
}

// Must follow a successful check_screen_size: the zones take their owner from main_window and
// their edges from the final size. Each call pushes the zone list once and is paired with one
// pop_reader_zones.
void setup_reader_layout() {
  fill_reader_zones();
  zone_push(&reader_zone_list);
  const int w = W();
  // On 80 columns the items land at 52, 59, 66 and 73, filling the last 28 columns that
  // draw_status_line leaves free.
  for (int i = 0; i < 4; ++i) main_menu_items[i].col = w - 28 + 7 * i;
  menu_colours(colour_of(COL_MENU_BORDER), colour_of(COL_MENU_NORM), colour_of(COL_MENU_SELECT));
  pick_colours = {colour_of(COL_MENU_BORDER), colour_of(COL_MENU_TITLE), colour_of(COL_MENU_NORM),
                  colour_of(COL_MENU_SELECT)};
  dialog_colours = {colour_of(COL_DLG_BORDER),   colour_of(COL_DLG_NORM),
                    colour_of(COL_DLG_CHNORM),   colour_of(COL_DLG_CHSEL),
                    colour_of(COL_DLG_ENNORM),   colour_of(COL_DLG_ENSEL),
                    colour_of(COL_DLG_BUTNORM),  colour_of(COL_DLG_BUTSEL),
                    colour_of(COL_DLG_BUTSHADOW), colour_of(COL_INPUT_BORDER),
                    colour_of(COL_INPUT_NORM),   colour_of(COL_INPUT_EDIT)};
}

// zone_pop is not told which list to remove, so the reader's list has to be the top one when this
// is called.
void pop_reader_zones() { zone_pop(); }

// The window and zones go before the console they belong to. If the console can't be opened again,
// main_window stays null and the drawing routines that test it do nothing.
void relayout_screen() {
  if (main_window) win_close(main_window);
  main_window = nullptr;
  pop_reader_zones();
  if (console_open) plat().con_close();
  console_open = false;
  if (check_screen_size()) setup_reader_layout();
}

void close_screen() {
  if (main_window) win_close(main_window);
  main_window = nullptr;
  if (!console_open) return;
  plat().con_goto(H() - 1, 0);
  // Shown before the console closes: any console call after it would take the terminal
  // again.
  plat().con_show_cursor(1);
  plat().con_close();
  console_open = false;
}

void draw_status_bar_text(const char *text, int width) {
  if (!main_window) return;
  InMainWindow in_main;
  // One column for the leading blank and five for the separator and its spacing, counted from the
  // version's length; see draw_status_bar.
  const int at = static_cast<int>(std::strlen(reader_version ? reader_version : "")) + 6;
  win_put_field(at, H() - 1, width > 0 ? width : std::max(W() - at, 1), colour_of(COL_MAIN_INFO), text);
}

// While status_line_frozen is set nothing is painted, neither row 0 nor the divider. Call this
// before draw_header, since the padded description and the fresh divider wipe the counter on row 0
// and the clock.
void draw_status_line() {
  if (status_line_frozen || !main_window) return;
  InMainWindow in_main;
  PaintBatch paint;
  const AreaRec *area = current_area();
  const int width = description_width();
  char description[256];
  // Padded as well as cut, so a shorter description erases a longer one. The width is 49 on 80
  // columns and at most 139, which fits the buffer.
  std::snprintf(description, sizeof description, "%-*.*s", width, width, area_description(area));
  const int netinf = colour_of(COL_MAIN_NETINF);
  win_fill(0, 0, W() - 29, 0, netinf);
  draw_divider();
  win_put_text(2, 0, netinf, description);
  if (sw(SW_USE_MOUSE)) {
    // The menu has no window of its own and draws into the current one, which is why the main
    // window must be selected here. The event is blank, so no key or click goes in with the call.
    EventRecord none{};
    menu_run(&main_menu, &none, 1);
  }
}

// Wipes rows 1 to 4 including the field values, so draw_header has to follow to bring them back.
// The labels end before column 8, where the fields begin.
void draw_header_labels() {
  if (!main_window) return;
  InMainWindow in_main;
  PaintBatch paint;
  win_fill(0, 1, W() - 1, 4, colour_of(COL_MAIN_NETINF));
  draw_divider();
  const int header = colour_of(COL_MAIN_HEADER);
  win_put_text(0, 1, header, " From :");
  win_put_text(0, 2, header, " To   :");
  win_put_text(0, 3, header, " Subj :");
  win_put_text(0, 4, header, " Attr :");
  if (sw(SW_STAT_BAR)) draw_status_bar();
}

// Stops at the last text row, which keeps the status bar. top_line and bottom_line are left as
// they are, unlike in clear_message_area.
void clear_screen_area() {
  if (!main_window) return;
  InMainWindow in_main;
  win_fill(0, 0, W() - 1, text_bottom_row(), colour_of(COL_MAIN_HEADER));
}

void clear_prompt_rows() {
  if (!main_window) return;
  InMainWindow in_main;
  PaintBatch paint;
  const int norm = colour_of(COL_MENU_NORM);
  win_clear_line(0, norm);
  win_clear_line(H() - 1, norm);
}

void clear_message_area() {
  if (!main_window) return;
  InMainWindow in_main;
  PaintBatch paint;
  // Starts at the field column so that the labels stay.
  win_fill(HEADER_FIELD_COL, 1, W() - 1, 4, colour_of(COL_MAIN_HEADER));
  // With top_line null the four scroll moves return at once until draw_text_lines shows a text
  // again.
  top_line = bottom_line = nullptr;
  if (H() > TEXT_FIRST_ROW)
    win_fill(0, TEXT_FIRST_ROW, W() - 1, text_bottom_row(), colour_of(COL_MAIN_NORM));
}

void show_header_address(const char *name, const AddrRec *address, int row, int highlight,
                         int name_only) {
  const AreaRec *area = current_area();
  const uint8_t kinds = area ? area->flags : 0;
  const bool has_name = name && *name;
  std::string text;
  // The first matching case wins. An address that is not FTN is shown first, with the name in
  // brackets, and an unset one counts here only in a gateway area. Next comes name_only. Netmail
  // areas then show name and FTN address on both rows, echo areas on row 1 alone. Everything else
  // shows just the name, or a blank.
  if (address && !(address->flags & ADDR_FTN) &&
      (!(address->flags & ADDR_UNSET) || (kinds & (AREA_GATE_N | AREA_GATE_U)))) {
    // A gateway's Internet or UUCP address: the address, and the name beside it.
    text = addr_to_text(address);
    if (has_name) text += std::string(" (") + name + ")";
  } else if (name_only) {
    text = has_name ? std::string(name) + "," : ", ";
  } else if (address && ((kinds & AREA_NETMAIL) || ((kinds & AREA_ECHO) && row == 1))) {
    text = (has_name ? std::string(name) : std::string()) + ", " + addr_to_text(address);
    const char *nodelist = reader_settings ? reader_settings->word[SET_NODELIST] : nullptr;
    if (sw(SW_SHOW_SYSTEM) && nodelist && *nodelist) {
      char system[V7_INFO_SIZE];
      if (v7_system_info(address, system)) {
        text += std::string(", ") + system;
        // The location is looked up for the node, not the point, so a point gets the location of
        // its node. The change is made on a copy because the caller's address belongs to the
        // message.
        AddrRec node = *address;
        node.point = 0;
        V7Record record{};
        if (v7_record_of_addr(&node, &record) == 0 && record.location[0])
          text += std::string(", ") + record.location;
      }
    }
  } else {
    text = has_name ? name : " ";
  }
  // On 80 columns the field is 52 wide, columns 8 to 59, and ends just before the date at column
  // 60. The text is cut to 51 so that a blank always separates the two.
  const int field = W() - 28;
  if (field <= 0) return;
  text.resize(std::min(text.size(), static_cast<size_t>(std::max(field - 1, 0))));
  text += ' ';
  win_put_field(HEADER_FIELD_COL, row, field,
                colour_of(highlight ? COL_MAIN_BLOCK : COL_MAIN_HDRTXT), text.c_str());
}

void show_subject_field(const char *subject) {
  win_put_field(HEADER_FIELD_COL, 3, SUBJECT_WIDTH, colour_of(COL_MAIN_HDRTXT),
                subject ? subject : "");
}

void show_attr_field(const MsgRec *message) {
  char attrs[ATTR_LINE_SIZE];
  format_attr_line(attrs, message->attributes, (message->state & MSGST_BASE_BIT16) != 0,
                   message->times_read);
  // The arrival date starts at w - 20, so with that switch on the field is held to 52 columns: 8
  // to 59 on an 80-column screen.
  win_put_field(HEADER_FIELD_COL, 4, sw(SW_DATE_ARVD) ? 52 : 71, colour_of(COL_MAIN_HDRTXT),
                attrs);
}

// A null message draws the "0 of 0" counter and leaves the header fields untouched;
// clear_message_area is what empties them. The caller need not select the main window.
void draw_header(const MsgRec *message) {
  if (!main_window) return;
  InMainWindow in_main;
  PaintBatch paint;
  const AreaRec *area = current_area();
  const bool on_bar = sw(SW_STAT_BAR) && !sw(SW_DMORE);
  std::string counter;
  if (message)
    counter = on_bar ? formatted("%ld of %ld %c", area ? area->current : 0, area ? area->count : 0,
                                 status_mark())
                     : formatted("(%ld of %ld)", area ? area->current : 0, area ? area->count : 0, 0);
  else
    counter = on_bar ? formatted("%ld of %ld %c", 0, 0, status_mark()) : "(0 of 0)";
  // The bar is painted before the counter because it blanks the whole row.
  if (sw(SW_STAT_BAR)) draw_status_bar();
  if (on_bar) {
    draw_status_bar_text(counter.c_str(), STATUS_COUNTER_WIDTH);
  } else {
    // A description of 20 characters ends at column 21 and puts the counter at column 26.
    win_put_field(2 + shown_description_length(area) + 4, 0, 18, colour_of(COL_MAIN_NORM),
                  counter.c_str());
  }
  if (sw(SW_SHOW_TIME)) {
    const std::string now = std::string(" ") + format_iso_date(reader_now()) + " ";
    win_put_text(40, DIVIDER_ROW, colour_of(COL_MAIN_HDRTXT), now.c_str());
  }
  if (!message) return;

  const int w = W(), header = colour_of(COL_MAIN_HEADER);
  char field[24];
  if (message->reply_to)
    std::snprintf(field, sizeof field, "%6ld", static_cast<long>(message->reply_to));
  else
    std::snprintf(field, sizeof field, "      ");
  field[6] = '\0';
  win_put_text(w - 17, 2, header, field);
  // A blank replaces the arrow when there is no reply_to, which erases the arrow of the message
  // shown before.
  const char left[2] = {message->reply_to ? glyph(GLYPH_LEFT) : ' ', '\0'};
  win_put_text(w - 11, 2, header | WIN_ALT_COLOUR, left);

  int links = 0;
  uint32_t first = 0;
  // Empty slots are skipped wherever they stand: links of 0, 57 and 90 give first 57 and a count
  // of 2.
  for (uint32_t link : message->replies)
    if (link) {
      if (!links) first = link;
      ++links;
    }
  const char right[3] = {glyph(GLYPH_RIGHT), glyph(GLYPH_RIGHT), '\0'};
  if (links == 0) {
    win_put_text(w - 10, 2, header, "        ");
  } else {
    const int marks = links == 1 ? 1 : 2;
    // Arrows and number together always fill 8 columns. One link takes one arrow and 7 characters,
    // more take two arrows and 6. The trailing blanks in the formats make even a one-digit number
    // long enough, so the cut below never leaves stale characters in front of it.
    std::snprintf(field, sizeof field, links == 1 ? "%ld      " : "%ld     ", static_cast<long>(first));
    field[8 - marks] = '\0';
    win_put_text(w - 10, 2, header | WIN_ALT_COLOUR, marks == 1 ? std::string(right, 1).c_str() : right);
    win_put_text(w - 10 + marks, 2, header, field);
  }

  show_header_address(message->from, &message->origin, 1, 0, 0);
  // The name is highlighted when the message was marked received just now.
  show_header_address(message->to, &message->destination, 2,
                      (message->state & MSGST_RECEIVED_NOW) != 0, 0);
  show_subject_field(message->subject);
  show_attr_field(message);
  const int hdrtxt = colour_of(COL_MAIN_HDRTXT);
  win_put_field(w - 20, 1, DATE_WIDTH, hdrtxt, format_fts_date(static_cast<time_t>(message->written)));
  // An arrival time equal to the writing time is not repeated. The blank field in the other branch
  // removes the date of the message shown before.
  if (sw(SW_DATE_ARVD) && message->arrived && message->arrived != message->written)
    win_put_field(w - 20, 4, DATE_WIDTH, hdrtxt, format_fts_date(static_cast<time_t>(message->arrived)));
  else
    win_put_field(w - 20, 4, DATE_WIDTH, hdrtxt, "");
}

void draw_text_line(const TextLine *line, int row) {
  if (!main_window) return;
  InMainWindow in_main;
  PaintBatch paint;
  const int w = W();
  if (!line) {
    win_fill(0, row, w - 1, row, colour_of(COL_MAIN_NORM));
    return;
  }
  int colour = 0;
  const char *text = line_colour_text(line, &colour);
  // The text is shown up to its first CR or LF; whether one was there is kept for the end marks,
  // since a line without one gets none.
  const size_t end = std::strcspn(text, "\r\n");
  const bool had_end = text[end] != '\0';
  std::string shown(text, std::min(end, static_cast<size_t>(w)));
  int col = static_cast<int>(shown.size());
  win_put_text(0, row, colour, shown.c_str());
  if (sw(SW_SHOW_CR) && had_end) {
    const char marks[3] = {glyph(GLYPH_PARAGRAPH), glyph(GLYPH_LEFT_RIGHT), '\0'};
    const int count = sw(SW_SHOW_EOL) ? 2 : 1;
    // Marks are drawn only while there is room: on 80 columns a line of 79 characters gets the
    // first mark, and one of 80 gets none.
    for (int i = 0; i < count && col < w; ++i, ++col) {
      const char mark[2] = {marks[i], '\0'};
      win_put_text(col, row, colour | WIN_ALT_COLOUR, mark);
    }
  }
  if (col < w) win_fill(col, row, w - 1, row, colour);
}

void draw_text_lines(TextLine *first, int first_row) {
  if (!main_window) return;
  InMainWindow in_main;
  PaintBatch paint;
  top_line = first;
  const int bottom = text_bottom_row();
  if (!first) {
    if (first_row <= bottom)
      win_fill(0, first_row, W() - 1, bottom, colour_of(COL_MAIN_NORM));
    bottom_line = nullptr;
    return;
  }
  TextLine *line = first;
  // Set before the loop and moved only by real lines, so bottom_line ends on the last line of the
  // text when blank rows follow it.
  bottom_line = first;
  for (int row = first_row; row <= bottom; ++row) {
    draw_text_line(line, row);
    if (line) {
      bottom_line = line;
      line = line->next;
    }
  }
}

// Steps back over hidden lines and does nothing when no shown line is left above. The screen is
// scrolled by one row and only the freed top row is drawn.
void cmd_up() {
  if (!current_msg || !top_line) return;
  TextLine *line = top_line->previous;
  while (line && !text_shown(line)) line = line->previous;
  if (!line) return;
  InMainWindow in_main;
  PaintBatch paint;
  top_line = line;
  win_scroll(0, TEXT_FIRST_ROW, W() - 1, text_bottom_row(), 0);
  draw_text_line(line, TEXT_FIRST_ROW);
  TextLine *last = line;
  // bottom_line is counted anew from the top, stopping early at the end of a short text.
  for (int i = 1; i < text_rows() && last->next; ++i) last = last->next;
  bottom_line = last;
}

void cmd_down() {
  if (!current_msg || !top_line) return;
  const int rows = text_rows();
  TextLine *last = top_line;
  int filled = 1;
  while (filled < rows && last->next) {
    last = last->next;
    ++filled;
  }
  if (filled < rows || !last->next) return;
  InMainWindow in_main;
  PaintBatch paint;
  top_line = top_line->next;
  bottom_line = last->next;
  win_scroll(0, TEXT_FIRST_ROW, W() - 1, text_bottom_row(), 1);
  draw_text_line(bottom_line, text_bottom_row());
}

void page_down() {
  if (!current_msg || !top_line) return;
  const int rows = text_rows();
  TextLine *line = top_line;
  int steps = 0;
  while (steps < rows && line->next) {
    line = line->next;
    ++steps;
  }
  // Only when the page does not already show the end of the text: a text shorter than the
  // screen stays as it is.
  if (steps < rows) return;
  draw_text_lines(line, TEXT_FIRST_ROW);
}

void page_up() {
  if (!current_msg || !top_line || !top_line->previous) return;
  TextLine *line = top_line;
  for (int steps = 0; steps < text_rows() && line->previous; ++steps) line = line->previous;
  draw_text_lines(line, TEXT_FIRST_ROW);
}

// The current window is noted before the new one opens, because the title and text below go to
// whichever is current. There is room for one progress window, so close it before opening another.
// On failure the stored state is unchanged.
bool progress_open(int width, int height, const char *title, const char *text, int x, int y) {
  WindowRecord *previous = win_current();
  WindowRecord *window = win_open_centred(width, height, WIN_SHADOW | WIN_INSET,
                                          colour_of(COL_INPUT_BORDER), colour_of(COL_INPUT_NORM));
  if (!window) return false;
  progress_window = window;
  progress_previous = previous;
  if (title) win_title(title, colour_of(COL_INPUT_BORDER));
  if (text) win_put_text(x, y, colour_of(COL_INPUT_NORM), text);
  return true;
}

// Writes to the current window and not to progress_window by name, so the progress window must
// still be the selected one.
void progress_text(const char *text, int row) {
  if (!win_current()) return;
  PaintBatch paint;
  win_clear_line(row, colour_of(COL_INPUT_NORM));
  win_put_centred(row, colour_of(COL_INPUT_NORM), text);
}

// Clearing the pointer makes a second call do nothing. The earlier window is selected after the
// close, so that later drawing goes there.
void progress_close() {
  if (!progress_window) return;
  win_close(progress_window);
  progress_window = nullptr;
  if (progress_previous) win_select(progress_previous);
  progress_previous = nullptr;
}
