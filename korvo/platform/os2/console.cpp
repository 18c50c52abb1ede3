// The OS/2 platform layer: console, event ring and input collection over the Vio, Kbd and
// Mou services; its files, drives and directories are in files.cpp.
#include <algorithm>
#include <cstring>
#include <memory>

#include "hostemu/cp437.h"
#include "hostemu/os2/os2.h"
#include "korvo/platform/os2/files.h"
#include "korvo/platform/os2/os2plat.h"
#include "korvo/platform/ring.h"

namespace {

// Hundredths between a press and the release that still makes it a click, and between
// the held codes of a button kept down past that.
constexpr unsigned CLICK_TIME = 50;
constexpr unsigned REPEAT_TIME = 2;
// Cells handed to one Vio call.
constexpr int CHUNK = 256;

struct Button {
  bool down = false;
  unsigned deadline = 0;
  unsigned repeat = 0;
};

struct Console {
  EventRing<OS2_EVENT_RING> ring;
  bool mouse = false;
  uint16_t handle = 0;
  std::unique_ptr<os2::MouEventInfo> event;  // kept from the mouse's opening to con_close
  int last_x = 39, last_y = 12;
  Button left, right;
  int row = 0, col = 0;
  uint8_t attr = 7;
  // The cursor shape remembered at the first cursor call; zero until then.
  uint16_t shape_start = 0, shape_end = 0;
};

Console con;

// Hundredths as a running count over the date and time, months and years taken as 31 and
// 372 days, in unsigned 32-bit arithmetic that wraps.
unsigned clock_now() {
  os2::DateTime t{};
  os2::DosGetDateTime(&t);
  return t.month * 267840000u + t.day * 8640000u + t.hours * 360000u + t.minutes * 6000u +
         t.seconds * 100u + t.hundredths + t.year * 3214080000u;
}

int os2_con_queue_event(int code, int x, int y, int kind) {
  con.ring.put(code, x, y, kind);
  return 0;
}

void queue_mouse(int code) { os2_con_queue_event(code, con.last_x, con.last_y, EVENT_MOUSE); }

// The key code of one key: characters as they are, keys without one (the grey ones in their
// extended form) as scan code << 8.
int next_scan() {
  os2::KbdKeyInfo k{};
  os2::KbdCharIn(&k, os2::IO_WAIT, 0);
  return k.scan ? k.scan : k.ch;
}

int os2_con_read_key() {
  os2::KbdKeyInfo k{};
  os2::KbdCharIn(&k, os2::IO_WAIT, 0);
  int ch = k.ch, scan = k.scan;
  bool extended = k.status & os2::KBD_EXTENDED;
  if (ch == 0xE0 && extended) {
    ch = 0;
    if (scan == 0) scan = next_scan();
  } else if (scan == 0xE0 && extended && ch == 0) {
    scan = next_scan();
  }
  return ch ? ch : scan << 8;
}

bool key_waiting() {
  if (con.ring.full()) return false;
  os2::KbdKeyInfo k{};
  os2::KbdPeek(&k, 0);
  return k.status & os2::KBD_FINAL;
}

// One button's change in a mouse event; true when it went down or came up.
bool track_button(Button &b, bool held, unsigned now, int down_code, int up_code,
                  int click_code) {
  if (!b.down && held) {
    b.down = true;
    queue_mouse(down_code);
    b.repeat = now + REPEAT_TIME;
    b.deadline = now + CLICK_TIME;
    return true;
  }
  if (b.down && !held) {
    b.down = false;
    queue_mouse(up_code);
    if (now < b.deadline) queue_mouse(click_code);
    b.deadline = 0;
    return true;
  }
  return false;
}

void mouse_event(const os2::MouEventInfo &ev, unsigned now) {
  con.last_x = ev.col;
  con.last_y = ev.row;
  bool left = ev.status & (os2::MOUSE_BN1_DOWN | os2::MOUSE_MOTION_WITH_BN1_DOWN);
  bool right = ev.status & (os2::MOUSE_BN2_DOWN | os2::MOUSE_MOTION_WITH_BN2_DOWN);
  bool changed = track_button(con.left, left, now, MOUSE_LEFT_DOWN, MOUSE_LEFT_UP,
                              MOUSE_LEFT_CLICK);
  changed |= track_button(con.right, right, now, MOUSE_RIGHT_DOWN, MOUSE_RIGHT_UP,
                          MOUSE_RIGHT_CLICK);
  if (changed || con.left.down || con.right.down) queue_mouse(MOUSE_DRAG);
}

// A button held past its deadline repeats its code every REPEAT_TIME; a waiting pass
// sleeps a millisecond for each held button that did not fire, and once with none held.
void held_buttons(bool wait, unsigned now) {
  bool any = false;
  for (auto [b, code] : {std::pair{&con.left, MOUSE_LEFT_HELD}, {&con.right, MOUSE_RIGHT_HELD}}) {
    if (!b->down) continue;
    any = true;
    if (now > b->deadline && now > b->repeat) {
      queue_mouse(code);
      b->repeat = now + REPEAT_TIME;
    } else if (wait) {
      os2::DosSleep(1);
    }
  }
  if (!any && wait) os2::DosSleep(1);
}

void collect_mouse(bool wait) {
  const uint16_t nowait = os2::MOU_NOWAIT;
  *con.event = os2::MouEventInfo{};
  os2::MouReadEventQue(con.event.get(), &nowait, con.handle);
  unsigned now = clock_now();
  if (con.event->time != 0)
    mouse_event(*con.event, now);
  else
    held_buttons(wait, now);
}

// One pass of input collection.
void collect(bool wait) {
  // A terminal can change size under the program; it hears of it as one screen change.
  if (os2_screen_changed()) os2_con_queue_event(0, 0, 0, EVENT_SCREEN);
  if (con.mouse) collect_mouse(wait);
  if (key_waiting())
    os2_con_queue_event(os2_con_read_key(), 0, 0, EVENT_KEY);
  else if (wait)
    os2::DosSleep(con.mouse ? 1 : 50);
}

int os2_con_open() {
  os2::VioModeInfo mode{};
  mode.length = sizeof mode;
  const uint32_t rc = os2::VioGetMode(&mode, 0);
  // Without a screen (no terminal) the reader cannot run.
  if (rc == os2::ERROR_VIO_DETACHED) return -1;
  if (rc == os2::NO_ERROR) {
    console_info.cols = mode.cols;
    console_info.rows = mode.rows;
  }
  os2::KbdInfo kbd{};
  kbd.length = sizeof kbd;
  kbd.mask = os2::KEYBOARD_BINARY_MODE;
  os2::KbdSetStatus(&kbd, 0);
  con.row = con.col = 0;
  con.attr = 7;
  con.mouse = false;
  if (!(console_info.options & CONSOLE_NO_MOUSE)) os2_con_open_mouse();
  return 1;
}

int os2_con_close() {
  if (con.mouse) {
    con.event.reset();
    os2::MouClose(con.handle);
  }
  // The emulated machine hands the terminal back until the console opens again.
  os2_screen_release();
  return 1;
}

int os2_con_nothing() { return 0; }

int os2_con_set_attr(int attr) {
  con.attr = static_cast<uint8_t>(attr);
  return 0;
}

int os2_con_show_cursor(int flag) {
  if (con.shape_start == 0 && con.shape_end == 0) {
    if (console_info.cur_start != 0 && console_info.cur_end != 0) {
      con.shape_start = static_cast<uint16_t>(console_info.cur_start);
      con.shape_end = static_cast<uint16_t>(console_info.cur_end);
    } else {
      os2::VioCursorInfo now{};
      os2::VioGetCurType(&now, 0);
      con.shape_start = now.start;
      con.shape_end = now.end;
    }
  }
  os2::VioCursorInfo shape{con.shape_start, con.shape_end, 0,
                           static_cast<uint16_t>(flag ? 0 : os2::VIO_CURSOR_HIDDEN)};
  os2::VioSetCurType(&shape, 0);
  return 0;
}

int os2_con_goto(int row, int col) {
  con.row = row;
  con.col = col;
  os2::VioSetCurPos(static_cast<uint16_t>(row), static_cast<uint16_t>(col), 0);
  return 0;
}

int os2_con_where(int *row, int *col) {
  *row = con.row;
  *col = con.col;
  return 0;
}

int os2_con_put_char(int ch) {
  const uint8_t cell[2] = {static_cast<uint8_t>(ch), con.attr};
  os2::VioWrtCellStr(cell, sizeof cell, static_cast<uint16_t>(con.row),
                     static_cast<uint16_t>(con.col), 0);
  return 0;
}

// Where the cell done places after row, col lies: Vio runs on into the next rows.
bool place_after(int row, int col, int done, uint16_t *r, uint16_t *c) {
  if (row < 0 || col < 0 || col >= console_info.cols) return false;
  long at = static_cast<long>(row) * console_info.cols + col + done;
  if (at >= static_cast<long>(console_info.rows) * console_info.cols) return false;
  *r = static_cast<uint16_t>(at / console_info.cols);
  *c = static_cast<uint16_t>(at % console_info.cols);
  return true;
}

int os2_con_write_cells(const uint32_t *cells, int count, int row, int col) {
  if (count <= 0 || !cells) return 0;
  uint8_t buf[2 * CHUNK];
  uint16_t r, c;
  for (int done = 0; done < count && place_after(row, col, done, &r, &c); done += CHUNK) {
    int n = std::min(CHUNK, count - done);
    for (int i = 0; i < n; ++i) {
      buf[2 * i] = static_cast<uint8_t>(cells[done + i] & 0xFF);
      buf[2 * i + 1] = static_cast<uint8_t>(cells[done + i] >> 16 & 0xFF);
    }
    os2::VioWrtCellStr(buf, static_cast<uint16_t>(2 * n), r, c, 0);
  }
  return 0;
}

int os2_con_write_text(const char *text, int row, int col, int length) {
  if (!text || length == 0) return 0;
  // A length past the end of the text stops at its NUL.
  size_t avail = std::strlen(text);
  int count = static_cast<int>(length < 0 ? avail : std::min(avail, static_cast<size_t>(length)));
  uint16_t r, c;
  for (int done = 0; done < count && place_after(row, col, done, &r, &c); done += CHUNK) {
    int n = std::min(CHUNK, count - done);
    os2::VioWrtCharStrAtt(text + done, static_cast<uint16_t>(n), r, c, &con.attr, 0);
  }
  return 0;
}

int os2_con_read_cells(uint32_t *cells, int count, int row, int col) {
  if (count <= 0 || !cells) return 0;
  // What lies off the screen reads as a blank in grey.
  std::fill(cells, cells + count, 0x00070020u);
  uint8_t buf[2 * CHUNK];
  uint16_t r, c;
  for (int done = 0; done < count && place_after(row, col, done, &r, &c); done += CHUNK) {
    int n = std::min(CHUNK, count - done);
    uint16_t bytes = static_cast<uint16_t>(2 * n);
    if (os2::VioReadCellStr(buf, &bytes, r, c, 0) != os2::NO_ERROR) break;
    for (int i = 0; i < bytes / 2; ++i)
      cells[done + i] = buf[2 * i] | static_cast<uint32_t>(buf[2 * i + 1]) << 16;
  }
  return 0;
}

// Limits a rectangle to the screen; false when nothing of it is left.
bool limit(int &x1, int &y1, int &x2, int &y2) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, console_info.cols - 1);
  y2 = std::min(y2, console_info.rows - 1);
  return x1 <= x2 && y1 <= y2;
}

