// DOS and multiplex services of the emulated PC (INT 21h, 2Fh, and the idle calls 15h and 28h),
// and the dispatcher that stands for issuing a real-mode interrupt.
#include <unistd.h>

#include <cerrno>

#include "hostemu/dos/dos.h"
#include "hostemu/dos/machine.h"
#include "hostemu/host.h"

namespace {

// One hundredth of a second: the finest step of the DOS clock, so a released time slice
// never hides a click deadline.
constexpr int SLICE_MS = 10;

void set_error(DosRegs &r, uint16_t code) {
  r.flags |= DOS_CARRY;
  r.ax = code;
}

void give_up_slice() {
  dos_flush();
  host_current()->wait_input(SLICE_MS);
}

// A write of zero bytes sets the file's end at its current position.
void write_handle(DosRegs &r) {
  if (r.cx != 0) {
    set_error(r, 5);  // the emulation carries no buffers in real-mode memory
    return;
  }
  off_t here = lseek(r.bx, 0, SEEK_CUR);
  if (here < 0) {
    set_error(r, 6);
    return;
  }
  if (ftruncate(r.bx, here) != 0) {
    set_error(r, errno == EBADF ? 6 : 5);
    return;
  }
  r.ax = 0;
}

}  // namespace

void dos_int_dos(DosRegs &r) {
  r.flags &= static_cast<uint16_t>(~DOS_CARRY);
  switch (reg_hi(r.ax)) {
    case 0x0E: {  // select drive: only C: exists
      set_lo(r.ax, 26);
      break;
    }
    case 0x19:
      set_lo(r.ax, 2);
      break;
    case 0x2B:
      // With the DESQview letters in CX and DX this is the DESQview test, otherwise a
      // set-date call, which the emulation refuses (AL = FFh) as it would a bad date.
      if (reg_lo(r.ax) == 0x01 && r.cx == 0x4445 && r.dx == 0x5351 && dos_machine().desqview) {
        set_lo(r.ax, 0);
        r.bx = 0x0200;
      } else {
        set_lo(r.ax, 0xFF);
      }
      break;
    case 0x2C: {
      HostTime t = host_current()->now();
      set_hi(r.cx, static_cast<uint8_t>(t.hour));
      set_lo(r.cx, static_cast<uint8_t>(t.minute));
      set_hi(r.dx, static_cast<uint8_t>(t.second));
      set_lo(r.dx, static_cast<uint8_t>(t.hundredths));
      break;
    }
    case 0x40:
      write_handle(r);
      break;
    case 0x48:
      // Conventional memory is not what this program lives in; report 576 KB free.
      if (r.bx == 0xFFFF) {
        set_error(r, 8);
        r.bx = 0x9000;
      } else {
        r.ax = 0x1000;
      }
      break;
    case 0x49:
      break;
    default:
      set_error(r, 1);
      break;
  }
}

void dos_int_multiplex(DosRegs &r) {
  switch (r.ax) {
    case 0x1680:
      give_up_slice();
      set_lo(r.ax, 0);
      break;
    case 0x1000:
      set_lo(r.ax, dos_machine().share ? 0xFF : 0x00);
      break;
    default:
      break;
  }
}

void dos_int(int number, DosRegs &r) {
  switch (number) {
    case 0x10: dos_int_video(r); break;
    case 0x16: dos_int_keyboard(r); break;
    case 0x21: dos_int_dos(r); break;
    case 0x2F: dos_int_multiplex(r); break;
    case 0x33: dos_int_mouse(r); break;
    case 0x28: give_up_slice(); break;
    case 0x15:
      if (r.ax == 0x1000) give_up_slice();
      else r.flags |= DOS_CARRY;
      break;
    default:
      r.flags |= DOS_CARRY;
      break;
  }
}
