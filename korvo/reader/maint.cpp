// Erase, copy and move of the read loop and the message list, and the move menu, over
// message handling's transfers: a copy counts only once it reads back as written, and an
// original goes only after that.
#include "korvo/reader/maint.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "korvo/core/console.h"
#include "korvo/core/groups.h"
#include "korvo/core/records.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/msgcopy.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/readmsg.h"
#include "korvo/reader/display.h"
#include "korvo/reader/picker.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "korvo/ui/dialog.h"
#include "korvo/ui/picklist.h"
#include "korvo/ui/window.h"

namespace {

int32_t *sw() { return reader_switches->word; }

// The line of the visible list that holds the area, else the list position.
int view_line_of(int area_index) {
  for (int32_t line = 0; line < sw()[SW_VIEW_LENGTH]; ++line)
    if (area_view[line] == area_index) return line;
  return sw()[SW_VIEW_POSITION];
}

// Every area in the visible list while a target is chosen: the group filter and the list
// position come back afterwards.
class AllAreasShown {
 public:
  AllAreasShown() : line_(sw()[SW_VIEW_POSITION]), group_(select_group(0)) {
    sw()[SW_VIEW_POSITION] = view_line_of(sw()[SW_CURRENT_AREA]);
  }
  ~AllAreasShown() {
    select_group(group_);
    sw()[SW_VIEW_POSITION] = line_;
  }
  AllAreasShown(const AllAreasShown &) = delete;
  AllAreasShown &operator=(const AllAreasShown &) = delete;

 private:
  int32_t line_;
  int group_;
};

// Why a message did not arrive, for the sentences below.
const char *reason_of(int outcome) {
  switch (outcome) {
    case COPY_UNREADABLE: return "it could not be read";
    case COPY_WRITE_FAILED: return "the copy could not be written";
    case COPY_MISMATCH: return "the copy read back wrong";
    case COPY_NO_TARGET: return "the area could not be opened";
    case COPY_NOT_ERASED: return "copied, but not erased";
    default: return "";
  }
}

void error_box(const char *text) { message_box(" Error ", text, "  Ok  ", nullptr, nullptr); }

// One box for what did not arrive: how many of how many, and the first reason.
void report_failures(int failed, int first_failure, size_t total, bool move) {
  char text[128];
  if (total == 1)
    std::snprintf(text, sizeof text, move ? "The message stays here: %s." : "The message was not copied: %s.",
                  reason_of(first_failure));
  else
    std::snprintf(text, sizeof text, move ? "%d of %zu messages stay here: %s." : "%d of %zu messages not copied: %s.",
                  failed, total, reason_of(first_failure));
  error_box(text);
}

bool has_messages(const AreaRec *area) { return area && area->open && area->count > 0; }

// Copy and move of the current message.
int copy_or_move(int target, bool move) {
  AreaRec *area = current_area();
  const MsgDriver *d = current_driver();
  if (!has_messages(area) || !d) return -1;
  const uint32_t position = command_position();
  current_msg = discard_message(current_msg);
  if (target < 0) target = choose_target_area(move ? "Move To Area" : "Copy To Area");
  if (target < 0) return -1;
  return transfer_to_area({position}, target, move, nullptr) == 1 ? target : -1;
}

}  // namespace

uint32_t command_position() {
  const AreaRec *area = current_area();
  const MsgDriver *d = current_driver();
  if (!area || !d) return 0;
  uint32_t position = area->current > 0 ? static_cast<uint32_t>(area->current) : 1;
  if (current_msg && d->pos_to_number(position) != current_msg->number)
    if (const uint32_t at = d->number_to_pos(current_msg->number)) position = at;
  return position;
}

MsgRec *read_quietly(uint32_t position, bool raw) {
  const int mark = mark_on_read;
  mark_on_read = 0;
  raw_read_flag = raw ? 1 : 0;
  MsgRec *m = read_message(position);
  mark_on_read = mark;
  return m;
}

int choose_target_area(const char *title) {
  AllAreasShown all;
  const int line = choose_area(title, sw()[SW_VIEW_POSITION]);
  if (area_choice_cancelled || line < 0 || line >= sw()[SW_VIEW_LENGTH] || area_view[line] < 0) return -1;
  return area_view[line];
}

int transfer_to_area(const std::vector<uint32_t> &positions, int target, bool move,
                     bool (*progress)(uint32_t position)) {
  if (target == sw()[SW_CURRENT_AREA]) {
    message_box(" Notice ", positions.size() == 1 ? "The message is in that area already."
                                                  : "The messages are in that area already.",
                "  Ok  ", nullptr, nullptr);
    return 0;
  }
  const std::vector<int> outcomes = transfer_messages(positions, target, move ? MOVE_MESSAGE : COPY_MESSAGE,
                                                      reader_dialogs.switch_area, progress);
  int stored = 0, failed = 0, first_failure = COPY_STORED;
  for (int outcome : outcomes) {
    if (outcome == COPY_STORED) {
      ++stored;
    } else if (outcome != COPY_STOPPED) {
      if (!failed++) first_failure = outcome;
    }
  }
  if (failed) report_failures(failed, first_failure, positions.size(), move);
  return stored;
}

void erase_current() {
  AreaRec *area = current_area();
  const MsgDriver *d = current_driver();
  if (!has_messages(area) || !d) return;
  const uint32_t position = command_position();
  if (!current_msg) {
    // Only whether it is there: nothing is marked received on a message about to go.
    MsgRec *there = read_quietly(position, false);
    if (!there) return;
    free_message(there);
  }
  if (!confirm("Erase Message?")) return;
  current_msg = discard_message(current_msg);
  if (!erase_message(position)) error_box("The message could not be erased.");
}

int copy_to_area(int target) { return copy_or_move(target, false); }

int move_to_area(int target) { return copy_or_move(target, true); }

void move_copy_menu() {
  if (!has_messages(current_area())) return;
  enum : int { MOVE = 1, COPY, REDIRECT, FORWARD };
  MenuItem items[] = {
      {MOVE, MENU_RETURNS, nullptr, nullptr, "Move Message", 'm', 0, 0},
      {COPY, MENU_RETURNS, nullptr, nullptr, "Copy Message", 'c', 1, 0},
      {REDIRECT, MENU_RETURNS, nullptr, nullptr, "Redirect Message", 'r', 2, 0},
      {FORWARD, MENU_RETURNS, nullptr, nullptr, "Forward Message", 'f', 3, 0},
  };
  const int w = console_info.cols, h = console_info.rows;
  MenuRecord menu = {w / 2 - 10, h / 2 - 3, w / 2 + 9, h / 2 + 2, MENU_PULLDOWN, WIN_SHADOW, 0, 1, 18, -1, 4,
                     items};
  switch (menu_run(&menu, nullptr, 0)) {
    case MOVE: move_to_area(-1); break;
    case COPY: copy_to_area(-1); break;
    case REDIRECT: redirect_to_area(-1); break;
    case FORWARD: forward_to_area(-1); break;
    default: break;
  }
  // The chooser took row 0 and the header dialog the header rows: all of it again, with
  // the message read anew where it stands now.
  draw_status_line();
  draw_header_labels();
  current_msg = discard_message(current_msg);
}
