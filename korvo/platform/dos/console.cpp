// The DOS platform layer: console, event ring and input collection over the text-video,
// mouse and BIOS modules, and drives and directories over the C runtime.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ferronlib/dospath.h"
#include "hostemu/dos/dos.h"
#include "korvo/platform/dos/bios.h"
#include "korvo/platform/dos/dosplat.h"
#include "korvo/platform/dos/mouse.h"
#include "korvo/platform/dos/video.h"
#include "korvo/platform/ring.h"

namespace {

// Hundredths between a press and the release that still makes it a click.
constexpr unsigned CLICK_TIME = 50;

// The deadline is the clock at the press plus CLICK_TIME. It means something only while down is
// true or at the moment of release, and each press sets it anew.
struct Button {
  bool down = false;
  unsigned deadline = UINT_MAX;
};

// State shared by all operations below. last_x and last_y hold the cell seen by the latest
// collection and are stamped on every queued mouse event.
struct Console {
  EventRing<DOS_EVENT_RING> ring;
  bool mouse = false;
  bool multitasker = false;
  int last_x = 0, last_y = 0;
  Button left, right;
  DosFind find;  // the one directory scan
};

Console con;

// The DOS clock's hundredths within the current minute (0 to 5999).
unsigned clock_now() {
  DosTime t{};
  dos_gettime(&t);
  return static_cast<unsigned>(t.second * 100 + t.hundredths);
}

// The character sits in bits 0 to 7 and the attribute in bits 16 to 23; other bits are dropped.
// 0x004F0041 becomes 0x4F41, an 'A' with attribute 4Fh.
uint16_t to_screen_cell(uint32_t cell) {
  return static_cast<uint16_t>((cell & 0xFF) | ((cell >> 16) & 0xFF) << 8);
}

uint32_t from_screen_cell(uint16_t cell) {
  return static_cast<uint32_t>(cell & 0xFF) | static_cast<uint32_t>(cell >> 8) << 16;
}

int dos_con_queue_event(int code, int x, int y, int kind) {
  con.ring.put(code, x, y, kind);
  return 0;
}

void queue_mouse(int code) { dos_con_queue_event(code, con.last_x, con.last_y, EVENT_MOUSE); }

// One button's step of input collection; true when the button changed state.
bool track_button(Button &b, bool held, unsigned now, int down_code, int up_code,
                  int click_code) {
  if (!b.down && held) {
    b.down = true;
    queue_mouse(down_code);
    // A press at 1000 gives 1050: a release at 1049 queues up and click, a release at 1050 only
    // up.
    b.deadline = now + CLICK_TIME;
    return true;
  }
  if (b.down && !held) {
    b.down = false;
    queue_mouse(up_code);
    if (now < b.deadline) queue_mouse(click_code);
    return true;
  }
  return false;
}

void collect_mouse() {
  int x = 0, y = 0;
  int buttons = ms_read(&x, &y);
  bool moved = false;
  // The new cell is stored before the buttons are looked at, so a press or release queued below
  // carries the current position.
  if (x != con.last_x || y != con.last_y) {
    con.last_x = x;
    con.last_y = y;
    moved = true;
  }
  unsigned now = clock_now();
  bool changed = track_button(con.left, buttons & 1, now, MOUSE_LEFT_DOWN, MOUSE_LEFT_UP,
                              MOUSE_LEFT_CLICK);
  changed |= track_button(con.right, buttons & 2, now, MOUSE_RIGHT_DOWN, MOUSE_RIGHT_UP,
                          MOUSE_RIGHT_CLICK);
  // A pass that saw a press or release ends here, so it never adds a held or drag code.
  if (changed) return;
  // The deadline is not moved on: a held button repeats its code on every later pass.
  if (con.left.down && now > con.left.deadline) queue_mouse(MOUSE_LEFT_HELD);
  if (con.right.down && now > con.right.deadline) queue_mouse(MOUSE_RIGHT_HELD);
  if (moved && (con.left.down || con.right.down)) queue_mouse(MOUSE_DRAG);
}

int dos_con_poll_input() {
  // A terminal can change size under the program; it hears of it as one screen change.
  if (dos_screen_changed()) dos_con_queue_event(0, 0, 0, EVENT_SCREEN);
  if (con.mouse) collect_mouse();
  // The ring is checked first because a key once read from the BIOS is gone; with a full ring it
  // stays in the keyboard buffer for a later pass.
  if (!con.ring.full() && console_key_ready()) dos_con_queue_event(kbd_read_key(), 0, 0, EVENT_KEY);
  return 0;
}

// Polls only while the ring is empty, so events already queued are delivered before new input is
// collected. There is no timeout: it returns only once something has been queued.
void wait_for_event() {
  while (con.ring.empty()) {
    release_time_slice();
    dos_con_poll_input();
  }
}

// Reads console_info.options and fills in cols and rows, so options must be set beforehand and the
// size is good only afterwards. Opening again picks up a changed screen size but keeps queued
// events and button states.
int dos_con_open() {
  con.multitasker = desqview_present();
  vid_init();
  console_info.cols = vid_cols();
  console_info.rows = vid_rows();
  vid_set_fg(7);
  vid_set_bg(0);
  con.mouse = false;
  if (!(console_info.options & CONSOLE_NO_MOUSE)) {
    int buttons = 0;
    int presence = ms_reset(&buttons);
    // Both a driver and at least one button are needed; otherwise the pointer calls do nothing and
    // polling skips the mouse.
    con.mouse = presence != 0 && buttons != 0;
    if (con.mouse) {
      ms_show();
      // Only the position is kept. A button already held at this point is reported as a press by
      // the next collection.
      ms_read(&con.last_x, &con.last_y);
    }
  }
  return dos_have_screen() ? 0 : -1;
}

int dos_con_close() {
  if (con.mouse) ms_hide();
  vid_term();
  return 0;
}

int dos_con_nothing() { return 0; }

int dos_con_set_attr(int attr) {
  vid_set_fg(attr & 0x0F);
  vid_set_bg((attr >> 4) & 0x0F);
  return 0;
}

int dos_con_show_cursor(int flag) {
  // Hiding works through the start line: bit 5 (20h) in it turns the PC text cursor off.
  if (flag)
    vid_set_cursor_shape(console_info.cur_start, console_info.cur_end);
  else
    vid_set_cursor_shape(0x20, console_info.cur_end);
  return 0;
}

int dos_con_goto(int row, int col) {
  // The video module takes column before row, the reverse of this interface. The sync then brings
  // the visible cursor to the new place.
  vid_set_pos(col, row);
  vid_sync_cursor();
  return 0;
}

int dos_con_where(int *row, int *col) {
  *row = vid_cursor_row();
  *col = vid_cursor_col();
  return 0;
}

int dos_con_read_key() { return kbd_read_key(); }

int dos_con_put_char(int ch) {
  vid_put_char(ch);
  vid_sync_cursor();
  return 0;
}

// Cells go through a small buffer of screen cells, a chunk at a time: no heap, and a count
// larger than the screen costs nothing but the clipping.
constexpr int CHUNK = 256;

int dos_con_write_cells(const uint32_t *cells, int count, int row, int col) {
  if (count <= 0 || !cells) return 0;
  uint16_t buf[CHUNK];
  // The loop ends at the right edge: 300 cells from column 70 of 80 take one pass of 256, then 70
  // + 256 is past the edge. vid_write_rect clips what remains of that pass.
  for (int done = 0; done < count && col + done < vid_cols(); done += CHUNK) {
    int n = std::min(CHUNK, count - done);
    for (int i = 0; i < n; ++i) buf[i] = to_screen_cell(cells[done + i]);
    vid_write_rect(col + done, row, n, 1, buf);
  }
  return 0;
}

int dos_con_write_text(const char *text, int row, int col, int length) {
  if (!text) return 0;
  size_t avail = std::strlen(text);
  // A length past the end of the text stops at its NUL.
  int count = static_cast<int>(length < 0 ? avail : std::min(avail, static_cast<size_t>(length)));
  // The current colours go into the high byte: background 1 and foreground 14 give 0x1E00, and
  // with 'H' the cell is 0x1E48.
  uint16_t attr = static_cast<uint16_t>((vid_bg() << 4 | vid_fg()) << 8);
  uint16_t buf[CHUNK];
  for (int done = 0; done < count && col + done < vid_cols(); done += CHUNK) {
    int n = std::min(CHUNK, count - done);
    for (int i = 0; i < n; ++i)
      buf[i] = static_cast<uint16_t>(attr | static_cast<uint8_t>(text[done + i]));
    vid_write_rect(col + done, row, n, 1, buf);
  }
  return 0;
}

int dos_con_read_cells(uint32_t *cells, int count, int row, int col) {
  if (count <= 0 || !cells) return 0;
  uint16_t buf[CHUNK];
  for (int done = 0; done < count; done += CHUNK) {
    int n = std::min(CHUNK, count - done);
    // The corners are inclusive, hence the minus one: 4 cells from column 2 read columns 2 to 5.
    vid_read_rect(col + done, row, col + done + n - 1, row, buf);
    for (int i = 0; i < n; ++i) cells[done + i] = from_screen_cell(buf[i]);
  }
  return 0;
}

int dos_con_clear_rect(int x1, int y1, int x2, int y2) {
  vid_fill_rect(x1, y1, x2, y2);
  return 0;
}

int dos_con_scroll_rect(int x1, int y1, int x2, int y2, int lines, int up) {
  // x2 and y2 are both inclusive here, but the video module wants the column after the last one:
  // columns 0 to 9 are passed as 0 and 10, while y2 goes through as it is.
  if (up)
    vid_scroll_up(x1, y1, x2 + 1, y2, lines);
  else
    vid_scroll_down(x1, y1, x2 + 1, y2, lines);
  return 0;
}

int dos_con_clear_eol() {
  vid_fill_rect(vid_cursor_col(), vid_cursor_row(), vid_cols() - 1, vid_cursor_row());
  return 0;
}

int dos_con_pause(int) { return 0; }

int dos_con_next_event(EventRecord *ev) {
  wait_for_event();
  return con.ring.take(ev);
}

// Never waits, but polls first, so asking may itself queue new events.
int dos_con_event_pending() {
  dos_con_poll_input();
  return !con.ring.empty();
}

int dos_con_flush_events() {
  // Empties the ring only; keys still in the BIOS buffer and the button states remain.
  con.ring.flush();
  return 0;
}

int dos_con_next_key() {
  EventRecord ev{};
  // Kind and position are thrown away with ev, so the caller gets the bare code of whatever came
  // next: a key, a mouse code or 0 for a screen change.
  return dos_con_next_event(&ev);
}

int dos_con_show_pointer() {
  if (con.mouse) ms_show();
  return 0;
}

int dos_con_hide_pointer() {
  if (con.mouse) ms_hide();
  return 0;
}

int dos_con_pointer_pos(int *x, int *y) {
  if (con.mouse) {
    // Asks the driver directly and leaves last_x and last_y alone, so the next collection still
    // notices the movement.
    ms_read(x, y);
  } else {
    *x = 0;
    *y = 0;
  }
  return 0;
}

int dos_con_set_feature(const char *, int) { return 0; }

int dos_con_multitasker() { return con.multitasker ? 1 : 0; }

void fill_record(FindRecord *rec) {
  rec->attribute = con.find.attrib;
  rec->date = con.find.wr_date;
  rec->time = con.find.wr_time;
  rec->size = con.find.size;
  std::memcpy(rec->name, con.find.name, sizeof rec->name);
  // Ends the name even when the copy filled the whole field.
  rec->name[sizeof rec->name - 1] = '\0';
}

int dos_list_dir_first(const char *pattern, int attributes, FindRecord *rec) {
  if (dos_findfirst(pattern, static_cast<unsigned>(attributes), &con.find) != 0) return -1;
  fill_record(rec);
  return 0;
}

int dos_list_dir_next(FindRecord *rec) {
  if (dos_findnext(&con.find) != 0) return -1;
  fill_record(rec);
  return 0;
}

int dos_drive_select(int drive) {
  unsigned total = 0;
  // Drives count from 0 for A here and from 1 in DOS. The result is always 0; whether the drive
  // was accepted shows only in dos_drive_current.
  dos_setdrive(static_cast<unsigned>(drive + 1), &total);
  return 0;
}

int dos_drive_current() {
  unsigned drive = 0;
  dos_getdrive(&drive);
  return static_cast<int>(drive) - 1;
}

char *dos_drive_list() {
  // Room for 26 letters and the NUL; the caller frees it.
  char *list = static_cast<char *>(std::malloc(27));
  if (!list) return nullptr;
  int saved = dos_drive_current();
  int n = 0;
  // A drive exists if it is current after being selected. The probing moves the current drive, so
  // it is saved before the loop and restored after it.
  for (int d = 0; d < 26; ++d) {
    dos_drive_select(d);
    if (dos_drive_current() == d) list[n++] = static_cast<char>('A' + d);
  }
  dos_drive_select(saved);
  list[n] = '\0';
  return list;
}

int dos_change_dir(const char *path) {
  if (!path) return -1;
  // A drive prefix is handled apart: the drive is selected first ('C' gives 3), then the rest of
  // the path is used as the directory.
  if (char letter = driveLetter(path)) {
    unsigned total = 0;
    dos_setdrive(static_cast<unsigned>(letter - 'A' + 1), &total);
    return dos_chdir(skipDrive(path));
  }
  return dos_chdir(path);
}

int dos_cwd_query(char *buffer, int size) {
  if (!buffer || size <= 0) return -1;
  if (!dos_getcwd(buffer, static_cast<size_t>(size))) {
    // A failed query leaves an empty string, so the buffer can be read either way.
    buffer[0] = '\0';
    return -1;
  }
  return 0;
}

int dos_con_print_glyphs(const char *text, int length) {
  if (text && length > 0) dos_print_glyphs(text, static_cast<size_t>(length));
  return 0;
}

}  // namespace

