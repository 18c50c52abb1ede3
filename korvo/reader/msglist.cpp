// The message list: a page of rows read header by header as they come into view (so that
// a large area costs one screen of headers), marks kept by message number (they survive
// the renumbering an erase brings), and the bulk commands over the marked messages.
#include "korvo/reader/msglist.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korvo/core/charset.h"
#include "korvo/core/console.h"
#include "korvo/core/dllist.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/core/switches.h"
#include "korvo/msg/msgcopy.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/platform/keys.h"
#include "korvo/reader/display.h"
#include "korvo/reader/help.h"
#include "korvo/reader/maint.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "korvo/ui/events.h"
#include "korvo/ui/picklist.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"

int list_hide_to = 0;

namespace {

// The marked messages' numbers, heap words, in the order they were marked; null until
// the first mark.
DlList *marked_messages = nullptr;
int list_running = 0;

// What a key or mouse event does to the list's run.
enum : int { LIST_LEAVE = 0, LIST_OPEN = 1, LIST_STAY = 2, LIST_RESTART = 3 };

// Erasing marked messages goes in groups: the area is counted again once per group, not
// once per message, and Esc is seen between messages.
constexpr size_t ERASE_GROUP = 512;

int W() { return console_info.cols; }
int H() { return console_info.rows; }
int sw(int word) { return reader_switches ? reader_switches->word[word] : 0; }
int page_rows() { return std::max(H() - 4, 1); }

// The list's run: the area, the page and the highlight.
struct ListRun {
  AreaRec *area = nullptr;
  const MsgDriver *driver = nullptr;
  WindowRecord *window = nullptr;
  std::vector<ListEntry> entries;  // entries[r] is list row r + 1, position top + r
  int top = 1;                     // the position on the first row
  int cur = 0;                     // the highlighted position, 0 in an empty area
  int count() const { return area->count; }
};
ListRun *run = nullptr;

int compare_number(const void *data, const void *key) {
  return *static_cast<const uint32_t *>(data) == *static_cast<const uint32_t *>(key) ? 0 : 1;
}

DlNode *find_mark(uint32_t number) {
  return marked_messages ? dl_find(marked_messages, &number, compare_number) : nullptr;
}

bool has_marks() { return marked_messages && !dl_is_empty(marked_messages); }

void add_mark(uint32_t number) {
  if (!marked_messages && !(marked_messages = dl_new())) return;
  uint32_t *word = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t)));
  if (!word) return;
  *word = number;
  if (DlNode *node = dl_node(word)) dl_append(marked_messages, node);
  else std::free(word);
}

void remove_mark(DlNode *node) {
  dl_unlink(marked_messages, node);
  std::free(dl_data(node));
  dl_free_node(node);
}

void free_marks() {
  if (!marked_messages) return;
  while (DlNode *node = dl_first(marked_messages)) remove_mark(node);
  dl_free(marked_messages);
  marked_messages = nullptr;
}

uint32_t mark_number(const DlNode *node) { return *static_cast<const uint32_t *>(dl_data(node)); }

const char *setting(int word) { return reader_settings ? reader_settings->word[word] : nullptr; }

void copy_cut(char *to, size_t size, const char *text) {
  std::snprintf(to, size, "%s", text ? text : "");
}

// A translated header text into an entry field.
void take_translated(char *to, size_t size, const char *text, const CharsetTable *table) {
  char *translated = translate_text(text ? text : "", table);
  copy_cut(to, size, translated);
  std::free(translated);
}

bool is_user(const char *name) {
  const char *user = setting(SET_USER_NAME);
  return user && *name && ci_strcmp(name, user) == 0;
}

// The number or position a row and the progress texts show.
unsigned long shown_number(uint32_t position, uint32_t number) {
  return sw(SW_REAL_MSGN) ? number : position;
}

// Row 0 with the area's description in ListTitle and the last row, both in MenuNorm.
void draw_top_line() {
  if (!main_window) return;
  PaintBatch paint;
  clear_prompt_rows();
  WindowRecord *previous = win_current();
  win_select(main_window);
  const AreaRec *area = current_area();
  win_put_text(2, 0, colour_of(COL_LIST_TITLE), area && area->description ? area->description : "");
  win_select(previous);
}

void draw_frame_and_headings() {
  PaintBatch paint;
  draw_frame(0, 1, W() - 1, H() - 2, 0, colour_of(COL_LIST_BDR), 0);
  const int title = colour_of(COL_LIST_TITLE);
  win_put_text(3, 0, title, "Msg");
  win_put_text(9, 0, title, "From");
  if (list_hide_to) {
    win_put_text(25, 0, title, "Subject");
  } else {
    win_put_text(25, 0, title, "To");
    win_put_text(41, 0, title, "Subject");
  }
}

