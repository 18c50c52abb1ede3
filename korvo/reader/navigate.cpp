// Moving through the current area by position, along reply links, and to the next or
// previous area with unread messages; the jump dialog.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korvo/core/groups.h"
#include "korvo/core/records.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/platform/keys.h"
#include "korvo/reader/commands.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "korvo/ui/dialog.h"
#include "korvo/ui/events.h"
#include "korvo/ui/picklist.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"

namespace {

int32_t *sw() { return reader_switches->word; }

// A link that names a message of the area: a damaged base may hold any number.
bool in_area(const AreaRec *area, uint32_t position) {
  return position >= 1 && position <= static_cast<uint32_t>(area->count);
}

// The current area when it holds messages; null otherwise (the commands do nothing).
AreaRec *area_with_messages() {
  AreaRec *area = current_area();
  return area && area->open && area->count > 0 ? area : nullptr;
}

// Moves to a position and lets lastread and home follow, as the linear moves do.
void go_to(AreaRec *area, int32_t position) {
  area->current = position;
  area->lastread = std::min(position, area->count);
  home_position = position;
}

// Follows a reply link: lastread only ever moves forward along a thread.
void follow(AreaRec *area, uint32_t link) {
  area->current = static_cast<int32_t>(link);
  area->lastread = std::max(area->lastread, area->current);
}

bool has_unread(const AreaRec &area) {
  return !(area.flags2 & AREA2_SCANNED) || area.count > area.lastread;
}

// Walks the visible list from the line after (step +1) or before (step -1) line, wrapping,
// over the lines that hold an area, until one is accepted: that line, or -1 when the walk
// came back to line.
template <typename Stop>
int walk_areas(int line, int step, Stop stop) {
  const int length = sw()[SW_VIEW_LENGTH];
  for (int n = 1; n < length; ++n) {
    const int at = ((line + step * n) % length + length) % length;
    if (area_view[at] >= 0 && stop(at)) return at;
  }
  return -1;
}

void open_line(int line) {
  open_area_at(line);
  apply_area_identity();
}

}  // namespace

void cmd_next() {
  search_backwards = 0;
  AreaRec *area = current_area();
  if (!area) return;
  if (area->current < area->count) {
    ++area->current;
  } else if (sw()[SW_RIGHT_NEXT_UNREAD]) {
    cmd_next_area();
    area = current_area();
    if (!area) return;
  }
  area->lastread = std::min(area->current, area->count);
  home_position = area->current;
}

void cmd_previous() {
  search_backwards = 1;
  AreaRec *area = current_area();
  if (!area) return;
  if (area->current > 1) --area->current;
  home_position = area->current;
}

void cmd_last() {
  AreaRec *area = current_area();
  if (!area) return;
  area->current = std::min(area->lastread, area->count);
  home_position = area->current;
}

void cmd_first() {
  AreaRec *area = area_with_messages();
  // The scan puts the area's first position in its scan mark.
  if (area) area->current = std::max(area->scan_mark, 1);
}

void cmd_slast() {
  AreaRec *area = area_with_messages();
  if (area) go_to(area, area->count);
}

void cmd_astart() {
  AreaRec *area = area_with_messages();
  if (area) go_to(area, std::min(area_start_position, area->count));
}

void cmd_home() {
  AreaRec *area = area_with_messages();
  if (!area) return;
  back_position = area->current;
  area->current = home_position;
  area->lastread = std::min(area->count, home_position);
}

void cmd_back() {
  AreaRec *area = area_with_messages();
  if (area) go_to(area, back_position);
}

void cmd_link_from() {
  AreaRec *area = area_with_messages();
  if (area && current_msg && in_area(area, current_msg->reply_to))
    area->current = static_cast<int32_t>(current_msg->reply_to);
}

void cmd_u_next() {
  AreaRec *area = area_with_messages();
  if (!area || !current_msg || !in_area(area, current_msg->replies[0])) return;
  back_position = area->current;
  follow(area, current_msg->replies[0]);
}