void scroll(int x1, int y1, int x2, int y2, int lines, bool up) {
  if (!limit(x1, y1, x2, y2)) return;
  const uint8_t blank[2] = {' ', con.attr};
  auto top = static_cast<uint16_t>(y1), left = static_cast<uint16_t>(x1);
  auto bottom = static_cast<uint16_t>(y2), right = static_cast<uint16_t>(x2);
  // Zero lines, like -1, clears the rectangle.
  auto n = static_cast<uint16_t>(lines <= 0 ? 0xFFFF : std::min(lines, 0xFFFF));
  if (up)
    os2::VioScrollUp(top, left, bottom, right, n, blank, 0);
  else
    os2::VioScrollDn(top, left, bottom, right, n, blank, 0);
}

int os2_con_clear_rect(int x1, int y1, int x2, int y2) {
  scroll(x1, y1, x2, y2, -1, true);
  return 0;
}

int os2_con_scroll_rect(int x1, int y1, int x2, int y2, int lines, int up) {
  scroll(x1, y1, x2, y2, lines, up != 0);
  return 0;
}

int os2_con_clear_eol() {
  scroll(con.col, con.row, console_info.cols - 1, con.row, -1, true);
  return 0;
}

int os2_con_pause(int ms) {
  os2::DosSleep(static_cast<uint32_t>(std::max(ms, 0)));
  return 0;
}

