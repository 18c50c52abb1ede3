// The in-memory host: the grid alone, with input from a script that a test writes beforehand.
#include "hostemu/memhost.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "hostemu/cp437.h"
#include "hostemu/keydecode.h"

namespace {

enum StepKind { STEP_KEY, STEP_MOUSE, STEP_HOLD, STEP_ADVANCE, STEP_RESIZE, STEP_CHECK };

// One scripted event. The kind decides which fields count: a resize uses value and value2 as
// columns and rows, an advance uses value as hundredths of a second.
struct Step {
  explicit Step(StepKind k) : kind(k) {}
  StepKind kind;
  HostKey key{};
  HostMouse mouse{};
  int value = 0, value2 = 0;
  std::function<void()> check;
};

// Waits that take nothing from the script before the test is declared stuck.
constexpr int SPIN_LIMIT = 10000;

constexpr long long MS_PER_HOUR = 3600000, MS_PER_DAY = 24 * MS_PER_HOUR;

// The fake clock counts milliseconds from 1970-01-01 00:00 of its own local time.
long long start_of_day(int year, int month, int day) {
  using namespace std::chrono;
  sys_days d{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
             std::chrono::day{static_cast<unsigned>(day)}};
  return static_cast<long long>(d.time_since_epoch().count()) * MS_PER_DAY;
}

// The whole state of the host. cols and rows are the size the program is told; grid_cols and
// grid_rows belong to the last presented picture and stay 0 until there is one, so the two pairs
// can differ after a resize.
struct Mem {
  std::deque<Step> script;
  std::vector<HostCell> cells;
  int grid_cols = 0, grid_rows = 0;
  int cols = 80, rows = 25;
  MemCursor cursor{0, 0, 1, 6, 7};
  HostMouse mouse{0, 0, 0};
  bool mouse_on = false;
  bool resized = false;
  long long clock_ms = start_of_day(2024, 1, 1) + 12LL * MS_PER_HOUR;
  int idle_waits = 0;
  MemHostCounts counts{};
};

// The HostConsole functions take no context argument, so they all share this one object.
Mem mem;

// Ends a stuck test by throwing, with the last presented screen in the message.
[[noreturn]] void run_dry(const char *why) {
  throw MemHostDry(std::string("in-memory host: ") + why + "\n" + memhost_dump());
}

void push(Step s) { mem.script.push_back(std::move(s)); }

// Steps that need no taker happen as soon as input is looked at. A checkpoint waits for
// the program to look for a key: a mouse or screen-size poll or a pause can come in the
// middle of drawing a window (the OS/2 layer asks for the pointer while it draws and
// sleeps for a pause), and a check there would see half a screen.
enum class Checks { RUN, WAIT };
// Works from the front of the script and stops at the first step that needs a taker, so the
// scripted order holds. After a full run the front is a key, or a mouse step while the mouse is
// on, or the script is empty.
void run_eager(Checks checks = Checks::RUN) {
  while (!mem.script.empty()) {
    Step &s = mem.script.front();
    if (s.kind == STEP_ADVANCE) {
      // Hundredths to milliseconds: an advance of 150 adds 1500.
      mem.clock_ms += s.value * 10LL;
    } else if (s.kind == STEP_RESIZE) {
      mem.cols = s.value;
      mem.rows = s.value2;
      mem.resized = true;
    } else if ((s.kind == STEP_MOUSE || s.kind == STEP_HOLD) && !mem.mouse_on) {
      // reports of a mouse nobody switched on never reach the program, as on a terminal
    } else if (s.kind == STEP_CHECK) {
      if (checks == Checks::WAIT) return;
      // The check is moved out and its step removed before the call, since the check may itself
      // add steps or reset the host, and s would then no longer be valid. A check that throws is
      // not run again either.
      auto check = std::move(s.check);
      mem.script.pop_front();
      mem.idle_waits = 0;
      check();
      continue;
    } else {
      return;
    }
    mem.script.pop_front();
    mem.idle_waits = 0;
  }
}

int mem_open() {
  ++mem.counts.opens;
  return 0;
}

void mem_close() { ++mem.counts.closes; }

void mem_size(int *cols, int *rows) {
  *cols = mem.cols;
  *rows = mem.rows;
}

void mem_present(const HostCell *cells, int cols, int rows, int cur_row, int cur_col,
                 int visible, int start, int end) {
  ++mem.counts.presents;
  mem.grid_cols = cols;
  mem.grid_rows = rows;
  // Copies the cells, so the caller may reuse its buffer and tests see the screen as last
  // presented, not later drawing.
  mem.cells.assign(cells, cells + static_cast<size_t>(cols) * rows);
  mem.cursor = {cur_row, cur_col, visible, start, end};
}

int mem_key_ready() {
  run_eager();
  // A key behind a pending mouse step is not ready yet; the program must poll the mouse first.
  return !mem.script.empty() && mem.script.front().kind == STEP_KEY;
}

HostKey mem_read_key() {
  run_eager();
  if (mem.script.empty()) run_dry("a key is awaited but the script has run dry");
  if (mem.script.front().kind != STEP_KEY)
    run_dry("a key is awaited but the next scripted input is a mouse step");
  HostKey k = mem.script.front().key;
  mem.script.pop_front();
  mem.idle_waits = 0;
  return k;
}

void mem_mouse_enable(int on) { mem.mouse_on = on != 0; }

HostMouse mem_mouse_poll() {
  run_eager(Checks::WAIT);
  if (!mem.script.empty()) {
    Step &s = mem.script.front();
    if (s.kind == STEP_MOUSE || s.kind == STEP_HOLD) {
      // A hold step uses up one poll but leaves the state alone, so the program sees the same
      // buttons and position once more.
      if (s.kind == STEP_MOUSE) mem.mouse = s.mouse;
      mem.script.pop_front();
      mem.idle_waits = 0;
    }
  }
  return mem.mouse;
}

// Takes no key or mouse step itself. An empty script fails at once, since no input could ever
// arrive; otherwise the 10001st wait in a row without a step leaving the script fails.
void mem_wait_input(int) {
  run_eager();
  if (mem.script.empty()) run_dry("the program waits for input but the script has run dry");
  if (++mem.idle_waits > SPIN_LIMIT)
    run_dry("the program keeps waiting but takes none of the scripted input");
}

int mem_resized() {
  run_eager(Checks::WAIT);
  bool was = mem.resized;
  // Several resize steps passed in one go are reported as a single change, with the last size in
  // force.
  mem.resized = false;
  return was;
}

HostTime mem_now() {
  using namespace std::chrono;
  long long days = mem.clock_ms / MS_PER_DAY;
  // Hundredths since midnight: 13:45:30.25 is 4953025, and 4953025 / 360000 gives 13, / 6000 % 60
  // gives 45, / 100 % 60 gives 30 and % 100 gives 25.
  long long cs = mem.clock_ms % MS_PER_DAY / 10;
  year_month_day date{sys_days{std::chrono::days{days}}};
  return HostTime{static_cast<int>(cs / 360000), static_cast<int>(cs / 6000 % 60),
                  static_cast<int>(cs / 100 % 60), static_cast<int>(cs % 100),
                  static_cast<int>(date.year()), static_cast<int>(unsigned{date.month()}),
                  static_cast<int>(unsigned{date.day()})};
}

// Sleeping lets the fake time pass; a program that keeps sleeping without taking any of
// the script is stuck, as one that keeps waiting is.
void mem_sleep(int ms) {
  // Unlike a wait for input, a sleep with an empty script is allowed, because time can pass
  // without input.
  run_eager(Checks::WAIT);
  ++mem.counts.sleeps;
  if (ms > 0) {
    mem.clock_ms += ms;
    mem.counts.slept_ms += ms;
  }
  if (++mem.idle_waits > SPIN_LIMIT)
    run_dry("the program keeps sleeping but takes none of the scripted input");
}

void mem_suspend() { ++mem.counts.suspends; }
void mem_resume() { ++mem.counts.resumes; }

bool on_grid(int row, int col) {
  return row >= 0 && col >= 0 && row < mem.grid_rows && col < mem.grid_cols;
}

}  // namespace

