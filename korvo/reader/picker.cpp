// The area picker, the area chooser and the group chooser over the visible area list.
#include "korvo/reader/picker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "korvo/core/console.h"
#include "korvo/core/groups.h"
#include "korvo/core/platwords.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/core/switches.h"
#include "korvo/core/xalloc.h"
#include "korvo/platform/keys.h"
#include "korvo/reader/display.h"
#include "korvo/reader/help.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "korvo/ui/events.h"
#include "korvo/ui/picklist.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"

namespace {

// Turns the visible area list into text lines and lets the user choose an area or a group from
// them. Display lines stand in the same order as area_view, so a line index serves both, and the
// lines must be built again after the view or the counters change. The picker runs its own event
// loop over a Picker record: keys and mouse events move the highlight or yield a result code, and
// a screen change ends the showing so that area_picker can start another. The chooser hands the
// same lines to the shared pick list and keeps them in a file-level pointer, because its rescan
// callback takes no arguments.
constexpr int LINE_BUFFER = 256;
constexpr int SEARCH_MAX = 28;
// The prompt ">>Pick New Area:" fills columns 0 to 15, so the search text starts after one blank
// column.
constexpr int PROMPT_TEXT_COL = 17;
// Result codes share an int with line indexes, so they are negative: -1 leaves, RESTART shows the
// picker again, STAY keeps the loop going.
constexpr int RESTART = -2;

int W() { return console_info.cols; }
int H() { return console_info.rows; }
int32_t *sw() { return reader_switches->word; }
// Without switches the list counts as empty, which gives build_area_lines an array holding just
// its terminator.
int view_length() { return reader_switches ? sw()[SW_VIEW_LENGTH] : 0; }
// A negative entry of area_view is a separator carrying its group number negated; other entries
// index area_table.
bool is_separator(int line) { return area_view[line] < 0; }

// Lays out one area by column. At 80 columns the mark and a 55-column description fill 0 to 55,
// and three six-digit counters fill 57 to 74.
std::string area_line(const AreaRec &area) {
  char buffer[LINE_BUFFER];
  std::memset(buffer, ' ', sizeof buffer);
  const int w = W();
  const int desc = std::max(w - 25, 1);
  const char *description = area.description ? area.description : "";
  size_t end = 0;
  // Copies text into the blank buffer at a column, cutting at its end. A column outside the
  // buffer, such as w - 23 on a very narrow screen, is skipped, and end remembers how far the line
  // reaches.
  auto put = [&](int at, const char *text) {
    if (at < 0 || at >= LINE_BUFFER - 1) return;
    const size_t n = std::min(std::strlen(text), static_cast<size_t>(LINE_BUFFER - 1 - at));
    std::memcpy(buffer + at, text, n);
    end = std::max(end, static_cast<size_t>(at) + n);
  };
  char text[LINE_BUFFER];
  if (area.flags2 & AREA2_SCANNED) {
    const long count = area.count, lastread = area.lastread;
    // A lastread beyond the count makes the whole area new: count 100 with lastread 120 shows 100
    // new and, through the min below, 100 as last.
    const long fresh = lastread > count ? count : count - lastread;
    std::snprintf(text, sizeof text, "%c%-*.*s", fresh > 0 ? console_info.glyphs[GLYPH_RIGHT] : ' ',
                  desc, desc, description);
    put(0, text);
    std::snprintf(text, sizeof text, "%6lu%6lu%6lu", static_cast<unsigned long>(count),
                  static_cast<unsigned long>(fresh),
                  static_cast<unsigned long>(std::min(lastread, count)));
    put(w - 23, text);
  } else {
    std::snprintf(text, sizeof text, " %-*.*s", desc, desc, description);
    put(0, text);
    // Puts the dashes in columns 62, 68 and 74 at 80 columns, under the last digits of the three
    // counters.
    put(w - 19, " -     -     -");
  }
  return std::string(buffer, end);
}

std::string separator_line(int group) {
  char text[LINE_BUFFER];
  std::snprintf(text, sizeof text, "== Group: %s ", group_name(group));
  std::string line = text;
  // Fills up to 255 characters whatever the screen width; drawing cuts the line. Its first '='
  // lands in the mark column.
  line.resize(LINE_BUFFER - 1, '=');
  return line;
}

int count_lines(char **lines) {
  int n = 0;
  while (lines && lines[n]) ++n;
  return n;
}

// The text of a line after its mark column.
const char *after_mark(const char *line) { return line[0] ? line + 1 : line; }

// What Enter shows after the prompt: the text up to its first blank, upper-cased.
std::string chosen_name(const char *line) {
  std::string name;
  for (const char *p = after_mark(line); *p && *p != ' ' && name.size() < SEARCH_MAX; ++p)
    name += static_cast<char>(ci_upper(static_cast<unsigned char>(*p)));
  return name;
}

// State of one showing. cur and top index lines and area_view alike, and page is the number of
// list rows in use, at most H() - 4. The lines are owned here and freed by rebuild or at the end
// of run_picker.
struct Picker {
  char **lines = nullptr;
  int n = 0;
  int cur = 0, top = 0, page = 0;
  std::string search;
  WindowRecord *window = nullptr;

