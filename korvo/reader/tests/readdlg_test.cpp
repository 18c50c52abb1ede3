// The small choosers on the in-memory PC: where their lists stand, what a choice changes,
// the user list kept on a 25-row screen, the System Switches dialog and the charset list
// that Esc does not leave.
#include <cstdlib>
#include <string>

#include "hostemu/memhost.h"
#include "korvo/core/charset.h"
#include "korvo/core/records.h"
#include "korvo/core/xalloc.h"
#include "korvo/reader/readdlg.h"
#include "korvo/reader/tests/readerfix.h"

namespace {

// Each test queues its keys and screen checks with the in-memory host first and only then calls
// the chooser, which works through that script as it runs. A checkpoint therefore sees the screen
// as it stands between the keys queued before and after it. What the choice changed is checked
// after the call, in the return value and in the global settings, switches and area record. The
// helpers fill the global tables from the heap, and TearDown empties them again so that no test
// sees another's entries.
enum : int { ENTER = 13, ESC = 27, SPACE = ' ', SHIFT_TAB = 0x0F00, DOWN = 0x5000, END = 0x4F00 };
// The lower left corner of a double-line frame in code page 437. Finding it one column left of and
// one row below the list fixes the window's place and height.
constexpr uint8_t DOUBLE_BOTTOM_LEFT = 0xC8;

class Choosers : public ReaderScreenTest {
 protected:
  // The table lengths come from reader_switches, so these tables are freed before the base class
  // takes down its own state.
  void TearDown() override {
    for (UserEntry &u : user_table) {
      std::free(u.name);
      std::free(u.lastread_file);
      u = UserEntry{};
    }
    if (own_addresses) {
      for (int i = 0; i < reader_switches->word[SW_ADDRESS_COUNT]; ++i) std::free(own_addresses[i].domain);
      std::free(own_addresses);
      own_addresses = nullptr;
    }
    if (nodelist_table) {
      for (int i = 0; i < reader_switches->word[SW_NODELIST_COUNT]; ++i)
        for (char *w : nodelist_table[i].word) std::free(w);
      std::free(nodelist_table);
      nodelist_table = nullptr;
    }
    std::free(area.address.domain);
    // The table is the fixture's own member, not heap memory, so the global pointer is only
    // cleared, never freed.
    area_table = nullptr;
    free_charset_maps();
    ReaderScreenTest::TearDown();
  }
  // Overwrites own_addresses without freeing it, so a test that calls this twice frees the first
  // table itself. The area starts as 1:1/1, which none of the tests' own addresses match, so an
  // address taken over from the list shows up.
  void addresses(std::initializer_list<AddrRec> list) {
    own_addresses = static_cast<AddrRec *>(checked_calloc(list.size(), sizeof(AddrRec)));
    int n = 0;
    for (const AddrRec &a : list) own_addresses[n++] = a;
    reader_switches->word[SW_ADDRESS_COUNT] = n;
    area = AreaRec{};
    area.address = AddrRec{1, 1, 1, 0, nullptr, ADDR_FTN};
    area_table = &area;
    reader_switches->word[SW_AREA_COUNT] = 1;
    reader_switches->word[SW_CURRENT_AREA] = 0;
  }
  static void user(int i, const std::string &name, const char *lastread, int offset) {
    user_table[i].name = checked_strdup(name.c_str());
    user_table[i].lastread_file = lastread ? checked_strdup(lastread) : nullptr;
    user_table[i].offset = offset;
  }
  // A std::string must not be built from a null pointer, so an unset word reads as "(null)" and
  // can be compared like any other value.
  static std::string setting(int word) {
    return reader_settings->word[word] ? reader_settings->word[word] : "(null)";
  }
  AreaRec area{};
};

AddrRec ftn(int zone, int net, int node, int point) {
  return AddrRec{zone, net, node, point, nullptr, ADDR_FTN};
}

TEST_P(Choosers, OwnAddressBecomesTheAreasAddress) {
  addresses({ftn(2, 5020, 52, 0)});
  EXPECT_EQ(choose_own_address(), 0);  // one address: no list (the empty script would run dry)
  std::free(own_addresses);
  addresses({ftn(2, 5020, 52, 0), ftn(2, 5020, 52, 7)});
  memhost_checkpoint([] {
    // From column 30 to 50 at row 9, two rows; the frame one column and row outside.
    EXPECT_EQ(screen(9, 30, 22), "2:5020/52             ") << screen_dump();
    EXPECT_EQ(screen(10, 30, 22), "2:5020/52.7           ");
    EXPECT_EQ(char_at(11, 29), DOUBLE_BOTTOM_LEFT);
  });
  memhost_keycode(DOWN);
  memhost_keycode(ENTER);
  EXPECT_EQ(choose_own_address(), 1);
  EXPECT_EQ(area.address.point, 7);
  EXPECT_EQ(area.address.node, 52);
  // Esc also returns 0, and the area keeps point 7 from the choice before: leaving the list does
  // not put the old address back.
  memhost_keycode(ESC);
  EXPECT_EQ(choose_own_address(), 0);
  EXPECT_EQ(area.address.point, 7);
}

TEST_P(Choosers, NodelistFilesOfTheChoice) {
  // Raises the count before growing the table, so the new entry is always at n - 1 and TearDown's
  // loop covers it. The second and third words are the ones a choice copies into SET_NODELIST and
  // SET_NODELIST2.
  auto add = [](const char *name, const char *index, const char *data) {
    const int n = ++reader_switches->word[SW_NODELIST_COUNT];
    nodelist_table = static_cast<NodelistEntry *>(checked_realloc(nodelist_table, n * sizeof(NodelistEntry)));
    nodelist_table[n - 1] = NodelistEntry{{checked_strdup(name), checked_strdup(index), checked_strdup(data)}};
  };
  add("Fidonet", "nodex", "nodex.dat");
  EXPECT_EQ(choose_nodelist(), 0);
  add("Othernet", "other", "other.dat");
  memhost_checkpoint([] { EXPECT_EQ(screen(10, 30, 20), "Othernet            ") << screen_dump(); });
  memhost_keycode(DOWN);
  memhost_keycode(ENTER);
  EXPECT_EQ(choose_nodelist(), 1);
  EXPECT_EQ(setting(SET_NODELIST), "other");
  EXPECT_EQ(setting(SET_NODELIST2), "other.dat");
}

// Twenty names do not fit: rows 8 to 23 hold 16, so users 01 to 16 show first and End scrolls
// until user 20 is on row 23. The offsets start at 100, which gives the last user 100 + 19 = 119.
TEST_P(Choosers, UserNameListStaysOnTheScreenAndScrolls) {
  for (int i = 0; i < USER_TABLE_SIZE; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "User %02d", i + 1);
    user(i, name, i == 0 ? "first.lr" : nullptr, 100 + i);
  }
  memhost_checkpoint([] {
    // Seven columns wide in the middle, from row 8 down to row 23 (H - 2): the lower frame
    // stands on the last row instead of below the screen.
    EXPECT_EQ(screen(8, 36, 7), "User 01") << screen_dump();
    EXPECT_EQ(screen(23, 36, 7), "User 16");
    EXPECT_EQ(char_at(24, 35), DOUBLE_BOTTOM_LEFT);
  });
  memhost_keycode(END);
  memhost_checkpoint([] { EXPECT_EQ(screen(23, 36, 7), "User 20") << screen_dump(); });
  memhost_keycode(ENTER);
  EXPECT_EQ(choose_user_name(), 1);
  EXPECT_EQ(setting(SET_USER_NAME), "User 20");
  EXPECT_EQ(setting(SET_LASTREAD), "first.lr");  // the chosen user has none of its own
  EXPECT_EQ(reader_switches->word[SW_USER_OFFSET], 119);
}

