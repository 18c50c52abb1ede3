// The recording platform table and the screen helpers of the window-library tests.
#include "korvo/ui/tests/fixture.h"

#include "korvo/core/switches.h"

// Puts a recording platform table between the window library and the build under test. Its
// wrappers count in watch how deep paint and hide calls are nested and which writes break the
// rules, then hand the call to the build's own table through base(). UiTest::fresh must run first,
// since it sets current, on which base() and the screen readers depend. Tests then queue keys,
// mouse steps and checkpoints, run a library call that consumes them, and read the host's cells
// back.
PlatformWatch watch;

namespace {

// The build under test, whose table the recording one passes every call on to.
const TestBuild *current = nullptr;
// Kept at file scope because ui_platform holds its address between calls; fresh fills it again.
PlatformOps recordingOps{};

const PlatformOps &base() { return *current->ops; }

// The range is half open: col 10 with count 3 covers columns 10 to 12.
bool covers(int row, int col, int count) {
  return watch.pointer_y == row && watch.pointer_x >= col && watch.pointer_x < col + count;
}

void check_write(int row, int col, int count) {
  if (watch.paint_depth <= 0) ++watch.unbracketed;
  if (watch.hide_depth <= 0 && covers(row, col, count)) ++watch.under_pointer;
}

// Unlike covers(), this counts both far edges, x2 and y2, as part of the area.
void check_rect(int x1, int y1, int x2, int y2) {
  if (watch.paint_depth <= 0) ++watch.unbracketed;
  if (watch.hide_depth <= 0 && watch.pointer_x >= x1 && watch.pointer_x <= x2 &&
      watch.pointer_y >= y1 && watch.pointer_y <= y2)
    ++watch.under_pointer;
}

int rec_begin() { ++watch.paint_depth; return base().con_begin_paint(); }
int rec_end() { --watch.paint_depth; return base().con_end_paint(); }
int rec_hide() { ++watch.hide_depth; ++watch.hides; return base().con_hide_pointer(); }
int rec_show() { --watch.hide_depth; return base().con_show_pointer(); }
// The call carries no position, so the cursor is asked for it before the character goes out.
int rec_put_char(int ch) {
  int row = 0, col = 0;
  base().con_where(&row, &col);
  check_write(row, col, 1);
  return base().con_put_char(ch);
}
int rec_write_cells(const uint32_t *cells, int count, int row, int col) {
  check_write(row, col, count);
  return base().con_write_cells(cells, count, row, col);
}
// A negative length means the text runs to its terminating zero.
int rec_write_text(const char *text, int row, int col, int length) {
  check_write(row, col, length < 0 ? static_cast<int>(strlen(text)) : length);
  return base().con_write_text(text, row, col, length);
}
int rec_clear_rect(int x1, int y1, int x2, int y2) {
  check_rect(x1, y1, x2, y2);
  return base().con_clear_rect(x1, y1, x2, y2);
}
int rec_scroll_rect(int x1, int y1, int x2, int y2, int lines, int up) {
  check_rect(x1, y1, x2, y2);
  return base().con_scroll_rect(x1, y1, x2, y2, lines, up);
}
int rec_clear_eol() {
  ++watch.unbracketed;  // the window library has no use for it
  return base().con_clear_eol();
}
// The pointer stands where the test put it, or on the last mouse event: reading the
// driver would take scripted mouse steps out of order.
int rec_pointer_pos(int *x, int *y) {
  *x = watch.pointer_x;
  *y = watch.pointer_y;
  return 0;
}
// The event is looked at after the build's table has filled it in, so ev must not be null.
int rec_next_event(EventRecord *ev) {
  int code = base().con_next_event(ev);
  if (ev->kind == EVENT_MOUSE) {
    watch.pointer_x = ev->x;
    watch.pointer_y = ev->y;
  }
  return code;
}
int rec_pause(int ms) {
  ++watch.pauses;
  watch.pause_ms.push_back(ms);
  return base().con_pause(ms);
}

// Starting from a copy leaves the entries without a wrapper going straight to the build.
PlatformOps make_recording() {
  PlatformOps ops = base();
  ops.name = "recording";
  ops.con_begin_paint = rec_begin;
  ops.con_end_paint = rec_end;
  ops.con_hide_pointer = rec_hide;
  ops.con_show_pointer = rec_show;
  ops.con_put_char = rec_put_char;
  ops.con_write_cells = rec_write_cells;
  ops.con_write_text = rec_write_text;
  ops.con_clear_rect = rec_clear_rect;
  ops.con_scroll_rect = rec_scroll_rect;
  ops.con_clear_eol = rec_clear_eol;
  ops.con_pointer_pos = rec_pointer_pos;
  ops.con_next_event = rec_next_event;
  ops.con_pause = rec_pause;
  return ops;
}

}  // namespace

// current comes first because make_recording() copies through base(). Clearing watch drops earlier
// counts, so TearDown judges what ran since the last fresh().
void UiTest::fresh(int cols, int rows) const {
  current = &build();
  current->reset(cols, rows);
  recordingOps = make_recording();
  con_open();
  watch = PlatformWatch{};
  ui_platform = &recordingOps;
  win_reset();
  win_no_clear = 0;
  no_window_shadows = 0;
  input_reset();
}

std::string screen(int row, int col, int count) {
  current->flush();
  return memhost_row_text(row, col, count);
}
uint8_t attr_at(int row, int col) {
  current->flush();
  return memhost_attr(row, col);
}
uint8_t char_at(int row, int col) {
  current->flush();
  return memhost_char(row, col);
}
MemCursor cursor() {
  current->flush();
  return memhost_cursor();
}

// Cells go row by row, so row r, column c is at r * columns + c.
std::vector<uint16_t> snapshot() {
  current->flush();
  std::vector<uint16_t> cells;
  for (int r = 0; r < memhost_rows(); ++r)
    for (int c = 0; c < memhost_cols(); ++c)
      cells.push_back(static_cast<uint16_t>(memhost_char(r, c) | memhost_attr(r, c) << 8));
  return cells;
}

// Goes through base(), so it needs no paint bracket and leaves watch alone. Row 1, column 2 gets
// 'A' + 9 = 'J' with attribute 0x13. Attributes stay within 0x10 to 0x6F, so the shadow's 0x08
// never occurs in the pattern.
void paint_pattern() {
  int rows = console_info.rows, cols = console_info.cols;
  for (int r = 0; r < rows; ++r) {
    std::vector<uint32_t> cells(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c)
      cells[c] = static_cast<uint32_t>('A' + (r * 7 + c) % 26) |
                 static_cast<uint32_t>(0x10 + (r + c) % 0x60) << 16;
    base().con_write_cells(cells.data(), cols, r, 0);
  }
}

void click(int x, int y) {
  memhost_mouse(1, x, y);
  memhost_mouse(0, x, y);
}
void press(int x, int y) { memhost_mouse(1, x, y); }
void release(int x, int y) { memhost_mouse(0, x, y); }
void right_click(int x, int y) {
  memhost_mouse(2, x, y);
  memhost_mouse(0, x, y);
}

void check_after_mouse(std::function<void()> check) {
  memhost_hold();
  memhost_checkpoint(std::move(check));
}
