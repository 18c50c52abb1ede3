// The file request screen: the listing's file names in a window to pick from and add to,
// then the request netmails stored in the FreqArea area.
#include "korvo/reader/freq.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "korvo/core/addrtext.h"
#include "korvo/core/console.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/core/switches.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/freq.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/platform/keys.h"
#include "korvo/reader/display.h"
#include "korvo/reader/help.h"
#include "korvo/reader/maint.h"
#include "korvo/reader/state.h"
#include "korvo/ui/dialog.h"
#include "korvo/ui/events.h"
#include "korvo/ui/picklist.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"

namespace {

// Shows the file names found in a listing message, lets the user mark or add some, and stores
// requests for the marked ones in another area. build_file_request owns the entries; RequestPick
// works on them by reference, so marks and additions are in place when store_requests reads them.
// The listing message is freed only after the requests are stored, and the area that was current
// at the start is selected again at the end.
constexpr int WINDOW_WIDTH = 79;
constexpr int ADD_LENGTH = 40;

int32_t *sw() { return reader_switches->word; }

void notice(const char *text) { message_box(" Error ", text, "  Ok  ", nullptr, nullptr); }

std::string row_text(const FileRequestEntry &e) {
  char text[128];
  // The description is cut at 60 characters; the name is padded to 15 but not cut, so a longer one
  // shifts the description right.
  std::snprintf(text, sizeof text, "%c%-15s %.60s", e.selected ? '+' : ' ', e.name.c_str(), e.description.c_str());
  return text;
}

// The pick list over the entries, in a window sized for them.
struct RequestPick {
  // Refers to the caller's vector, which must outlive the pick.
  std::vector<FileRequestEntry> &entries;
  std::string title;
  WindowRecord *window = nullptr;
  int rows = 1, top = 0, cur = 0;

  int n() const { return static_cast<int>(entries.size()); }

  void open() {
    // One row per entry, at least 1 and at most the screen's rows less 9: on 25 rows, 5 entries
    // get 5 rows and 40 get 16.
    rows = std::clamp(n(), 1, std::max(console_info.rows - 9, 1));
    window = win_open_centred(WINDOW_WIDTH - 1, rows + 1, WIN_SHADOW, pick_colours.border, pick_colours.normal);
    if (window) win_title(title.c_str(), pick_colours.title);
    fit();
    draw_all();
  }
  void close() {
    if (window) win_close(window);
    window = nullptr;
  }

  void fit() {
    // Order matters: cur is brought into range first, then top follows it, and the last clamp
    // avoids empty rows below the list. With 40 entries, 16 rows and cur 39, top becomes 24.
    cur = std::clamp(cur, 0, std::max(n() - 1, 0));
    if (cur < top) top = cur;
    if (cur >= top + rows) top = cur - rows + 1;
    top = std::clamp(top, 0, std::max(n() - rows, 0));
  }
  void draw_line(int i) const {
    // Rows outside the window are skipped here, so callers may pass an index without checking it.
    if (i < top || i >= top + rows || i >= n()) return;
    draw_pick_row(row_text(entries[static_cast<size_t>(i)]).c_str(), i - top, win_inner_width() + 1,
                  i == cur ? pick_colours.selected : pick_colours.normal, 0);
  }
  void draw_all() const {
    if (!window) return;
    PaintBatch paint;
    for (int i = top; i < top + rows; ++i) draw_line(i);
  }
  void move_to(int i) {
    // If the view did not scroll, only the row losing the highlight and the row gaining it are
    // redrawn.
    const int old = cur, old_top = top;
    cur = i;
    fit();
    if (top != old_top) {
      draw_all();
      return;
    }
    PaintBatch paint;
    draw_line(old);
    draw_line(cur);
  }

  // " Add a File ": a name typed in, upper-cased, selected; the window grows with it.
  void add() {
    char name[ADD_LENGTH + 1] = "";
    if (!input_box(" Add a File ", "Enter the filename to add to the list:", name, ADD_LENGTH) || !name[0]) return;
    if (!add_request_entry(&entries, name)) {
      notice("A file name is printable characters without blanks.");
      return;
    }
    // The window's height is fixed when it opens, so it is closed and opened again to be sized for
    // the longer list.
    close();
    cur = n() - 2;  // it stands before FILES
    open();
  }

