// The terminal host: the emulated screen drawn with ncursesw on the alternate screen, keys
// and mouse reports decoded from the terminal's raw bytes. The only user of curses.
#pragma once
#include "hostemu/host.h"

extern const HostConsole ttyHost;
