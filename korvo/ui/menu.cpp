// The menu engine: bar menus, pull-downs hanging from them, and fixed lines of items, each
// returning the id of the item chosen.
#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "korvo/ui/events.h"
#include "korvo/ui/picklist.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"

namespace {

// Runs menus modally, with a pull-down running as a nested menu_run inside its parent. menu_run
// draws the items, pushes a hot zone for each and passes events to a Menu, which moves the
// highlight, opens sub-menus or ends with an id. A result of 0 means no id was chosen, and the
// event record shared by the levels then tells the parent how the inner menu ended. Each pushed
// zone list is popped before its vector goes away.
int frame_colour = 0x0F, normal_colour = 0x07, selected_colour = 0x70;

// Shared by bar and pull-down, so a running pull-down also receives zone events for its parent's
// items. zone_hit searches the oldest list first, so the parent wins where they overlap.
constexpr int MENU_ZONE_OWNER = 1;

enum : int {
  KEY_ENTER = 13, KEY_ESC = 27,
  KEY_UP = 0x4800, KEY_DOWN = 0x5000, KEY_LEFT = 0x4B00, KEY_RIGHT = 0x4D00,
};

struct Menu {
  MenuRecord *m;
  EventRecord *ev;
  std::vector<HotZone> zones;
  int cur = 0;

  int item_col(const MenuItem &it) const { return m->kind == MENU_PULLDOWN ? 0 : it.col; }

  void draw_item(int i, bool selected) const {
    const MenuItem &it = m->items[i];
    int colour = selected ? selected_colour : normal_colour;
    // Padding to the full item width makes the highlight cover the whole item. With width 6 and
    // offset 1, "Open" becomes " Open "; longer text is cut off.
    std::string field(static_cast<size_t>(std::max(m->item_width, 0)), ' ');
    const char *text = it.text ? it.text : "";
    for (size_t k = 0; text[k]; ++k) {
      size_t at = static_cast<size_t>(m->text_offset) + k;
      if (at >= field.size()) break;
      field[at] = text[k];
    }
    win_put_text(item_col(it), it.row, colour, field.c_str());
  }

  int index_of(int id) const {
    for (int i = 0; i < m->count; ++i)
      if (m->items[i].id == id) return i;
    return -1;
  }

  // Reads zones by item index, so the two lists must have the same order and the zones must be
  // filled first.
  int index_at(int x, int y) const {
    for (int i = 0; i < m->count; ++i) {
      const HotZone &z = zones[static_cast<size_t>(i)];
      if (x >= z.x1 && x <= z.x2 && y >= z.y1 && y <= z.y2) return i;
    }
    return -1;
  }

  void select(int i) {
    // Accepts the -1 of index_of, so an id from another menu leaves the highlight alone.
    if (i < 0 || i == cur) return;
    PaintBatch paint;
    draw_item(cur, false);
    cur = i;
    draw_item(cur, true);
  }

  // Wraps at both ends: with 4 items, going back from 0 gives 3. It divides by the count, so
  // menu_run turns empty menus away beforehand.
  void step(int dir) { select(((cur + dir) % m->count + m->count) % m->count); }

  // Runs the highlighted item's sub-menu and takes over what it ended with: its chosen id,
  // or a Left/Right key or a zone event that the menu then handles as its own.
  int open_submenu(bool *done);
  int activate(bool *done);
};

int Menu::open_submenu(bool *done) {
  MenuItem &it = m->items[cur];
  if (!it.submenu) return 0;
  int r = menu_run(it.submenu, ev, 0);
  // Any nonzero result closes this menu as well, including the -1 of a sub-menu whose window could
  // not be opened.
  if (r != 0) {
    *done = true;
    return r;
  }
  // Left or Right closed the pull-down and is still in the event, so the bar moves to the
  // neighbour, without opening it.
  if (ev->kind == EVENT_KEY && (ev->code == KEY_LEFT || ev->code == KEY_RIGHT) &&
      m->kind == MENU_BAR) {
    step(ev->code == KEY_LEFT ? -1 : 1);
  } else if (ev->kind == EVENT_ZONE) {
    select(index_of(ev->zone));
  }
  return 0;
}

int Menu::activate(bool *done) {
  MenuItem &it = m->items[cur];
  if (it.submenu) return open_submenu(done);
  *done = true;
  // The event is blanked so that the key or click that chose the item is not acted on again
  // further up.
  if (it.flags & MENU_RETURNS) {
    *ev = EventRecord{0, 0, EVENT_KEY, 0, 0};
    return it.id;
  }
  // The 0 returned after the function ends this menu but leaves a parent menu running.
  if (it.function) it.function();
  return 0;
}

}  // namespace

void menu_colours(int frame, int normal, int selected) {
  frame_colour = frame;
  normal_colour = normal;
  selected_colour = selected;
}

