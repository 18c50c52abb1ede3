// Fuzz target: a message built from the fuzzed bytes shown on the in-memory host, as the
// read loop shows one: its header and text, paged and scrolled both ways, on a screen whose
// size and build the first bytes choose. Nothing may crash, and the screen must keep its
// size with every row the width of the screen.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostemu/memhost.h"
#include "korvo/core/msgrec.h"
#include "korvo/core/records.h"
#include "korvo/core/switches.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/platform/tests/machines.h"
#include "korvo/reader/display.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "korvo/ui/events.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"

namespace {

// The fuzzed bytes taken a piece at a time.
struct Bytes {
  const uint8_t *at;
  size_t left;
  uint8_t byte() {
    if (!left) return 0;
    --left;
    return *at++;
  }
  uint32_t word() { return static_cast<uint32_t>(byte()) | static_cast<uint32_t>(byte()) << 8; }
  // Up to the next NUL (or the end), as a text of its own.
  char *text() {
    const uint8_t *end = static_cast<const uint8_t *>(std::memchr(at, 0, left));
    const size_t n = end ? static_cast<size_t>(end - at) : left;
    char *copy = static_cast<char *>(checked_calloc(n + 1, 1));
    if (n) std::memcpy(copy, at, n);
    at += n;
    left -= n;
    if (left) byte();
    return copy;
  }
};

MsgRec *message_of(Bytes &in) {
  MsgRec *m = static_cast<MsgRec *>(checked_calloc(1, sizeof(MsgRec)));
  m->attributes = in.word() | in.word() << 16;
  m->written = in.word() << 16 | in.word();
  m->arrived = in.word() << 16 | in.word();
  m->reply_to = in.word();
  for (uint32_t &link : m->replies) link = in.byte() & 1 ? in.word() : 0;
  for (AddrRec *a : {&m->origin, &m->destination}) {
    a->zone = static_cast<int32_t>(in.word());
    a->net = static_cast<int32_t>(in.word());
    a->node = static_cast<int32_t>(in.word());
    a->point = static_cast<int32_t>(in.word());
  }
  m->from = in.text();
  m->to = in.text();
  m->subject = in.text();
  // The rest is the text, one line per carriage return.
  TextLine *last = nullptr;
  std::string line;
  while (in.left) {
    const char c = static_cast<char>(in.byte());
    if (c != '\r' && in.left) {
      line += c;
      continue;
    }
    if (c != '\r') line += c;
    last = add_line_after(last, line.c_str());
    if (!m->first_line) m->first_line = last;
    line.clear();
  }
  return m;
}

void check_screen(int cols, int rows) {
  if (memhost_cols() != cols || memhost_rows() != rows) std::abort();
  for (int r = 0; r < rows; ++r)
    if (memhost_row_text(r).size() != static_cast<size_t>(cols)) std::abort();
  const MemCursor cursor = memhost_cursor();
  if (cursor.col < 0 || cursor.col >= cols || cursor.row < 0 || cursor.row >= rows) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool ready = [] {
    if (!alloc_settings()) std::abort();
    reset_colours_and_flags();
    return true;
  }();
  (void)ready;
  Bytes in{data, size};
  const uint8_t shape = in.byte();
  const int cols = 40 + in.byte() % 93, rows = 10 + in.byte() % 41;
  if (shape & 1)
    os2_test_machine(cols, rows);
  else
    dos_test_machine(cols, rows);
  win_reset();
  input_reset();
  main_window = nullptr;
  reader_switches->word[SW_STAT_BAR] = shape >> 1 & 1;
  reader_switches->word[SW_SHOW_NOTES] = shape >> 2 & 1;
  if (!check_screen_size()) std::abort();
  setup_reader_layout();
  draw_header_labels();
  draw_status_line();

  MsgRec *message = message_of(in);
  current_msg = message;
  {
    PaintBatch paint;
    draw_header(message);
    draw_text_lines(message->first_line, TEXT_FIRST_ROW);
  }
  for (int i = 0; i < 3; ++i) page_down();
  for (int i = 0; i < 4; ++i) cmd_down();
  page_up();
  for (int i = 0; i < 6; ++i) cmd_up();
  check_screen(cols, rows);

  current_msg = nullptr;
  release_message(message);
  close_screen();
  zone_pop();
  return 0;
}
