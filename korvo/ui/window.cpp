// The window library: opening over saved cells, frames, shadows, titles and the clipped
// drawing operations of the current window.
#include "korvo/ui/window.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "korvo/core/switches.h"
#include "korvo/core/xalloc.h"
#include "korvo/ui/uiplat.h"

// Draws text windows on a character screen and puts back what they covered. win_open copies the
// cells under the new rectangle into a record, paints shadow, inside and frame, and makes that
// record current. The drawing calls then turn window-relative positions into screen cells through
// inset_cols and inset_rows; formatted text, fields and runs end in win_put_text, which clips
// them. win_close writes the copy back, so overlapping windows must be closed newest first. It
// leaves no current window if it closed the current one, so the caller must win_select another
// before drawing again.
const PlatformOps *ui_platform = nullptr;

int win_no_clear = 1;

namespace {

WindowRecord *current = nullptr;
int last_id = 0;
char format_buffer[256];

constexpr uint8_t SHADOW_ATTR = 0x08;
// Caps the strings built by win_put_field and win_put_run, before win_put_text clips them to the
// window.
constexpr int MAX_RUN = 254;

// Distance from the window edge to the first text column. An inset frame stands two columns in and
// takes one itself, hence 3; the inset test comes first, so it wins over WIN_NO_FRAME.
int inset_cols(const WindowRecord *w) {
  if (w->flags & WIN_INSET) return 3;
  return (w->flags & WIN_NO_FRAME) ? 0 : 1;
}
int inset_rows(const WindowRecord *w) {
  if (w->flags & WIN_INSET) return 2;
  return (w->flags & WIN_NO_FRAME) ? 0 : 1;
}
bool has_shadow(const WindowRecord *w) { return (w->flags & WIN_SHADOW) != 0; }

// A shadow adds one row below and two columns to the right. win_open and win_close both size the
// saved cells from here, so corners and flags must not change while a window is open.
int saved_rows(const WindowRecord *w) { return w->y2 - w->y1 + 1 + (has_shadow(w) ? 1 : 0); }
int saved_cols(const WindowRecord *w) { return w->x2 - w->x1 + 1 + (has_shadow(w) ? 2 : 0); }

uint8_t clamp_byte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// The last column and row text may use.
int last_col(const WindowRecord *w) { return w->x2 - inset_cols(w); }
bool row_usable(const WindowRecord *w, int row) {
  if (row < w->y1 + inset_rows(w)) return false;
  return (w->flags & WIN_NO_FRAME) ? row <= w->y2 : row < w->y2;
}

// The position starts at -1, so a pointer position left unset matches no cell on the screen.
bool pointer_on(int row, int col, int count) {
  int px = -1, py = -1;
  plat().con_pointer_pos(&px, &py);
  return py == row && px >= col && px < col + count;
}

// With the flag, 0x107 becomes 0x0F: bit 0x08 is flipped and the flag itself is masked off.
int screen_attr(int colour) {
  return (colour & WIN_ALT_COLOUR) ? ((colour ^ 0x08) & 0xFF) : (colour & 0xFF);
}

// Writes count characters of text at a screen cell in the colour, hiding the pointer only
// when it stands on them.
void put_screen_text(int col, int row, int colour, const char *text, int count) {
  // Clipping relies on this: callers pass a count of zero or less when nothing of the text fits.
  if (count <= 0) return;
  PaintBatch paint;
  PointerHidden hidden(pointer_on(row, col, count));
  plat().con_set_attr(screen_attr(colour));
  plat().con_write_text(text, row, col, count);
}

void put_screen_run(int col, int row, int colour, char ch, int count) {
  // Must come before the string is built, since a negative count cast to size_t would ask for a
  // huge one.
  if (count <= 0) return;
  std::string run(static_cast<size_t>(count), ch);
  put_screen_text(col, row, colour, run.c_str(), count);
}

void draw_frame_line(int x1, int x2, int row, int colour, bool single) {
  const char *g = console_info.glyphs;
  put_screen_run(x1, row, colour, g[single ? GLYPH_SH : GLYPH_DH], x2 - x1 + 1);
}

}  // namespace

void win_reset() {
  current = nullptr;
  last_id = 0;
  win_no_clear = 1;
}