int menu_run(MenuRecord *menu, EventRecord *ev, int draw_only) {
  int wflags = menu->flags;
  if (wflags & WIN_INSET) wflags = (wflags & ~WIN_INSET) | WIN_SINGLE;
  Menu run{menu, ev, {}};
  // Drawing alone pushes no zones, reads no events and highlights nothing.
  if (draw_only) {
    PaintBatch paint;
    for (int i = 0; i < menu->count; ++i) run.draw_item(i, false);
    return 0;
  }
  if (menu->count <= 0) return 0;

  WindowRecord *previous = win_current();
  WindowRecord *own = nullptr;
  // Any of these flags keeps the menu in the current window; the zones below are still worked out
  // from x1 and y1.
  if (!(menu->flags & (0x04 | 0x20 | 0x40))) {
    own = win_open(menu->x1, menu->y1, menu->x2, menu->y2, wflags, frame_colour, normal_colour);
    if (!own) return -1;
  }
  int corner = (wflags & WIN_NO_FRAME) ? 0 : 1;
  {
    PaintBatch paint;
    for (int i = 0; i < menu->count; ++i) run.draw_item(i, false);
  }
  for (int i = 0; i < menu->count; ++i) {
    const MenuItem &it = menu->items[i];
    // A frame shifts the items by one cell: x1 = 10 and column 3 give 14, and a width of 8 ends at
    // 21.
    int x = menu->x1 + corner + run.item_col(it), y = menu->y1 + corner + it.row;
    run.zones.push_back(HotZone{it.id, x, y, x + menu->item_width - 1, y, 0});
  }
  // Taken after the last push_back, because growing the vector could move the zones.
  HotZoneList list{MENU_ZONE_OWNER, menu->count, run.zones.data()};
  zone_push(&list);

  int first = -1;
  // A menu opened by the mouse starts on the item under the pointer, if it has one there.
  if (ev && ev->kind == EVENT_ZONE) first = run.index_of(ev->zone);
  else if (ev && ev->kind == EVENT_MOUSE) first = run.index_at(ev->x, ev->y);
  if (first < 0) first = menu->start_item < 0 ? 0 : menu->start_item;
  if (first >= menu->count) first = 0;
  run.cur = first;
  run.draw_item(run.cur, true);

  EventRecord scratch{};
  // Both pointers must name the same record, since open_submenu reads the event through run.ev.
  if (!ev) ev = run.ev = &scratch;
  int result = 0;
  bool done = false;
  bool pending = false;  // a click highlighted another item: activate it on the next pass
  while (!done) {
    if (pending) {
      pending = false;
      result = run.activate(&done);
      continue;
    }
    get_event(ev, MENU_ZONE_OWNER);
    if (ev->kind == EVENT_KEY) {
      int code = ev->code;
      if (code == KEY_ENTER) {
        result = run.activate(&done);
      } else if (code == KEY_ESC) {
        done = true;
      } else if (menu->kind == MENU_BAR) {
        if (code == KEY_LEFT) run.step(-1);
        else if (code == KEY_RIGHT) run.step(1);
        else if (code == KEY_DOWN) result = run.open_submenu(&done);
      } else if (menu->kind == MENU_PULLDOWN) {
        if (code == KEY_UP) run.step(-1);
        else if (code == KEY_DOWN) run.step(1);
        else if (code == KEY_LEFT || code == KEY_RIGHT) done = true;
      } else if (code == KEY_LEFT || code == KEY_RIGHT) {
        done = true;
      }
    } else if (ev->kind == EVENT_ZONE) {
      int i = run.index_of(ev->zone);
      if (i < 0) {
        // The parent's own item is exempt, so letting go of the button on the title that opened
        // the pull-down leaves it open.
        if (menu->kind == MENU_PULLDOWN && ev->zone != menu->parent_id) done = true;
        continue;
      }
      int code = ev->code;
      if (code == MOUSE_LEFT_CLICK || code == MOUSE_LEFT_UP) {
        if (i == run.cur) {
          result = run.activate(&done);
        } else {
          run.select(i);
          pending = true;
        }
      } else if (code == MOUSE_LEFT_DOWN || code == MOUSE_LEFT_HELD || code == MOUSE_DRAG) {
        run.select(i);
        // Sub-menus open as soon as the button goes down, so one can press on the bar, drag to an
        // item and let go to choose it.
        if (menu->items[i].submenu) result = run.open_submenu(&done);
      }
    } else if (ev->kind == EVENT_MOUSE) {
      if (ev->code == MOUSE_LEFT_UP || ev->code == MOUSE_LEFT_CLICK) done = true;
    }
  }

  // A menu in a borrowed window stays on the screen, so its highlight is taken off.
  run.draw_item(run.cur, false);
  zone_pop();
  if (own) {
    win_close(own);
    if (previous) win_select(previous);
  }
  return result;
}
