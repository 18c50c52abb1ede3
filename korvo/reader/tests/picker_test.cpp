// The visible area list on the screen: the display lines, the picker's moves over group
// separators, type-ahead, groups, scans, a resize and leaving; the area chooser and the
// group chooser. Keys come from the in-memory host's script.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "korvo/core/groups.h"
#include "korvo/core/switches.h"
#include "korvo/msg/tests/msgdrv_fixture.h"
#include "korvo/platform/keys.h"
#include "korvo/reader/help.h"
#include "korvo/reader/picker.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "korvo/reader/tests/readerfix.h"
#include "korvo/ui/events.h"

namespace {

// Three groups, each with its separator line: the view is
//   0 == Mail, 1 Netmail, 2 == Echo, 3 Alpha, 4 Beta, 5 Compost, 6 == Local, 7 Zeta local.
const char *const GROUPED =
    "Name \"Jo Sysop\"\nAddress 2:5020/1\n"
    "Group Mail Net*\nGroup Echo *.ECHO\nGroup Local Zeta*\nSortAreas GT\n"
    "Fido m Netmail ./net\n"
    "Fido e \"Alpha echo\" ./alpha ALPHA.ECHO\n"
    "Fido e \"Beta echo\" ./beta BETA.ECHO\n"
    "Fido e \"Compost heap\" ./comp COMP.ECHO\n"
    "Fido l \"Zeta local\" ./zeta\n";

class PickerTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    // Three messages in the Beta echo, so that scanned counts differ from area to area.
    for (int n = 1; n <= 3; ++n)
      dir.write("beta/" + std::to_string(n) + ".msg",
                msg_file("Ivan", "All", "Beta " + std::to_string(n), "text\r"));
  }
  void load_grouped(const std::string &extra = "") {
    load_config_text(GROUPED + extra);
    screen_up();
  }
  // The tag of the area on a line of the view.
  std::string tag_of(int line) {
    if (line < 0 || area_view[line] < 0) return line < 0 ? "(left)" : "(separator)";
    return area_table[area_view[line]].tag;
  }
  // The text of the list row that shows view line i with the page at its top.
  std::string list_row(int i) { return row(2 + i, 3, 20); }
  // The list row in MenuSelect, -1 when none.
  int highlighted_row() {
    for (int r = 2; r < 23; ++r)
      if (attr_at(r, 10) == colour_of(COL_MENU_SELECT)) return r - 2;
    return -1;
  }
  void keys(std::initializer_list<int> codes) {
    for (int code : codes) memhost_keycode(code);
  }
};

INSTANTIATE_TEST_SUITE_P(Builds, PickerTest, BOTH_BUILDS, build_name);

TEST_P(PickerTest, DisplayLinesOfAreasAndSeparators) {
  load_grouped();
  const int beta = area_index("BETA.ECHO");
  struct Case {
    const char *name;
    uint8_t scanned;
    int count, lastread;
    std::string expected;
  } cases[] = {
      {"not scanned", 0, 9, 2, " Beta echo" + std::string(51, ' ') + " -     -     -"},
      {"new messages", AREA2_SCANNED, 10, 4, "\x10" "Beta echo" + std::string(47, ' ') + "    10     6     4"},
      {"all read", AREA2_SCANNED, 10, 10, " Beta echo" + std::string(47, ' ') + "    10     0    10"},
      {"lastread above the count", AREA2_SCANNED, 10, 12,
       "\x10" "Beta echo" + std::string(47, ' ') + "    10    10    10"},
  };
  for (const Case &c : cases) {
    AreaRec &a = area_table[beta];
    a.flags2 = c.scanned;
    a.count = c.count;
    a.lastread = c.lastread;
    char **lines = nullptr;
    build_area_lines(&lines);
    EXPECT_EQ(std::string(lines[view_line(beta)]), c.expected) << c.name;
    free_area_lines(lines);
  }
  char **lines = nullptr;
  build_area_lines(&lines);
  const std::string separator = lines[0];
  EXPECT_EQ(separator.substr(0, 16), "== Group: Mail =");
  EXPECT_EQ(separator.size(), 255u);
  EXPECT_EQ(separator.find_first_not_of('=', 15), std::string::npos);
  free_area_lines(lines);
}

