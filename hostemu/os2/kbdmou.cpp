// The emulated OS/2 machine's keyboard and mouse services. Keys come from the host as
// (character, scan) pairs and are handed out as the OS/2 keyboard gives them, a grey key
// (character E0h with a scan code) marked extended; the mouse's polled states become the
// entries of an event queue, one per change.
#include <algorithm>
#include <deque>

#include "hostemu/host.h"
#include "hostemu/os2/machine.h"

namespace {

struct Input {
  uint16_t kbd_mask = os2::KEYBOARD_ASCII_MODE;
  std::deque<os2::KbdKeyInfo> injected;
  bool mouse_open = false;
  uint16_t handle = 0;
  uint16_t next_handle = 1;
  uint16_t event_mask = 0;
  bool pointer_drawn = false;
  HostMouse last{0, 0, 0};
};

Input in;

uint32_t check_keyboard(uint16_t hkbd) {
  os2_host_open();
  return hkbd == 0 ? os2::NO_ERROR : os2::ERROR_INVALID_HANDLE;
}

os2::KbdKeyInfo key_record(HostKey k) {
  os2::KbdKeyInfo key{};
  key.ch = k.ch;
  key.scan = k.scan;
  key.status = os2::KBD_FINAL;
  if ((k.ch == 0xE0 && k.scan != 0) || k.scan == 0xE0) key.status |= os2::KBD_EXTENDED;
  key.time = os2_stamp();
  return key;
}

uint32_t check_mouse(uint16_t hmou) {
  os2_host_open();
  return in.mouse_open && hmou == in.handle ? os2::NO_ERROR : os2::ERROR_MOUSE_INVALID_HANDLE;
}

// The status bits of the change from the last state to this one; 0 for a release in place.
uint16_t change_status(const HostMouse &now, bool moved) {
  uint16_t status = 0;
  if (now.buttons & 1) status |= moved ? os2::MOUSE_MOTION_WITH_BN1_DOWN : os2::MOUSE_BN1_DOWN;
  if (now.buttons & 2) status |= moved ? os2::MOUSE_MOTION_WITH_BN2_DOWN : os2::MOUSE_BN2_DOWN;
  if (!(now.buttons & 3) && moved) status = os2::MOUSE_MOTION;
  return status;
}

// One poll of the host's mouse: an event when the state changed and the mask lets it in.
bool poll_event(os2::MouEventInfo *event) {
  HostMouse now = host_current()->mouse_poll();
  now.x = std::clamp(now.x, 0, os2_cols() - 1);
  now.y = std::clamp(now.y, 0, os2_rows() - 1);
  now.buttons &= 3;
  bool moved = now.x != in.last.x || now.y != in.last.y;
  if (!moved && now.buttons == in.last.buttons) return false;
  in.last = now;
  uint16_t status = change_status(now, moved);
  // A release reports no bits; it comes with any of the button events.
  if (status ? !(status & in.event_mask) : !(in.event_mask & 0x7E)) return false;
  *event = os2::MouEventInfo{status, os2_stamp(), static_cast<int16_t>(now.y),
                             static_cast<int16_t>(now.x)};
  return true;
}

}  // namespace

namespace os2 {

uint32_t KbdSetStatus(const KbdInfo *info, uint16_t hkbd) {
  if (uint32_t rc = check_keyboard(hkbd)) return rc;
  if (!info || info->length != sizeof(KbdInfo)) return ERROR_KBD_INVALID_LENGTH;
  if (info->mask & (KEYBOARD_BINARY_MODE | KEYBOARD_ASCII_MODE))
    in.kbd_mask = info->mask & (KEYBOARD_BINARY_MODE | KEYBOARD_ASCII_MODE);
  return NO_ERROR;
}

uint32_t KbdPeek(KbdKeyInfo *key, uint16_t hkbd) {
  if (uint32_t rc = check_keyboard(hkbd)) return rc;
  if (!key) return ERROR_INVALID_PARAMETER;
  os2_flush();
  *key = KbdKeyInfo{};
  if (!in.injected.empty())
    *key = in.injected.front();
  else if (host_current()->key_ready())
    key->status = KBD_FINAL;
  return NO_ERROR;
}

uint32_t KbdCharIn(KbdKeyInfo *key, uint16_t wait, uint16_t hkbd) {
  if (uint32_t rc = check_keyboard(hkbd)) return rc;
  if (!key) return ERROR_INVALID_PARAMETER;
  os2_flush();
  if (!in.injected.empty()) {
    *key = in.injected.front();
    in.injected.pop_front();
    return NO_ERROR;
  }
  const HostConsole *host = host_current();
  if (wait == IO_NOWAIT && !host->key_ready()) {
    *key = KbdKeyInfo{};
    return NO_ERROR;
  }
  *key = key_record(host->read_key());
  return NO_ERROR;
}

uint32_t MouOpen(const char *, uint16_t *hmou) {
  os2_host_open();
  if (!hmou) return ERROR_INVALID_PARAMETER;
  if (!os2_machine().mouse) return ERROR_MOUSE_NO_DEVICE;
  in.mouse_open = true;
  in.handle = in.next_handle++;
  in.event_mask = 0;
  in.pointer_drawn = false;
  host_current()->mouse_enable(1);
  *hmou = in.handle;
  return NO_ERROR;
}

uint32_t MouClose(uint16_t hmou) {
  if (uint32_t rc = check_mouse(hmou)) return rc;
  in.mouse_open = false;
  in.pointer_drawn = false;
  host_current()->mouse_enable(0);
  return NO_ERROR;
}

uint32_t MouSetEventMask(const uint16_t *mask, uint16_t hmou) {
  if (uint32_t rc = check_mouse(hmou)) return rc;
  if (!mask) return ERROR_INVALID_PARAMETER;
  in.event_mask = *mask & MOUSE_ALL_EVENTS;
  return NO_ERROR;
}

uint32_t MouReadEventQue(MouEventInfo *event, const uint16_t *wait, uint16_t hmou) {
  if (uint32_t rc = check_mouse(hmou)) return rc;
  if (!event || !wait) return ERROR_INVALID_PARAMETER;
  os2_flush();
  *event = MouEventInfo{};
  while (!poll_event(event) && *wait == MOU_WAIT) host_current()->wait_input(10);
  return NO_ERROR;
}

uint32_t MouDrawPtr(uint16_t hmou) {
  if (uint32_t rc = check_mouse(hmou)) return rc;
  in.pointer_drawn = true;
  return NO_ERROR;
}

uint32_t MouRemovePtr(const NoPtrRect *rect, uint16_t hmou) {
  if (uint32_t rc = check_mouse(hmou)) return rc;
  if (!rect) return ERROR_INVALID_PARAMETER;
  // The pointer is taken away when it stands in the rectangle.
  if (in.last.y >= rect->row && in.last.y <= rect->last_row && in.last.x >= rect->col &&
      in.last.x <= rect->last_col)
    in.pointer_drawn = false;
  return NO_ERROR;
}

}  // namespace os2

void os2_kbd_inject(uint8_t ch, uint8_t scan, uint8_t status) {
  os2::KbdKeyInfo key{};
  key.ch = ch;
  key.scan = scan;
  key.status = status;
  key.time = 1;
  in.injected.push_back(key);
}

bool os2_pointer_drawn() { return in.pointer_drawn; }

void os2_reset_input() { in = Input{}; }

uint32_t os2_stamp() {
  HostTime t = host_current()->now();
  uint32_t ms = static_cast<uint32_t>(((t.hour * 60 + t.minute) * 60 + t.second) * 1000 +
                                      t.hundredths * 10);
  return ms ? ms : 1;
}