int draw_frame(int x1, int y1, int x2, int y2, int style, int colour, int inset) {
  if (inset) {
    x1 += 2;
    x2 -= 2;
    y1 += 1;
    y2 -= 1;
  }
  // Leaves at least two columns, so the corner glyphs below land in different cells. The inset has
  // been applied by now, so a small window may lose its frame altogether.
  if (x2 <= x1 || y2 <= y1) return 0;
  const char *g = console_info.glyphs + (style == 2 ? GLYPH_SV : GLYPH_DV);
  // g: vertical, horizontal, top-left, top-right, bottom-left, bottom-right
  PaintBatch paint;
  PointerHidden hidden;
  plat().con_set_attr(colour);
  std::string top(static_cast<size_t>(x2 - x1 + 1), g[1]);
  std::string bottom = top;
  top.front() = g[2];
  top.back() = g[3];
  bottom.front() = g[4];
  bottom.back() = g[5];
  int width = static_cast<int>(top.size());
  plat().con_write_text(top.c_str(), y1, x1, width);
  plat().con_write_text(bottom.c_str(), y2, x1, width);
  char side[2] = {g[0], '\0'};
  for (int y = y1 + 1; y < y2; ++y) {
    plat().con_write_text(side, y, x1, 1);
    plat().con_write_text(side, y, x2, 1);
  }
  return 0;
}

WindowRecord *win_open(int x1, int y1, int x2, int y2, int flags, int frame_colour,
                       int text_colour) {
  auto *w = static_cast<WindowRecord *>(checked_calloc(1, sizeof(WindowRecord)));
  // Cleared before the flags are stored, so that the saved size, the painting and win_close agree
  // that there is no shadow.
  if (no_window_shadows) flags &= ~WIN_SHADOW;  // the Shadows switch is off
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::max(x2, x1);
  y2 = std::max(y2, y1);
  w->id = ++last_id;
  w->x1 = clamp_byte(x1);
  w->y1 = clamp_byte(y1);
  w->x2 = clamp_byte(x2);
  w->y2 = clamp_byte(y2);
  w->frame_colour = static_cast<uint8_t>(frame_colour);
  w->text_colour = static_cast<uint8_t>(text_colour);
  w->flags = static_cast<uint8_t>(flags);

  // Both last until the function returns, and draw_frame opens its own pair inside them, so the
  // platform's begin/end and hide/show calls must nest.
  PaintBatch paint;
  PointerHidden hidden;
  int rows = saved_rows(w), cols = saved_cols(w);
  // A shadow needs the old characters even under WIN_NO_SAVE. The cells must be read before
  // anything is painted over them.
  if (!(w->flags & WIN_NO_SAVE) || has_shadow(w)) {
    w->saved = static_cast<uint32_t **>(checked_calloc(static_cast<size_t>(rows), sizeof(uint32_t *)));
    for (int r = 0; r < rows; ++r) {
      w->saved[r] = static_cast<uint32_t *>(checked_malloc(static_cast<size_t>(cols) * sizeof(uint32_t)));
      plat().con_read_cells(w->saved[r], cols, w->y1 + r, w->x1);
    }
  }
  if (has_shadow(w) && w->saved) {
    // The shadow keeps the characters that were there, dimmed.
    auto dim = [](uint32_t cell) { return (cell & 0xFFu) | uint32_t{SHADOW_ATTR} << 16; };
    // For columns 10 to 19 and rows 5 to 8, width is 10 and 5 rows of 12 cells are saved. The
    // right strip covers columns 20 and 21 on rows 6 to 9, the lower one columns 12 to 21 on row
    // 9, taken from saved cells 2 to 11.
    int width = w->x2 - w->x1 + 1;
    for (int r = 1; r < rows; ++r) {
      uint32_t cells[2] = {dim(w->saved[r][width]), dim(w->saved[r][width + 1])};
      plat().con_write_cells(cells, 2, w->y1 + r, w->x2 + 1);
    }
    std::vector<uint32_t> below(static_cast<size_t>(width));
    for (int c = 0; c < width; ++c) below[c] = dim(w->saved[rows - 1][c + 2]);
    plat().con_write_cells(below.data(), width, w->y2 + 1, w->x1 + 2);
  }
  plat().con_set_attr(w->text_colour);
  if (win_no_clear)
    win_no_clear = 0;
  else
    plat().con_clear_rect(w->x1, w->y1, w->x2, w->y2);
  if (!(w->flags & WIN_NO_FRAME))
    draw_frame(w->x1, w->y1, w->x2, w->y2, (w->flags & WIN_SINGLE) ? 2 : 0, w->frame_colour,
               w->flags & WIN_INSET);
  current = w;
  return w;
}

// The sizes are distances between inclusive corners, so the window is one cell larger each way. On
// an 80 by 25 screen, 40 by 10 gives columns 19 to 59 and rows 6 to 16.
WindowRecord *win_open_centred(int width, int height, int flags, int frame_colour,
                               int text_colour) {
  int W = console_info.cols, H = console_info.rows;
  int x1 = width / 2 < W / 2 ? W / 2 - width / 2 - 1 : 0;
  int y1 = height / 2 < H / 2 ? H / 2 - height / 2 - 1 : 0;
  int x2 = std::min(x1 + width, W - 1);
  int y2 = std::min(y1 + height, H - 1);
  return win_open(x1, y1, x2, y2, flags, frame_colour, text_colour);
}

