// Pieces of the emulated machine shared between its source files (not for programs).
#pragma once
#include "hostemu/dos/dos.h"

void dos_host_open();
void dos_host_closed();
bool dos_host_is_open();
void dos_int_video(DosRegs &r);
void dos_int_keyboard(DosRegs &r);
void dos_int_mouse(DosRegs &r);
void dos_int_dos(DosRegs &r);
void dos_int_multiplex(DosRegs &r);
