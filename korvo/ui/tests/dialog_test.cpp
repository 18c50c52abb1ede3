// Dialogs: the message box and input box geometry and results, focus moves, mouse
// activation and the System Switches dialog.
#include <cstring>
#include <string>

#include "korvo/ui/tests/fixture.h"

namespace {

using DialogTest = UiTest;
INSTANTIATE_TEST_SUITE_P(Builds, DialogTest, BOTH_BUILDS, build_name);

const uint8_t RIGHT = 0x10, LEFT = 0x11, LOWER = 0xDC, UPPER = 0xDF;
std::string str(int n, uint8_t c) { return std::string(static_cast<size_t>(n), static_cast<char>(c)); }

TEST_P(DialogTest, MessageBoxLayout) {
  paint_pattern();
  std::vector<uint16_t> before = snapshot();
  WindowRecord *caller = win_open(0, 0, 79, 24, WIN_NO_FRAME | WIN_NO_SAVE, 0x07, 0x07);
  before = snapshot();
  memhost_checkpoint([] {
    // 28 x 7 centred: 25,8 to 53,15; the text area begins three columns and two rows in.
    EXPECT_EQ(screen(9, 37, 5), "Title");
    EXPECT_EQ(screen(10, 29, 20), "Delete this message?");
    EXPECT_EQ(attr_at(10, 29), 0x70);
    EXPECT_EQ(screen(12, 33, 8), str(1, RIGHT) + " Yes " + str(1, LEFT) + str(1, LOWER));
    EXPECT_EQ(attr_at(12, 33), 0x0F);
    EXPECT_EQ(screen(13, 34, 7), str(7, UPPER));
    EXPECT_EQ(screen(12, 42, 7), "  No  " + str(1, LOWER));
    EXPECT_EQ(attr_at(12, 42), 0x70);
    EXPECT_EQ(char_at(9, 27), 0xC9);  // the inset frame
    EXPECT_EQ(char_at(8, 25), ' ');
    EXPECT_EQ(attr_at(16, 28), 0x08);  // the shadow
    EXPECT_FALSE(cursor().visible);
  });
  memhost_keycode(13);
  EXPECT_EQ(message_box("Title", "Delete this message?", "Yes", "No", nullptr), MSGBOX_FIRST);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(win_current(), caller);
  EXPECT_EQ(watch.pause_ms, (std::vector<int>{100}));  // the pressed look of a key press
  win_close(caller);
}

TEST_P(DialogTest, MessageBoxResults) {
  struct {
    const char *name;
    const char *labels[3];
    std::vector<int> keys;
    int result;
  } cases[] = {
      {"one button, Enter", {"Ok", nullptr, nullptr}, {13}, 999},
      {"one button, Esc", {"Ok", nullptr, nullptr}, {27}, 27},
      {"one button, Space", {"Ok", nullptr, nullptr}, {' '}, 999},
      {"tab to the second", {"Yes", "No", nullptr}, {9, 13}, 998},
      {"right on the row", {"Yes", "No", "Maybe"}, {0x4D00, 0x4D00, 13}, 997},
      {"shift-tab wraps to the last", {"Yes", "No", "Maybe"}, {0x0F00, 13}, 997},
      {"down wraps to the first", {"Yes", "No", nullptr}, {0x5000, 0x5000, 13}, 999},
      {"left stops nowhere: wraps on the row", {"Yes", "No", nullptr}, {0x4B00, 13}, 998},
      {"other keys do nothing", {"Yes", "No", nullptr}, {'q', 0x3B00, 27}, 27},
      {"a null label ends the buttons", {"Yes", nullptr, "Maybe"}, {9, 13}, 999},
  };
  for (const auto &c : cases) {
    fresh(80, 25);
    for (int k : c.keys) memhost_keycode(k);
    EXPECT_EQ(message_box("T", "text", c.labels[0], c.labels[1], c.labels[2]), c.result) << c.name;
    EXPECT_EQ(memhost_script_left(), 0u) << c.name;
  }
}

TEST_P(DialogTest, MessageBoxWithoutTextAndMouseChoice) {
  // No text: 25 x 6 (buttons 9 + 8 wide, + 8) at 27,8; buttons on the text area's row 1.
  memhost_checkpoint([] {
    EXPECT_EQ(screen(11, 33, 7), str(1, RIGHT) + " Yes " + str(1, LEFT));
    EXPECT_EQ(screen(11, 42, 6), "  No  ");
    EXPECT_EQ(screen(9, 27, 26), "<-- null pointer passed --");  // cut at the window's edge
  });
  click(44, 11);
  EXPECT_EQ(message_box(nullptr, nullptr, "Yes", "No", nullptr), MSGBOX_SECOND);
  EXPECT_TRUE(watch.pause_ms.empty());  // a mouse press shows no pause
}

TEST_P(DialogTest, PressingAButtonAndMovingOffDoesNotActivateIt) {
  memhost_checkpoint([] {});
  press(43, 12);  // on "No"
  check_after_mouse([] {
    // Pressed: the button moved into its shadow's place.
    EXPECT_EQ(char_at(12, 42), ' ');
    EXPECT_EQ(screen(12, 43, 6), str(1, RIGHT) + " No " + str(1, LEFT));
    EXPECT_EQ(screen(13, 43, 6), "      ");
  });
  memhost_mouse(1, 60, 12);  // dragged off every zone
  check_after_mouse([] {
    EXPECT_EQ(screen(12, 42, 7), str(1, RIGHT) + " No " + str(1, LEFT) + str(1, LOWER));
  });
  release(60, 12);
  memhost_keycode(27);
  EXPECT_EQ(message_box("Title", "Delete this message?", "Yes", "No", nullptr), 27);
}

TEST_P(DialogTest, ReleasingOnTheFocusedButtonActivatesIt) {
  press(34, 12);  // "Yes"
  memhost_advance(80);
  memhost_hold();  // held past the click deadline
  release(34, 12);
  EXPECT_EQ(message_box("Title", "Delete this message?", "Yes", "No", nullptr), MSGBOX_FIRST);
}

struct InputCase {
  const char *name;
  const char *start;
  int max_length;
  std::vector<int> keys;
  int result;
  const char *text;
};

TEST_P(DialogTest, InputBoxResults) {
  InputCase cases[] = {
      {"typing replaces the text", "hello", 20, {'x', 'y', 13}, 1, "xy"},
      {"Enter keeps the text", "hello", 20, {13}, 1, "hello"},
      {"editing keeps the rest", "hello", 20, {0x4B00, 'x', 13}, 1, "hellxo"},
      {"Esc leaves the buffer", "hello", 20, {'x', 27}, 0, "hello"},
      {"Ok", "hello", 20, {'a', 0x5000, 13}, 1, "a"},
      {"Cancel", "hello", 20, {'a', 0x5000, 0x5000, 13}, 0, "hello"},
      {"full field refuses more", "abcde", 5, {'z', 13}, 1, "abcde"},
      {"Tab is typed into the field", "", 20, {'a', 9, 13}, 1, "a\t"},
      {"Up from the field wraps to Cancel", "hello", 20, {0x4800, ' '}, 0, "hello"},
  };
  for (const auto &c : cases) {
    fresh(80, 25);
    char buffer[80] = {};
    std::strcpy(buffer, c.start);
    for (int k : c.keys) memhost_keycode(k);
    EXPECT_EQ(input_box("Title", "Name:", buffer, c.max_length), c.result) << c.name;
    EXPECT_STREQ(buffer, c.text) << c.name;
  }
}

TEST_P(DialogTest, InputBoxLayoutAndWidthLimit) {
  memhost_checkpoint([] {
    // 28 x 8 centred: 25,7 to 53,15; text area from 28,9.
    EXPECT_EQ(screen(9, 29, 5), "Name:");
    EXPECT_EQ(screen(10, 29, 20), "hello" + std::string(15, ' '));
    EXPECT_EQ(attr_at(10, 29), 0x70);
    EXPECT_EQ(screen(12, 29, 6), "  Ok  ");
    EXPECT_EQ(screen(12, 41, 10), "  Cancel  ");
    EXPECT_TRUE(cursor().visible);
    EXPECT_EQ(cursor().row, 10);
    EXPECT_EQ(cursor().col, 34);  // the edit position starts at the end of the text
  });
  memhost_keycode(13);
  char buffer[32] = "hello";
  EXPECT_EQ(input_box("Title", "Name:", buffer, 20), 1);

  // A maximum length that would not fit is cut to the screen width - 10.
  fresh(80, 25);
  std::string many(100, 'm');
  char wide[128] = {};
  std::strcpy(wide, many.c_str());
  memhost_checkpoint([] { EXPECT_EQ(screen(10, 4, 71), std::string(70, 'm') + ' '); });
  memhost_keycode(13);
  EXPECT_EQ(input_box("T", "P", wide, 100), 1);
  EXPECT_EQ(std::string(wide), std::string(70, 'm'));
}

// A dialog with every kind of control, in a window of its own.
struct Sample {
  DlgCheckBox alpha{3, 12, 1, 2, 0, 0, 0x70, 0x1F, "Alpha"};
  DlgCheckBox beta{4, 12, 2, 2, 0, 0, 0x70, 0x1F, "Beta"};
  char text[16] = "abc";
  DlgEditField edit{5, 20, 1, 0, 0x70, 0x4F, text, 8, 3};
  DlgButton ok{DLG_OK, 2, 5, 0, 0, 0x70, 0x0F, 0x70, "Ok"};
  DlgGroupBox group{0, 0, 17, 3, 0, 0x71, 0x72, "Opts"};
  DlgText note{20, 3, 0x74, "note"};
  DialogEntry entries[6] = {{DLG_CHECK_BOX, 0, &alpha}, {DLG_CHECK_BOX, 0, &beta},
                            {DLG_EDIT, 0, &edit},      {DLG_BUTTON, 0, &ok},
                            {DLG_GROUP_BOX, 0, &group}, {DLG_TEXT, 0, &note}};
  DialogRecord dialog{10, 5, 50, 15, 0x70, 0x7F, 0, 0, "Sample", 6, entries};
};
// The text area starts at 11,6.

TEST_P(DialogTest, DialogDrawsItsControlsAndClosesItsWindow) {
  paint_pattern();
  std::vector<uint16_t> before = snapshot();
  Sample s;
  memhost_checkpoint([] {
    EXPECT_EQ(screen(7, 13, 15), "Alpha      [ ] ");
    EXPECT_EQ(attr_at(7, 13), 0x1F);  // focused on entry 0
    EXPECT_EQ(screen(8, 13, 4), "Beta");
    EXPECT_EQ(attr_at(8, 13), 0x70);
    EXPECT_EQ(screen(7, 31, 8), "abc     ");
    EXPECT_EQ(attr_at(7, 31), 0x70);
    EXPECT_EQ(char_at(6, 11), 0xDA);  // the group box
    EXPECT_EQ(screen(6, 18, 4), "Opts");
    EXPECT_EQ(attr_at(6, 18), 0x72);
    EXPECT_EQ(screen(9, 31, 4), "note");
    EXPECT_EQ(screen(5, 27, 6), "Sample");
    EXPECT_TRUE(cursor().visible);
    EXPECT_EQ(cursor().col, 11 + 14);
    EXPECT_EQ(cursor().row, 7);
  });
  memhost_keycode(' ');
  memhost_checkpoint([] { EXPECT_EQ(screen(7, 23, 5), " [x] "); });
  memhost_keycode(27);
  EXPECT_EQ(dialog_run(&s.dialog, 0), 27);
  EXPECT_EQ(s.alpha.set, 1);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(s.entries[2].id, 5);
  EXPECT_EQ(s.entries[4].id, 0);
}

TEST_P(DialogTest, ClickingACheckBoxLabelTogglesItAndTakesTheFocus) {
  // The reader's own zones cover the screen under another owner: they must not take it.
  HotZone all[] = {{50, 0, 0, 79, 24, 0}};
  HotZoneList reader{99, 1, all};
  zone_push(&reader);
  Sample s;
  click(14, 8);  // "Beta"
  check_after_mouse([] {
    EXPECT_EQ(screen(8, 23, 5), " [x] ");
    EXPECT_EQ(attr_at(8, 13), 0x1F);
    EXPECT_EQ(attr_at(7, 13), 0x70);
    EXPECT_EQ(cursor().row, 8);
  });
  click(26, 8);  // its box
  memhost_keycode(27);
  EXPECT_EQ(dialog_run(&s.dialog, 0), 27);
  EXPECT_EQ(s.beta.set, 0);
  EXPECT_EQ(s.alpha.set, 0);
  EXPECT_EQ(zone_pop(), 0);  // the dialog popped its own list
}

TEST_P(DialogTest, EditFieldInADialog) {
  Sample s;
  // Into the field, type over the text, Enter ends the dialog with 13.
  memhost_keycode(9);
  memhost_keycode(9);
  memhost_text("new");
  memhost_keycode(13);
  EXPECT_EQ(dialog_run(&s.dialog, 0), 13);
  EXPECT_STREQ(s.text, "new");
  EXPECT_EQ(s.edit.position, 3);

  // A click on the button from inside the field ends the field and presses the button.
  Sample t;
  memhost_keycode(9);
  memhost_keycode(9);
  click(14, 11);
  EXPECT_EQ(dialog_run(&t.dialog, 0), DLG_OK);
  EXPECT_STREQ(t.text, "abc");
}

TEST_P(DialogTest, SystemSwitchesFocusMovesAndBindings) {
  ReaderSwitches sw{};
  sw.word[SW_SHOW_ADDR] = 1;
  sw.word[SW_EXT_FORMAT] = 5;
  sw.word[SW_CONFIRM] = 1;
  switches_to_dialog(&sw);
  WindowRecord *w = win_open_centred(52, 20, WIN_SHADOW | WIN_INSET, 0x70, 0x70);
  // 52 x 20 centred: 13,1 to 65,21; the text area starts at 16,3.
  memhost_checkpoint([] {
    EXPECT_EQ(screen(4, 18, 12), "Show Address");
    EXPECT_EQ(screen(4, 35, 5), " [x] ");
    EXPECT_EQ(screen(4, 41, 12), "Save CC Msgs");
    EXPECT_EQ(screen(8, 16 + 40, 5), " [ ] ");  // "Unused" is never set
    EXPECT_EQ(screen(15, 16 + 40, 5), " [x] ");  // Ext Format
    EXPECT_EQ(screen(18, 29, 6), "  Ok  ");
    EXPECT_EQ(screen(2, 31, 17), " System Switches ");
    EXPECT_EQ(cursor().col, 37);
    EXPECT_EQ(cursor().row, 4);
  });
  memhost_keycode(0x4D00);
  memhost_checkpoint([] { EXPECT_EQ(cursor().col, 58); });  // the right column, same row
  memhost_keycode(0x4D00);
  memhost_checkpoint([] { EXPECT_EQ(cursor().col, 37); });  // wrapped to the left one
  memhost_keycode(0x4B00);
  memhost_checkpoint([] { EXPECT_EQ(cursor().col, 58); });
  memhost_keycode(0x4B00);
  memhost_keycode(' ');       // Show Address off
  memhost_keycode(0x5000);
  memhost_keycode(' ');       // Hard Quoting on
  memhost_keycode(0x0F00);
  memhost_keycode(0x0F00);
  memhost_keycode(0x0F00);    // to Cancel, then Ok
  memhost_keycode(13);
  EXPECT_EQ(dialog_run(&switches_dialog, 1), DLG_OK);
  win_close(w);
  dialog_to_switches(&sw);
  EXPECT_EQ(sw.word[SW_SHOW_ADDR], 0);
  EXPECT_EQ(sw.word[SW_HARD_QUOTE], 1);
  EXPECT_EQ(sw.word[SW_EXT_FORMAT], 1);
  EXPECT_EQ(sw.word[SW_CONFIRM], 1);
  EXPECT_EQ(sw.word[SW_STAT_BAR], 0);
}

}  // namespace

