// The read loop over the display's own moves. Its commands (the key tables, the bindings
// by name, the hot zones that change messages) come with the command table.
#include "korvo/reader/readloop.h"

#include "korvo/core/records.h"
#include "korvo/msg/readmsg.h"
#include "korvo/platform/keys.h"
#include "korvo/reader/display.h"
#include "korvo/reader/state.h"
#include "korvo/ui/dialog.h"
#include "korvo/ui/events.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"

namespace {

bool no_messages(const AreaRec *area) { return !area || !area->open || area->count == 0; }

void lay_out_again() {
  screen_changed = 0;
  relayout_screen();
  draw_status_line();
}

void read_current(AreaRec *area) {
  current_msg = discard_message(current_msg);
  if (!area || !area->open || area->count <= 0) return;
  // A base without lastread information (Hudson) may open at position 0: its messages are
  // shown from the first, not reported missing.
  if (area->current == 0) area->current = 1;
  current_msg = read_message(static_cast<uint32_t>(area->current));
}

void draw_screen(const AreaRec *area) {
  PaintBatch paint;
  if (!current_msg || no_messages(area)) clear_message_area();
  draw_header(current_msg);
  if (current_msg) draw_text_lines(current_msg->first_line, TEXT_FIRST_ROW);
}

void on_key(int code) {
  switch (code) {
    case KEY_SPACE:
    case KEY_PGDN: page_down(); break;
    case KEY_PGUP: page_up(); break;
    case KEY_UP: cmd_up(); break;
    case KEY_DOWN: cmd_down(); break;
    case KEY_ESC:
    case KEY_ALT_A:
    case KEY_ALT_X: cmd_exit(); break;
    default: break;
  }
}

void on_zone(const EventRecord &ev) {
  if (ev.code != MOUSE_LEFT_DOWN && ev.code != MOUSE_LEFT_HELD) return;
  if (ev.zone == ZONE_SCROLL_BACK) cmd_up();
  else if (ev.zone == ZONE_SCROLL_ON) cmd_down();
}

}  // namespace

void cmd_exit() { reader_state = READER_TO_AREAS; }

void read_loop() {
  if (screen_changed) lay_out_again();
  draw_header_labels();
  reader_state = READER_STAY;
  AreaRec *area = current_area();
  read_current(area);
  if (no_messages(area) || !current_msg) {
    clear_message_area();
    draw_header(nullptr);
    message_box(" Notice ", "There are no messages stored in this area", "  Ok  ", nullptr, nullptr);
  }
  bool draw = true;
  for (;;) {
    if (reader_state != READER_STAY) return;
    if (draw || no_messages(area) || !current_msg) {
      draw_screen(area);
      draw = false;
    }
    shown_position = area ? area->current : 0;
    EventRecord ev{};
    get_event(&ev, main_window ? main_window->id : 0);
    last_event_code = ev.code;
    if (ev.kind == EVENT_KEY) {
      on_key(ev.code);
    } else if (ev.kind == EVENT_ZONE) {
      on_zone(ev);
    } else if (ev.kind == EVENT_SCREEN) {
      if (reader_state == READER_STAY) reader_state = READER_REENTER;
      if (no_messages(area)) return;
    }
    if (screen_changed) {
      if (reader_state == READER_STAY) reader_state = READER_REENTER;
      if (no_messages(area)) return;
    }
    if (no_messages(area)) {
      if (reader_state != READER_STAY) return;
      continue;
    }
    if (current_msg && area->current == shown_position && area->current != 0) {
      if (reader_state != READER_STAY) return;
      continue;
    }
    current_msg = discard_message(current_msg);
    if (area->current == 0) area->current = 1;
    if (area->open) {
      current_msg = read_message(static_cast<uint32_t>(area->current));
      draw = true;
    } else if (reader_state != READER_STAY) {
      return;
    }
  }
}
