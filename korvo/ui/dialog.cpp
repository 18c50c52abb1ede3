// dialog_run: drawing the controls, their hot zones, and the focus loop over keys and mouse.
#include "korvo/ui/dialog.h"

#include <cstring>
#include <string>

#include "korvo/ui/events.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"

namespace {

// Runs a modal dialog from a table of controls. dialog_run opens a window or borrows the current
// one, draws the controls, pushes a hot zone for those that can take the focus, and then feeds
// events to a Runner until a handler returns a nonzero result. The focused, pressed and set flags
// live in the caller's control records, so drawing reads the same state that the handlers change.
// An entry's id ties a zone event back to its control. The zones lie on dialog_run's stack, so
// they have to be popped before it returns.
constexpr int MAX_ZONES = 30;

// Keys without a character carry their scan code in the high byte and zero in the low byte, so
// they cannot clash with character codes.
enum : int {
  KEY_TAB = 9, KEY_ENTER = 13, KEY_ESC = 27, KEY_SPACE = 32, KEY_SHIFT_TAB = 0x0F00,
  KEY_UP = 0x4800, KEY_DOWN = 0x5000, KEY_LEFT = 0x4B00, KEY_RIGHT = 0x4D00,
};

// Relies on buttons, check boxes and edit fields having consecutive kinds, 1 to 3. A new kind that
// takes the focus must fall inside that range and needs a case in control_id, control_row and
// set_focus_flag.
bool focusable(const DialogEntry &e) { return e.kind >= DLG_BUTTON && e.kind <= DLG_EDIT; }

int label_len(const char *s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

// A button's id becomes the dialog's result, so it must not be 0, which means that the dialog goes
// on.
int control_id(const DialogEntry &e) {
  switch (e.kind) {
    case DLG_BUTTON: return static_cast<DlgButton *>(e.control)->id;
    case DLG_CHECK_BOX: return static_cast<DlgCheckBox *>(e.control)->id;
    case DLG_EDIT: return static_cast<DlgEditField *>(e.control)->id;
    default: return 0;
  }
}

int control_row(const DialogEntry &e) {
  switch (e.kind) {
    case DLG_BUTTON: return static_cast<DlgButton *>(e.control)->y;
    case DLG_CHECK_BOX: return static_cast<DlgCheckBox *>(e.control)->y;
    case DLG_EDIT: return static_cast<DlgEditField *>(e.control)->y;
    default: return -1;
  }
}

void draw_button(DlgButton &b) {
  const char *g = console_info.glyphs;
  // Two cells are used on either side of the label with or without the focus, so a redraw covers
  // the same width. "Ok" takes 6 cells.
  std::string label = b.focused ? std::string(1, g[GLYPH_RIGHT]) + " " : "  ";
  label += b.label ? b.label : "";
  label += b.focused ? std::string(" ") + g[GLYPH_LEFT] : "  ";
  int width = static_cast<int>(label.size());
  int colour = b.focused ? b.selected_colour : b.normal_colour;
  PaintBatch paint;
  if (b.pressed) {
    // Pressed, the button sits where its shadow was.
    win_put_run(b.x, b.y, 1, ' ', b.shadow_colour);
    win_put_text(b.x + 1, b.y, colour, label.c_str());
    win_put_run(b.x + 1, b.y + 1, width, ' ', b.shadow_colour);
  } else {
    win_put_text(b.x, b.y, colour, label.c_str());
    // The shadow is one cell to the right and a row below shifted by one: for "Ok" at column 13
    // the text fills 13 to 18 and the shadow ends at 19.
    win_put_run(b.x + width, b.y, 1, g[GLYPH_LOWER_HALF], b.shadow_colour);
    win_put_run(b.x + 1, b.y + 1, width, g[GLYPH_UPPER_HALF], b.shadow_colour);
  }
}

void draw_check_box(const DlgCheckBox &c) {
  int colour = c.focused ? c.selected_colour : c.normal_colour;
  // The mark is the third of five cells, at x + 2, which is where place_cursor puts the cursor.
  char box[6] = {' ', '[', static_cast<char>(c.set ? 'x' : ' '), ']', ' ', '\0'};
  win_put_text(c.x, c.y, colour, box);
  win_put_text(c.label_x, c.y, colour, c.label);
}

// The kind alone decides the cast of the untyped control pointer, so an entry's kind and record
// must match.
void draw_control(DialogEntry &e) {
  PaintBatch paint;
  switch (e.kind) {
    case DLG_BUTTON: draw_button(*static_cast<DlgButton *>(e.control)); break;
    case DLG_CHECK_BOX: draw_check_box(*static_cast<DlgCheckBox *>(e.control)); break;
    case DLG_EDIT: {
      auto &f = *static_cast<DlgEditField *>(e.control);
      win_put_field(f.x, f.y, f.length, f.focused ? f.selected_colour : f.normal_colour, f.buffer);
      break;
    }
    case DLG_GROUP_BOX: {
      auto &g = *static_cast<DlgGroupBox *>(e.control);
      win_box(g.x1, g.y1, g.x2, g.y2, g.frame_colour, g.style);
      // Centres the title on the top edge: with x1 = 2, x2 = 21 and a title of 6 characters it
      // starts at 2 + 10 - 3 = 9.
      if (g.title)
        win_put_text(g.x1 + (g.x2 - g.x1 + 1) / 2 - label_len(g.title) / 2, g.y1, g.title_colour,
                     g.title);
      break;
    }
    case DLG_TEXT: {
      auto &t = *static_cast<DlgText *>(e.control);
      win_put_text(t.x, t.y, t.colour, t.text);
      break;
    }
  }
}

// Changes the flag without drawing; callers follow it with draw_control to make the change
// visible.
void set_focus_flag(DialogEntry &e, bool on) {
  uint8_t v = on ? 1 : 0;
  switch (e.kind) {
    case DLG_BUTTON: static_cast<DlgButton *>(e.control)->focused = v; break;
    case DLG_CHECK_BOX: static_cast<DlgCheckBox *>(e.control)->focused = v; break;
    case DLG_EDIT: static_cast<DlgEditField *>(e.control)->focused = v; break;
    default: break;
  }
}

// The text cursor stands on a focused check box's middle cell and is hidden otherwise.
void place_cursor(const DialogEntry *e) {
  if (e && e->kind == DLG_CHECK_BOX) {
    auto *c = static_cast<DlgCheckBox *>(e->control);
    win_goto(c->x + 2, c->y);
    plat().con_show_cursor(1);
  } else {
    // An edit field also lands here, because win_edit_field shows the cursor itself while it runs.
    plat().con_show_cursor(0);
  }
}

// Keeps the focus as an index into the entries, -1 for none. Handlers return 0 to keep the dialog
// open and anything else to end it.
struct Runner {
  DialogRecord *dlg;
  int focus = -1;

  DialogEntry *focused() { return focus >= 0 ? &dlg->entries[focus] : nullptr; }
  DlgButton *focused_button() {
    DialogEntry *e = focused();
    return e && e->kind == DLG_BUTTON ? static_cast<DlgButton *>(e->control) : nullptr;
  }

  void move_focus(int to) {
    // The -1 of a search that found nothing is ignored here, so callers can pass results of step
    // and step_on_row straight in.
    if (to < 0 || to == focus) return;
    // The old control must be cleared and redrawn before focus changes, since focused() looks it
    // up through that index.
    if (DialogEntry *old = focused()) {
      set_focus_flag(*old, false);
      if (old->kind == DLG_BUTTON) static_cast<DlgButton *>(old->control)->pressed = 0;
      draw_control(*old);
    }
    focus = to;
    set_focus_flag(*focused(), true);
    draw_control(*focused());
    place_cursor(focused());
  }

  int step(int from, int dir) const {
    int n = dlg->count;
    if (n <= 0) return -1;
    for (int k = 1; k <= n; ++k) {
      // The double remainder keeps the index in range when stepping backwards: from 0 with 3
      // entries, -1 becomes 2. The last round comes back to the starting entry, so a lone control
      // finds itself.
      int i = ((from + dir * k) % n + n) % n;
      if (focusable(dlg->entries[i])) return i;
    }
    return -1;
  }

  // Needs a valid focus, which on_key checks. It searches in entry order, not by column: in the
  // switches dialog entries 0 and 13 share a row, so Right goes from 0 to 13 and then wraps back
  // to 0.
  int step_on_row(int dir) const {
    int n = dlg->count, row = control_row(dlg->entries[focus]);
    for (int k = 1; k < n; ++k) {
      int i = ((focus + dir * k) % n + n) % n;
      if (focusable(dlg->entries[i]) && control_row(dlg->entries[i]) == row) return i;
    }
    return -1;
  }

  int entry_of_zone(int id) const {
    // With duplicate ids the first entry wins, so a click on the second control would act on the
    // first.
    for (int i = 0; i < dlg->count; ++i)
      if (focusable(dlg->entries[i]) && dlg->entries[i].id == id) return i;
    return -1;
  }

  void release_button() {
    DlgButton *b = focused_button();
    if (b && b->pressed) {
      b->pressed = 0;
      draw_control(*focused());
    }
  }

  // The dialog's result, or 0 while it goes on.
  int activate(bool by_keyboard) {
    DialogEntry *e = focused();
    if (!e) return 0;
    switch (e->kind) {
      case DLG_CHECK_BOX: {
        auto *c = static_cast<DlgCheckBox *>(e->control);
        c->set = c->set ? 0 : 1;
        draw_control(*e);
        place_cursor(e);
        return 0;
      }
      case DLG_EDIT: return KEY_ENTER;
      case DLG_BUTTON: {
        auto *b = static_cast<DlgButton *>(e->control);
        // A mouse press has already drawn the button down, but a key has not, so the press is
        // shown for a moment here.
        if (by_keyboard) {
          b->pressed = 1;
          draw_control(*e);
          plat().con_pause(100);
        }
        b->pressed = 0;
        draw_control(*e);
        return b->id;
      }
      default: return 0;
    }
  }

  int on_key(int code) {
    switch (code) {
      case KEY_SHIFT_TAB: case KEY_UP: move_focus(step(focus, -1)); return 0;
      case KEY_TAB: case KEY_DOWN: move_focus(step(focus, 1)); return 0;
      case KEY_RIGHT: if (focus >= 0) move_focus(step_on_row(1)); return 0;
      case KEY_LEFT: if (focus >= 0) move_focus(step_on_row(-1)); return 0;
      case KEY_ENTER: case KEY_SPACE: return activate(true);
      case KEY_ESC: return KEY_ESC;
      default: return 0;
    }
  }

  // A button acts on press and release, a check box on a click. An edit field just takes the
  // focus.
  int on_zone(const EventRecord &ev) {
    int target = entry_of_zone(ev.zone);
    if (target < 0) return 0;
    switch (ev.code) {
      case MOUSE_LEFT_DOWN:
        move_focus(target);
        if (DlgButton *b = focused_button()) {
          b->pressed = 1;
          draw_control(*focused());
        }
        return 0;
      case MOUSE_LEFT_UP:
        // The press moved the focus to its target, so a release over a different control does
        // nothing.
        if (target == focus && focused_button()) return activate(false);
        return 0;
      case MOUSE_LEFT_CLICK:
        move_focus(target);
        if (focused()->kind != DLG_EDIT) return activate(false);
        return 0;
      case MOUSE_LEFT_HELD: case MOUSE_DRAG:
        // Sliding onto another control lets the button up without choosing it.
        if (target != focus) release_button();
        return 0;
      default: return 0;
    }
  }
};

}  // namespace

// Check marks and edit buffers are changed in place and stay changed after Esc, so a caller that
// must be able to cancel needs its own copy.
int dialog_run(DialogRecord *dlg, int in_current) {
  WindowRecord *previous = win_current();
  WindowRecord *own = nullptr;
  if (!in_current) {
    own = win_open(dlg->x1, dlg->y1, dlg->x2, dlg->y2, dlg->flags, dlg->frame_colour,
                   dlg->text_colour);
    if (!own) return -1;
  }
  WindowRecord *w = win_current();
  if (!w) return -1;
  if (dlg->title) win_title(dlg->title, dlg->frame_colour);

  Runner run{dlg};
  // Records can outlive a run, as those of the switches dialog do, so flags left from the last
  // time are cleared before drawing.
  for (int i = 0; i < dlg->count; ++i) {
    DialogEntry &e = dlg->entries[i];
    set_focus_flag(e, false);
    if (e.kind == DLG_BUTTON) static_cast<DlgButton *>(e.control)->pressed = 0;
    draw_control(e);
  }

  HotZone zones[MAX_ZONES] = {};
  HotZoneList list{w->id, 0, zones};
  int ox = 0, oy = 0;
  win_to_local(0, 0, &ox, &oy);  // the text area's corner, negated
  for (int i = 0; i < dlg->count; ++i) {
    DialogEntry &e = dlg->entries[i];
    // Set before the skip below, so entries without a zone get their id too. Controls beyond the
    // zone limit stay reachable by keyboard.
    e.id = control_id(e);
    if (!focusable(e) || list.count == MAX_ZONES) continue;
    HotZone &z = zones[list.count++];
    z.id = e.id;
    switch (e.kind) {
      case DLG_BUTTON: {
        auto *b = static_cast<DlgButton *>(e.control);
        // Both ends are inclusive, so this takes in the shadow cell, and with it the place where
        // the pressed button is drawn.
        z.x1 = b->x; z.x2 = b->x + label_len(b->label) + 4; z.y1 = z.y2 = b->y;
        break;
      }
      case DLG_CHECK_BOX: {
        auto *c = static_cast<DlgCheckBox *>(e.control);
        // The label stands to the left of the box, so the zone runs from the label's start to the
        // closing bracket.
        z.x1 = c->label_x; z.x2 = c->x + 3; z.y1 = z.y2 = c->y;
        break;
      }
      default: {
        auto *f = static_cast<DlgEditField *>(e.control);
        z.x1 = f->x; z.x2 = f->x + f->length; z.y1 = z.y2 = f->y;
        break;
      }
    }
    // Turns window positions into screen cells: with the text area at column 10, ox is -10 and a
    // control at 3 lands on 13.
    z.x1 -= ox; z.x2 -= ox; z.y1 -= oy; z.y2 -= oy;
  }
  zone_push(&list);

  // The focus starts on the first entry that can take it (entry 0 in every built-in dialog).
  int first = dlg->count > 0 && focusable(dlg->entries[0]) ? 0 : (dlg->count > 0 ? run.step(0, 1) : -1);
  // With no control to focus, the mouse has no zones and Esc is the one key that ends the dialog.
  if (first >= 0) {
    run.focus = first;
    set_focus_flag(dlg->entries[first], true);
    draw_control(dlg->entries[first]);
  }
  place_cursor(run.focused());
  plat().con_flush_events();

  int result = 0;
  while (result == 0) {
    EventRecord ev{};
    DialogEntry *e = run.focused();
    // The field runs its own loop and hands back the event that ended it, which is then handled
    // like any other. The 1 lets the first typed character replace the old text; drawing is off
    // because draw_control has done it.
    if (e && e->kind == DLG_EDIT) {
      auto *f = static_cast<DlgEditField *>(e->control);
      win_edit_field(f->x, f->y, f->length, f->buffer, f->selected_colour, &f->position, 1, 0, 0,
                     &ev);
      place_cursor(run.focused());
    } else {
      get_event(&ev, w->id);
    }
    if (ev.kind == EVENT_KEY) {
      result = run.on_key(ev.code);
    } else if (ev.kind == EVENT_ZONE) {
      result = run.on_zone(ev);
    } else if (ev.kind == EVENT_MOUSE) {
      // These events fell outside the zones, so letting go there raises the button without
      // choosing it.
      if (ev.code == MOUSE_LEFT_UP || ev.code == MOUSE_LEFT_HELD || ev.code == MOUSE_DRAG)
        run.release_button();
    }
  }

  plat().con_show_cursor(0);
  zone_pop();
  // A borrowed window leaves own null and stays open for the caller to close.
  if (own) {
    win_close(own);
    if (previous) win_select(previous);
  }
  return result;
}