void draw_row(int position) {
  if (position < run->top || position >= run->top + page_rows()) return;
  const int row = position - run->top + 1;
  format_list_line(&run->entries[static_cast<size_t>(row - 1)], row, position == run->cur);
}

void draw_everything() {
  draw_top_line();
  draw_frame_and_headings();
  draw_message_list(run->entries.data(), run->top);
}

// The highlight to position by one step (Up, Down, a click): the page scrolls by a row
// at its edges instead of being read again.
void step_to(int position) {
  if (run->count() <= 0) return;
  position = std::clamp(position, 1, run->count());
  if (position == run->cur) return;
  const int old = run->cur, rows = page_rows();
  run->cur = position;
  PaintBatch paint;
  if (position >= run->top && position < run->top + rows) {
    draw_row(old);
    draw_row(position);
    return;
  }
  std::vector<ListEntry> &e = run->entries;
  if (position == run->top - 1) {
    win_scroll(1, 1, W() - 2, rows, 0);
    std::rotate(e.begin(), e.begin() + rows - 1, e.begin() + rows);
    run->top = position;
    list_translate_chrs(position, &e[0]);
    draw_row(position);
    draw_row(old);
  } else if (position == run->top + rows) {
    win_scroll(1, 1, W() - 2, rows, 1);
    std::rotate(e.begin(), e.begin() + 1, e.begin() + rows);
    ++run->top;
    list_translate_chrs(position, &e[static_cast<size_t>(rows - 1)]);
    draw_row(position);
    draw_row(old);
  } else {
    run->top = position;
    draw_message_list(e.data(), run->top);
  }
}

// The highlight to position with that message on the first row (the page moves).
void page_to(int position) {
  if (run->count() <= 0) return;
  run->cur = run->top = std::clamp(position, 1, run->count());
  draw_message_list(run->entries.data(), run->top);
}

// After a command: the highlight within the area (on a message while there is one) and
// the list read again from it.
void after_command(int position) {
  run->cur = run->count() > 0 ? std::clamp(position, 1, run->count()) : 0;
  run->top = std::max(run->cur, 1);
  draw_everything();
}

void toggle_mark() {
  if (run->cur <= 0) return;
  ListEntry &entry = run->entries[static_cast<size_t>(run->cur - run->top)];
  const uint32_t number = entry.position ? entry.number : run->driver->pos_to_number(static_cast<uint32_t>(run->cur));
  if (DlNode *node = find_mark(number)) {
    remove_mark(node);
    entry.marked = 0;
  } else {
    add_mark(number);
    entry.marked = 1;
  }
  draw_row(run->cur);
  step_to(run->cur + 1);
}

// '+' marks every message (the old marks go first, so that none is marked twice), '-'
// none.
void mark_all(bool on) {
  free_marks();
  if (on)
    for (int position = 1; position <= run->count(); ++position)
      add_mark(run->driver->pos_to_number(static_cast<uint32_t>(position)));
  for (ListEntry &entry : run->entries) entry.marked = on && entry.position ? 1 : 0;
  draw_message_list(run->entries.data(), run->top);
}

// The highlighted message becomes the current one, read afresh by the command.
void make_current(int position) {
  run->area->current = position;
  current_msg = discard_message(current_msg);
}

void show_working(uint32_t position, uint32_t number) {
  char text[48];
  std::snprintf(text, sizeof text, "Working on message #%lu", shown_number(position, number));
  progress_text(text, 1);
}

// The marks in the order they were made: each message shown in the progress window and
// handed to step with its position (0 when it is gone), its mark removed; step's false,
// or Esc between messages, stops.
template <class Step>
void walk_marks(Step step) {
  bool go = true;
  while (go && has_marks()) {
    DlNode *node = dl_first(marked_messages);
    const uint32_t number = mark_number(node);
    const uint32_t position = run->driver->number_to_pos(number);
    show_working(position, number);
    go = step(position);
    remove_mark(node);
    go = go && has_marks() && !esc_pressed();
  }
}

