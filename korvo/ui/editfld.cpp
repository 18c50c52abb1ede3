// The one-line entry field of windows and dialogs.
#include <algorithm>
#include <cstring>
#include <string>

#include "korvo/ui/events.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"

namespace {

// Edits one line of text directly in the caller's buffer and echoes each change to the window.
// win_edit_field loops over events, uses Field to draw and on_field to place mouse events, and
// stops at an event it does not handle itself, which goes back to the caller with the cursor
// position. The text's length is taken from its terminator on each key, so the buffer must be
// terminated on entry and have room for length + 1 bytes.
constexpr int MAX_RUN = 254;

enum : int {
  KEY_BS = 8, KEY_ENTER = 13, KEY_ESC = 27,
  KEY_HOME = 0x4700, KEY_END = 0x4F00, KEY_LEFT = 0x4B00, KEY_RIGHT = 0x4D00,
  KEY_UP = 0x4800, KEY_DOWN = 0x5000, KEY_DEL = 0x5300, KEY_ALT_X = 0x2D00,
};

struct Field {
  int x, y, length;
  char *buffer;
  int colour;
  char fill;

  int text_length() const { return static_cast<int>(std::strlen(buffer)); }
  // The text from pos to its end, then one fill character after the new end.
  void redraw_from(int pos) const {
    win_put_text(x + pos, y, colour, buffer + pos);
    int end = text_length();
    // One fill cell is enough because a deletion shortens the text by one: removing b from "abc"
    // writes c at offset 1 and clears offset 2.
    if (end < length) win_put_run(x + end, y, 1, fill, colour);
  }
  void draw_empty() const { win_put_run(x, y, std::min(length, MAX_RUN), fill, colour); }
};

// Works for zone events too, since get_event leaves the screen position in place when it turns a
// mouse event into one.
bool on_field(const Field &f, const EventRecord &ev) {
  int lx = 0, ly = 0;
  if (!win_to_local(ev.x, ev.y, &lx, &ly)) return false;
  return ly == f.y && lx >= f.x && lx < f.x + f.length;
}

}  // namespace

int win_edit_field(int x, int y, int length, char *buffer, int colour, int *position,
                   int clear_first, int shaded, int draw_first, EventRecord *ev_out) {
  WindowRecord *w = win_current();
  length = std::max(length, 0);
  Field f{x, y, length, buffer, colour, shaded ? console_info.glyphs[GLYPH_SHADE] : ' '};
  if (draw_first) {
    // The extra cell is where the cursor stands behind a full text.
    win_put_run(x, y, std::min(length + 1, MAX_RUN), f.fill, colour);
    win_put_field(x, y, std::min(length, MAX_RUN), colour, buffer);
  }
  plat().con_show_cursor(1);
  // The saved position may lie beyond a text that has since become shorter, so it is brought back
  // into range.
  int pos = std::clamp(position ? *position : 0, 0, f.text_length());
  EventRecord ev{};
  int code = 0;
  bool done = false;
  while (!done) {
    win_goto(x + pos, y);
    code = get_event(&ev, w ? w->id : 0);
    bool first = clear_first != 0;
    // A screen change does not use up clear_first, while a cursor key or a mouse event does, and
    // the old text is then kept.
    if (ev.kind == EVENT_SCREEN) continue;
    if (ev.kind != EVENT_KEY) {
      if (!on_field(f, ev)) done = true;
      clear_first = 0;
      continue;
    }
    int len = f.text_length();
    switch (code) {
      case KEY_HOME: pos = 0; break;
      case KEY_END: pos = len; break;
      case KEY_LEFT: pos = std::max(pos - 1, 0); break;
      case KEY_RIGHT: pos = std::min(pos + 1, len); break;
      case KEY_ALT_X:
        std::memset(buffer, 0, static_cast<size_t>(length));
        pos = 0;
        f.draw_empty();
        break;
      case KEY_DEL:
        if (pos < len) {
          // The count includes the terminator: with 3 characters and pos 1, it moves the third
          // character and the zero.
          std::memmove(buffer + pos, buffer + pos + 1, static_cast<size_t>(len - pos));
          f.redraw_from(pos);
        }
        break;
      case KEY_BS:
        if (pos > 0) {
          --pos;
          std::memmove(buffer + pos, buffer + pos + 1, static_cast<size_t>(len - pos));
          f.redraw_from(pos);
        }
        break;
      case KEY_UP: case KEY_DOWN: case KEY_ENTER: case KEY_ESC:
        done = true;
        break;
      default:
        if (code >= 256 || code < 1) {
          done = true;
        } else if (pos >= length || len >= length) {
          done = true;  // a full field hands the character back
        } else {
          if (first) {
            std::memset(buffer, 0, static_cast<size_t>(length));
            pos = len = 0;
            f.draw_empty();
          }
          // Opens a gap and takes the terminator along. At the end of the text the terminator is
          // all that moves.
          std::memmove(buffer + pos + 1, buffer + pos, static_cast<size_t>(len - pos + 1));
          buffer[pos] = static_cast<char>(code);
          // An appended character is drawn alone; an inserted one shifts the rest, which has to be
          // redrawn.
          if (pos == len) {
            win_goto(x + pos, y);
            win_put_char(code, colour);
          } else {
            win_put_text(x + pos, y, colour, buffer + pos);
          }
          ++pos;
        }
    }
    if (!done) clear_first = 0;
  }
  plat().con_show_cursor(0);
  if (ev_out) *ev_out = ev;
  if (position) *position = pos;
  return code;
}