TEST_P(Choosers, UserNameWithItsOwnLastreadAndAWideName) {
  user(0, "Joe User", "joe.lr", 0);
  EXPECT_EQ(choose_user_name(), 0);  // one user: nothing to choose
  // With 80 columns the name is cut to 76 characters, in columns 1 to 76, and a blank follows in
  // column 77. Only the display is cut: the setting must receive all 100 characters.
  user(1, std::string(100, 'W'), "wide.lr", 3);
  memhost_checkpoint([] {
    // Cut to W - 4 characters; the window stays inside the 80 columns.
    EXPECT_EQ(screen(9, 1, 77), std::string(76, 'W') + " ") << screen_dump();
    EXPECT_EQ(char_at(10, 0), DOUBLE_BOTTOM_LEFT);
  });
  memhost_keycode(DOWN);
  memhost_keycode(ENTER);
  EXPECT_EQ(choose_user_name(), 1);
  EXPECT_EQ(setting(SET_USER_NAME), std::string(100, 'W'));
  EXPECT_EQ(setting(SET_LASTREAD), "wide.lr");
  EXPECT_EQ(reader_switches->word[SW_USER_OFFSET], 3);
}

TEST_P(Choosers, SetupMenuStoresTheSwitchesOnlyOnOk) {
  reader_switches->word[SW_SHOW_ADDR] = 0;
  // Taken before the dialog opens, so that the comparison after Esc shows that nothing it covers
  // was left changed.
  const std::vector<uint16_t> before = snapshot();
  memhost_checkpoint([] {
    EXPECT_TRUE(screen_holds(" System Switches ")) << screen_dump();
    EXPECT_TRUE(screen_holds("Show Address"));
  });
  memhost_keycode(SPACE);  // the first box: Show Address
  memhost_keycode(ESC);
  EXPECT_EQ(setup_menu(), 0);
  EXPECT_EQ(reader_switches->word[SW_SHOW_ADDR], 0);
  EXPECT_EQ(snapshot(), before);

  // The box starts at 0 again only if Esc threw the first toggle away. Had it been kept, this
  // Space would switch it off and the final check for 1 would fail.
  memhost_keycode(SPACE);
  // Going backwards from the first box wraps round to the last button, so two steps reach Ok
  // without passing through all the boxes.
  memhost_keycode(SHIFT_TAB);  // Cancel
  memhost_keycode(SHIFT_TAB);  // Ok
  memhost_keycode(ENTER);
  EXPECT_EQ(setup_menu(), 1);
  EXPECT_EQ(reader_switches->word[SW_SHOW_ADDR], 1);
}