  int width() const { return W() - 2; }

  // The nearest area line from a line in a direction (+1, -1); -1 when there is none.
  int area_from(int line, int direction) const {
    // A start outside the list ends the loop at once and gives -1, which move_to ignores, so Up on
    // the first area does nothing.
    for (int i = line; i >= 0 && i < n; i += direction)
      if (!is_separator(i)) return i;
    return -1;
  }
  // An area line at or near a line: in the direction first, then the other way.
  int nearest_area(int line, int direction) const {
    // The clamp lets callers pass stale or overshooting lines. With no area at all the result is
    // 0, so Enter still has to check for an empty list or a separator.
    line = std::clamp(line, 0, std::max(n - 1, 0));
    const int found = area_from(line, direction);
    return found >= 0 ? found : std::max(area_from(line, -direction), 0);
  }

  // Scrolls just enough to show cur, then keeps the last page full: with 30 lines and a page of
  // 21, a top of 25 becomes 9. The clamp also brings top back to 0 for an empty list.
  void fit() {
    if (cur < top) top = cur;
    if (cur >= top + page) top = cur - page + 1;
    top = std::clamp(top, 0, std::max(0, n - page));
  }

  void draw_line(int line) const {
    if (line < top || line >= top + page || line >= n) return;
    draw_area_line(lines[line], line - top + 1, width(),
                   colour_of(line == cur ? COL_MENU_SELECT : COL_MENU_NORM));
  }

  // Every row of the list, blank past the last line (a shorter list after a group change
  // leaves nothing of the longer one).
  void draw_page() const {
    PaintBatch paint;
    // This paints every row in the normal colour, so the highlighted line has to be drawn after
    // it.
    draw_area_lines(lines, H() - 4, width(), top, colour_of(COL_MENU_NORM));
    draw_line(cur);
  }

  void move_to(int line) {
    if (n == 0 || line < 0 || line == cur) return;
    const int old = cur, old_top = top;
    // cur changes before any drawing because draw_line picks the colour by comparing with it; the
    // old row then comes out normal. Without scrolling just two rows are repainted.
    cur = line;
    fit();
    if (top != old_top) {
      draw_page();
      return;
    }
    PaintBatch paint;
    draw_line(old);
    draw_line(cur);
  }

  void show_search() const {
    WindowRecord *list = win_current();
    win_select(main_window);
    PaintBatch paint;
    const int norm = colour_of(COL_MENU_NORM);
    // Clears to the end of the row first, so a shortened search leaves no old letters behind.
    win_fill(PROMPT_TEXT_COL, 0, W() - 1, 0, norm);
    win_put_text(PROMPT_TEXT_COL, 0, norm, search.c_str());
    win_select(list);
  }

  bool matches(int line) const {
    if (is_separator(line)) return false;
    const char *text = after_mark(lines[line]);
    // With the exact switch on, the search must match the start of the text; otherwise it may
    // match anywhere. "TEST" finds "MYTEST" only with the switch off.
    if (sw()[SW_AREA_LIST_EXACT]) return ci_strncmp(text, search.c_str(), search.size()) == 0;
    return ci_strstr(text, search.c_str()) != nullptr;
  }

  void find() {
    // Starts at the highlighted line itself, so typing another letter keeps the highlight while
    // that line still matches. The search wraps once round the list, and without a match nothing
    // moves.
    for (int k = 0; k < n; ++k) {
      const int line = (cur + k) % n;
      if (matches(line)) {
        move_to(line);
        return;
      }
    }
  }

