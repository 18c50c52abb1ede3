// The reader's one event source: a key filter that plays key macros, screen-change
// detection, and hot zones that turn mouse events on registered rectangles into zone events.
#pragma once
#include "korvo/platform/platform.h"

struct HotZone {
  int id;              // 0 never produces a zone event
  int x1, y1, x2, y2;  // screen cells, inclusive
  int spare;
};

// Owned by the caller; must stay valid while pushed.
struct HotZoneList {
  int owner;  // id of the window the zones belong to, or 0
  int count;
  HotZone *zones;
};

constexpr int ZONE_STACK_SIZE = 40;

int zone_push(HotZoneList *list);
int zone_pop();
int zone_hit(int x, int y, int owner);

using KeyFilter = int (*)(int key);
void set_key_filter(KeyFilter filter);

// Set when the screen changed size; the read loop lays the screen out again and clears it.
extern int screen_changed;

int get_event(EventRecord *ev, int owner);
int read_key();
int expand_key_macro(int key);
int key_waiting();
int show_cursor(int flag);

// Empty zone stack, no filter, no macro playing, start-up macro not yet played (tests).
void input_reset();
