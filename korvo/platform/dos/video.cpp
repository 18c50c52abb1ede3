// The text-video module: video memory reached through its segment, cells of character and
// attribute. Every access is clipped to the screen: on the adapter an overrun only spoils
// the next row, here it would leave the buffer.
#include "korvo/platform/dos/video.h"

#include "hostemu/dos/dos.h"

namespace {

// One shared state serves the whole module. The software cursor is held twice, as col and row and
// as offset, a cell index worked out from the width when vid_set_pos runs; vid_put_char advances
// both.
struct Video {
  uint16_t cols = 80, rows = 25;
  uint8_t char_height = 8;
  uint8_t attr = 7;
  uint16_t segment = 0xB000;
  uint8_t mode = 0;
  uint16_t col = 0, row = 0;
  uint16_t offset = 0;
};

Video v;

uint16_t *screen() { return dos_segment(v.segment); }

bool on_screen(int col, int row) { return col >= 0 && row >= 0 && col < v.cols && row < v.rows; }

// Attribute in the high byte, space in the low one: attribute 0x27 gives 0x2720.
uint16_t blank() { return static_cast<uint16_t>(v.attr << 8 | 0x20); }

uint16_t *cell_at(int col, int row) {
  uint16_t *s = screen();
  if (!s || !on_screen(col, row)) return nullptr;
  return s + static_cast<size_t>(row) * v.cols + col;
}

// Limits a rectangle to the screen; false when nothing of it is left.
bool clip(int &x1, int &y1, int &x2, int &y2) {
  if (x1 < 0) x1 = 0;
  if (y1 < 0) y1 = 0;
  if (x2 >= v.cols) x2 = v.cols - 1;
  if (y2 >= v.rows) y2 = v.rows - 1;
  return x1 <= x2 && y1 <= y2;
}

// Dereferences cell_at unchecked, so callers must first have tested screen() and clipped the
// rectangle.
void copy_row(int from, int to, int x1, int x2) {
  for (int x = x1; x <= x2; ++x) *cell_at(x, to) = *cell_at(x, from);
}

void blank_row(int row, int x1, int x2) {
  for (int x = x1; x <= x2; ++x) *cell_at(x, row) = blank();
}

}  // namespace

int vid_init() {
  DosRegs r{};
  r.ax = 0x0F00;
  dos_int(0x10, r);
  v.mode = reg_lo(r.ax);
  // Mode 7 leaves columns, rows and segment as they stood before the call.
  if (v.mode == 7) return 0;
  v.cols = reg_hi(r.ax);
  v.segment = 0xB800;
  r = DosRegs{};
  r.ax = 0xFE00;
  // ES goes in holding the colour segment, so a BIOS that does not know this call leaves it there;
  // a multitasker answers with its shadow buffer instead.
  r.es = 0xB800;
  r.di = 0;
  dos_int(0x10, r);
  v.segment = r.es;
  r = DosRegs{};
  r.ax = 0x1130;
  r.bx = 0x0100;
  r.dx = 0;
  dos_int(0x10, r);
  // DL is the number of the last row, so 49 means 50 rows. It went in as zero, and if still zero
  // the previous row count stays.
  if (reg_lo(r.dx) != 0) {
    v.rows = static_cast<uint16_t>(reg_lo(r.dx) + 1);
    v.char_height = reg_lo(r.cx);
  }
  return 0;
}

int vid_term() {
  // The adapter needs nothing; the emulated one gives the terminal back until the next use.
  dos_video_end();
  return 0;
}

uint16_t vid_cols() { return v.cols; }
uint16_t vid_rows() { return v.rows; }
void vid_set_fg(int fg) { v.attr = static_cast<uint8_t>((v.attr & 0xF0) | (fg & 0x0F)); }
void vid_set_bg(int bg) { v.attr = static_cast<uint8_t>((v.attr & 0x0F) | (bg & 0x0F) << 4); }

void vid_set_pos(int col, int row) {
  v.col = static_cast<uint16_t>(col);
  v.row = static_cast<uint16_t>(row);
  v.offset = static_cast<uint16_t>(row * v.cols + col);
}

void vid_sync_cursor() {
  DosRegs r{};
  r.ax = 0x0200;
  r.bx = 0;
  set_hi(r.dx, static_cast<uint8_t>(v.row));
  set_lo(r.dx, static_cast<uint8_t>(v.col));
  dos_int(0x10, r);
}

void vid_set_cursor_shape(int start, int end) {
  DosRegs r{};
  r.ax = 0x0100;
  set_hi(r.cx, static_cast<uint8_t>(start));
  set_lo(r.cx, static_cast<uint8_t>(end));
  dos_int(0x10, r);
}