TEST_P(PickerTest, MovesPassOverSeparatorsAndEnterChoosesTheArea) {
  load_grouped();
  ASSERT_EQ(tag_of(0), "(separator)");
  ASSERT_EQ(tag_of(1), "Netmail");
  ASSERT_EQ(tag_of(2), "(separator)");
  ASSERT_EQ(tag_of(7), "Zeta local");
  std::vector<int> seen;
  auto note = [&] { memhost_checkpoint([&] { seen.push_back(highlighted_row()); }); };
  keys({KEY_UP});
  note();
  keys({KEY_DOWN});
  note();
  keys({KEY_UP});
  note();
  keys({KEY_END});
  note();
  keys({KEY_HOME});
  note();
  keys({KEY_PGDN});
  note();
  keys({KEY_PGUP});
  note();
  keys({KEY_DOWN, KEY_DOWN, KEY_ENTER});
  const int chosen = area_picker();
  // Up from the first area stays on it; Down steps over the separator; Home goes to the
  // first area, not to the separator on line 0.
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 1, 7, 1, 7, 1}));
  EXPECT_EQ(tag_of(chosen), "BETA.ECHO");
  // The chosen line's text up to its first blank, upper-cased.
  EXPECT_EQ(row(0, 0, 22), ">>Pick New Area: BETA ");
  EXPECT_EQ(row(1, 3, 6), "EchoID");
  EXPECT_EQ(row(1, 61, 4), "Msgs");
  EXPECT_EQ(row(1, 68, 3), "New");
  EXPECT_EQ(row(1, 73, 4), "Last");
  EXPECT_EQ(row(2, 3, 16), "= Group: Mail ==");
  EXPECT_EQ(area_choice_cancelled, 0);
}

TEST_P(PickerTest, TypeAheadFindsAreasExactOrAnywhere) {
  struct Case {
    const char *name;
    const char *exact;
    const char *typed;
    std::vector<int> extra;  // keys after the text, before Enter
    const char *tag;
  } cases[] = {
      {"start of the name", "on", "comp", {}, "COMP.ECHO"},
      {"not inside the name with exact matching", "on", "heap", {}, "Netmail"},
      {"inside the name without it", "off", "heap", {}, "COMP.ECHO"},
      {"searching on from the highlight and round", "off", "echo", {}, "ALPHA.ECHO"},
      {"backspace takes a letter back", "on", "betx", {KEY_BACKSPACE, 'a'}, "BETA.ECHO"},
      {"a blank clears the text", "on", "be", {KEY_SPACE, 'z'}, "Zeta local"},
  };
  for (const Case &c : cases) {
    load_grouped(std::string("Switch AreaListExactMatch ") + c.exact + "\n");
    memhost_text(c.typed);
    for (int k : c.extra) memhost_keycode(k);
    memhost_keycode(KEY_ENTER);
    EXPECT_EQ(tag_of(area_picker()), c.tag) << c.name;
  }
}

TEST_P(PickerTest, AResizeKeepsTheLine) {
  load_grouped();
  keys({KEY_DOWN, KEY_DOWN});
  memhost_resize(100, 30);
  // Handled after the picker has started again (the second makes the check wait for it).
  keys({KEY_LEFT, KEY_LEFT});
  int highlighted = -1;
  std::string top_right;
  memhost_checkpoint([&] {
    highlighted = highlighted_row();
    top_right = row(1, 99, 1);
  });
  keys({KEY_ENTER});
  screen_changed = 0;
  const int chosen = area_picker();
  EXPECT_EQ(tag_of(chosen), "BETA.ECHO");
  EXPECT_EQ(highlighted, 4);
  EXPECT_EQ(top_right, "\xBB");  // the frame reaches the new right edge
  EXPECT_EQ(console_info.cols, 100);
  EXPECT_EQ(console_info.rows, 30);
  EXPECT_EQ(screen_changed, 1);
}

TEST_P(PickerTest, LeavingAsksWhenConfirmIsOn) {
  load_grouped();
  std::string question;
  keys({KEY_ESC});
  memhost_checkpoint([&] {
    for (int r = 0; r < 25; ++r) question += row(r);
  });
  keys({KEY_ESC, KEY_ALT_X});  // Esc answers the box No; Alt-X leaves without asking
  EXPECT_EQ(area_picker(), -1);
  EXPECT_NE(question.find(build().words->exit_question), std::string::npos) << question;
  EXPECT_EQ(area_choice_cancelled, 1);

  keys({KEY_ESC, KEY_ENTER});  // Yes is the first button
  EXPECT_EQ(area_picker(), -1);
  reader_switches->word[SW_CONFIRM] = 0;
  keys({KEY_ESC});
  EXPECT_EQ(area_picker(), -1);
}

