// The keyword searches and the personal mail scan: one walk over the positions of the
// current area (search_area), and around it the frame every command shares: the progress
// window, Esc, and the hit shown as the current message.
#include "korvo/reader/search.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "korvo/core/charset.h"
#include "korvo/core/groups.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/readmsg.h"
#include "korvo/platform/keys.h"
#include "korvo/reader/display.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "korvo/ui/dialog.h"
#include "korvo/ui/events.h"
#include "korvo/ui/uiplat.h"

int pmail_running = -1;
int32_t pmail_start_line = 0;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int SEARCH_TEXT_LENGTH = 64;
// The text each command searched for last.
char hdrsearch_text[SEARCH_TEXT_LENGTH + 1];
char search_text[SEARCH_TEXT_LENGTH + 1];
char cur_pmail_text[SEARCH_TEXT_LENGTH + 1];
char pmail_text[SEARCH_TEXT_LENGTH + 1];

// The progress line and the key check cost more than reading a message from a locked
// base: they run on the first candidate and then about every 40 ms, which is as often as
// a person sees the count change or presses Esc.
constexpr int CANDIDATES_PER_CLOCK = 16;
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(40);

int32_t *sw() { return reader_switches->word; }

bool matches(const char *field) { return field && *field && search_match_line(field); }

bool header_matches(const MsgRec *m) {
  return matches(m->to) || matches(m->from) || matches(m->subject);
}

// The first text line with the pattern, null when none.
TextLine *matching_line(MsgRec *m) {
  for (TextLine *line = m->first_line; line; line = line->next)
    if (line->text && line->text[0] && std::strcmp(line->text, "\n") != 0 && search_match_line(line->text))
      return line;
  return nullptr;
}

// The progress window of one search and what it shows.
struct Frame {
  bool window = false;  // open (pmail opens it only for an area with unread mail)
  int reading_row = 1;  // the row of "Reading message #%ld of #%ld"
  int32_t count = 0;
  bool stopped = false;  // Esc was pressed
  long candidates = 0;
  Clock::time_point shown{};
};

bool frame_progress(int32_t position, void *context) {
  Frame &f = *static_cast<Frame *>(context);
  const long n = f.candidates++;
  if (n % CANDIDATES_PER_CLOCK != 0) return true;
  const Clock::time_point now = Clock::now();
  if (n != 0 && now - f.shown < PROGRESS_INTERVAL) return true;
  f.shown = now;
  if (f.window) {
    char text[64];
    std::snprintf(text, sizeof text, "Reading message #%ld of #%ld", static_cast<long>(position),
                  static_cast<long>(f.count));
    progress_text(text, f.reading_row);
  }
  // Esc ends the search; any other key is dropped.
  if (key_waiting() && read_key() == KEY_ESC) {
    f.stopped = true;
    return false;
  }
  return true;
}

// The window titled with the text, wide enough for the title and for the progress line
// at the area's count. False when it cannot be opened: the search then ends untouched.
bool open_frame(Frame &f, const char *text, int32_t count, int reading_row) {
  char title[64], widest[64];
  std::snprintf(title, sizeof title, " Searching for \"%.30s\" ", text);
  std::snprintf(widest, sizeof widest, "Reading message #%ld of #%ld", static_cast<long>(count),
                static_cast<long>(count));
  // The title sits on the frame, the text three columns in from each side.
  const int width = static_cast<int>(std::max(std::strlen(title) + 6, std::strlen(widest) + 8));
  if (!progress_open(width, 6, title, nullptr, 0, 0)) return false;
  f.window = true;
  f.count = count;
  f.reading_row = reading_row;
  progress_text("Press Esc to stop", 0);
  return true;
}

void close_frame(Frame &f) {
  if (f.window) progress_close();
  f.window = false;
}

// The hit becomes the current message, drawn at once (from its matching line, when a text
// line matched) so that the read loop finds it on screen.
void show_hit(const SearchHit &hit) {
  AreaRec *area = current_area();
  last_hit_position = shown_position = area->current = hit.position;
  current_msg = discard_message(current_msg);
  current_msg = hit.message;
  PaintBatch paint;
  draw_header(current_msg);
  draw_text_lines(hit.line ? hit.line : current_msg->first_line, TEXT_FIRST_ROW);
}

