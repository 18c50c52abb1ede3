// The emulated OS/2 machine's video services over the host console: a cell buffer of the
// size the host had when the program last asked for the mode, a cursor, and the flush that
// shows both.
#include <algorithm>
#include <vector>

#include "hostemu/host.h"
#include "hostemu/hostfs.h"
#include "hostemu/os2/machine.h"

namespace {

// Serves the OS/2 Vio calls from one in-memory screen. Each Vio call first passes check_handle,
// which also tries to open the host, then checks its arguments and reads or changes the single
// Video behind v(). Cell writes and scrolls touch only the buffer; it reaches the host through
// os2_flush, which the cursor setters, os2_screen_changed and os2_screen_release also run. The
// buffer takes the host's size only in VioGetMode.
constexpr HostCell BLANK = {0x20, 0x07};

struct Video {
  // os2_machine hands this out by reference, so a changed cursor shape shows at the next flush
  // unless the program has set its own.
  Os2Machine config;
  int cols = 80, rows = 25;
  std::vector<HostCell> cells = std::vector<HostCell>(80 * 25, BLANK);
  uint16_t row = 0, col = 0;
  // Until a program sets a shape the cursor has the system's (config).
  bool shape_set = false;
  uint16_t start = 0, end = 0;
  bool hidden = false;
  bool host_open = false;
};

// Built on first use. os2_reset_machine assigns over the object instead of replacing it, so
// references to it outlive a reset.
Video &v() {
  static Video video;
  return video;
}

uint16_t cursor_start() { return v().shape_set ? v().start : v().config.cursor_start; }
uint16_t cursor_end() { return v().shape_set ? v().end : v().config.cursor_end; }

// The terminal's size as a text mode: at most 255 columns, and rows a 16-bit count holds.
void host_size(int *cols, int *rows) {
  host_current()->size(cols, rows);
  *cols = std::clamp(*cols, 1, 255);
  *rows = std::clamp(*rows, 1, 255);
}

void set_mode(int cols, int rows) {
  Video &vd = v();
  if (cols == vd.cols && rows == vd.rows) return;
  std::vector<HostCell> next(static_cast<size_t>(cols) * rows, BLANK);
  // Keeps the top left part both sizes share. From 80x25 to 100x20, rows 0 to 19 keep their 80
  // columns, columns 80 to 99 are blank and rows 20 to 24 are lost. The two buffers have different
  // row widths, so vd.cols must stay the old one until the copy is done.
  for (int r = 0; r < std::min(rows, vd.rows); ++r)
    for (int c = 0; c < std::min(cols, vd.cols); ++c)
      next[static_cast<size_t>(r) * cols + c] = vd.cells[static_cast<size_t>(r) * vd.cols + c];
  vd.cells = std::move(next);
  vd.cols = cols;
  vd.rows = rows;
}

// The open is tried even for a bad handle, and its failure is not reported here; VioGetMode asks
// for it separately.
uint32_t check_handle(uint16_t hvio) {
  os2_host_open();
  return hvio == 0 ? os2::NO_ERROR : os2::ERROR_VIO_INVALID_HANDLE;
}

// The row is tested first, so a place wrong in both gives the row error.
uint32_t check_place(uint16_t row, uint16_t col) {
  if (row >= v().rows) return os2::ERROR_VIO_ROW;
  if (col >= v().cols) return os2::ERROR_VIO_COL;
  return os2::NO_ERROR;
}

// Needs a place that passed check_place. Row 2, column 5 on 80 columns is cell 165.
size_t offset(uint16_t row, uint16_t col) { return static_cast<size_t>(row) * v().cols + col; }

// Clears or moves the rows of a rectangle already limited to the screen.
void scroll(int top, int left, int bottom, int right, int lines, HostCell blank, bool up) {
  Video &vd = v();
  int height = bottom - top + 1;
  if (lines > height) lines = height;
  for (int i = 0; i < height; ++i) {
    // Walks towards the rows being read, so each source row is copied before it is overwritten. Up
    // by 1 over rows 2 to 5: rows 2, 3 and 4 take 3, 4 and 5, and row 5 becomes blank.
    int to = up ? top + i : bottom - i;
    int from = up ? to + lines : to - lines;
    bool inside = up ? from <= bottom : from >= top;
    for (int c = left; c <= right; ++c)
      vd.cells[static_cast<size_t>(to) * vd.cols + c] =
          inside ? vd.cells[static_cast<size_t>(from) * vd.cols + c] : blank;
  }
}

uint32_t scroll_call(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                     uint16_t lines, const uint8_t *blank, uint16_t hvio, bool up) {
  if (uint32_t rc = check_handle(hvio)) return rc;
  if (!blank) return os2::ERROR_INVALID_PARAMETER;
  Video &vd = v();
  // Too large a corner means the screen's edge: 0xFFFF, 0xFFFF becomes 24, 79 on an 80x25 screen.
  int b = std::min<int>(bottom, vd.rows - 1), r = std::min<int>(right, vd.cols - 1);
  if (top > b || left > r) return os2::NO_ERROR;
  // 0xFFFF clears the rectangle, since the screen's row count is at least its height.
  int count = lines == 0xFFFF ? vd.rows : lines;
  if (count == 0) return os2::NO_ERROR;
  scroll(top, left, b, r, count, HostCell{blank[0], blank[1]}, up);
  return os2::NO_ERROR;
}

}  // namespace

