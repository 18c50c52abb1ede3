// The user-list lookup over fixed-length sorted lines, with a scripted progress window and
// pick list: which lines are offered, what the choice gives, and every way it ends unset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korvo/config/loadcfg.h"
#include "korvo/msg/nodelist.h"
#include "korvo/core/console.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/config/tests/cfgfixture.h"
#include "korvo/core/xalloc.h"

namespace {

// What the scripted screen does and what it was shown.
struct ScreenScript {
  // With false the lookup sees a progress window that fails to open. The attempt is still counted
  // in opened.
  bool window_opens = true;
  int esc_after = -1;  // Esc is waiting from this poll on; -1 never
  int choose = 0;      // the pick list's answer
  // Counted only while esc_after is 0 or more, since the poll callback tests that first. With
  // esc_after 0 the first poll already reports Esc.
  int polls = 0;
  int opened = 0, closed = 0;
  std::string window_title, window_text;
  std::vector<std::string> offered;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::string list_title;
};
// The callbacks below capture nothing, so they reach the running test's script through this
// pointer. SetUp sets it before it installs the screen, and TearDown takes the screen away before
// clearing it.
ScreenScript *script = nullptr;

// The callbacks stand in the order open window, close window, poll for Esc, pick a line. They
// record what they were given and answer from the script, so a test sets its script first and
// checks the records after the lookup.
const LookupScreen scripted_screen = {
    [](int w, int h, const char *title, const char *text, int, int) {
      EXPECT_EQ(w, 50);
      EXPECT_EQ(h, 6);
      ++script->opened;
      script->window_title = title ? title : "";
      script->window_text = text ? text : "";
      return script->window_opens;
    },
    [] { ++script->closed; },
    [] { return script->esc_after >= 0 && script->polls++ >= script->esc_after; },
    [](int x1, int y1, int x2, int y2, char **lines, int start, int type, const char *title) {
      EXPECT_EQ(start, 0);
      EXPECT_EQ(type, 0);
      script->x1 = x1, script->y1 = y1, script->x2 = x2, script->y2 = y2;
      script->list_title = title;
      // The array ends with a null pointer. The lines are copied as strings so that a test can
      // compare them after the lookup has returned. They are appended, so a test that runs several
      // lookups must clear offered between them.
      for (char **l = lines; *l; ++l) script->offered.emplace_back(*l);
      return script->choose;
    },
};

// One fixed-length line: the name from column 0, the address from column 30.
std::string line(const std::string &name, const std::string &address, const char *end = "\r\n") {
  std::string l = name;
  // resize pads a short name and cuts a long one, so the address starts at column 30 in any case.
  // The finished line is 50 characters plus the end: 52 bytes with CR LF, 51 with LF, and 50 with
  // an empty end, which is the form the pick list shows.
  l.resize(30, ' ');
  l += address;
  l.resize(50, ' ');
  return l + end;
}

// Holds one area with the address 2:5020/1001 in the domain fidonet. That is the address a failed
// lookup has to give back, so expect_unset compares with these same values.
class UserListLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_configuration();
    // This has to follow fresh_configuration, because the area table and the switches written here
    // belong to the configuration it sets up.
    area_table = static_cast<AreaRec *>(checked_calloc(1, sizeof(AreaRec)));
    area_table[0].address = AddrRec{2, 5020, 1001, 0, checked_strdup("fidonet"), ADDR_FTN};
    reader_switches->word[SW_AREA_COUNT] = 1;
    console_info.rows = 25;
    script = &screen;
    lookup_screen = scripted_screen;
  }
  void TearDown() override {
    lookup_screen = headless_lookup_screen;
    script = nullptr;
    // The domain is a heap string held by result. It is still null when no lookup ran, and free
    // accepts that.
    std::free(result.domain);
    free_configuration();
  }

  // Runs the lookup on the list text; the name buffer then holds the rewritten name.
  int lookup(const std::string &list, const char *typed) {
    // The list file is written anew for each call, so one test can run many lists through the same
    // fixture.
    const std::string file = dir.write("users.lst", list);
    std::snprintf(name, sizeof name, "%s", typed);
    return nodelist_lookup(&result, name, sizeof name, file.c_str());
  }
  // Unset does not mean empty: the flag is set while zone, net, node and domain are those of the
  // area. The ASSERT leaves only this helper, so the calling test goes on to its next check.
  void expect_unset(const char *what) {
    EXPECT_TRUE(result.flags & ADDR_UNSET) << what;
    EXPECT_EQ(std::vector<int32_t>({result.zone, result.net, result.node}), std::vector<int32_t>({2, 5020, 1001}))
        << what;
    ASSERT_NE(result.domain, nullptr) << what;
    EXPECT_STREQ(result.domain, "fidonet") << what;
  }

  TempDir dir;
  ScreenScript screen;
  AddrRec result{};
  char name[64];
};