  // Builds the lines afresh after a group change or a scan and looks for the same area by its
  // table index, since its line may have moved. If it is no longer visible, the first area is
  // highlighted.
  void rebuild(int keep_area) {
    free_area_lines(lines);
    build_area_lines(&lines);
    n = count_lines(lines);
    page = std::min(n, H() - 4);
    cur = -1;
    for (int i = 0; i < n && cur < 0; ++i)
      if (area_view[i] == keep_area) cur = i;
    if (cur < 0) cur = nearest_area(0, 1);
    fit();
    draw_page();
  }

  int highlighted_area() const { return n > 0 ? area_view[cur] : -1; }
};

// The titles end over the last digits of the counters: at 80 columns "New" covers 68 to 70, and
// text column 68 is drawn at 70 because draw_area_line shifts the text by two.
void draw_picker_frame() {
  const int w = W(), title = colour_of(COL_LIST_TITLE);
  PaintBatch paint;
  draw_frame(0, 1, w - 1, H() - 2, 0, colour_of(COL_MENU_BORDER), 0);
  win_put_text(3, 0, title, "EchoID");
  win_put_text(w - 19, 0, title, "Msgs");
  win_put_text(w - 12, 0, title, "New");
  win_put_text(w - 7, 0, title, "Last");
}

enum : int { STAY = -3 };

// One key in the picker: a line to return, -1 to leave, RESTART, or STAY.
int picker_key(Picker &p, int code) {
  if (code == KEY_UP) {
    p.move_to(p.area_from(p.cur - 1, -1));
  } else if (code == KEY_DOWN) {
    p.move_to(p.area_from(p.cur + 1, 1));
  } else if (code == KEY_PGUP) {
    p.move_to(p.nearest_area(std::max(p.cur - std::max(p.page - 1, 1), 0), -1));
  } else if (code == KEY_PGDN) {
    p.move_to(p.nearest_area(std::min(p.cur + std::max(p.page - 1, 1), p.n - 1), 1));
  } else if (code == KEY_HOME) {
    p.move_to(p.nearest_area(0, 1));
  } else if (code == KEY_END) {
    p.move_to(p.nearest_area(p.n - 1, -1));
  } else if (code == KEY_ENTER || code == KEY_RIGHT) {
    if (p.n == 0 || is_separator(p.cur)) return STAY;
    p.search = chosen_name(p.lines[p.cur]);
    p.show_search();
    return p.cur;
  } else if (code == KEY_ESC) {
    // The question is asked only when the confirm switch is on; a refusal falls through to STAY.
    // Alt-X leaves without asking.
    if (!sw()[SW_CONFIRM] || confirm(platform_words().exit_question)) return -1;
  } else if (code == KEY_ALT_X) {
    return -1;
  } else if (code == KEY_F1 || code == KEY_ALT_H) {
    help_show(HELP_AREA_PICKER);
  } else if (code == KEY_CTRL_G || code == KEY_ALT_G || code == KEY_ALT_0 ||
             (code >= KEY_ALT_1 && code <= KEY_ALT_9)) {
    // Remember the area before the view changes. Alt-digit codes lie 256 apart, so the shift turns
    // Alt-1 into group 1 and Alt-3, 512 further on, into group 3; Alt-0 passes 0.
    const int keep = p.highlighted_area();
    if (code == KEY_CTRL_G || code == KEY_ALT_G)
      choose_group();
    else
      select_group(code == KEY_ALT_0 ? 0 : ((code - KEY_ALT_1) >> 8) + 1);
    p.rebuild(keep);
  } else if (code == '*' || code == KEY_ALT_T || code == '#' || code == KEY_ALT_S) {
    // '*' and '#' are also printable, so this branch must come before the search branch; neither
    // can be typed into a search.
    const int keep = p.highlighted_area();
    startup_scan(code == '*' || code == KEY_ALT_T ? 1 : 0);
    p.rebuild(keep);
  } else if (code >= '!' && code <= '~') {
    if (static_cast<int>(p.search.size()) < SEARCH_MAX) {
      p.search += static_cast<char>(ci_upper(static_cast<unsigned char>(code)));
      p.show_search();
      p.find();
    }
  } else if (code == KEY_BACKSPACE) {
    // Deleting a letter does not search again; the highlight stays where it is.
    if (!p.search.empty()) p.search.pop_back();
    p.show_search();
  } else if (!p.search.empty()) {
    // A key not handled above, such as the space bar, drops the search text.
    p.search.clear();
    p.show_search();
  }
  return STAY;
}

int picker_mouse(Picker &p, const EventRecord &ev) {
  if (ev.code == MOUSE_RIGHT_UP || ev.code == MOUSE_RIGHT_CLICK) return -1;
  const int row = ev.y - 2;  // the list's first row is screen row 2
  const bool in_columns = ev.x >= 1 && ev.x <= W() - 2;
  const bool on_line = in_columns && row >= 0 && row < p.page && p.top + row < p.n;
  // Holding the button above the list moves the highlight up one area per event, and below the
  // list's rows down one, which scrolls while dragging.
  if (ev.code == MOUSE_LEFT_DOWN || ev.code == MOUSE_LEFT_HELD) {
    if (on_line && !is_separator(p.top + row))
      p.move_to(p.top + row);
    else if (row < 0)
      p.move_to(p.area_from(p.cur - 1, -1));
    else if (row >= p.page)
      p.move_to(p.area_from(p.cur + 1, 1));
    return STAY;
  }
  if (ev.code == MOUSE_LEFT_CLICK && on_line && !is_separator(p.top + row)) {
    p.move_to(p.top + row);
    // Goes through the Enter path so that the chosen name appears after the prompt here too.
    return picker_key(p, KEY_ENTER);
  }
  if (!p.search.empty() && (ev.code == MOUSE_LEFT_CLICK || ev.code == MOUSE_LEFT_UP)) {
    p.search.clear();
    p.show_search();
  }
  return STAY;
}

// One showing of the picker, from the line to highlight; RESTART after a screen change,
// with highlight on the line to show again.
int run_picker(int *highlight) {
  clear_prompt_rows();
  {
    WindowRecord *previous = win_current();
    win_select(main_window);
    win_put_text(0, 0, colour_of(COL_MENU_NORM), ">>Pick New Area:");
    win_select(previous);
  }
  WindowRecord *previous = win_current();
  Picker p;
  p.window = win_open(0, 1, W() - 1, H() - 2, WIN_NO_FRAME | WIN_NO_SAVE,
                      colour_of(COL_MENU_BORDER), colour_of(COL_MENU_NORM));
  draw_picker_frame();
  build_area_lines(&p.lines);
  p.n = count_lines(p.lines);
  p.page = std::min(p.n, H() - 4);
  // The given line may be out of range or a separator after the view changed; nearest_area settles
  // both.
  p.cur = p.nearest_area(*highlight, 1);
  p.top = p.cur;
  p.fit();
  p.draw_page();

  // Keys typed ahead (also those that came with a screen change) stay for the picker.
  int result = STAY;
  while (result == STAY) {
    EventRecord ev{};
    get_event(&ev, p.window->id);
    if (ev.kind == EVENT_KEY) {
      result = picker_key(p, ev.code);
    } else if (ev.kind == EVENT_MOUSE || ev.kind == EVENT_ZONE) {
      result = picker_mouse(p, ev);
    } else if (ev.kind == EVENT_SCREEN) {
      *highlight = p.cur;
      result = RESTART;
    }
  }
  free_area_lines(p.lines);
  win_close(p.window);
  if (previous) win_select(previous);
  return result;
}

char **rescan_area_lines_holder = nullptr;

// Rescan callback of the pick list: it frees the old lines, scans, and returns the new array.
// Pointers to the earlier lines are dead afterwards.
char **rescan_for_chooser() {
  free_area_lines(rescan_area_lines_holder);
  startup_scan(1);
  build_area_lines(&rescan_area_lines_holder);
  return rescan_area_lines_holder;
}

}  // namespace