TEST_P(PickerTest, GroupKeysFilterAndKeepTheHighlightedArea) {
  load_grouped();
  std::vector<std::string> shown;
  auto note = [&] {
    memhost_checkpoint([&] { shown.push_back(list_row(0) + "|" + list_row(1) + "|" + list_row(2)); });
  };
  keys({KEY_DOWN, KEY_DOWN, KEY_ALT_1 + (1 << 8)});  // Beta, then Alt-2: the Echo group
  note();
  keys({KEY_ALT_1 + (2 << 8)});  // Alt-3: the Local group, without Beta
  note();
  keys({KEY_ALT_0});
  note();
  keys({KEY_ENTER});
  EXPECT_EQ(tag_of(area_picker()), "Zeta local");
  ASSERT_EQ(shown.size(), 3u);
  const std::string blank(20, ' ');
  EXPECT_EQ(shown[0], "= Group: Echo ======|Alpha echo          |Beta echo           ");
  EXPECT_EQ(shown[1], "= Group: Local =====|Zeta local          |" + blank);
  // All groups again: the highlight went to Zeta local with the Local group.
  EXPECT_EQ(shown[2], "= Group: Mail ======|Netmail             |= Group: Echo ======");

  // Ctrl-G: the group chooser, its first line for all groups.
  std::string title;
  keys({KEY_CTRL_G});
  memhost_checkpoint([&] { title = row(4, 27, 27); });
  keys({KEY_DOWN, KEY_ENTER, KEY_ENTER});
  EXPECT_EQ(tag_of(area_picker()), "Netmail");
  EXPECT_NE(title.find("Select Message Area Group"), std::string::npos) << title;
  EXPECT_EQ(reader_switches->word[SW_CURRENT_GROUP], 1);
  EXPECT_EQ(reader_switches->word[SW_VIEW_LENGTH], 2);
}

TEST_P(PickerTest, ScanKeysShowTheCountsAndEscStopsAScan) {
  load_grouped();
  const int beta = area_index("BETA.ECHO");
  std::string before, after;
  memhost_checkpoint([&] { before = row(2 + view_line(beta), 60, 17); });
  keys({'*'});
  // Mouse polls that change nothing: each area's Esc check takes one, so that the scan
  // sees no key and leaves Alt-X for the picker.
  for (int i = 0; i < 12; ++i) memhost_hold();
  memhost_checkpoint([&] { after = row(2 + view_line(beta), 60, 17); });
  keys({KEY_ALT_X});
  area_picker();
  // Each "-" and each counter's last digit stand under the last letter of its heading.
  EXPECT_EQ(before, "    -     -     -");
  EXPECT_EQ(after, "    3     2     1");

  // Esc waiting when a scan starts: it stops before the first area; the scan of all areas
  // has already forgotten the earlier counts, the scan of the unscanned ones keeps them.
  memhost_keycode(KEY_ESC);
  startup_scan(0);
  EXPECT_TRUE(area_table[beta].flags2 & AREA2_SCANNED);
  memhost_keycode(KEY_ESC);
  startup_scan(1);
  EXPECT_FALSE(area_table[beta].flags2 & AREA2_SCANNED);
  EXPECT_EQ(area_table[beta].count, 3);
}

TEST_P(PickerTest, ClickChoosesTheAreaUnderThePointer) {
  load_grouped();
  const int beta_row = 2 + view_line(area_index("BETA.ECHO"));
  click(20, beta_row);
  EXPECT_EQ(tag_of(area_picker()), "BETA.ECHO");
  right_click(20, beta_row);
  EXPECT_EQ(area_picker(), -1);
}

TEST_P(PickerTest, ChooserRefusesSeparatorsAndCancelKeepsThePreselection) {
  load_grouped();
  std::string prompt;
  keys({KEY_HOME, KEY_ENTER, KEY_LEFT});
  memhost_checkpoint([&] { prompt = row(0, 0, 16); });
  keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER});
  const int chosen = choose_area("Pic New Area", 3);
  EXPECT_EQ(prompt, ">>Pic New Area: ");
  EXPECT_EQ(tag_of(chosen), "BETA.ECHO");
  EXPECT_EQ(area_choice_cancelled, 0);
  keys({KEY_DOWN, KEY_ESC});
  EXPECT_EQ(choose_area("Pic New Area", 5), 5);
  EXPECT_EQ(area_choice_cancelled, 1);
}

// The picker's help is topic 3 of the compiled help file the configuration names.
TEST_P(PickerTest, PickerHelpShowsItsTopic) {
  load_demo();
  ASSERT_EQ(help_open(reader_settings->word[SET_HELP_FILE]), 1);
  screen_up();
  std::string help;
  memhost_keycode(KEY_ALT_H);
  memhost_checkpoint([&] {
    for (int r = 0; r < 25; ++r) help += row(r) + "\n";
  });
  memhost_keycode(KEY_ESC);  // closes the help window
  memhost_keycode(KEY_ALT_X);
  EXPECT_EQ(area_picker(), -1);
  EXPECT_NE(help.find(" Help "), std::string::npos) << help;
  EXPECT_NE(help.find("Choosing an area"), std::string::npos) << help;
  EXPECT_NE(help.find("Ctrl-G          choose a group"), std::string::npos) << help;
}

}  // namespace