void cmd_link_to() {
  AreaRec *area = area_with_messages();
  if (!area || !current_msg) return;
  std::vector<uint32_t> links;
  for (uint32_t link : current_msg->replies)
    if (link && in_area(area, link)) links.push_back(link);
  if (links.empty()) return;
  if (links.size() == 1) {
    follow(area, links[0]);
    return;
  }
  const MsgDriver *driver = current_driver();
  if (!driver) return;
  std::vector<std::string> texts;
  for (uint32_t link : links) {
    MsgRec *header = driver->read_header(link, READ_LINKS_CLOSE);
    if (!header) continue;
    char line[48];
    std::snprintf(line, sizeof line, "%5ld : %.22s", static_cast<long>(link),
                  header->from ? header->from : "");
    texts.emplace_back(line);
    release_message(header);
  }
  if (texts.empty()) return;
  std::vector<char *> lines;
  for (std::string &t : texts) lines.push_back(t.data());
  lines.push_back(nullptr);
  const int W = console_info.cols, H = console_info.rows;
  const int first_row = 9;
  const int last_row = std::max(first_row, std::min(first_row + static_cast<int>(texts.size()) - 1, H - 2));
  const int chosen = pick_list(W - 43, first_row, W - 6, last_row, lines.data(), 0, 0, "");
  if (chosen < 0) return;
  follow(area, static_cast<uint32_t>(std::strtoul(texts[static_cast<size_t>(chosen)].c_str(), nullptr, 10)));
}

void cmd_next_area() {
  if (sw()[SW_VIEW_LENGTH] < 2) return;
  const int line = sw()[SW_VIEW_POSITION];
  const int found = walk_areas(line, 1, [](int at) { return has_unread(area_table[area_view[at]]); });
  if (found >= 0) {
    open_line(found);
    return;
  }
  message_box(" Notice ", "There are no more unread messages in this area", "Ok", nullptr, nullptr);
  open_line(line);
}

void cmd_prev_area() {
  if (sw()[SW_VIEW_LENGTH] < 2) return;
  const int line = sw()[SW_VIEW_POSITION];
  int found = walk_areas(line, -1, [](int at) { return has_unread(area_table[area_view[at]]); });
  // Without unread mail the area just before this one.
  if (found < 0) found = walk_areas(line, -1, [](int) { return true; });
  open_line(found >= 0 ? found : line);
}

void jump_dialog(int digit) {
  AreaRec *area = area_with_messages();
  if (!area) return;
  WindowRecord *previous = win_current();
  const DialogColours &c = dialog_colours;
  WindowRecord *window = win_open_centred(30, 6, WIN_SHADOW | WIN_INSET, c.input_border, c.input_normal);
  if (!window) return;
  constexpr int FIELD_X = 11, FIELD_LENGTH = 6;
  {
    PaintBatch paint;
    win_title(" Jump to Message ", c.input_border);
    win_put_text(1, 1, c.input_normal, "Message #");
  }
  char number[FIELD_LENGTH + 1] = "";
  if (digit >= 1 && digit <= 9) number[0] = static_cast<char>('0' + digit);
  int position = static_cast<int>(std::strlen(number));
  long chosen = 0;
  for (;;) {
    EventRecord ev{};
    const int code = win_edit_field(FIELD_X, 1, FIELD_LENGTH, number, c.input_edit, &position, 0, 0, 1, &ev);
    if (ev.kind != EVENT_KEY) continue;
    if (code == KEY_ESC) break;
    if (code != KEY_ENTER) continue;
    char *end = nullptr;
    const long n = std::strtol(number, &end, 10);
    // Anything but digits is no number: the dialog stays, as for one above the count.
    if (*end || n > area->count) continue;
    if (n >= 1) chosen = n;
    break;
  }
  win_close(window);
  if (previous) win_select(previous);
  if (chosen) go_to(area, static_cast<int32_t>(chosen));
}

void cmd_jump() { jump_dialog(0); }
