// Keyboard read, DESQview test and the calls that give the processor away.
#include "korvo/platform/dos/bios.h"

#include "hostemu/dos/dos.h"

// Wraps BIOS and DOS interrupts as plain calls: a zeroed register set is loaded, the interrupt
// raised and any answer read from the registers.
int kbd_read_key() {
  DosRegs r{};
  r.ax = 0x0000;
  dos_int(0x16, r);
  return reg_lo(r.ax) ? reg_lo(r.ax) : r.ax;
}

int console_key_ready() { return dos_kbhit() ? 1 : 0; }

int desqview_present() {
  DosRegs r{};
  r.ax = 0x2B01;
  r.cx = 0x4445;  // 'DE'
  r.dx = 0x5351;  // 'SQ'
  dos_int(0x21, r);
  return reg_lo(r.ax) != 0xFF;
}

void dos_idle_call() {
  DosRegs r{};
  dos_int(0x28, r);
}

void desqview_pause() {
  DosRegs r{};
  r.ax = 0x1000;
  dos_int(0x15, r);
}

void release_time_slice() {
  DosRegs r{};
  r.ax = 0x1680;
  dos_int(0x2F, r);
}

unsigned largest_free_block() {
  DosRegs r{};
  r.ax = 0x4800;
  // A request for FFFFh paragraphs normally fails, and DOS then leaves the largest free size in
  // BX; a block really granted is freed again.
  r.bx = 0xFFFF;
  dos_int(0x21, r);
  if (!(r.flags & DOS_CARRY)) {
    DosRegs f{};
    f.ax = 0x4900;
    f.es = r.ax;
    dos_int(0x21, f);
    return 0xFFFF;
  }
  return r.bx;
}