int vid_cursor_col() { return v.col; }
int vid_cursor_row() { return v.row; }

void vid_put_char(int c) {
  uint16_t *s = screen();
  // On 80x25 the last index stored is 1999. Past it the character is dropped, yet the cursor still
  // moves on.
  if (s && v.offset < static_cast<uint32_t>(v.cols) * v.rows)
    s[v.offset] = static_cast<uint16_t>(v.attr << 8 | static_cast<uint8_t>(c));
  ++v.offset;
  if (++v.col >= v.cols) {
    v.col = static_cast<uint16_t>(v.col - v.cols);
    ++v.row;
  }
}

void vid_fill_rect(int x1, int y1, int x2, int y2) {
  if (x2 < x1 || !screen() || !clip(x1, y1, x2, y2)) return;
  for (int y = y1; y <= y2; ++y) blank_row(y, x1, x2);
}

// The buffer needs room for the full unclipped rectangle, since cells off the screen are filled in
// as 0x0720 to keep the row layout.
void vid_read_rect(int x1, int y1, int x2, int y2, uint16_t *cells) {
  if (x2 < x1 || y2 < y1) return;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) {
      uint16_t *c = cell_at(x, y);
      *cells++ = c ? *c : 0x0720;
    }
}

void vid_write_rect(int x, int y, int width, int height, const uint16_t *cells) {
  if (width <= 0 || height <= 0) return;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      uint16_t *c = cell_at(x + i, y + j);
      // The index counts from the unclipped corner: with x = -2 and width 4, cells[2] lands in
      // column 0.
      if (c) *c = cells[static_cast<size_t>(j) * width + i];
    }
}

void vid_scroll_up(int x1, int y1, int xend, int y2, int n) {
  // xend is exclusive while y2 is inclusive: x1 = 1 and xend = 3 move columns 1 and 2.
  int x2 = xend - 1;
  if (n <= 0 || !screen() || !clip(x1, y1, x2, y2)) return;
  for (int k = 0; k < n; ++k) {
    // Top row first, so each row is read before it is overwritten; vid_scroll_down runs the other
    // way for the same reason.
    for (int y = y1; y < y2; ++y) copy_row(y + 1, y, x1, x2);
    blank_row(y2, x1, x2);
  }
}

void vid_scroll_down(int x1, int y1, int xend, int y2, int n) {
  int x2 = xend - 1;
  if (n <= 0 || !screen() || !clip(x1, y1, x2, y2)) return;
  for (int k = 0; k < n; ++k) {
    for (int y = y2; y > y1; --y) copy_row(y - 1, y, x1, x2);
    blank_row(y1, x1, x2);
  }
}

uint8_t vid_char_height() { return v.char_height; }
uint8_t vid_mode() { return v.mode; }
int vid_fg() { return v.attr & 0x0F; }
int vid_bg() { return v.attr >> 4; }

uint16_t vid_read_cell(int col, int row) {
  uint16_t *c = cell_at(col, row);
  return c ? *c : 0x0720;
}

void vid_put_string(const char *s) {
  while (*s) vid_put_char(static_cast<unsigned char>(*s++));
}

// Columns go left to right so that sources are still intact. With columns 0 to 4 and n = 2,
// columns 0 to 2 take 2 to 4, and 3 and 4 become blank.
void vid_shift_left(int x1, int y1, int x2, int y2, int n) {
  if (n <= 0 || !screen() || !clip(x1, y1, x2, y2)) return;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      *cell_at(x, y) = x + n <= x2 ? *cell_at(x + n, y) : blank();
}

void vid_shift_right(int x1, int y1, int x2, int y2, int n) {
  if (n <= 0 || !screen() || !clip(x1, y1, x2, y2)) return;
  for (int y = y1; y <= y2; ++y)
    for (int x = x2; x >= x1; --x)
      *cell_at(x, y) = x - n >= x1 ? *cell_at(x - n, y) : blank();
}

// Reports the BIOS cursor, which follows the software one only when vid_sync_cursor is called.
void vid_query_cursor(int *start, int *end, int *row, int *col) {
  DosRegs r{};
  r.ax = 0x0300;
  dos_int(0x10, r);
  *start = reg_hi(r.cx);
  *end = reg_lo(r.cx);
  *row = reg_hi(r.dx);
  *col = reg_lo(r.dx);
}

void vid_set_segment(uint16_t segment) { v.segment = segment; }
void vid_set_rows(uint16_t rows) { v.rows = rows; }
// The cursor offset is not recomputed for the new width; vid_set_pos does that.
void vid_set_cols(uint16_t cols) { v.cols = cols; }
