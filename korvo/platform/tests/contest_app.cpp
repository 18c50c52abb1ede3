// The console test program: a frame of every glyph kind, the sixteen colours as foreground
// and as background, then an echo of key codes, mouse events and screen changes.
#include "korvo/platform/tests/contest_app.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "korvo/platform/platform.h"

namespace {

// First row of the log. draw() paints rows 0 to 7 and log_line() scrolls only from here down, so
// the drawing stays put and row 8 is left blank.
constexpr int LOG_TOP = 9;

// Both corners are inclusive, and x2 must be greater than x1 because the fill count becomes an
// unsigned length. For 0 to 51 it is 50, making a row of 52 cells with the corners.
void frame(int x1, int y1, int x2, int y2) {
  const char *g = console_info.glyphs;
  std::string top(1, g[GLYPH_DTL]), bottom(1, g[GLYPH_DBL]);
  top.append(x2 - x1 - 1, g[GLYPH_DH]);
  bottom.append(x2 - x1 - 1, g[GLYPH_DH]);
  top += g[GLYPH_DTR];
  bottom += g[GLYPH_DBR];
  con_write_text(top.c_str(), y1, x1, -1);
  con_write_text(bottom.c_str(), y2, x1, -1);
  char side[2] = {g[GLYPH_DV], 0};
  for (int y = y1 + 1; y < y2; ++y) {
    con_write_text(side, y, x1, 1);
    con_write_text(side, y, x2, 1);
  }
}

void draw() {
  con_begin_paint();
  con_set_attr(0x07);
  con_clear_rect(0, 0, console_info.cols - 1, console_info.rows - 1);
  con_set_attr(0x1F);
  frame(0, 0, 51, 6);
  con_write_text(" Console test ", 0, 2, -1);
  con_set_attr(0x07);
  const char *g = console_info.glyphs;
  char single[] = {g[GLYPH_STL], g[GLYPH_SH], g[GLYPH_STR], ' ', g[GLYPH_SHADE],
                   g[GLYPH_RIGHT], g[GLYPH_LEFT], g[GLYPH_UP], g[GLYPH_DOWN],
                   // bytes a terminal would take as commands show as their glyphs
                   '\x1B', '\x9B', '\x07', 0};
  con_write_text(single, 1, 2, -1);
  con_write_text("Esc ends.", 1, 16, -1);
  static const char hex[] = "0123456789ABCDEF";
  for (int c = 0; c < 16; ++c) {
    char label[4] = {'f', hex[c], ' ', 0};
    // Colour 0 on black would be invisible, so it goes on background 7; the low four bits still
    // hold c.
    con_set_attr(c == 0 ? 0x70 : c);
    con_write_text(label, 3, 2 + c * 3, -1);
    label[0] = 'b';
    // The background is the high four bits: 9 gives 0x9F, while 15 gives 0xF0 to avoid white on
    // white.
    con_set_attr(c << 4 | (c == 15 ? 0 : 15));
    con_write_text(label, 4, 2 + c * 3, -1);
  }
  con_set_attr(0x07);
  char size[32];
  std::snprintf(size, sizeof size, "screen %ux%u", console_info.cols, console_info.rows);
  con_write_text(size, 7, 2, -1);
  con_end_paint();
}

void log_line(const char *text) {
  int last = console_info.rows - 1;
  con_set_attr(0x07);
  // Scrolling comes first to free the last row for the new text.
  con_scroll_rect(0, LOG_TOP, console_info.cols - 1, last, 1, 1);
  con_write_text(text, last, 2, -1);
  con_goto(last, 2 + static_cast<int>(std::strlen(text)));
}

}  // namespace

int contest_run() {
  con_open();
  con_show_cursor(1);
  draw();
  for (;;) {
    EventRecord ev{};
    con_next_event(&ev);
    char text[64];
    if (ev.kind == EVENT_KEY) {
      std::snprintf(text, sizeof text, "key 0x%04X", static_cast<unsigned>(ev.code));
      log_line(text);
      // Tested after logging, so Esc is echoed too.
      if (ev.code == 27) break;
    } else if (ev.kind == EVENT_MOUSE) {
      std::snprintf(text, sizeof text, "mouse %d at %d,%d", ev.code, ev.x, ev.y);
      log_line(text);
    } else if (ev.kind == EVENT_SCREEN) {
      con_close();
      con_open();
      // draw() clears the whole screen, old log included, so the change is logged only afterwards.
      draw();
      std::snprintf(text, sizeof text, "screen change");
      log_line(text);
    }
  }
  // The cursor is set while the console is still open.
  con_show_cursor(1);
  con_close();
  return 0;
}