// The marked messages erased after one question; the highlight then stands one before
// the first of them.
void erase_marked() {
  if (!confirm("Erase all selected messages?")) return;
  if (!progress_open(50, 6, "Deleting Messages", nullptr, 0, 0)) return;
  progress_text("Press Esc to interrupt", 2);
  status_line_frozen = 1;
  int first = 0;
  std::vector<uint32_t> group;
  walk_marks([&](uint32_t position) {
    if (position) {
      if (!first) first = static_cast<int>(position);
      group.push_back(position);
    }
    if (group.size() >= ERASE_GROUP) {
      erase_messages(group);
      group.clear();
    }
    return true;
  });
  erase_messages(group);
  status_line_frozen = 0;
  progress_close();
  after_command(first ? first - 1 : run->cur);
}

// The bulk transfer's progress: the message on row 1, and Esc stops before the next.
uint32_t transfer_stopped_at = 0;

bool transfer_step(uint32_t position) {
  if (esc_pressed()) {
    transfer_stopped_at = position;
    return false;
  }
  show_working(position, current_driver() ? current_driver()->pos_to_number(position) : position);
  return true;
}

// The marked messages moved or copied in one transfer to one target.
int transfer_marked(bool move) {
  const int target = choose_target_area(move ? "Move To Area" : "Copy To Area");
  if (target < 0) return 0;
  std::vector<uint32_t> positions;
  std::vector<std::pair<uint32_t, DlNode *>> marks;
  for (DlNode *node = dl_first(marked_messages); node; node = dl_next(node)) {
    const uint32_t position = run->driver->number_to_pos(mark_number(node));
    marks.push_back({position, node});
    if (position) positions.push_back(position);
  }
  if (!progress_open(50, 6, move ? " Moving Messages" : " Copying Messages", nullptr, 0, 0)) return 0;
  progress_text("Press Esc to stop", 2);
  transfer_stopped_at = 0;
  transfer_to_area(positions, target, move, transfer_step);
  progress_close();
  // What was reached is done, whatever became of it; the positions a stop left stay
  // marked.
  for (const auto &[position, node] : marks)
    if (!transfer_stopped_at || position < transfer_stopped_at) remove_mark(node);
  if (positions.empty()) return 0;
  const uint32_t first = *std::min_element(positions.begin(), positions.end());
  return !transfer_stopped_at || first < transfer_stopped_at ? static_cast<int>(first) : 0;
}

// Redirect and forward of the marked messages, one header dialog each; the target is
// chosen at the first and kept for the rest.
int pass_on_marked(int kind) {
  if (!progress_open(50, 6, kind == LIST_REDIRECT ? " Redirecting Messages" : " Forwarding Messages", nullptr,
                     0, 0))
    return 0;
  progress_text("Press Esc to stop", 2);
  int target = -1, first = 0;
  walk_marks([&](uint32_t position) {
    if (!position) return true;
    make_current(static_cast<int>(position));
    win_select(main_window);
    target = list_command(kind, target);
    win_select(run->window);
    if (target < 0) return false;
    if (!first) first = static_cast<int>(position);
    return true;
  });
  progress_close();
  return first;
}

// Alt-M: the command chosen from a small list, on the marked messages or else on the
// highlighted one.
void move_marked_or_highlighted() {
  static const char *const texts[] = {"Move Message(s)", "Copy Message(s)", "Redirect Message(s)",
                                      "Forward Message(s)"};
  char *lines[5] = {};
  for (int i = 0; i < 4; ++i) lines[i] = const_cast<char *>(texts[i]);
  const int w = W(), h = H();
  const int kind = pick_list(w / 2 - 10, h / 2 - 1, w / 2 + 9, h / 2 + 2, lines, 0, 0, nullptr);
  if (kind < 0) return;
  if (run->cur <= 0) return;
  status_line_frozen = 1;
  int back_to = run->cur;
  if (!has_marks()) {
    make_current(run->cur);
    win_select(main_window);
    list_command(kind, -1);
    win_select(run->window);
  } else {
    const int first = kind == LIST_MOVE || kind == LIST_COPY ? transfer_marked(kind == LIST_MOVE)
                                                             : pass_on_marked(kind);
    if (first) back_to = first - 1;
  }
  status_line_frozen = 0;
  after_command(back_to);
}

void erase_marked_or_highlighted() {
  if (run->cur <= 0) return;
  if (has_marks()) {
    erase_marked();
    return;
  }
  make_current(run->cur);
  erase_current();
  after_command(run->cur);
}

