// The editor test fixture.
#include "korvo/editor/tests/edfixture.h"

#include <cstdlib>

#include "korvo/msg/msgdrv.h"
#include "korvo/core/records.h"
#include "korvo/core/switches.h"
#include "korvo/core/xalloc.h"

// EdSetMargins reads reader_switches and the console width, so it comes after the base set-up and
// alloc_settings.
void EditorTest::SetUp() {
  UiTest::SetUp();
  alloc_settings();
  reset_colours_and_flags();
  editor_hooks = default_editor_hooks;
  ed_reset_buffers();
  view_filter_mode = 0;
  EdSetMargins();
  apply_editor_key_bindings();
}

void EditorTest::TearDown() {
  // Every key and every look at the screen was taken.
  EXPECT_EQ(memhost_script_left(), 0u);
  if (win_current()) editor_hooks.close_screen();
  if (msg) release_message(msg);
  msg = nullptr;
  // ed still points into the message released above, so it is cleared along with it.
  ed = EdState{};
  ed_reset_buffers();
  editor_hooks = default_editor_hooks;
  free_settings();
  UiTest::TearDown();
}

// Only the first added line becomes first_line; with no lines it stays null, which is how a test
// hands the editor an empty message.
MsgRec *EditorTest::message(const std::vector<std::string> &lines) {
  MsgRec *m = static_cast<MsgRec *>(checked_calloc(1, sizeof(MsgRec)));
  m->from = checked_strdup("Joe Sender");
  m->to = checked_strdup("Ann Receiver");
  m->subject = checked_strdup("A subject");
  TextLine *last = nullptr;
  for (const std::string &l : lines) {
    last = add_line_after(last, l.c_str());
    if (!m->first_line) m->first_line = last;
  }
  return m;
}

// The codes queue behind whatever the test scripted before, and Alt-S behind them ends the loop
// with a save.
int EditorTest::edit_with(MsgRec *m, const std::vector<int> &codes, int chop) {
  for (int c : codes) memhost_keycode(c);
  memhost_keycode(K_ALT_S);
  return EdMainLoop(m, chop);
}

int EditorTest::edit(MsgRec *m, std::initializer_list<int> codes, int chop) {
  return edit_with(m, std::vector<int>(codes), chop);
}

// Trailing blanks are dropped, so blanks that belong to the text do not show in the result either.
std::string EditorTest::text_row(int row) {
  std::string s = screen(row + ROW_OFFSET, 0, console_info.cols);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void keys(std::initializer_list<int> codes) {
  for (int c : codes) memhost_keycode(c);
}

std::vector<std::string> lines_of(const MsgRec *m) {
  std::vector<std::string> out;
  // A null text becomes "<null>", which keeps it apart from an empty one.
  for (const TextLine *l = m->first_line; l; l = l->next) out.push_back(l->text ? l->text : "<null>");
  return out;
}

bool chain_consistent(const TextLine *first) {
  // An empty chain counts as inconsistent too.
  if (!first || first->previous) return false;
  for (const TextLine *l = first; l; l = l->next) {
    if (!l->text) return false;
    if (l->next && l->next->previous != l) return false;
  }
  return true;
}
