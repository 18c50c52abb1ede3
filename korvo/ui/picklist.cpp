// The pick list: a scrolling list of text lines with keyboard, type-ahead and mouse choice.
#include "korvo/ui/picklist.h"

#include <algorithm>
#include <string>

#include "korvo/core/strutil.h"
#include "korvo/ui/events.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"

// Shows an array of text lines in a window and reads events until a line is chosen or the list is
// cancelled. pick_list opens the window and hands it to pick_list_run, which builds a PickList and
// passes each key or mouse event to on_key or on_mouse; -2 from them keeps the loop going and
// anything else is the result. All moves share cur and top, and fit() has to run after cur changes
// and before drawing, or the current line may be off the page.
PickColours pick_colours = {0x0F, 0x0F, 0x07, 0x70};

namespace {

PickRescan rescan_hook = nullptr;

// At this length further characters are swallowed without a new search.
constexpr int MAX_PREFIX = 27;

enum : int {
  KEY_BS = 8, KEY_ENTER = 13, KEY_ESC = 27,
  KEY_UP = 0x4800, KEY_DOWN = 0x5000, KEY_PGUP = 0x4900, KEY_PGDN = 0x5100,
  KEY_HOME = 0x4700, KEY_END = 0x4F00, KEY_RIGHT = 0x4D00, KEY_ALT_X = 0x2D00,
  KEY_ALT_S = 0x1F00,
};

// The array must end with a null pointer; a null array counts as empty.
int count_lines(char **lines) {
  int n = 0;
  while (lines && lines[n]) ++n;
  return n;
}

// Case-insensitive: does the text after the mark column start with the prefix?
bool prefix_match(const char *line, const std::string &prefix) {
  // An empty line has no mark column to skip, so line + 1 would point past its terminator.
  if (!line[0]) return prefix.empty();
  const char *t = line + 1;
  // Only the line's character is folded, so the prefix must already be in upper case; on_key sees
  // to that. Prefix "RE" matches "*report": the '*' is skipped, then r and e are folded.
  for (size_t i = 0; i < prefix.size(); ++i)
    if (!t[i] || ci_upper(static_cast<unsigned char>(t[i])) != static_cast<unsigned char>(prefix[i]))
      return false;
  return true;
}

// Between events cur lies in 0 to n - 1 (0 when empty) and top in 0 to max(0, n - rows).
struct PickList {
  char **lines;
  int n;
  int first, rows;  // window rows first .. first + rows - 1
  int width;
  int top = 0, cur = 0;
  int sel, norm;
  WindowRecord *prompt_win, *list_win;
  int type;
  const char *title;
  std::string prefix;
  int prompt_len = 0;

  int visible() const { return std::min(rows, n); }

  // page_top is a parameter so that move_to can still draw a line where it stood before the page
  // moved.
  void draw_line(int i, bool highlighted, int page_top) const {
    if (i < page_top || i >= page_top + rows) return;
    draw_pick_row(i < n ? lines[i] : nullptr, first + i - page_top, width,
                  highlighted ? sel : norm, 0);
  }
  void draw_line(int i, bool highlighted) const { draw_line(i, highlighted, top); }

  void draw_all() const {
    PaintBatch paint;
    draw_pick_rows(lines, n, top, first, first + rows - 1, width, norm, 0);
    if (n > 0) draw_line(cur, true);
  }

  // Places the page so that the current line is visible, keeping the page full.
  void fit() {
    if (cur < top) top = cur;
    if (cur >= top + rows) top = cur - rows + 1;
    top = std::clamp(top, 0, std::max(0, n - rows));
  }

  void move_to(int to) {
    // With no lines the upper bound below would be -1, less than the lower one, which std::clamp
    // does not allow.
    if (n == 0) return;
    to = std::clamp(to, 0, n - 1);
    if (to == cur) return;
    int old_top = top;
    int old = cur;
    cur = to;
    fit();
    PaintBatch paint;
    if (top == old_top) {
      draw_line(old, false);
      draw_line(cur, true);
    } else if (top == old_top + 1 || top == old_top - 1) {
      // One line off the page: scroll the window by a line instead of redrawing it.
      draw_line(old, false, old_top);
      // The old line had to lose its highlight first, since the scroll carries its row along. The
      // current line then lands on the edge row that the scroll exposed.
      win_scroll(0, first, width - 1, first + rows - 1, top > old_top ? 1 : 0);
      draw_line(cur, true);
    } else {
      draw_all();
    }
  }

