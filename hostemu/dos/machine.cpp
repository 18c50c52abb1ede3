// The emulated PC's video adapter, keyboard BIOS and mouse driver (INT 10h, 16h, 33h) over the
// host console. Video memory is the grid the host shows; it reaches the host on dos_flush.
#include <algorithm>
#include <array>
#include <vector>

#include "hostemu/dos/dos.h"
#include "hostemu/dos/machine.h"
#include "hostemu/host.h"

namespace {

std::vector<uint16_t> blank_memory() { return std::vector<uint16_t>(DOS_SEGMENT_CELLS, 0x0720); }

struct Machine {
  DosMachine config;
  // Video memory is there from power-on, blank.
  std::vector<uint16_t> mono = blank_memory(), colour = blank_memory(), shadow = blank_memory();
  // The text mode the adapter is in: set when a program asks for the mode and the font.
  int mode_cols = 80, mode_rows = 25;
  uint8_t cur_start = 6, cur_end = 7;
  uint8_t cur_row = 0, cur_col = 0;
  int mouse_shown = -1;  // the driver's show counter; the pointer shows at 0
  bool mouse_reset = false;
  bool host_open = false;
  std::vector<HostCell> frame;
};

Machine &m() {
  static Machine machine;
  return machine;
}

void host_size(int *cols, int *rows) {
  host_current()->size(cols, rows);
  *cols = std::clamp(*cols, 1, 255);
  *rows = std::clamp(*rows, 1, 256);
  // the text mode never holds more cells than a segment
  *rows = std::min(*rows, static_cast<int>(DOS_SEGMENT_CELLS / *cols));
}

const uint16_t *shown_memory() {
  Machine &mc = m();
  if (mc.config.video_mode == 7) return mc.mono.data();
  if (mc.config.shadow_segment) return mc.shadow.data();
  return mc.colour.data();
}

void int10(DosRegs &r) {
  Machine &mc = m();
  dos_host_open();
  switch (reg_hi(r.ax)) {
    case 0x01:  // cursor shape
      mc.cur_start = reg_hi(r.cx);
      mc.cur_end = reg_lo(r.cx);
      dos_flush();
      break;
    case 0x02:  // cursor position, page 0
      mc.cur_row = reg_hi(r.dx);
      mc.cur_col = reg_lo(r.dx);
      dos_flush();
      break;
    case 0x03:
      set_hi(r.cx, mc.cur_start);
      set_lo(r.cx, mc.cur_end);
      set_hi(r.dx, mc.cur_row);
      set_lo(r.dx, mc.cur_col);
      break;
    case 0x0F: {  // video mode
      if (mc.config.video_mode == 7) {
        mc.mode_cols = 80;
        mc.mode_rows = 25;
      } else {
        int cols, rows;
        host_size(&cols, &rows);
        mc.mode_cols = cols;
      }
      set_lo(r.ax, static_cast<uint8_t>(mc.config.video_mode));
      set_hi(r.ax, static_cast<uint8_t>(mc.mode_cols));
      set_hi(r.bx, 0);
      break;
    }
    case 0x11:
      if (r.ax == 0x1130 && mc.config.font_query && mc.config.video_mode != 7) {
        int cols, rows;
        host_size(&cols, &rows);
        rows = std::min(rows, static_cast<int>(DOS_SEGMENT_CELLS / mc.mode_cols));
        mc.mode_rows = rows;
        set_lo(r.dx, static_cast<uint8_t>(rows - 1));
        r.cx = 16;
      }
      break;
    case 0xFE:  // shadow buffer of a multitasker: ES changes only when one answers
      if (mc.config.shadow_segment) {
        r.es = mc.config.shadow_segment;
        r.di = 0;
      }
      break;
    default:
      break;
  }
}

void int16(DosRegs &r) {
  const HostConsole *host = host_current();
  dos_host_open();
  switch (reg_hi(r.ax)) {
    case 0x00:
    case 0x10: {
      dos_flush();
      HostKey k = host->read_key();
      // A grey key comes with character E0h; the old read gives it as its keypad twin.
      if (reg_hi(r.ax) == 0x00 && k.ch == 0xE0 && k.scan != 0) k.ch = 0;
      r.ax = static_cast<uint16_t>(k.scan << 8 | k.ch);
      break;
    }
    case 0x01:
    case 0x11:
      dos_flush();
      // The host can tell that a key waits, not which: AX stays as it was.
      if (host->key_ready())
        r.flags &= static_cast<uint16_t>(~DOS_ZERO);
      else
        r.flags |= DOS_ZERO;
      break;
    case 0x02:
      set_lo(r.ax, 0);
      break;
    default:
      break;
  }
}

void int33(DosRegs &r) {
  Machine &mc = m();
  const HostConsole *host = host_current();
  dos_host_open();
  switch (r.ax) {
    case 0x0000:
      if (!mc.config.mouse) {
        r.ax = 0;
        r.bx = 0;
        break;
      }
      mc.mouse_reset = true;
      mc.mouse_shown = -1;
      host->mouse_enable(1);
      r.ax = 0xFFFF;
      r.bx = static_cast<uint16_t>(mc.config.mouse_buttons);
      break;
    case 0x0001:
      if (mc.mouse_shown < 0) ++mc.mouse_shown;
      break;
    case 0x0002:
      --mc.mouse_shown;
      break;
    case 0x0003: {
      if (!mc.mouse_reset) {
        r.bx = r.cx = r.dx = 0;
        break;
      }
      dos_flush();
      HostMouse ms = host->mouse_poll();
      int x = std::clamp(ms.x, 0, mc.mode_cols - 1), y = std::clamp(ms.y, 0, mc.mode_rows - 1);
      r.bx = static_cast<uint16_t>(ms.buttons & 7);
      r.cx = static_cast<uint16_t>(x * 8);
      r.dx = static_cast<uint16_t>(y * 8);
      break;
    }
    default:
      break;
  }
}

}  // namespace

