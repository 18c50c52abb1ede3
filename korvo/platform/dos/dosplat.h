// The DOS build's platform layer over the emulated PC of hostemu/dos.
#pragma once
#include "korvo/platform/platform.h"

// The DOS build's table, for the program to install.
const PlatformOps *dos_platform();

// Slots of the event ring; one stays free, so it holds one event less.
constexpr int DOS_EVENT_RING = 100;

// Back to the state before the first con_open: empty ring, buttons up, no mouse (tests).
void dos_platform_reset();
