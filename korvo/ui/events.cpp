// get_event and read_key over the platform's event ring: the key filter with the key
// macros, screen changes, and the hot-zone stack.
#include "korvo/ui/events.h"

#include "korvo/core/records.h"
#include "korvo/ui/uiplat.h"

int screen_changed = 0;

namespace {

HotZoneList *zone_stack[ZONE_STACK_SIZE];
int zone_count = 0;
KeyFilter key_filter = nullptr;
EventRecord last_event{};

// The next key of the macro being played; null when none plays. Both event sources keep
// it on the key still to be delivered.
const int32_t *playing = nullptr;
bool startup_played = false;

int next_macro_key() {
  if (playing && *playing) return *playing++;
  playing = nullptr;
  return 0;
}

// The macro slot of a key code, or -1: F1-F10, then Shift-, Ctrl- and Alt-F1 to F10.
int macro_slot(int key) {
  int scan = (key >> 8) & 0xFF;
  if (scan >= 0x3B && scan <= 0x44) return scan - 0x3B + 1;
  if (scan >= 0x54 && scan <= 0x71) return scan - 0x54 + 11;
  return -1;
}

bool start_macro(int key) {
  if ((key & 0xFF) != 0) return false;  // a character never starts a macro
  int slot = macro_slot(key);
  if (slot < 0 || !key_macros[slot] || !key_macros[slot][0]) return false;
  playing = key_macros[slot];
  return true;
}

bool start_startup_macro() {
  if (startup_played || !key_macros[0]) return false;
  startup_played = true;
  playing = key_macros[0];
  return true;
}

}  // namespace

void input_reset() {
  zone_count = 0;
  key_filter = nullptr;
  last_event = EventRecord{};
  playing = nullptr;
  startup_played = false;
  screen_changed = 0;
}

int zone_push(HotZoneList *list) {
  if (zone_count < ZONE_STACK_SIZE) zone_stack[zone_count++] = list;
  return zone_count;
}

int zone_pop() {
  if (zone_count > 0) --zone_count;
  return zone_count;
}

int zone_hit(int x, int y, int owner) {
  for (int l = 0; l < zone_count; ++l) {
    const HotZoneList *list = zone_stack[l];
    if (owner != 0 && list->owner != owner) continue;
    for (int i = 0; i < list->count; ++i) {
      const HotZone &z = list->zones[i];
      if (x >= z.x1 && x <= z.x2 && y >= z.y1 && y <= z.y2) return z.id;
    }
  }
  return 0;
}

void set_key_filter(KeyFilter filter) { key_filter = filter; }

int get_event(EventRecord *ev, int owner) {
  if (key_filter) {
    int pending = key_filter(0);
    if (pending) {
      *ev = EventRecord{last_event.x, last_event.y, EVENT_KEY, pending, last_event.zone};
      last_event = *ev;
      return pending;
    }
  }
  plat().con_next_event(ev);
  if (ev->kind == EVENT_KEY) {
    if (key_filter) ev->code = key_filter(ev->code);
  } else if (ev->kind == EVENT_SCREEN) {
    screen_changed = 1;
  } else if (ev->kind == EVENT_MOUSE) {
    int id = zone_hit(ev->x, ev->y, owner);
    if (id) {
      ev->kind = EVENT_ZONE;
      ev->zone = id;
    }
  }
  last_event = *ev;
  return ev->code;
}

int expand_key_macro(int key) {
  if (key == 0) {
    start_startup_macro();
    return next_macro_key();
  }
  if (start_macro(key)) return next_macro_key();
  return key;
}

int read_key() {
  if (start_startup_macro()) {
    int key = next_macro_key();
    if (key) return key;
  }
  if (playing) {
    int key = next_macro_key();
    if (key) return key;
  }
  int code = plat().con_next_key();
  if (start_macro(code)) return next_macro_key();
  return code;
}

int key_waiting() {
  if (playing && *playing) return 1;
  return plat().con_event_pending() ? 1 : 0;
}

int show_cursor(int flag) { return plat().con_show_cursor(flag); }