const HostConsole memHost = {
    .name = "memory",
    .open = mem_open,
    .close = mem_close,
    .size = mem_size,
    .present = mem_present,
    .key_ready = mem_key_ready,
    .read_key = mem_read_key,
    .mouse_enable = mem_mouse_enable,
    .mouse_poll = mem_mouse_poll,
    .wait_input = mem_wait_input,
    .resized = mem_resized,
    .now = mem_now,
    .sleep = mem_sleep,
    .suspend = mem_suspend,
    .resume = mem_resume,
};

void memhost_reset(int cols, int rows) {
  // Drops everything from the previous test: script, screen, counts, mouse state and clock, which
  // starts again at noon on 2024-01-01.
  mem = Mem{};
  mem.cols = cols;
  mem.rows = rows;
  host_install(&memHost);
}

void memhost_key(uint8_t ch, uint8_t scan) {
  Step s(STEP_KEY);
  s.key = {ch, scan};
  push(std::move(s));
}

void memhost_keycode(int code) {
  // A code with a low byte becomes that character with scan 0, so 0x1C0D gives character 13 and
  // drops the 0x1C; 0x3B00 gives character 0 and scan 0x3B.
  if (code & 0xFF)
    memhost_key(static_cast<uint8_t>(code & 0xFF), 0);
  else
    memhost_key(0, static_cast<uint8_t>(code >> 8));
}