// A hit found from its header alone is read in full, and marked received when it is the
// user's, as reading it would.
void read_hit_in_full(SearchHit &hit) {
  MsgRec *full = read_message(static_cast<uint32_t>(hit.position));
  if (!full) return;
  release_message(hit.message);
  hit.message = full;
}

// One walk of the current area inside the frame. True on a hit, which is then shown.
bool walk_area(Frame &f, SearchKind kind, int32_t first, bool backwards) {
  SearchHit hit = search_area(kind, first, backwards, frame_progress, &f);
  if (!hit.message) return false;
  close_frame(f);
  if (kind != SEARCH_TEXT) read_hit_in_full(hit);
  show_hit(hit);
  return true;
}

// The keyword searches: the text asked for (preset with the last one), the start where
// the last hit was left or at the current message for anything new.
void keyword_search(SearchKind kind, const char *dialog_title, char *remembered) {
  AreaRec *area = current_area();
  if (!area) return;
  char text[SEARCH_TEXT_LENGTH + 1];
  std::memcpy(text, remembered, sizeof text);
  if (!input_box(dialog_title, "Search for:", text, SEARCH_TEXT_LENGTH) || !text[0]) return;
  const int32_t current = area->current;
  const bool backwards = search_backwards != 0;
  // Forwards from the last message there is no next one: the search starts over there.
  const bool fresh = ci_strcmp(text, remembered) != 0 || current != last_hit_position ||
                     (!backwards && current >= area->count);
  Frame f;
  if (!open_frame(f, text, area->count, 1)) return;
  int32_t first = backwards ? current - 1 : current + 1;
  if (fresh) {
    first = current;
    last_hit_position = 0;
    std::memcpy(remembered, text, sizeof text);
  }
  current_msg = discard_message(current_msg);
  search_set_pattern(text);
  walk_area(f, kind, first, backwards);
  close_frame(f);
}

void set_user_pattern(char *remembered) {
  const char *user = reader_settings->word[SET_USER_NAME];
  std::snprintf(remembered, SEARCH_TEXT_LENGTH + 1, "%s", user ? user : "");
  search_set_pattern(remembered);
}

void show_area_line(const AreaRec *area) {
  char text[80];
  std::snprintf(text, sizeof text, "Area: %s", area->tag ? area->tag : "");
  progress_text(text, 1);
}

// The next line of the visible list after line, wrapping, separators skipped; line
// itself when the list holds no other area.
int32_t next_area_line(int32_t line) {
  const int32_t length = sw()[SW_VIEW_LENGTH];
  for (int32_t step = 1; step <= length; ++step) {
    const int32_t next = (line + step) % length;
    if (area_view[next] >= 0) return next;
  }
  return line;
}

// A text search tests the bytes a message is stored with before it reads the message:
// bytes that lack the pattern cannot show it once read, unless reading changes them so
// that it could appear. That holds without a view filter and when no read table can make
// a character of the pattern; for the bytes of one message see stored_bytes_may_match.
bool stored_bytes_decide(const MsgDriver *driver) {
  return driver->raw_message && !view_filter_mode && !raw_read_flag && read_tables_keep(search_pattern_text());
}

// Reading drops line feeds and soft carriage returns (their neighbours join) and may
// expand tabs: a message with any of them is read.
bool stored_bytes_may_match(const char *bytes, size_t n) {
  return std::memchr(bytes, '\n', n) || std::memchr(bytes, 0x8D, n) || std::memchr(bytes, '\t', n) ||
         search_match_bytes(bytes, n);
}

void end_pmail_run() {
  const int32_t length = sw()[SW_VIEW_LENGTH];
  const bool back_there = sw()[SW_VIEW_POSITION] == pmail_start_line;
  if (!back_there && pmail_start_line >= 0 && pmail_start_line < length && area_view[pmail_start_line] >= 0) {
    open_area_at(pmail_start_line);
    apply_area_identity();
  }
  pmail_start_line = 0;
  pmail_running = -1;
}

}  // namespace