void build_area_lines(char ***result) {
  const int n = view_length();
  // One zeroed slot more than there are lines provides the terminating null.
  char **lines = static_cast<char **>(checked_calloc(static_cast<size_t>(n) + 1, sizeof(char *)));
  for (int i = 0; i < n; ++i) {
    const int entry = area_view[i];
    const std::string text = entry < 0 ? separator_line(-entry) : area_line(area_table[entry]);
    lines[i] = checked_strdup(text.c_str());
  }
  *result = lines;
}

// Accepts null. choose_group also frees its group names here, as they have the same form.
void free_area_lines(char **lines) {
  for (int i = 0; lines && lines[i]; ++i) std::free(lines[i]);
  std::free(lines);
}

void draw_area_line(const char *text, int row, int width, int colour) {
  PaintBatch paint;
  // A null or empty text gives a blank row, which is how rows past the end are cleared.
  const char mark[2] = {text && text[0] ? text[0] : ' ', '\0'};
  win_put_text(1, row, colour, " ");
  win_put_text(2, row, colour | WIN_ALT_COLOUR, mark);
  win_put_field(3, row, width - 2, colour, text && text[0] ? text + 1 : "");
}

void draw_area_lines(char **lines, int page_rows, int width, int first_line, int colour) {
  PaintBatch paint;
  const int n = count_lines(lines);
  for (int row = 1; row <= page_rows; ++row) {
    const int line = first_line + row - 1;
    draw_area_line(line >= 0 && line < n ? lines[line] : "", row, width, colour);
  }
}