  // 1 when the requests are to be built, 0 when the user left.
  int run() {
    open();
    for (;;) {
      EventRecord ev{};
      get_event(&ev, window ? window->id : 0);
      if (ev.kind == EVENT_SCREEN) {
        // The window is closed before the screen is laid out anew, and open then sizes it from the
        // new dimensions. The marks and cur survive, as they are not part of the window.
        close();
        relayout_screen();
        screen_changed = 1;
        open();
        continue;
      }
      if (ev.kind != EVENT_KEY) continue;
      switch (ev.code) {
        case KEY_SPACE:
          entries[static_cast<size_t>(cur)].selected = !entries[static_cast<size_t>(cur)].selected;
          draw_line(cur);
          // Steps on after marking, so repeated Space marks a run of names; on the last row the
          // highlight stays.
          move_to(std::min(cur + 1, n() - 1));
          break;
        case KEY_UP: move_to(std::max(cur - 1, 0)); break;
        case KEY_DOWN: move_to(std::min(cur + 1, n() - 1)); break;
        // A page is one row less than the window, but at least 1, so that a one-row window still
        // moves.
        case KEY_PGUP: move_to(std::max(cur - std::max(rows - 1, 1), 0)); break;
        case KEY_PGDN: move_to(std::min(cur + std::max(rows - 1, 1), n() - 1)); break;
        case KEY_HOME: move_to(0); break;
        case KEY_END: move_to(n() - 1); break;
        case KEY_INS:
        case KEY_ALT_I: add(); break;
        case KEY_F1:
        case KEY_ALT_H: help_show(HELP_FILE_REQUEST); break;
        case KEY_ESC:
        case KEY_ALT_X: close(); return 0;
        case KEY_ENTER: close(); return 1;
        default: break;
      }
    }
  }
};

// The area whose tag is the FreqArea setting (ignoring case), -1 after saying what is
// wrong.
int request_area() {
  const char *tag = reader_settings->word[SET_FREQ_AREA];
  if (!tag || !*tag) {
    notice("No file request area defined. Use the FreqArea keyword.");
    return -1;
  }
  // The first area with a matching tag is taken; areas without a tag are skipped.
  for (int i = 0; i < sw()[SW_AREA_COUNT]; ++i)
    if (area_table[i].tag && ci_strcmp(area_table[i].tag, tag) == 0) return i;
  char text[128];
  std::snprintf(text, sizeof text, "FreqArea %.60s does not exist!", tag);
  notice(text);
  return -1;
}

// The requests for the chosen names, stored in the request area.
void store_requests(const MsgRec *listing, const std::vector<FileRequestEntry> &entries) {
  const int area = request_area();
  if (area < 0 || !reader_dialogs.switch_area(area)) return;
  // Counted after the switch, so that the subject width is that of the request area's driver. Each
  // subject stands for one request expected to be stored.
  const size_t wanted = file_request_subjects(entries, current_driver()->subject_width).size();
  const int stored = store_file_requests(listing, entries);
  if (static_cast<size_t>(stored) < wanted) {
    char text[96];
    // With 3 wanted and 1 stored this reads "2 of 3".
    std::snprintf(text, sizeof text, "%zu of %zu file requests could not be stored.", wanted - stored, wanted);
    notice(text);
  }
}

}  // namespace

void build_file_request() {
  const AreaRec *area = current_area();
  if (!area || !area->open || area->count <= 0 || !current_driver()) return;
  // Noted before anything can switch areas, since storing the requests does.
  const int start = sw()[SW_CURRENT_AREA];
  MsgRec *listing = read_quietly(command_position(), false);
  if (listing) {
    std::vector<FileRequestEntry> entries = file_request_entries(listing);
    char title[160];
    std::snprintf(title, sizeof title, " File Request from %.36s, %s ", listing->from ? listing->from : "",
                  addr_to_text(&listing->origin));
    RequestPick pick{entries, title};
    // Leaving the list with 0 skips storing, so the marks are dropped along with the entries.
    if (pick.run()) store_requests(listing, entries);
    free_message(listing);
  }
  // Switches back when another area is current, and also when the number is the same but the area
  // is no longer open.
  if (sw()[SW_CURRENT_AREA] != start || !current_area()->open) reader_dialogs.switch_area(start);
}