namespace os2 {

uint32_t VioGetMode(VioModeInfo *mode, uint16_t hvio) {
  if (uint32_t rc = check_handle(hvio)) return rc;
  // The host could not take the console (no terminal).
  if (!os2_host_is_open()) return ERROR_VIO_DETACHED;
  if (!mode || mode->length < sizeof(VioModeInfo)) return ERROR_VIO_INVALID_LENGTH;
  int cols, rows;
  host_size(&cols, &rows);
  // After a host resize the program keeps its old buffer size until it asks for the mode again.
  set_mode(cols, rows);
  mode->type = 1;
  mode->colours = 4;
  mode->cols = static_cast<uint16_t>(v().cols);
  mode->rows = static_cast<uint16_t>(v().rows);
  return NO_ERROR;
}

uint32_t VioGetCurType(VioCursorInfo *cursor, uint16_t hvio) {
  if (uint32_t rc = check_handle(hvio)) return rc;
  if (!cursor) return ERROR_INVALID_PARAMETER;
  *cursor = VioCursorInfo{cursor_start(), cursor_end(), 1,
                          static_cast<uint16_t>(v().hidden ? VIO_CURSOR_HIDDEN : 0)};
  return NO_ERROR;
}

uint32_t VioSetCurType(const VioCursorInfo *cursor, uint16_t hvio) {
  if (uint32_t rc = check_handle(hvio)) return rc;
  if (!cursor) return ERROR_INVALID_PARAMETER;
  // Stays set until os2_reset_machine, so later changes to the configured shape no longer count.
  v().shape_set = true;
  v().start = cursor->start;
  v().end = cursor->end;
  v().hidden = cursor->hidden == VIO_CURSOR_HIDDEN;
  os2_flush();
  return NO_ERROR;
}

uint32_t VioSetCurPos(uint16_t row, uint16_t col, uint16_t hvio) {
  if (uint32_t rc = check_handle(hvio)) return rc;
  if (uint32_t rc = check_place(row, col)) return rc;
  v().row = row;
  v().col = col;
  os2_flush();
  return NO_ERROR;
}

uint32_t VioWrtCellStr(const uint8_t *cells, uint16_t bytes, uint16_t row, uint16_t col,
                       uint16_t hvio) {
  if (uint32_t rc = check_handle(hvio)) return rc;
  if (uint32_t rc = check_place(row, col)) return rc;
  if (!cells) return ERROR_INVALID_PARAMETER;
  std::vector<HostCell> &screen = v().cells;
  size_t at = offset(row, col);
  // Runs on into the next row and stops at the end of the screen. An odd last byte is ignored: 5
  // bytes write 2 cells.
  for (size_t i = 0; i + 1 < bytes && at < screen.size(); i += 2, ++at)
    screen[at] = HostCell{cells[i], cells[i + 1]};
  return NO_ERROR;
}

uint32_t VioWrtCharStrAtt(const char *text, uint16_t length, uint16_t row, uint16_t col,
                          const uint8_t *attr, uint16_t hvio) {
  if (uint32_t rc = check_handle(hvio)) return rc;
  if (uint32_t rc = check_place(row, col)) return rc;
  if (!text || !attr) return ERROR_INVALID_PARAMETER;
  std::vector<HostCell> &screen = v().cells;
  size_t at = offset(row, col);
  for (size_t i = 0; i < length && at < screen.size(); ++i, ++at)
    screen[at] = HostCell{static_cast<uint8_t>(text[i]), *attr};
  return NO_ERROR;
}

uint32_t VioReadCellStr(uint8_t *cells, uint16_t *bytes, uint16_t row, uint16_t col,
                        uint16_t hvio) {
  if (uint32_t rc = check_handle(hvio)) return rc;
  if (!cells || !bytes) return ERROR_INVALID_PARAMETER;
  // A bad place also reports zero bytes read, so the caller cannot take its buffer size for a
  // result.
  if (uint32_t rc = check_place(row, col)) {
    *bytes = 0;
    return rc;
  }
  const std::vector<HostCell> &screen = v().cells;
  size_t at = offset(row, col);
  uint16_t done = 0;
  // Only whole cells are stored: room for 5 bytes gives at most 4, and that count goes back
  // through bytes.
  for (; done + 1 < *bytes && at < screen.size(); done += 2, ++at) {
    cells[done] = screen[at].ch;
    cells[done + 1] = screen[at].attr;
  }
  *bytes = done;
  return NO_ERROR;
}

uint32_t VioScrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                     uint16_t lines, const uint8_t *blank, uint16_t hvio) {
  return scroll_call(top, left, bottom, right, lines, blank, hvio, true);
}