void dos_platform_reset() { con = Console{}; }

// The designated initializers have to keep the member order of PlatformOps, and a member left out
// would silently become null.
const PlatformOps dosPlatformOps = {
    .name = "DOS",
    .con_open = dos_con_open,
    .con_close = dos_con_close,
    .con_begin_paint = dos_con_nothing,
    .con_end_paint = dos_con_nothing,
    .con_set_attr = dos_con_set_attr,
    .con_show_cursor = dos_con_show_cursor,
    .con_goto = dos_con_goto,
    .con_where = dos_con_where,
    .con_read_key = dos_con_read_key,
    .con_put_char = dos_con_put_char,
    .con_write_cells = dos_con_write_cells,
    .con_write_text = dos_con_write_text,
    .con_read_cells = dos_con_read_cells,
    .con_clear_rect = dos_con_clear_rect,
    .con_scroll_rect = dos_con_scroll_rect,
    .con_clear_eol = dos_con_clear_eol,
    .con_pause = dos_con_pause,
    .con_queue_event = dos_con_queue_event,
    .con_poll_input = dos_con_poll_input,
    .con_next_event = dos_con_next_event,
    .con_event_pending = dos_con_event_pending,
    .con_flush_events = dos_con_flush_events,
    .con_next_key = dos_con_next_key,
    .con_show_pointer = dos_con_show_pointer,
    .con_hide_pointer = dos_con_hide_pointer,
    .con_pointer_pos = dos_con_pointer_pos,
    .con_set_feature = dos_con_set_feature,
    .con_multitasker = dos_con_multitasker,
    .list_dir_first = dos_list_dir_first,
    .list_dir_next = dos_list_dir_next,
    .drive_select = dos_drive_select,
    .drive_current = dos_drive_current,
    .drive_list = dos_drive_list,
    .change_dir = dos_change_dir,
    .cwd_query = dos_cwd_query,
    .con_print_glyphs = dos_con_print_glyphs,
    .run_system = dos_system,
};

const PlatformOps *dos_platform() { return &dosPlatformOps; }