void dos_host_open() {
  Machine &mc = m();
  if (mc.host_open) return;
  if (host_current()->open() == 0) mc.host_open = true;
}

void dos_host_closed() { m().host_open = false; }

bool dos_host_is_open() { return m().host_open; }

bool dos_pointer_shown() { return m().mouse_reset && m().mouse_shown == 0; }

DosMachine &dos_machine() { return m().config; }

void dos_reset_machine() {
  Machine &mc = m();
  mc.config = DosMachine{};
  mc.mono = blank_memory();
  mc.colour = blank_memory();
  mc.shadow = blank_memory();
  mc.mode_cols = 80;
  mc.mode_rows = 25;
  mc.cur_start = 6;
  mc.cur_end = 7;
  mc.cur_row = mc.cur_col = 0;
  mc.mouse_shown = -1;
  mc.mouse_reset = false;
  mc.host_open = false;
}

uint16_t *dos_segment(uint16_t segment) {
  Machine &mc = m();
  if (segment == 0xB000) return mc.mono.data();
  if (segment == 0xB800) return mc.colour.data();
  if (segment != 0 && segment == mc.config.shadow_segment) return mc.shadow.data();
  return nullptr;
}

void dos_flush() {
  Machine &mc = m();
  dos_host_open();
  size_t count = static_cast<size_t>(mc.mode_cols) * mc.mode_rows;
  mc.frame.resize(count);
  const uint16_t *mem = shown_memory();
  for (size_t i = 0; i < count; ++i)
    mc.frame[i] = HostCell{static_cast<uint8_t>(mem[i] & 0xFF), static_cast<uint8_t>(mem[i] >> 8)};
  // Cursor lines 0x20 and up switch the cursor off, as on the adapter.
  bool visible = (mc.cur_start & 0x20) == 0;
  host_current()->present(mc.frame.data(), mc.mode_cols, mc.mode_rows, mc.cur_row, mc.cur_col,
                          visible, mc.cur_start & 0x1F, mc.cur_end & 0x1F);
}

bool dos_have_screen() {
  dos_host_open();
  return m().host_open;
}

int dos_screen_changed() { return host_current()->resized(); }

void dos_video_end() {
  Machine &mc = m();
  if (!mc.host_open) return;
  dos_flush();
  host_current()->close();
  mc.host_open = false;
}

void dos_int_video(DosRegs &r) { int10(r); }
void dos_int_keyboard(DosRegs &r) { int16(r); }
void dos_int_mouse(DosRegs &r) { int33(r); }