void win_close(WindowRecord *win) {
  WindowRecord *w = win ? win : current;
  if (!w) return;
  {
    PaintBatch paint;
    PointerHidden hidden;
    int rows = saved_rows(w), cols = saved_cols(w);
    if (w->saved) {
      for (int r = 0; r < rows; ++r) {
        // Under WIN_NO_SAVE the rows were kept just to build the shadow, so they are freed without
        // being written back.
        if (!(w->flags & WIN_NO_SAVE)) plat().con_write_cells(w->saved[r], cols, w->y1 + r, w->x1);
        checked_free(w->saved[r]);
      }
      checked_free(w->saved);
    }
  }
  if (w->title) checked_free(w->title);
  // A closed current window must not be drawn into afterwards.
  if (w == current) current = nullptr;
  checked_free(w);
}

// Null leaves the current window as it was. Selecting repaints nothing, so a window lying under
// another is not brought to the front.
WindowRecord *win_select(WindowRecord *win) {
  if (win) current = win;
  return win;
}

WindowRecord *win_current() { return current; }

int win_title(const char *title, int colour) {
  WindowRecord *w = current;
  if (!w) return 0;
  bool inset = w->flags & WIN_INSET;
  int row = w->y1 + (inset ? 1 : 0);
  int left = w->x1 + (inset ? 2 : 0), right = w->x2 - (inset ? 2 : 0);
  // A stored title means one is already on the frame, so the line is redrawn first, short of the
  // corners; otherwise a shorter title would leave the ends of the old one showing.
  if (w->title) {
    bool single = (w->flags & (WIN_SINGLE | WIN_NO_FRAME)) != 0;
    draw_frame_line(left + 1, right - 1, row, w->frame_colour, single);
    checked_free(w->title);
  }
  const char *text = title ? title : "<-- null pointer passed -->";
  w->title = checked_strdup(text);
  int len = static_cast<int>(std::strlen(text));
  int col = w->x1 + (w->x2 - w->x1 + 1) / 2 - len / 2;
  // A title wider than the window stops at its edges, so closing restores every cell.
  int skip = std::max(0, w->x1 - col);
  // In columns 10 to 19, a title of 14 characters gets col 8 and skip 2, so count is 10 and
  // characters 2 to 11 are shown.
  int count = std::min(len - skip, w->x2 - (col + skip) + 1);
  put_screen_text(col + skip, row, colour, text + skip, count);
  return 1;
}

// A negative position is refused outright, while text running past the right edge is cut. In a
// framed window over columns 10 to 19, x 5 is screen column 16 and leaves room for 3 characters.
// The result is 0 whether or not anything was drawn.
int win_put_text(int x, int y, int colour, const char *text) {
  WindowRecord *w = current;
  if (!w || x < 0 || y < 0 || !text) return 0;
  int col = w->x1 + inset_cols(w) + x;
  int row = w->y1 + inset_rows(w) + y;
  if (!row_usable(w, row)) return 0;
  int room = last_col(w) - col + 1;
  int count = std::min(static_cast<int>(std::strlen(text)), room);
  put_screen_text(col, row, colour, text, count);
  return 0;
}

int win_put_centred(int y, int colour, const char *text) {
  WindowRecord *w = current;
  if (!w || !text) return 0;
  int len = static_cast<int>(std::strlen(text));
  // Text too long for the area starts at 0 and loses its end, because a negative x would make
  // win_put_text draw nothing.
  int x = len > win_inner_width() + 1 ? 0 : (w->x2 - w->x1 + 1) / 2 - len / 2 - inset_cols(w);
  return win_put_text(x, y, colour, text);
}

// Text is cut to 255 characters by the shared buffer. The result is the length after that cut, not
// the number of characters the window had room for.
int win_printf(int x, int y, int colour, const char *format, ...) {
  if (!current) return 0;
  va_list args;
  va_start(args, format);
  std::vsnprintf(format_buffer, sizeof format_buffer, format, args);
  va_end(args);
  win_put_text(x, y, colour, format_buffer);
  return static_cast<int>(std::strlen(format_buffer));
}

int win_put_field(int x, int y, int width, int colour, const char *text) {
  if (!current || width < 1) return 0;
  width = std::min(width, MAX_RUN);
  std::string field(text ? text : "");
  // Cuts long text and pads short text with spaces, so what the field showed before is
  // overwritten.
  field.resize(static_cast<size_t>(width), ' ');
  return win_put_text(x, y, colour, field.c_str());
}