int on_key(int code) {
  const int rows = page_rows();
  switch (code) {
    case KEY_UP: step_to(run->cur - 1); break;
    case KEY_DOWN: step_to(run->cur + 1); break;
    case KEY_PGUP: page_to(run->cur != run->top ? run->top : run->cur - (H() - 5)); break;
    case KEY_PGDN: page_to(std::min(run->top + rows - 1, run->count())); break;
    case KEY_HOME: page_to(1); break;
    case KEY_END: page_to(run->count()); break;
    case KEY_ENTER:
      if (run->cur <= 0) break;
      run->area->current = run->cur;
      return LIST_OPEN;
    case KEY_ESC:
    case KEY_ALT_X: return LIST_LEAVE;
    case KEY_SPACE: toggle_mark(); break;
    case '+': mark_all(true); break;
    case '-': mark_all(false); break;
    case KEY_ALT_S:
      list_hide_to = !list_hide_to;
      draw_frame_and_headings();
      draw_message_list(run->entries.data(), run->top);
      break;
    case KEY_ALT_H: help_show(HELP_MESSAGE_LIST); break;
    case KEY_DEL: erase_marked_or_highlighted(); break;
    case KEY_ALT_M: move_marked_or_highlighted(); break;
    default: break;
  }
  return LIST_STAY;
}

int on_mouse(const EventRecord &ev) {
  const int rows = page_rows();
  const bool in_columns = ev.x >= 1 && ev.x <= W() - 2;
  const int row = ev.y - 1;  // the list window starts on screen row 1
  const int position = run->top + row - 1;
  const bool on_line = in_columns && row >= 1 && row <= rows && position <= run->count();
  if (ev.code == MOUSE_LEFT_DOWN || ev.code == MOUSE_LEFT_HELD || ev.code == MOUSE_LEFT_UP) {
    if (on_line) step_to(position);
    else if (in_columns && row == 0 && ev.code != MOUSE_LEFT_UP) step_to(run->cur - 1);
    else if (in_columns && row == rows + 1 && ev.code != MOUSE_LEFT_UP) step_to(run->cur + 1);
  } else if (ev.code == MOUSE_LEFT_CLICK && on_line) {
    // The click that ends a press opens the message: a release alone only moves the
    // highlight, so that no click is left over for the screen that follows.
    step_to(position);
    return on_key(KEY_ENTER);
  }
  return LIST_STAY;
}

// One showing of the list from position; LIST_RESTART after a screen change, position
// then holding the highlight.
int show_list(ListRun &r, int *position) {
  r.entries.assign(static_cast<size_t>(H()), ListEntry{});
  r.cur = r.count() > 0 ? std::clamp(*position, 1, r.count()) : 0;
  r.top = std::max(r.cur, 1);
  WindowRecord *previous = win_current();
  r.window = win_open(0, 1, W() - 1, H() - 2, WIN_NO_FRAME | WIN_NO_SAVE, colour_of(COL_LIST_BDR),
                      colour_of(COL_LIST_NORM));
  if (!r.window) return LIST_LEAVE;
  draw_everything();
  int result = LIST_STAY;
  while (result == LIST_STAY) {
    EventRecord ev{};
    get_event(&ev, r.window->id);
    if (ev.kind == EVENT_KEY) {
      result = on_key(ev.code);
    } else if (ev.kind == EVENT_MOUSE || ev.kind == EVENT_ZONE) {
      result = on_mouse(ev);
    } else if (ev.kind == EVENT_SCREEN) {
      *position = r.cur;
      result = LIST_RESTART;
    }
  }
  win_close(r.window);
  r.window = nullptr;
  if (previous) win_select(previous);
  return result;
}

}  // namespace

void list_translate_chrs(int position, ListEntry *entry) {
  *entry = ListEntry{};
  const MsgDriver *d = current_driver();
  MsgRec *header = d && position > 0 ? d->read_header(static_cast<uint32_t>(position), READ_LINKS_OPEN) : nullptr;
  if (!header) return;
  const char *assumed = setting(SET_ASSUME_CHARSET);
  std::string charset = assumed ? assumed : "ASCII";
  int level = 2;
  while (char *line = d->get_text_line()) {
    if (line[0] == '\1' && std::strncmp(line + 1, "CHRS:", 5) == 0) {
      char *words[3];
      if (split_line(line + 6, words, 2) >= 1) {
        const int named_level = words[1] ? std::atoi(words[1]) : 2;
        if (read_table_exists(words[0], named_level) || !assumed) {
          charset = words[0];
          level = named_level;
        }
      }
    }
    std::free(line);
  }
  d->close_msg();
  const CharsetTable *table = find_read_table(charset.c_str(), level);
  take_translated(entry->subject, sizeof entry->subject, header->subject, table);
  take_translated(entry->to, sizeof entry->to, header->to, table);
  take_translated(entry->from, sizeof entry->from, header->from, table);
  entry->position = position;
  entry->number = header->number;
  entry->to_net = header->destination.net;
  entry->to_node = header->destination.node;
  entry->from_net = header->origin.net;
  entry->from_node = header->origin.node;
  entry->times_read = static_cast<int>(header->times_read);
  entry->marked = find_mark(header->number) ? 1 : 0;
  release_message(header);
}