void memhost_text(const char *text) {
  for (; *text; ++text) {
    DecodedInput in{};
    auto b = static_cast<unsigned char>(*text);
    // Each byte is decoded alone and as final, so 'a' gets its scan code 0x1E and nothing waits
    // for more bytes. A byte from 0x80 up yields no key that way and is queued as it stands with
    // scan 0, so the text is code page 437, not UTF-8.
    if (decode_input(&b, 1, true, &in) == 1 && in.kind == DECODE_KEY)
      memhost_key(in.key.ch, in.key.scan);
    else
      memhost_key(b, 0);
  }
}

void memhost_mouse(int buttons, int x, int y) {
  Step s(STEP_MOUSE);
  s.mouse = {buttons, x, y};
  push(std::move(s));
}

void memhost_hold() { push(Step(STEP_HOLD)); }

void memhost_advance(int hundredths) {
  Step s(STEP_ADVANCE);
  s.value = hundredths;
  push(std::move(s));
}

void memhost_resize(int cols, int rows) {
  Step s(STEP_RESIZE);
  s.value = cols;
  s.value2 = rows;
  push(std::move(s));
}

void memhost_checkpoint(std::function<void()> check) {
  Step s(STEP_CHECK);
  s.check = std::move(check);
  push(std::move(s));
}

size_t memhost_script_left() { return mem.script.size(); }

void memhost_set_time(int hour, int minute, int second, int hundredths) {
  // Dividing and multiplying again cuts the clock back to midnight, which keeps the date. The
  // change is immediate, not a script step like memhost_advance().
  long long day = mem.clock_ms / MS_PER_DAY * MS_PER_DAY;
  mem.clock_ms = day + (((hour * 60LL + minute) * 60 + second) * 100 + hundredths) * 10;
}

void memhost_set_date(int year, int month, int day) {
  mem.clock_ms = start_of_day(year, month, day) + mem.clock_ms % MS_PER_DAY;
}

int memhost_cols() { return mem.grid_cols; }
int memhost_rows() { return mem.grid_rows; }

uint8_t memhost_char(int row, int col) {
  // Positions outside the grid give 0, so a test may ask before anything has been presented.
  return on_grid(row, col) ? mem.cells[static_cast<size_t>(row) * mem.grid_cols + col].ch : 0;
}

uint8_t memhost_attr(int row, int col) {
  return on_grid(row, col) ? mem.cells[static_cast<size_t>(row) * mem.grid_cols + col].attr : 0;
}

std::string memhost_row_text(int row, int col, int count) {
  std::string out;
  // A negative count means up to the end of the row; a count that is too large stops at the edge.
  // The result holds raw code page 437 bytes.
  if (count < 0) count = mem.grid_cols - col;
  for (int i = 0; i < count && on_grid(row, col + i); ++i)
    out += static_cast<char>(memhost_char(row, col + i));
  return out;
}

MemCursor memhost_cursor() { return mem.cursor; }
bool memhost_mouse_enabled() { return mem.mouse_on; }
MemHostCounts memhost_counts() { return mem.counts; }

std::string memhost_dump() {
  std::string out = "screen " + std::to_string(mem.grid_cols) + "x" +
                    std::to_string(mem.grid_rows) + ", cursor " +
                    std::to_string(mem.cursor.row) + "," + std::to_string(mem.cursor.col) +
                    (mem.cursor.visible ? " shown" : " hidden") + "\n";
  char num[16];
  for (int y = 0; y < mem.grid_rows; ++y) {
    std::snprintf(num, sizeof num, "%3d |", y);
    out += num;
    for (int x = 0; x < mem.grid_cols; ++x) out += cp437_utf8(memhost_char(y, x));
    out += "|\n    |";
    for (int x = 0; x < mem.grid_cols; ++x) {
      // Each screen row takes two lines, the characters and then their attributes in hex. An
      // attribute has two digits, so that of column x starts 2 * x places after the bar.
      std::snprintf(num, sizeof num, "%02X", memhost_attr(y, x));
      out += num;
    }
    out += "|\n";
  }
  return out;
}