namespace {

TEST_P(DialogTest, ADialogWithoutControlsEndsOnlyWithEsc) {
  DlgText only{1, 1, 0x70, "nothing to press"};
  DialogEntry entries[1] = {{DLG_TEXT, 0, &only}};
  DialogRecord d{10, 5, 40, 10, 0x70, 0x7F, 0, 0, nullptr, 1, entries};
  memhost_keycode(9);
  memhost_keycode(13);
  memhost_keycode(0x4D00);
  memhost_keycode(27);
  EXPECT_EQ(dialog_run(&d, 0), 27);
  DialogRecord empty{10, 5, 40, 10, 0x70, 0x7F, 0, 0, "Empty", 0, nullptr};
  memhost_keycode(9);
  memhost_keycode(27);
  EXPECT_EQ(dialog_run(&empty, 0), 27);
}

}  // namespace

namespace {

// The library on the build's own table, without the recording one in between.
TEST_P(DialogTest, RunsOnTheBuildsOwnPlatformTable) {
  ui_platform = nullptr;
  // Keys typed before the box is drawn are kept on both builds.
  memhost_keycode(9);
  memhost_keycode(13);
  EXPECT_EQ(message_box("Title", "Text", "Yes", "No", nullptr), MSGBOX_SECOND);
  char buffer[16] = "abc";
  memhost_text("xyz");
  memhost_keycode(13);
  EXPECT_EQ(input_box("Title", "Name:", buffer, 10), 1);
  EXPECT_STREQ(buffer, "xyz");
}

}  // namespace