// A character of 0 draws nothing, since win_put_text measures the run with strlen.
int win_put_run(int x, int y, int count, int character, int colour) {
  if (!current || count < 1) return 0;
  std::string run(static_cast<size_t>(std::min(count, MAX_RUN)), static_cast<char>(character));
  return win_put_text(x, y, colour, run.c_str());
}

// The position is the platform's cursor, which win_goto sets; it is read here to see whether the
// pointer stands on that cell.
int win_put_char(int character, int colour) {
  if (!current) return 0;
  int row = 0, col = 0;
  plat().con_where(&row, &col);
  PaintBatch paint;
  PointerHidden hidden(pointer_on(row, col, 1));
  plat().con_set_attr(screen_attr(colour));
  plat().con_put_char(character);
  return 0;
}

int win_goto(int x, int y) {
  WindowRecord *w = current;
  if (!w) return 0;
  // The platform takes the row first here and for text and cells, but the column first for
  // con_clear_rect and con_scroll_rect.
  plat().con_goto(w->y1 + inset_rows(w) + y, w->x1 + inset_cols(w) + x);
  return 0;
}

int win_fill(int x1, int y1, int x2, int y2, int colour) {
  WindowRecord *w = current;
  if (!w) return 0;
  int ox = w->x1 + inset_cols(w), oy = w->y1 + inset_rows(w);
  int sx1 = std::max(ox + x1, ox), sy1 = std::max(oy + y1, oy);
  int sx2 = std::min(ox + x2, last_col(w));
  int sy2 = std::min(oy + y2, (w->flags & WIN_NO_FRAME) ? int{w->y2} : w->y2 - 1);
  if (sx2 < sx1 || sy2 < sy1) return 0;
  PaintBatch paint;
  PointerHidden hidden;
  plat().con_set_attr(colour);
  plat().con_clear_rect(sx1, sy1, sx2, sy2);
  return 0;
}

// A row above the text area clears nothing: win_fill raises the first row to the top while the
// last stays above it.
int win_clear_line(int y, int colour) {
  if (!current) return 0;
  return win_fill(0, y, win_inner_width(), y, colour);
}

int win_scroll(int x1, int y1, int x2, int y2, int up) {
  WindowRecord *w = current;
  if (!w) return 0;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  // Tested after the first corner is raised to 0, so an area lying wholly left of or above the
  // text is dropped.
  if (x2 < x1 || y2 < y1) return 0;
  int ox = w->x1 + inset_cols(w), oy = w->y1 + inset_rows(w);
  PaintBatch paint;
  PointerHidden hidden;
  plat().con_set_attr(w->text_colour);
  plat().con_scroll_rect(ox + x1, oy + y1, ox + x2, oy + y2, 1, up ? 1 : 0);
  return 0;
}

// A box reaching past the window's outer corner is refused whole, not cut as in win_fill, and 0
// comes back either way.
int win_box(int x1, int y1, int x2, int y2, int colour, int style) {
  WindowRecord *w = current;
  if (!w || x1 < 0 || y1 < 0 || x2 < 0 || y2 < 0) return 0;
  int ox = w->x1 + inset_cols(w), oy = w->y1 + inset_rows(w);
  if (ox + x2 > w->x2 || oy + y2 > w->y2) return 0;
  return draw_frame(ox + x1, oy + y1, ox + x2, oy + y2, (style & 0x04) ? 0 : 2, colour, 0);
}

// Reverses the offset win_put_text adds. A point on the frame or outside gives values out of
// range, such as -1 for the left frame column, so the caller must check them; without a current
// window x and y are left untouched.
int win_to_local(int screen_x, int screen_y, int *x, int *y) {
  WindowRecord *w = current;
  if (!w) return 0;
  *x = screen_x - w->x1 - inset_cols(w);
  *y = screen_y - w->y1 - inset_rows(w);
  return 1;
}

// Equals last_col less the first text column, so the area holds one cell more than this value.
int win_inner_width() {
  WindowRecord *w = current;
  if (!w) return 0;
  if (w->flags & WIN_INSET) return w->x2 - w->x1 - 6;
  if (w->flags & WIN_NO_FRAME) return w->x2 - w->x1;
  return w->x2 - w->x1 - 2;
}

int pointer_in_rect(int x1, int y1, int x2, int y2) {
  int px = 0, py = 0;
  plat().con_pointer_pos(&px, &py);
  return px >= x1 && px <= x2 && py >= y1 && py <= y2;
}
