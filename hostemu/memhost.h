// The in-memory host for tests: a cell grid instead of a terminal, scripted keys, mouse
// states and resizes, a fake clock, and a failure instead of a hang when the script runs dry.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>

#include "hostemu/host.h"

extern const HostConsole memHost;

// Thrown from an input call that would wait for scripted input that will never come; the
// message carries the reason and a dump of the screen.
struct MemHostDry : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Empties the script and the screen, sets the screen size and the clock (2024-01-01
// 12:00:00.00) and installs the in-memory host.
void memhost_reset(int cols = 80, int rows = 25);

// Script steps, taken in order. Keys are taken by key reads, mouse states and holds by mouse
// polls; time, resizes and checkpoints happen as soon as any input call reaches them, and
// so do mouse steps while no mouse driver has switched reporting on (they are dropped).
void memhost_key(uint8_t ch, uint8_t scan);
void memhost_keycode(int code);            // a reader key code: character or scan << 8
void memhost_text(const char *text);       // printable characters, each as its key
void memhost_mouse(int buttons, int x, int y);
void memhost_hold();                       // one mouse poll that sees no change
void memhost_advance(int hundredths);
void memhost_resize(int cols, int rows);
void memhost_checkpoint(std::function<void()> check);
size_t memhost_script_left();

// The clock starts on 2024-01-01 at 12:00:00.00; setting the time keeps the date and the
// other way round. Sleeps move it on by their milliseconds, advance steps by hundredths.
void memhost_set_time(int hour, int minute, int second, int hundredths);
void memhost_set_date(int year, int month, int day);

// What the screen shows since the last present: bytes of code page 437 and attributes.
struct MemCursor {
  int row, col, visible, start, end;
};
int memhost_cols();
int memhost_rows();
uint8_t memhost_char(int row, int col);
uint8_t memhost_attr(int row, int col);
std::string memhost_row_text(int row, int col = 0, int count = -1);
MemCursor memhost_cursor();
bool memhost_mouse_enabled();
// The screen as UTF-8 glyphs, each row followed by its attributes in hex.
std::string memhost_dump();

struct MemHostCounts {
  int opens, closes, presents, suspends, resumes;
  int sleeps;
  long long slept_ms;
};
MemHostCounts memhost_counts();