int os2_con_poll_input() {
  collect(false);
  return 0;
}

int os2_con_next_event(EventRecord *ev) {
  while (con.ring.empty()) collect(true);
  return con.ring.take(ev);
}

int os2_con_event_pending() {
  collect(false);
  return !con.ring.empty();
}

int os2_con_flush_events() {
  con.ring.flush();
  return 0;
}

int os2_con_next_key() {
  EventRecord ev{};
  return os2_con_next_event(&ev);
}

int os2_con_show_pointer() {
  if (con.mouse) os2::MouDrawPtr(con.handle);
  return 0;
}

int os2_con_hide_pointer() {
  if (con.mouse) {
    const os2::NoPtrRect screen{0, 0, static_cast<int16_t>(console_info.rows - 1),
                                static_cast<int16_t>(console_info.cols - 1)};
    os2::MouRemovePtr(&screen, con.handle);
  }
  return 0;
}

int os2_con_pointer_pos(int *x, int *y) {
  if (!con.mouse) return 0;
  // The mouse alone: a key collected here would reach the ring while a dialog draws and be
  // dropped by the dialog's flush, so that typing ahead lost keys; they wait in the
  // keyboard, as on DOS, until the program asks for an event.
  collect_mouse(false);
  *x = con.last_x;
  *y = con.last_y;
  return 0;
}

