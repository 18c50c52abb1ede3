// The host console: the one door between the emulated machines (hostemu/dos and the
// other stand-ins) and whatever really shows the screen and delivers keys and mouse reports.
#pragma once
#include <cstdint>

// One text cell as the emulated video memory holds it: code page 437 byte and CGA attribute.
struct HostCell {
  uint8_t ch;
  uint8_t attr;
};

// A key as the keyboard BIOS hands it out: character (0 for keys without one) and scan code.
struct HostKey {
  uint8_t ch;
  uint8_t scan;
};

// The mouse as a polling driver sees it: button bits (1 left, 2 right) and the pointer cell.
struct HostMouse {
  int buttons;
  int x;
  int y;
};

// Local time of day as the DOS clock gives it.
struct HostTime {
  int hour;
  int minute;
  int second;
  int hundredths;
};

// Operations of one host. Every emulated machine draws on the host installed with
// host_install(): a program installs the terminal host (hostemu/tty), tests the in-memory
// one (memhost.h).
struct HostConsole {
  const char *name;
  // Takes over the console (alternate screen, raw keys); 0 on success. Calling it again
  // while open does nothing.
  int (*open)();
  // Gives the console back as it was found. Safe to call when not open.
  void (*close)();
  // The size of the real screen in cells.
  void (*size)(int *cols, int *rows);
  // Shows a grid of cells (row after row, cols per row) and places the cursor; visible 0 hides
  // it, start and end are the BIOS cursor lines (start 0..31, end 0..31).
  void (*present)(const HostCell *cells, int cols, int rows, int cur_row, int cur_col,
                  int visible, int start, int end);
  // 1 when a key is waiting; nothing is removed.
  int (*key_ready)();
  // Waits for one key and removes it.
  HostKey (*read_key)();
  // Turns mouse reporting on or off; reports that arrive while off are dropped.
  void (*mouse_enable)(int on);
  // Applies at most one pending mouse report and returns the state after it, so that a
  // quick press and release is seen by two polls instead of none.
  HostMouse (*mouse_poll)();
  // Waits up to ms milliseconds for input to arrive; returns at once when some is waiting.
  void (*wait_input)(int ms);
  // 1 once after every change of the screen size, then 0 until the next change.
  int (*resized)();
  // The local time of day.
  HostTime (*now)();
  // Hands the terminal to a child process and takes it back afterwards.
  void (*suspend)();
  void (*resume)();
};

// Keys without a screen: while set, open() takes the keyboard only (raw keys, the
// terminal's screen and its main buffer left as they are) and present() shows nothing, so
// that a program can print on standard output meanwhile (the key-code display). Set it
// before the console opens; hosts without a terminal ignore it.
void host_set_input_only(int on);
int host_input_only();

// Installs the host every stand-in draws on from now on.
void host_install(const HostConsole *host);
// The installed host; asking before one is installed ends the program.
const HostConsole *host_current();