// The lines are sorted without regard to case, as the search needs. Three spellings of one name
// stand together with different addresses, and Smithers follows them to show that a full name does
// not match as a prefix.
std::string sample_list(const char *end = "\r\n") {
  return line("Abbot, Anna", "2:5020/1.1", end) + line("Martin, Jean Paul", "2:5020/3", end) +
         line("smith, john", "2:5020/10", end) + line("Smith, John", "2:5020/11.2", end) +
         line("SMITH, JOHN", "1:1/12", end) + line("Smithers, Al", "2:5020/13", end) +
         line("Zulu, Zed", "3:54/99", end);
}

TEST_F(UserListLookup, OffersEveryUserOfTheNameAndTakesTheChosenOne) {
  screen.choose = 1;
  EXPECT_EQ(lookup(sample_list(), "John Smith"), 1);
  // Capitals are added at word starts but nothing is lowered: "smith, john" is shown as "Smith,
  // John", while "SMITH, JOHN" stays as it is. Choice 1 is the second of these lines, hence node
  // 11 and point 2.
  EXPECT_EQ(screen.offered, std::vector<std::string>({line("Smith, John", "2:5020/10", ""),
                                                      line("Smith, John", "2:5020/11.2", ""),
                                                      line("SMITH, JOHN", "1:1/12", "")}));
  EXPECT_EQ(screen.window_title, " Scanning Fido User List ");
  EXPECT_EQ(screen.window_text, "Press Esc to stop");
  EXPECT_EQ(screen.opened, 1);
  EXPECT_EQ(screen.closed, 1);
  EXPECT_EQ(screen.list_title, " Nodelist Lookup ");
  // The box grows with the number of lines: three lines from row 7 end at row 7 + 3 - 1 = 9.
  EXPECT_EQ(std::vector<int>({screen.x1, screen.y1, screen.x2, screen.y2}), std::vector<int>({8, 7, 69, 9}));
  EXPECT_EQ(result.flags & ADDR_UNSET, 0);
  EXPECT_EQ(std::vector<int32_t>({result.zone, result.net, result.node, result.point}),
            std::vector<int32_t>({2, 5020, 11, 2}));
  EXPECT_STREQ(name, "John Smith");
}

TEST_F(UserListLookup, FindsNamesAnywhereInTheList) {
  struct Case {
    const char *typed;
    size_t offered;
    const char *name_after;
    int32_t node;
  };
  const std::vector<Case> cases = {
      {"anna abbot", 1, "Anna Abbot", 1},            // the first line: no step back
      {"Zed Zulu", 1, "Zed Zulu", 99},               // the last line
      {"Jean Paul Martin", 1, "Jean Paul Martin", 3},  // three words: "Martin, Jean Paul"
      {"JOHN SMITH", 3, "John Smith", 10},
      {"Smith", 4, "John Smith", 10},                // a name without a blank is a prefix
  };
  // The two ends give different line lengths, 52 and 51 bytes, so the search cannot rely on one
  // fixed length.
  for (const char *end : {"\r\n", "\n"}) {
    for (const Case &c : cases) {
      screen.offered.clear();
      EXPECT_EQ(lookup(sample_list(end), c.typed), 1) << c.typed;
      EXPECT_EQ(screen.offered.size(), c.offered) << c.typed << (end[0] == '\r' ? " CR LF" : " LF");
      EXPECT_STREQ(name, c.name_after) << c.typed;
      EXPECT_EQ(result.node, c.node) << c.typed;
    }
  }
}

TEST_F(UserListLookup, EachLineIsShownWithCapitalWordStarts) {
  EXPECT_EQ(lookup(line("van der berg, piet", "2:280/1"), "piet van der berg"), 0);  // "berg, piet van der"
  EXPECT_EQ(lookup(line("berg, piet van der", "2:280/1"), "piet van der berg"), 1);
  EXPECT_EQ(screen.offered, std::vector<std::string>({line("Berg, Piet Van Der", "2:280/1", "")}));
  EXPECT_STREQ(name, "Piet Van Der Berg");
}