TEST_P(Choosers, CharsetOverrideIsAskedUntilChosen) {
  const std::string read = dir.write("readmaps.dat", map_file("IBMPC", {{"LATIN-1", "IBMPC", 2, {}},
                                                                        {"CP866", "IBMPC", 2, {}}}));
  const std::string write = dir.write("writmaps.dat", map_file("IBMPC", {{"IBMPC", "LATIN-1", 2, {}}}));
  // Whatever loading the maps prints is caught and dropped, to keep it out of the test's output.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  load_charset_maps(read.c_str(), write.c_str());
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  struct Case {
    const char *name;
    std::vector<int> keys;
    const char *override;
  } cases[] = {
      {"Esc shows the list again; the first entry uses CHRS", {ESC, ENTER}, nullptr},
      {"the second: no translation, the local charset", {DOWN, ENTER}, "IBMPC 2"},
      {"a charset of the read maps", {DOWN, DOWN, DOWN, DOWN, ENTER}, "LATIN-1 2"},
  };
  for (const Case &c : cases) {
    // A value that no case expects, so that even the first entry, which leaves the setting null,
    // has to change something.
    reader_settings->word[SET_CHARSET_OVERRIDE] = checked_strdup("OLD 1");
    memhost_checkpoint([] {
      EXPECT_TRUE(screen_holds("Override Character Set")) << screen_dump();
      EXPECT_TRUE(screen_holds("Use @CHRS kludge (recommended!)"));
      EXPECT_EQ(screen(11, 24, 9), "CP866 2  ");  // sorted after the two fixed lines
      EXPECT_EQ(screen(13, 24, 9), "LATIN-1 2");
    });
    for (int k : c.keys) memhost_keycode(k);
    EXPECT_EQ(choose_charset_override(), 1) << c.name;
    EXPECT_EQ(setting(SET_CHARSET_OVERRIDE), c.override ? c.override : "(null)") << c.name;
    // An empty script proves that the chooser took every key. If Esc had closed the list, the
    // Enter after it would still be waiting.
    EXPECT_EQ(memhost_script_left(), 0u) << c.name;
    // The next round overwrites this pointer with a new copy, so the chosen value is freed here.
    std::free(reader_settings->word[SET_CHARSET_OVERRIDE]);
    reader_settings->word[SET_CHARSET_OVERRIDE] = nullptr;
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, Choosers, BOTH_BUILDS, build_name);

}  // namespace
