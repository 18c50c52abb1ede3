// The terminal host: the emulated screen drawn with ncursesw on the alternate screen, keys
// and mouse reports decoded from the terminal's raw bytes. The only user of curses.
#pragma once
#include "hostemu/host.h"

extern const HostConsole ttyHost;
// The same terminal for keys only: raw input decoded as above, while the screen keeps what
// the program prints (the key-code display). A program installs one of the two.
extern const HostConsole ttyKeysHost;