TEST_F(UserListLookup, ManyEqualNamesAreAllOffered) {
  std::string list;
  for (int i = 0; i < 5; ++i) list += line("Aaron, A" + std::to_string(i), "2:5020/" + std::to_string(i));
  for (int i = 0; i < 37; ++i) list += line("Petrov, Ivan", "2:5020/" + std::to_string(100 + i));
  for (int i = 0; i < 5; ++i) list += line("Zorin, Z" + std::to_string(i), "2:5020/" + std::to_string(200 + i));
  // The 37 equal names carry nodes 100 to 136, so the last index, 36, must give node 136. The
  // first offered line must be node 100, which shows that the search goes back to the start of the
  // run wherever it first hits it.
  screen.choose = 36;
  EXPECT_EQ(lookup(list, "Ivan Petrov"), 1);
  ASSERT_EQ(screen.offered.size(), 37u);
  EXPECT_EQ(screen.offered.front(), line("Petrov, Ivan", "2:5020/100", ""));
  EXPECT_EQ(screen.y2, 21);  // H - 4 on 25 rows; the list scrolls
  EXPECT_EQ(result.node, 136);
}

TEST_F(UserListLookup, EveryFailureGivesTheAreaAddressUnset) {
  struct Case {
    const char *what;
    std::string list;
    const char *typed;
    bool window_opens = true;
    int esc_after = -1;
    int choose = 0;
  };
  // The trailing values are window_opens, esc_after and choose. "true, 0" has Esc waiting at the
  // first poll, and "true, -1, -1" lets the scan finish and then leaves the pick list with -1.
  const std::vector<Case> cases = {
      {"name after every line", sample_list(), "Zzz Zzzz"},
      {"name before every line", sample_list(), "Aaa Aaaa"},
      {"name between lines", sample_list(), "Bob Miller"},
      {"empty list", "", "John Smith"},
      {"list without a line end", "Smith, John 2:5020/1", "Jane Doe"},
      {"first line empty", "\n" + sample_list(), "John Smith"},
      {"progress window cannot open", sample_list(), "John Smith", false},
      {"Esc during the scan", sample_list(), "John Smith", true, 0},
      {"Esc in the pick list", sample_list(), "John Smith", true, -1, -1},
  };
  for (const Case &c : cases) {
    // Assigning a new value resets the script in place, so the global pointer to it stays valid.
    screen = ScreenScript{};
    screen.window_opens = c.window_opens;
    screen.esc_after = c.esc_after;
    screen.choose = c.choose;
    EXPECT_EQ(lookup(c.list, c.typed), 0) << c.what;
    expect_unset(c.what);
    EXPECT_STREQ(name, c.typed) << c.what;
    // When the window opens, opened minus closed must be 0, so no window is left behind. When it
    // cannot open, closed is left out and opened must be 1, a single attempt.
    EXPECT_EQ(screen.opened - (c.window_opens ? screen.closed : 0), c.window_opens ? 0 : 1) << c.what;
    if (c.esc_after >= 0) {
      EXPECT_TRUE(screen.offered.empty()) << c.what;
    }
  }
  // These two calls bypass the helper because it always writes a list file, and here the path
  // leads to no file or is null.
  std::snprintf(name, sizeof name, "John Smith");
  EXPECT_EQ(nodelist_lookup(&result, name, sizeof name, (dir.path() + "/missing.lst").c_str()), 0);
  expect_unset("missing list");
  EXPECT_EQ(nodelist_lookup(&result, name, sizeof name, nullptr), 0);
  expect_unset("no list");
}

TEST_F(UserListLookup, WithoutAScreenEveryLookupIsCancelled) {
  lookup_screen = headless_lookup_screen;
  EXPECT_EQ(lookup(sample_list(), "John Smith"), 0);
  expect_unset("headless");
}

TEST_F(UserListLookup, TheCollectionStopsAtItsLimit) {
  const std::string one = line("Popov, Pavel", "2:5020/1");
  std::string list;
  list.reserve(one.size() * (USER_LIST_MATCH_MAX + 3));
  // Two lines more than the limit all match, so the collection has to stop by itself. The lookup
  // still succeeds with the lines it has.
  for (int i = 0; i < USER_LIST_MATCH_MAX + 2; ++i) list += one;
  EXPECT_EQ(lookup(list, "Pavel Popov"), 1);
  EXPECT_EQ(screen.offered.size(), static_cast<size_t>(USER_LIST_MATCH_MAX));
}

}  // namespace
