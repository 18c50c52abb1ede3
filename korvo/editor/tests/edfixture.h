// The editor on the in-memory host: a fresh emulated PC and reader records for each test,
// messages built from lines, scripted keys, and the text read back.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "korvo/editor/edstate.h"
#include "korvo/ui/tests/fixture.h"

// Key codes of the editor's default bindings.
enum : int {
  K_BACKSPACE = 8, K_TAB = 9, K_CTRL_K = 11, K_ENTER = 13, K_CTRL_T = 20, K_CTRL_U = 21,
  K_CTRL_Y = 25, K_ESC = 27, K_DEL_CHAR = 127, K_CTRL_D = 4,
  K_ALT_Q = 0x1000, K_ALT_W = 0x1100, K_ALT_E = 0x1200, K_ALT_R = 0x1300, K_ALT_T = 0x1400,
  K_ALT_U = 0x1600, K_ALT_I = 0x1700, K_ALT_O = 0x1800, K_ALT_P = 0x1900, K_ALT_A = 0x1E00,
  K_ALT_S = 0x1F00, K_ALT_D = 0x2000, K_ALT_H = 0x2300, K_ALT_K = 0x2500, K_ALT_L = 0x2600,
  K_ALT_C = 0x2E00, K_ALT_B = 0x3000, K_F1 = 0x3B00, K_HOME = 0x4700, K_UP = 0x4800,
  K_PGUP = 0x4900, K_LEFT = 0x4B00, K_RIGHT = 0x4D00, K_END = 0x4F00, K_DOWN = 0x5000,
  K_PGDN = 0x5100, K_INS = 0x5200, K_DEL = 0x5300, K_CTRL_LEFT = 0x7300,
  K_CTRL_RIGHT = 0x7400, K_CTRL_END = 0x7500, K_CTRL_PGDN = 0x7600, K_CTRL_HOME = 0x7700,
  K_ALT_1 = 0x7800, K_CTRL_PGUP = 0x8400,
  K_NOTHING = 0x4400,  // F10: bound to nothing, a key that only lets the loop go round
};

class EditorTest : public UiTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new message holding copies of the lines (flags as given, 0 by default).
  MsgRec *message(const std::vector<std::string> &lines);
  // The keys, then Alt-S; runs the editor and returns its result.
  int edit(MsgRec *m, std::initializer_list<int> keys, int chop = 0);
  int edit_with(MsgRec *m, const std::vector<int> &keys, int chop = 0);
  // The screen rows of the text as they show.
  std::string text_row(int text_row);

  int32_t &sw(int word) { return reader_switches->word[word]; }
  MsgRec *msg = nullptr;
};

void keys(std::initializer_list<int> codes);
std::vector<std::string> lines_of(const MsgRec *m);
// Links agree both ways and the first line has none before it.
bool chain_consistent(const TextLine *first);