  void show_prompt() {
    if (type != 1 || !title || !*title || !prompt_win) return;
    win_select(prompt_win);
    int W = console_info.cols;
    PaintBatch paint;
    prompt_len = win_printf(0, 0, norm, ">>%s:", title);
    // Clears what an earlier, longer prefix left behind, for instance after Backspace.
    win_fill(prompt_len, 0, W - 33, 0, norm);
    win_put_text(prompt_len, 0, norm, prefix.c_str());
    // The prompt lies in another window, so the list's own must be selected again before any more
    // rows are drawn.
    win_select(list_win);
  }

  void search() {
    // Starts at the current line, which therefore stays put while it still matches the growing
    // prefix. Without a match nothing moves, but the typed character remains in the prefix.
    for (int k = 0; k < n; ++k) {
      int i = (cur + k) % n;
      if (prefix_match(lines[i], prefix)) {
        move_to(i);
        return;
      }
    }
  }

  void jump_by_first(int key) {
    unsigned char want = ci_upper(static_cast<unsigned char>(key));
    // Starts one past the current line, so repeating a key steps through the lines that share a
    // first character. With 5 lines and cur 3 the order is 4, 0, 1, 2, 3.
    for (int k = 1; k <= n; ++k) {
      int i = (cur + k) % n;
      if (ci_upper(static_cast<unsigned char>(lines[i][0])) == want) {
        move_to(i);
        return;
      }
    }
  }

  void rescan() {
    lines = rescan_hook();
    n = count_lines(lines);
    // The position is kept by index, not by text: cur 8 becomes 4 when the new array has 5 lines.
    cur = std::clamp(cur, 0, std::max(0, n - 1));
    fit();
    prefix.clear();
    draw_all();
    show_prompt();
  }

  // The chosen index, -1 for cancel, -2 to go on.
  int on_key(int code) {
    switch (code) {
      case KEY_UP: move_to(cur - 1); return -2;
      case KEY_DOWN: move_to(cur + 1); return -2;
      case KEY_PGUP: case KEY_PGDN: {
        // A page step keeps one line of the old page in view. With 10 rows, 25 lines, top 0 and
        // cur 3, PgDn gives cur 12 and top 9, so the highlight stays on row 3 until fit() meets an
        // end of the list.
        int step = std::max(visible() - 1, 1) * (code == KEY_PGUP ? -1 : 1);
        if (n == 0) return -2;
        cur = std::clamp(cur + step, 0, n - 1);
        top = top + step;
        fit();
        draw_all();
        return -2;
      }
      case KEY_HOME: move_to(0); return -2;
      case KEY_END: move_to(n - 1); return -2;
      // Nothing to choose on an empty list.
      case KEY_ENTER: case KEY_RIGHT: return n > 0 ? cur : -2;
      case KEY_ESC: case KEY_ALT_X: return -1;
      default: break;
    }
    if (type == 1) {
      if ((code == '*' || code == KEY_ALT_S) && rescan_hook) {
        rescan();
        return -2;
      }
      // '*' never enters the prefix: without a hook it drops to the end of the function and clears
      // it, as a space does.
      if (code >= 33 && code <= 126 && code != '*') {
        if (static_cast<int>(prefix.size()) < MAX_PREFIX) {
          prefix += static_cast<char>(ci_upper(static_cast<unsigned char>(code)));
          search();
          show_prompt();
        }
        return -2;
      }
      if (code == KEY_BS) {
        // No search follows, so the highlight stays where it is.
        if (!prefix.empty()) prefix.pop_back();
        show_prompt();
        return -2;
      }
    } else if ((type == 2 || type == 6 || type == 7) && code >= 32 && code <= 126) {
      jump_by_first(code);
      return -2;
    }
    if (!prefix.empty()) {
      prefix.clear();
      show_prompt();
    }
    return -2;
  }

