// The OS/2 build's platform layer over the emulated OS/2 machine of hostemu/os2, and its
// forms of the utility library's directory scan, region locks and file sizing.
#pragma once
#include "ferronlib/fsops.h"
#include "korvo/platform/platform.h"

// The OS/2 build's table, for the program to install.
const PlatformOps *os2_platform();
// The OS/2 forms for the utility library (setFileSystemOps).
const FileSystemOps *os2_file_system();

// Opens the mouse as con_open does: 1 when there is one (offered; the reader does not call it).
int os2_con_open_mouse();

// Slots of the event ring; one stays free, so it holds one event less.
constexpr int OS2_EVENT_RING = 25;

// Back to the state before the first con_open: empty ring, buttons up, no mouse (tests).
void os2_platform_reset();
