// The read loop: the current message on the screen, each event turned into a command
// through the fixed keys, the key tables, the hot zones and the main menu, and the message
// read again only when the position changed or a command let it go.
#include "korvo/reader/readloop.h"

#include "korvo/core/records.h"
#include "korvo/editor/lines.h"
#include "korvo/msg/readmsg.h"
#include "korvo/platform/keys.h"
#include "korvo/reader/commands.h"
#include "korvo/reader/display.h"
#include "korvo/reader/state.h"
#include "korvo/ui/dialog.h"
#include "korvo/ui/events.h"
#include "korvo/ui/picklist.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"

namespace {

bool no_messages(const AreaRec *area) { return !area || !area->open || area->count == 0; }

void read_current(AreaRec *area) {
  current_msg = discard_message(current_msg);
  if (no_messages(area)) return;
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
    case KEY_PGDN: page_down(); return;
    case KEY_PGUP: page_up(); return;
    case KEY_UP: cmd_up(); return;
    case KEY_DOWN: cmd_down(); return;
    default: break;
  }
  if (code >= '0' && code <= '9') {
    jump_dialog(code - '0');
    return;
  }
  run_reader_key(code);
}

void on_zone(const EventRecord &ev) {
  if (ev.code == MOUSE_LEFT_DOWN || ev.code == MOUSE_LEFT_HELD) {
    switch (ev.zone) {
      case ZONE_NEXT: cmd_next(); break;
      case ZONE_PREVIOUS: cmd_previous(); break;
      case ZONE_SCROLL_BACK: cmd_up(); break;
      case ZONE_SCROLL_ON: cmd_down(); break;
      default: break;
    }
  } else if (ev.code == MOUSE_LEFT_CLICK) {
    if (ev.zone == ZONE_REPLIES) cmd_link_to();
    else if (ev.zone == ZONE_REPLY_TO) cmd_link_from();
  }
}

// A press on the main menu in the last 28 columns of row 0.
void on_mouse(EventRecord &ev) {
  if (ev.code != MOUSE_LEFT_DOWN || ev.y != 0 || ev.x < console_info.cols - 28) return;
  if (menu_run(&main_menu, &ev, 0) == MENU_QUIT) reader_state = READER_TO_AREAS;
}

}  // namespace

void read_loop() {
  if (screen_changed) {
    screen_changed = 0;
    relayout_screen();
    EdSetMargins();
    draw_status_line();
  }
  draw_header_labels();
  reader_state = READER_STAY;
  read_current(current_area());
  if (no_messages(current_area()) || !current_msg) {
    clear_message_area();
    draw_header(nullptr);
    message_box(" Notice ", "There are no messages stored in this area", "  Ok  ", nullptr, nullptr);
  }
  bool draw = true;
  for (;;) {
    if (reader_state != READER_STAY) return;
    // A command may have changed the area (next_area, prev_area): it is taken anew each turn.
    AreaRec *area = current_area();
    if (draw || no_messages(area) || !current_msg) {
      draw_screen(area);
      draw = false;
    }
    shown_position = area ? area->current : 0;
    EventRecord ev{};
    get_event(&ev, main_window ? main_window->id : 0);
    last_event_code = ev.code;
    switch (ev.kind) {
      case EVENT_MOUSE: on_mouse(ev); break;
      case EVENT_KEY: on_key(ev.code); break;
      case EVENT_ZONE: on_zone(ev); break;
      case EVENT_SCREEN:
        if (reader_state == READER_STAY) reader_state = READER_REENTER;
        if (no_messages(current_area())) return;
        break;
      default: break;
    }
    area = current_area();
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
