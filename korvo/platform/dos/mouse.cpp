// The mouse module: INT 33h functions 0 to 3, pixels divided by 8 into text cells.
#include "korvo/platform/dos/mouse.h"

#include "hostemu/dos/dos.h"

namespace {
int presence = 0;
}

int ms_reset(int *buttons) {
  DosRegs r{};
  r.ax = 0;
  dos_int(0x33, r);
  *buttons = r.bx;
  presence = r.ax;
  return presence;
}

void ms_show() {
  DosRegs r{};
  r.ax = 1;
  dos_int(0x33, r);
}

void ms_hide() {
  DosRegs r{};
  r.ax = 2;
  dos_int(0x33, r);
}

int ms_read(int *x, int *y) {
  DosRegs r{};
  r.ax = 3;
  dos_int(0x33, r);
  *x = r.cx / 8;
  *y = r.dx / 8;
  return r.bx;
}
