// Pieces of the emulated OS/2 machine shared between its source files (not for programs).
#pragma once
#include <cstdint>

#include "hostemu/os2/os2.h"

// Opens the host on the first screen, keyboard or mouse call after a release.
void os2_host_open();
bool os2_host_is_open();
// The screen size of the current mode.
int os2_cols();
int os2_rows();
// Milliseconds of the day from the host's clock, never 0, for event records.
uint32_t os2_stamp();
void os2_reset_input();
void os2_reset_files();
