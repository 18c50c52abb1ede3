// The editor's speed on long texts: loading, wrapping and drawing grow with the text, and
// a character typed into a long paragraph re-wraps that paragraph and nothing after it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "hostemu/memhost.h"
#include "korvo/editor/edstate.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/core/records.h"
#include "korvo/core/switches.h"
#include "korvo/ui/tests/machine.h"
#include "korvo/core/xalloc.h"

namespace {

void setup_once() {
  static bool ready = [] {
    alloc_settings();
    reset_colours_and_flags();
    return true;
  }();
  (void)ready;
}

MsgRec *new_message() { return static_cast<MsgRec *>(checked_calloc(1, sizeof(MsgRec))); }

void edit_then_save(MsgRec *m, std::initializer_list<int> codes) {
  for (int c : codes) memhost_keycode(c);
  memhost_keycode(0x1F00);  // Alt-S
  EdMainLoop(m, 0);
  editor_hooks.close_screen();
}

// n paragraphs of 150 characters, each read in as one line and wrapped at the margin as
// reading and import do, then the editor walks to the end and back and draws each page.
void BM_LoadWrapAndDraw(benchmark::State &state) {
  setup_once();
  const int n = static_cast<int>(state.range(0));
  std::string paragraph;
  for (int i = 0; i < 30; ++i) paragraph += "word ";
  paragraph.back() = '\n';
  for (auto _ : state) {
    ui_test_machine(80, 25);
    EdSetMargins();
    MsgRec *m = new_message();
    TextLine *last = nullptr;
    for (int i = 0; i < n; ++i) {
      last = add_line_after(last, paragraph.c_str());
      if (!m->first_line) m->first_line = last;
      wrap_lines(last, ed_margin());
      while (last->next) last = last->next;
    }
    // Ctrl-End, Ctrl-Home, PgDn twice.
    edit_then_save(m, {0x7500, 0x7700, 0x5100, 0x5100});
    release_message(m);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_LoadWrapAndDraw)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);

// A paragraph of `lines` full soft lines and a tail of short lines after it. One character
// typed at the start pushes a word on through every line of the paragraph; the tail must
// cost nothing, however long it is.
void BM_TypeIntoLongParagraph(benchmark::State &state) {
  setup_once();
  const int lines = static_cast<int>(state.range(0));
  const int tail = static_cast<int>(state.range(1));
  std::string full;  // 79 characters: the blank at the margin's own column
  for (int i = 0; i < 12; ++i) full += "aaaaa ";
  full += "bbbbbb ";
  for (auto _ : state) {
    ui_test_machine(80, 25);
    EdSetMargins();
    MsgRec *m = new_message();
    TextLine *last = nullptr;
    for (int i = 0; i < lines + tail; ++i) {
      last = add_line_after(last, i < lines - 1 ? full.c_str() : i == lines - 1 ? "end\n" : "x\n");
      if (!m->first_line) m->first_line = last;
    }
    // The clock runs from the look before the key to the look after it: the editor's
    // start and end, which see the whole text, are not part of typing.
    std::chrono::steady_clock::time_point start, stop;
    memhost_keycode(0x4400);  // F10, bound to nothing
    memhost_checkpoint([&] { start = std::chrono::steady_clock::now(); });
    memhost_keycode('x');
    memhost_keycode(0x4400);
    memhost_checkpoint([&] { stop = std::chrono::steady_clock::now(); });
    edit_then_save(m, {});
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    release_message(m);
  }
}
BENCHMARK(BM_TypeIntoLongParagraph)
    ->Args({10000, 1000})
    ->Args({10000, 100000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
