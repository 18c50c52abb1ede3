// Text windows: rectangles over saved screen cells with an optional frame and shadow, and
// drawing operations in coordinates relative to the current window's text area, clipped
// to it. Rectangles and positions here take the column first.
#pragma once
#include <cstdint>

#include "korvo/platform/platform.h"

enum : int {
  WIN_NO_FRAME = 0x01,
  WIN_SINGLE = 0x02,
  WIN_SHADOW = 0x08,
  WIN_INSET = 0x10,
  WIN_NO_SAVE = 0x20,
};

// A colour with this flag is drawn in its alternate form: the foreground's intensity
// toggled, so that a mark stands out of the text of the same colour around it. Every
// operation that takes a text colour accepts it.
constexpr int WIN_ALT_COLOUR = 0x100;

struct WindowRecord {
  int id;                   // running number, 1 for the first window of the run
  uint8_t x1, y1, x2, y2;   // screen corners, inclusive
  uint8_t text_colour;
  uint8_t frame_colour;
  uint8_t flags;            // WIN_*
  char *title;              // heap copy, null until win_title
  uint32_t **saved;         // one row of platform cells per saved row, shadow included
};

// One-shot: the next window opened leaves its inside as it finds it. Set at start-up so
// that the reader's full-screen main window keeps what the screen showed.
extern int win_no_clear;

WindowRecord *win_open(int x1, int y1, int x2, int y2, int flags, int frame_colour,
                       int text_colour);
WindowRecord *win_open_centred(int width, int height, int flags, int frame_colour,
                               int text_colour);
// Restores what was under the window (null: the current one) and frees it. Closing the
// current window leaves no current window; the caller selects the one it goes on with.
void win_close(WindowRecord *win);
WindowRecord *win_select(WindowRecord *win);
WindowRecord *win_current();

// Operations on the current window; each does nothing (or returns 0) without one.
int win_title(const char *title, int colour);
int win_put_text(int x, int y, int colour, const char *text);
int win_put_centred(int y, int colour, const char *text);
int win_printf(int x, int y, int colour, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
int win_put_field(int x, int y, int width, int colour, const char *text);
int win_put_run(int x, int y, int count, int character, int colour);
int win_put_char(int character, int colour);
int win_goto(int x, int y);
int win_fill(int x1, int y1, int x2, int y2, int colour);
int win_clear_line(int y, int colour);
int win_scroll(int x1, int y1, int x2, int y2, int up);
// Double lines when style has bit 0x04, else single.
int win_box(int x1, int y1, int x2, int y2, int colour, int style);
int win_to_local(int screen_x, int screen_y, int *x, int *y);
// The column index of the last cell of the text area.
int win_inner_width();

// 1 when the mouse pointer lies in the screen rectangle.
int pointer_in_rect(int x1, int y1, int x2, int y2);
// Screen coordinates; style 2 single lines, else double; inset: two columns and one row in.
int draw_frame(int x1, int y1, int x2, int y2, int style, int colour, int inset);

// A one-line entry field at a window-relative position over a buffer of at least
// length + 1 bytes. Returns the code of the key or event that ended it, copies that event
// out when ev is given and stores the edit position through position.
int win_edit_field(int x, int y, int length, char *buffer, int colour, int *position,
                   int clear_first, int shaded, int draw_first, EventRecord *ev);

// Back to the state at program start: no window, ids from 1, no-clear set (tests).
void win_reset();