void format_list_line(const ListEntry *entry, int row, int highlighted) {
  const int width = W() - 2;
  PaintBatch paint;
  if (!entry->position) {
    win_fill(1, row, width, row, colour_of(highlighted ? COL_LIST_SELECT : COL_LIST_NORM));
    return;
  }
  const char mark = entry->marked ? console_info.glyphs[GLYPH_RIGHT] : ' ';
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%5lu %c", shown_number(static_cast<uint32_t>(entry->position), entry->number),
                mark);
  char line[256];
  if (list_hide_to)
    std::snprintf(line, sizeof line, "%c%s%-15.15s %-70s", entry->times_read > 0 ? '*' : ' ', prefix, entry->from,
                  entry->subject);
  else
    std::snprintf(line, sizeof line, "%c%s%-15.15s %-15.15s %-70s", entry->times_read > 0 ? '*' : ' ', prefix,
                  entry->from, entry->to, entry->subject);
  // The mark's place is known; any other control byte of a header shows as a blank.
  const size_t mark_at = 1 + std::strlen(prefix) - 1;
  for (size_t i = 0; line[i]; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if ((c < 0x20 || c == 0x7F) && i != mark_at) line[i] = ' ';
  }
  const int colour = highlighted                                ? colour_of(COL_LIST_SELECT)
                     : is_user(entry->from) || is_user(entry->to) ? colour_of(COL_LIST_INFO)
                                                                  : colour_of(COL_LIST_NORM);
  win_put_field(1, row, width, colour, line);
  const char mark_text[2] = {line[mark_at], '\0'};
  win_put_text(1 + static_cast<int>(mark_at), row, colour | WIN_ALT_COLOUR, mark_text);
}

void draw_message_list(ListEntry *entries, int position) {
  PaintBatch paint;
  const int rows = page_rows();
  const int count = current_area() ? current_area()->count : 0;
  for (int row = 1; row <= rows; ++row, ++position) {
    ListEntry &entry = entries[row - 1];
    if (position >= 1 && position <= count) {
      list_translate_chrs(position, &entry);
      format_list_line(&entry, row, run && position == run->cur);
    } else {
      entry = ListEntry{};
      win_fill(1, row, W() - 2, row, colour_of(COL_LIST_NORM));
    }
  }
}

int list_command(int kind, int target) {
  const bool dialog = kind == LIST_REDIRECT || kind == LIST_FORWARD;
  if (dialog) draw_header_labels();
  int result = -1;
  switch (kind) {
    case LIST_MOVE: result = move_to_area(target); break;
    case LIST_COPY: result = copy_to_area(target); break;
    case LIST_REDIRECT: result = redirect_to_area(target); break;
    case LIST_FORWARD: result = forward_to_area(target); break;
    default: break;
  }
  draw_top_line();
  if (dialog && run && main_window) {
    // The header dialog wrote over the list's top rows.
    WindowRecord *previous = win_current();
    win_select(main_window);
    {
      PaintBatch paint;
      win_fill(0, 1, W() - 1, 5, colour_of(COL_LIST_NORM));
    }
    win_select(run->window);
    draw_frame_and_headings();
    win_select(previous);
  }
  return result;
}

int message_list() {
  AreaRec *area = current_area();
  if (list_running || !area || !area->open || !current_driver() || !main_window) return 0;
  ListRun r;
  r.area = area;
  r.driver = current_driver();
  // However the list ends, its marks go with it.
  struct Running {
    explicit Running(ListRun *r) {
      list_running = 1;
      run = r;
    }
    ~Running() {
      free_marks();
      run = nullptr;
      list_running = 0;
    }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;
  } running(&r);
  int position = area->current;
  int result;
  while ((result = show_list(r, &position)) == LIST_RESTART) {
    // The new size: marks and rows go, the list starts again where it stood.
    free_marks();
    relayout_screen();
    screen_changed = 1;
  }
  // The list covered the whole screen: what follows draws its own again, the message
  // read anew.
  current_msg = discard_message(current_msg);
  clear_screen_area();
  draw_status_line();
  return result == LIST_OPEN ? 1 : 0;
}