int area_picker() {
  int highlight = reader_switches ? sw()[SW_VIEW_POSITION] : 0;
  for (;;) {
    const int result = run_picker(&highlight);
    if (result != RESTART) {
      // The flag is set on leaving but not reset on a choice; choose_area, in contrast, clears it
      // at its start.
      if (result < 0) area_choice_cancelled = 1;
      return result;
    }
    // Runs after run_picker has closed its window and freed its lines, so the next showing builds
    // both for the new screen size.
    relayout_screen();
    screen_changed = 1;
  }
}

int choose_area(const char *title, int preselected) {
  area_choice_cancelled = 0;
  clear_prompt_rows();
  const int w = W(), h = H();
  WindowRecord *previous = win_current();
  {
    win_select(main_window);
    win_fill(0, 0, w - 36, 0, colour_of(COL_MAIN_NETINF));
  }
  WindowRecord *frame = win_open(0, 1, w - 1, h - 2, WIN_NO_FRAME, colour_of(COL_MENU_BORDER),
                                 colour_of(COL_MENU_NORM));
  {
    const int heading = colour_of(COL_LIST_TITLE);
    PaintBatch paint;
    draw_frame(0, 1, w - 1, h - 2, 0, colour_of(COL_MENU_BORDER), 0);
    win_put_text(3, 0, heading, "EchoID");
    win_put_text(w - 21, 0, heading, "Msgs");
    win_put_text(w - 13, 0, heading, "New");
    win_put_text(w - 7, 0, heading, "Last");
  }
  WindowRecord *list = win_open(1, 2, w - 2, h - 3, WIN_NO_FRAME | WIN_NO_SAVE,
                                colour_of(COL_MENU_BORDER), colour_of(COL_MENU_NORM));
  build_area_lines(&rescan_area_lines_holder);
  set_pick_rescan(rescan_for_chooser);
  int chosen = preselected;
  for (;;) {
    const int rows = std::max(std::min(count_lines(rescan_area_lines_holder), h - 4), 1);
    // The lines are read from the holder on each pass, not from a local copy, because a rescan
    // replaces the array.
    const int r = pick_list_run(rescan_area_lines_holder, 0, rows - 1, w - 2, chosen, main_window,
                                list, colour_of(COL_MENU_SELECT), colour_of(COL_MENU_NORM), 1,
                                title);
    if (r < 0) {
      area_choice_cancelled = 1;
      chosen = preselected;
      break;
    }
    if (!is_separator(r)) {
      chosen = r;
      break;
    }
    // The pick list can return a separator; it is shown again with that line highlighted until an
    // area is chosen or the user cancels.
    chosen = r;
  }
  // The callback is removed before the lines are freed, and the pointer is then cleared so that
  // the next use starts from null.
  set_pick_rescan(nullptr);
  free_area_lines(rescan_area_lines_holder);
  rescan_area_lines_holder = nullptr;
  win_close(list);
  win_close(frame);
  if (previous) win_select(previous);
  return chosen;
}

bool choose_group() {
  char **names = group_names("Show all areas in all groups");
  const int n = count_lines(names);
  const int w = W();
  // One row per name from row 5, but no lower than H() - 5: on 25 rows, 4 names end at row 8 and
  // 30 names at row 20.
  const int last_row = std::min(5 + n - 1, H() - 5);
  const int chosen = pick_list(w / 2 - 21, 5, w / 2 + 21, last_row, names,
                               reader_switches ? sw()[SW_CURRENT_GROUP] : 0, 9,
                               "Select Message Area Group");
  free_area_lines(names);
  // Cancelling returns before select_group, so the view stays as it was. Name 0 stands for all
  // groups, so the chosen index passes on unchanged as the group number.
  if (chosen < 0) return false;
  select_group(chosen);
  return true;
}