SearchHit search_area(SearchKind kind, int32_t first, bool backwards, SearchProgress progress, void *context) {
  SearchHit hit;
  const MsgDriver *driver = current_driver();
  const AreaRec *area = current_area();
  if (!driver || !area || !area->open) return hit;
  const int32_t last = backwards ? 1 : area->count;
  if (first < 1 || first > area->count || (backwards ? first < last : first > last)) return hit;
  mark_on_read = 0;
  // Under the lock no other program changes the base, so the library reads it in blocks.
  const bool locked = driver->lock_area() == 0;
  const bool stored_bytes = kind == SEARCH_TEXT && stored_bytes_decide(driver);
  for (int32_t p = first;; p += backwards ? -1 : 1) {
    if (progress && !progress(p, context)) break;
    if (stored_bytes) {
      size_t length = 0;
      const char *bytes = driver->raw_message(static_cast<uint32_t>(p), &length);
      if (bytes && !stored_bytes_may_match(bytes, length)) {
        if (p == last) break;
        continue;
      }
    }
    MsgRec *m = kind == SEARCH_TEXT ? read_message(static_cast<uint32_t>(p))
                                    : driver->read_header(static_cast<uint32_t>(p), READ_BARE_CLOSE);
    if (m) {
      bool found = kind == SEARCH_RECIPIENT ? matches(m->to) : header_matches(m);
      TextLine *line = nullptr;
      if (!found && kind == SEARCH_TEXT) found = (line = matching_line(m)) != nullptr;
      if (found) {
        if (line) line->flags |= LINE_BLOCK;
        hit.position = p;
        hit.message = m;
        hit.line = line;
        break;
      }
      release_message(m);
    }
    if (p == last) break;
  }
  if (locked) driver->unlock_area();
  mark_on_read = 1;
  return hit;
}

void cmd_hdrsearch() {
  keyword_search(SEARCH_HEADER, " Keyword Search (message header) ", hdrsearch_text);
}

void cmd_search() {
  keyword_search(SEARCH_TEXT, " Keyword Search (message header and text) ", search_text);
}

void cmd_cur_pmail() {
  AreaRec *area = current_area();
  const char *user = reader_settings->word[SET_USER_NAME];
  if (!area || !user || !*user) return;
  Frame f;
  if (!open_frame(f, user, area->count, 2)) return;
  current_msg = discard_message(current_msg);
  set_user_pattern(cur_pmail_text);
  show_area_line(area);
  walk_area(f, SEARCH_RECIPIENT, area->current + 1, false);
  close_frame(f);
}

void cmd_pmail() {
  const char *user = reader_settings->word[SET_USER_NAME];
  if (!current_area() || !user || !*user) return;
  if (pmail_running == -1) {
    pmail_running = 0;
    pmail_start_line = sw()[SW_VIEW_POSITION];
  }
  ++pmail_running;
  current_msg = discard_message(current_msg);
  set_user_pattern(pmail_text);
  // The user has seen the current message of the area this call starts in. An area the
  // walk opens stands at its last read message, or at message 1 when none was read yet:
  // that one is searched too.
  bool opened_here = false;
  // A call visits each line of the list at most once, also when the list changed since
  // the run began and its start line is no area line any more.
  for (int32_t visited = 0;; ++visited) {
    AreaRec *area = current_area();
    Frame f;
    // The window only for an area with unread mail; the others are passed over unseen.
    if (area && area->lastread != area->count && open_frame(f, pmail_text, area->count, 2))
      show_area_line(area);
    const int32_t first = area ? area->current + (opened_here && area->lastread < area->current ? 0 : 1) : 0;
    const bool hit = area && walk_area(f, SEARCH_RECIPIENT, first, false);
    close_frame(f);
    if (hit) return;  // the run stays open: the next call goes on after the hit
    if (f.stopped || sw()[SW_VIEW_LENGTH] < 2 || visited >= sw()[SW_VIEW_LENGTH]) break;
    const int32_t next = next_area_line(sw()[SW_VIEW_POSITION]);
    if (next == pmail_start_line || next == sw()[SW_VIEW_POSITION]) break;
    open_area_at(next);
    apply_area_identity();
    opened_here = true;
    // The user's name may differ from area to area.
    set_user_pattern(pmail_text);
  }
  end_pmail_run();
}

void reset_searches() {
  hdrsearch_text[0] = search_text[0] = cur_pmail_text[0] = pmail_text[0] = '\0';
  pmail_running = -1;
  pmail_start_line = 0;
}
