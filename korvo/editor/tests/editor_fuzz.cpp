// libFuzzer target: the editor on the in-memory host over a random text, fed random keys
// (every command key, typed characters, screen changes). Afterwards the line chain must be
// whole, the cursor on a line of it, and every line within the margin unless it cannot be
// cut at all.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hostemu/memhost.h"
#include "korvo/editor/edstate.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/core/records.h"
#include "korvo/core/switches.h"
#include "korvo/ui/tests/machine.h"
#include "korvo/ui/ui.h"
#include "korvo/core/xalloc.h"

namespace {

// The keys of every default binding, and a few that are bound to nothing. Esc and Alt-S
// end the edit and are left to the end of the script.
const int command_keys[] = {
    8, 127, 0x2500, 0x4B00, 0x4D00, 0x7400, 0x7300, 13, 0x4800, 0x5000, 0x4900, 0x5100, 11,
    0x2000, 25, 0x4F00, 0x2E00, 0x1E00, 0x1900, 0x1700, 0x1100, 0x1800, 0x4700, 0x5200, 21,
    9, 0x8400, 0x7600, 0x7700, 0x7500, 0x5300, 20, 0x1000, 0x3000, 0x7800, 0x1600, 0x1200,
    0x1400, 0x2600, 0x1300, 0x2300, 4, 0x4400, 10,
};
constexpr int COMMAND_KEYS = sizeof command_keys / sizeof command_keys[0];
constexpr int RESIZE = COMMAND_KEYS;  // one more choice: the screen changes size

int stub_run(const char *, const char *) { return 0; }
// Import wraps what it inserts at the editor margin, as the real one does.
void stub_import(TextLine *line) {
  TextLine *a = add_line_after(line, "imported line\n");
  TextLine *b = add_line_after(a, "  and another\n");
  wrap_lines(b, ed_margin());
  wrap_lines(a, ed_margin());
}
void stub_export(MsgRec *, TextLine *) {}
MsgRec *stub_clone(const MsgRec *m) {
  MsgRec *copy = static_cast<MsgRec *>(checked_calloc(1, sizeof(MsgRec)));
  copy->subject = checked_strdup(m->subject ? m->subject : "");
  return copy;
}
int stub_header(MsgRec *) { return 0; }
int always_yes(const char *) { return 1; }

bool fits(const TextLine *line, int margin) {
  TextLine *alone = add_line_after(nullptr, line->text);
  alone->flags = line->flags;
  wrap_lines(alone, margin);
  const bool one = alone->next == nullptr;
  free_lines(alone);
  return one;
}

void check(const MsgRec *m, bool cursor) {
  const TextLine *first = m->first_line;
  if (!first || first->previous) std::abort();
  const int margin = ed_margin();
  bool current_seen = false;
  int n = 0;
  for (const TextLine *l = first; l; l = l->next) {
    ++n;
    if (!l->text) std::abort();
    if (l->next && l->next->previous != l) std::abort();
    const char *lf = std::strchr(l->text, '\n');
    if (lf && lf[1]) std::abort();  // a line feed only ever ends a line
    if (!fits(l, margin)) {
      std::fprintf(stderr, "line %d does not fit margin %d: [%s]\n", n, margin, l->text);
      std::abort();
    }
    if (cursor && l == ed.current) {
      current_seen = true;
      if (n != ed.line_number) std::abort();
    }
  }
  if (!cursor) return;  // a trimmed quote tail may have taken the cursor's line
  if (!current_seen || ed.column < 1) std::abort();
  if (ed.row < 1 || ed.row > ed.last_row || ed.row > ed.line_number) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    alloc_settings();
    reset_colours_and_flags();
    return true;
  }();
  (void)ready;
  FuzzedDataProvider in(data, size);
  const int cols = in.ConsumeIntegralInRange(2, 160);
  const int rows = in.ConsumeIntegralInRange(2, 60);
  ui_test_machine(cols, rows);
  int32_t *sw = reader_switches->word;
  sw[SW_RIGHT] = in.ConsumeIntegralInRange(1, 200);
  sw[SW_TAB_SIZE] = in.ConsumeIntegralInRange(0, 12);
  sw[SW_STAT_BAR] = in.ConsumeBool();
  sw[SW_TOLVAN] = in.ConsumeBool();
  sw[SW_CHOP_QUOTE] = in.ConsumeBool();
  EdSetMargins();
  editor_hooks = default_editor_hooks;
  editor_hooks.confirm = always_yes;
  editor_hooks.run_command = stub_run;
  editor_hooks.import_text_file = stub_import;
  editor_hooks.export_message = stub_export;
  editor_hooks.clone_msg_record = stub_clone;
  editor_hooks.header_entry_loop = stub_header;
  ed_insert_mode = in.ConsumeBool();
  const int chop = in.ConsumeBool();

  // The text: '\n' ends a paragraph, '\r' a soft line; an empty text is no text at all.
  MsgRec *m = static_cast<MsgRec *>(checked_calloc(1, sizeof(MsgRec)));
  const std::string text = in.ConsumeRandomLengthString(4000);
  TextLine *last = nullptr;
  std::string line;
  for (char c : text + "\n") {
    if (c == '\0') continue;
    if (c != '\n' && c != '\r') {
      line += c;
      continue;
    }
    if (c == '\n') line += c;
    last = add_line_after(last, line.c_str());
    if (!m->first_line) m->first_line = last;
    line.clear();
  }
  if (text.empty()) {
    free_lines(m->first_line);
    m->first_line = nullptr;
  }
  // As reading, quoting and import hand it over: wrapped at the margin.
  for (TextLine *l = m->first_line; l; l = l->next) wrap_lines(l, ed_margin());

  while (in.remaining_bytes() > 0) {
    const int choice = in.ConsumeIntegralInRange(0, COMMAND_KEYS + 60);
    if (choice < COMMAND_KEYS) {
      memhost_keycode(command_keys[choice]);
    } else if (choice == RESIZE) {
      memhost_resize(in.ConsumeIntegralInRange(2, 160), in.ConsumeIntegralInRange(2, 60));
    } else {
      const uint8_t c = in.ConsumeIntegral<uint8_t>();
      memhost_keycode(c ? c : 'a');
    }
  }
  // Esc closes any box still open and then ends the edit.
  for (int i = 0; i < 10; ++i) memhost_keycode(27);
  try {
    EdMainLoop(m, chop);
    check(m, !(chop && sw[SW_CHOP_QUOTE]));
  } catch (const MemHostDry &) {
    std::abort();  // the editor waited for a key after its end
  }
  if (win_current()) editor_hooks.close_screen();
  release_message(m);
  ed = EdState{};
  ed_reset_buffers();
  return 0;
}