uint32_t VioScrollDn(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                     uint16_t lines, const uint8_t *blank, uint16_t hvio) {
  return scroll_call(top, left, bottom, right, lines, blank, hvio, false);
}

}  // namespace os2

void os2_host_open() {
  Video &vd = v();
  if (vd.host_open) return;
  // A failed open leaves the flag false, so the next call tries again.
  if (host_current()->open() == 0) vd.host_open = true;
}

bool os2_host_is_open() { return v().host_open; }

int os2_cols() { return v().cols; }
int os2_rows() { return v().rows; }

Os2Machine &os2_machine() { return v().config; }

void os2_reset_machine() {
  v() = Video{};
  os2_reset_input();
  os2_reset_files();
}

void os2_flush() {
  Video &vd = v();
  os2_host_open();
  // The host gets only the low five bits of each cursor line, 0x26 as 6, while the stored values
  // stay whole for VioGetCurType.
  host_current()->present(vd.cells.data(), vd.cols, vd.rows, vd.row, vd.col, !vd.hidden,
                          cursor_start() & 0x1F, cursor_end() & 0x1F);
}

int os2_screen_changed() {
  os2_flush();
  return host_current()->resized();
}

void os2_screen_release() {
  Video &vd = v();
  // Must come before the flush, which would otherwise open a host just to close it.
  if (!vd.host_open) return;
  os2_flush();
  host_current()->close();
  vd.host_open = false;
}

int os2_system(const char *command) {
  // The flush is passed only while the host is open, because calling it would open the host.
  return host_system(command, os2_host_is_open() ? os2_flush : nullptr);
}