int os2_con_set_feature(const char *, int) { return 0; }

int os2_con_print_glyphs(const char *text, int length) {
  if (text && length > 0) cp437_print(text, static_cast<size_t>(length));
  return 0;
}

int os2_con_multitasker() { return 0; }

}  // namespace

int os2_con_open_mouse() {
  uint16_t handle = 0;
  if (os2::MouOpen(nullptr, &handle) != os2::NO_ERROR) {
    con.mouse = false;
    return 0;
  }
  con.mouse = true;
  con.handle = handle;
  if (!con.event) con.event = std::make_unique<os2::MouEventInfo>();
  const uint16_t mask = os2::MOUSE_ALL_EVENTS;
  os2::MouSetEventMask(&mask, handle);
  return 1;
}

void os2_platform_reset() { con = Console{}; }

const PlatformOps os2PlatformOps = {
    .name = "OS/2",
    .con_open = os2_con_open,
    .con_close = os2_con_close,
    .con_begin_paint = os2_con_nothing,
    .con_end_paint = os2_con_nothing,
    .con_set_attr = os2_con_set_attr,
    .con_show_cursor = os2_con_show_cursor,
    .con_goto = os2_con_goto,
    .con_where = os2_con_where,
    .con_read_key = os2_con_read_key,
    .con_put_char = os2_con_put_char,
    .con_write_cells = os2_con_write_cells,
    .con_write_text = os2_con_write_text,
    .con_read_cells = os2_con_read_cells,
    .con_clear_rect = os2_con_clear_rect,
    .con_scroll_rect = os2_con_scroll_rect,
    .con_clear_eol = os2_con_clear_eol,
    .con_pause = os2_con_pause,
    .con_queue_event = os2_con_queue_event,
    .con_poll_input = os2_con_poll_input,
    .con_next_event = os2_con_next_event,
    .con_event_pending = os2_con_event_pending,
    .con_flush_events = os2_con_flush_events,
    .con_next_key = os2_con_next_key,
    .con_show_pointer = os2_con_show_pointer,
    .con_hide_pointer = os2_con_hide_pointer,
    .con_pointer_pos = os2_con_pointer_pos,
    .con_set_feature = os2_con_set_feature,
    .con_multitasker = os2_con_multitasker,
    .list_dir_first = os2_list_dir_first,
    .list_dir_next = os2_list_dir_next,
    .drive_select = os2_drive_select,
    .drive_current = os2_drive_current,
    .drive_list = os2_drive_list,
    .change_dir = os2_change_dir,
    .cwd_query = os2_cwd_query,
    .con_print_glyphs = os2_con_print_glyphs,
    .run_system = os2_system,
};

const PlatformOps *os2_platform() { return &os2PlatformOps; }