  int on_mouse(const EventRecord &ev) {
    // The right button cancels wherever the pointer is, even outside the list.
    if (ev.code == MOUSE_RIGHT_UP || ev.code == MOUSE_RIGHT_CLICK) return -1;
    int lx = 0, ly = 0;
    win_to_local(ev.x, ev.y, &lx, &ly);
    if (lx < 0 || lx >= width) return -2;
    int row = ly - first;
    bool on_line = row >= 0 && row < visible();
    // Pressing or dragging only moves the highlight, and above or below the rows it moves one line
    // for each event. The choice is made by the click event.
    if (ev.code == MOUSE_LEFT_DOWN || ev.code == MOUSE_LEFT_HELD) {
      if (on_line)
        move_to(top + row);
      else if (row < 0)
        move_to(cur - 1);
      else if (row >= rows)  // the blank rows of a short list take nothing
        move_to(cur + 1);
    } else if (ev.code == MOUSE_LEFT_CLICK && on_line) {
      move_to(top + row);
      return cur;
    }
    return -2;
  }
};

}  // namespace

void set_pick_rescan(PickRescan rescan) { rescan_hook = rescan; }

int draw_pick_row(const char *text, int row, int width, int colour, int indent) {
  PaintBatch paint;
  if (indent > 0) win_put_run(0, row, indent, ' ', colour);
  return win_put_field(indent, row, width - indent, colour, text ? text : "");
}

int draw_pick_rows(char **lines, int count, int top, int first_row, int last_row, int width,
                   int colour, int indent) {
  PaintBatch paint;
  for (int r = first_row; r <= last_row; ++r) {
    int i = top + r - first_row;
    draw_pick_row(i >= 0 && i < count ? lines[i] : nullptr, r, width, colour, indent);
  }
  return 0;
}

int pick_list_run(char **lines, int first_row, int last_row, int width, int start,
                  WindowRecord *prompt_window, WindowRecord *list_window, int selected_colour,
                  int normal_colour, int type, const char *title) {
  // At least one row is kept even if last_row is above first_row.
  PickList p{lines, count_lines(lines), first_row, std::max(last_row - first_row + 1, 1), width,
             0, 0, selected_colour, normal_colour, prompt_window, list_window, type, title, {}, 0};
  p.cur = p.n > 0 ? std::clamp(start, 0, p.n - 1) : 0;
  // The start line goes to the top of the page, then fit() pulls the page back if it would run
  // past the end: start 20 of 25 lines on 10 rows gives top 15.
  p.top = p.cur;
  p.fit();
  p.draw_all();
  plat().con_flush_events();
  p.show_prompt();

  // Owner 0 means that get_event does not filter zones by owner.
  int owner = list_window ? list_window->id : 0;
  for (;;) {
    EventRecord ev{};
    get_event(&ev, owner);
    int r = -2;
    if (ev.kind == EVENT_KEY)
      r = p.on_key(ev.code);
    else if (ev.kind == EVENT_MOUSE || ev.kind == EVENT_ZONE)
      r = p.on_mouse(ev);
    if (r != -2) return r;
  }
}

int pick_list(int x1, int y1, int x2, int y2, char **lines, int start, int type,
              const char *title) {
  WindowRecord *previous = win_current();
  const PickColours &c = pick_colours;
  WindowRecord *w = win_open(x1 - 1, y1 - 1, x2 + 3, y2 + 1, WIN_SHADOW, c.border, c.normal);
  // A window that cannot be opened gives the same result as a cancel.
  if (!w) return -1;
  if (type > 8) win_title(title, c.title);
  // The window that was current before serves as the prompt window. With y1 5 and y2 14 the list
  // has rows 0 to 9.
  int chosen = pick_list_run(lines, 0, y2 - y1, x2 - x1 + 2, start, previous, w, c.selected,
                             c.normal, type, title);
  win_close(w);
  if (previous) win_select(previous);
  return chosen;
}
