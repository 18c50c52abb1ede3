// The read loop on the in-memory host over the demo tree, keys and mouse from the host's
// script: moves by position with their lastread and home positions, the jump dialog, reply
// links one and many, the next and previous area over group separators, views, the system
// command and the shell with the terminal handed over, the main menu and hot zones, a
// resize, and the terminal handed to a program that message handling starts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hostemu/memhost.h"
#include "korvo/core/groups.h"
#include "korvo/core/records.h"
#include "korvo/core/switches.h"
#include "korvo/core/version.h"
#include "korvo/editor/editor.h"
#include "korvo/msg/childproc.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/readmsg.h"
#include "korvo/platform/keys.h"
#include "korvo/reader/commands.h"
#include "korvo/reader/display.h"
#include "korvo/reader/help.h"
#include "korvo/reader/readloop.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "korvo/reader/tests/readerfix.h"
#include "korvo/ui/events.h"
#include "testsupport/files.h"

namespace {

class ReadLoopTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    install_command_hooks();
  }
  void TearDown() override {
    view_filter_mode = 0;
    ReaderTest::TearDown();
  }
  // The demo tree on an 80 x 25 screen with the default keys and the lines given.
  void demo(const std::string &extra = "") {
    load_demo(extra);
    apply_reader_key_bindings();
    screen_up();
  }
  // The area opened as the area loop opens it, at a position.
  AreaRec *at(const char *tag, int32_t current) {
    AreaRec *area = open_tagged(tag);
    area->current = current;
    back_position = home_position = area_start_position = current;
    return area;
  }
  void keys(const std::vector<int> &codes) {
    for (int code : codes) memhost_keycode(code);
  }
  // Runs the read loop over the script, which ends with Esc; false when it ran dry.
  bool read(const std::vector<int> &codes = {}) {
    keys(codes);
    memhost_keycode(KEY_ESC);
    try {
      read_loop();
    } catch (const MemHostDry &e) {
      ADD_FAILURE() << e.what();
      return false;
    }
    EXPECT_EQ(reader_state, READER_TO_AREAS);
    return true;
  }
  // What the screen shows at this point of the script, every row.
  void look(std::string &into) {
    memhost_checkpoint([this, &into] {
      into.clear();
      for (int r = 0; r < memhost_rows(); ++r) into += row(r) + "\n";
    });
  }
  // The area's position at this point of the script.
  void note_position(std::vector<int> &into) {
    memhost_checkpoint([&into] { into.push_back(current_area()->current); });
  }
};

INSTANTIATE_TEST_SUITE_P(Builds, ReadLoopTest, BOTH_BUILDS, build_name);

TEST_P(ReadLoopTest, MovesByPosition) {
  struct Case {
    const char *what;
    int32_t start, lastread;
    std::vector<int> codes;
    int32_t current, lastread_after, home;
    int backwards_before, backwards_after;  // only next and previous change it
  } cases[] = {
      {"Right twice", 1, 0, {KEY_RIGHT, KEY_RIGHT}, 3, 3, 3, 1, 0},
      {"Enter is next", 4, 4, {KEY_ENTER}, 5, 5, 5, 1, 0},
      {"Left", 5, 9, {KEY_LEFT}, 4, 9, 4, 0, 1},
      {"Left on the first stays", 1, 1, {KEY_LEFT}, 1, 1, 1, 0, 1},
      {"Right on the last stays", 32, 32, {KEY_RIGHT}, 32, 32, 32, 1, 0},
      {"End", 3, 2, {KEY_END}, 32, 32, 32, 1, 1},
      {"Home is the first", 7, 6, {KEY_HOME}, 1, 6, 7, 1, 1},
      {"a digit and Enter jump", 2, 2, {'1', '7', KEY_ENTER}, 17, 17, 17, 1, 1},
      {"Alt-G and a number", 9, 9, {KEY_ALT_G, '2', '5', KEY_ENTER}, 25, 25, 25, 0, 0},
  };
  demo();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    AreaRec *area = at("DEMO.ECHO", c.start);
    area->lastread = c.lastread;
    search_backwards = c.backwards_before;
    ASSERT_TRUE(read(c.codes));
    EXPECT_EQ(area->current, c.current);
    EXPECT_EQ(area->lastread, c.lastread_after);
    EXPECT_EQ(home_position, c.home);
    EXPECT_EQ(search_backwards, c.backwards_after);
    // The counter shows the message the loop read last.
    const std::string counter = std::to_string(c.current) + " of 32";
    EXPECT_EQ(row(24, static_cast<int>(std::strlen(reader_version)) + 6, static_cast<int>(counter.size())),
              counter);
  }
}

// home goes where the last linear move stood and back returns from there; last and astart
// go to the lastread and the entry position.
TEST_P(ReadLoopTest, HomeBackLastAndAreaStart) {
  demo();
  bind_reader_key('h', "home");
  bind_reader_key('b', "back");
  bind_reader_key('l', "last");
  bind_reader_key('a', "astart");
  AreaRec *area = at("DEMO.ECHO", 4);
  std::vector<int> seen;
  keys({KEY_RIGHT});  // 5, home 5
  keys({KEY_TAB});    // u-next: message 5 has no reply, nothing
  keys({'1', '2', KEY_ENTER, 'h'});
  note_position(seen);  // home: 12 is the last linear move, so it stays
  keys({KEY_LEFT, KEY_LEFT, 'l'});
  note_position(seen);  // last: lastread is 12
  keys({'a'});
  note_position(seen);  // astart: 4
  keys({KEY_END, KEY_HOME, 'h'});
  note_position(seen);  // home after Home (first, no linear move): 32, back 1
  keys({'b'});
  note_position(seen);
  ASSERT_TRUE(read());
  EXPECT_EQ(seen, (std::vector<int>{12, 12, 4, 32, 1}));
  EXPECT_EQ(area->lastread, 1);
  EXPECT_EQ(home_position, 1);
}

TEST_P(ReadLoopTest, JumpDialog) {
  demo();
  AreaRec *area = at("DEMO.ECHO", 3);
  std::string with_digit, above_count, empty;
  keys({'7'});
  look(with_digit);
  keys({'5', KEY_ENTER});  // 75: above the count, the dialog stays
  look(above_count);
  keys({KEY_BACKSPACE, KEY_BACKSPACE, KEY_ENTER});  // an empty field keeps the position
  keys({KEY_ALT_G});
  look(empty);
  keys({'0', KEY_ENTER});  // 0 keeps it too
  keys({KEY_ALT_G, '9', KEY_ESC});  // Esc keeps it
  ASSERT_TRUE(read());
  EXPECT_EQ(area->current, 3);
  EXPECT_NE(with_digit.find(" Jump to Message "), std::string::npos) << with_digit;
  EXPECT_NE(with_digit.find("Message # 7 "), std::string::npos) << with_digit;
  EXPECT_NE(above_count.find("Message # 75 "), std::string::npos) << above_count;
  EXPECT_NE(empty.find("Message #       "), std::string::npos) << empty;
  EXPECT_FALSE(screen_holds(" Jump to Message "));
}

TEST_P(ReadLoopTest, ReplyLinks) {
  demo();
  AreaRec *area = at("DEMO.ECHO", 1);  // "Hello", answered by message 2
  area->lastread = 1;
  std::vector<int> seen;
  keys({KEY_CTRL_RIGHT});
  note_position(seen);  // one reply: no list
  keys({KEY_CTRL_LEFT});
  note_position(seen);
  keys({KEY_TAB});
  note_position(seen);
  ASSERT_TRUE(read());
  EXPECT_EQ(seen, (std::vector<int>{2, 1, 2}));
  EXPECT_EQ(area->lastread, 2);  // following a thread moves lastread on only
  EXPECT_EQ(back_position, 1);

  // Three replies: a list of their positions and senders, the chosen one followed.
  at("DEMO.ECHO", 1);
  std::string list;
  memhost_checkpoint([] {
    current_msg->replies[1] = 3;
    current_msg->replies[2] = 7;
  });
  keys({KEY_CTRL_RIGHT});
  look(list);
  keys({KEY_DOWN, KEY_DOWN, KEY_ENTER});
  ASSERT_TRUE(read());
  EXPECT_EQ(area->current, 7);
  EXPECT_EQ(area->lastread, 7);
  EXPECT_NE(list.find("    2 : Olga Smirnova"), std::string::npos) << list;
  EXPECT_NE(list.find("    3 : Ivan Petrov"), std::string::npos) << list;
  EXPECT_NE(list.find("    7 : Olga Smirnova"), std::string::npos) << list;
}

// With group separators in the list, the walk to the next or previous area with unread
// messages never stops on one.
TEST_P(ReadLoopTest, NextAndPreviousAreaOverSeparators) {
  demo("Switch GroupSeparators on\nSwitch RightNextUnreadArea on\n");
  // Every area read and scanned but the one a case makes unread.
  auto all_read = [](int unread) {
    for (int i = 0; i < reader_switches->word[SW_AREA_COUNT]; ++i) {
      area_table[i].flags2 |= AREA2_SCANNED;
      area_table[i].lastread = area_table[i].count = 3;
      if (i == unread) area_table[i].lastread = 1;
    }
  };
  bool separators = false;
  for (int line = 0; line < reader_switches->word[SW_VIEW_LENGTH]; ++line)
    separators = separators || area_view[line] < 0;
  ASSERT_TRUE(separators);
  struct Case {
    const char *what;
    const char *from;  // at its last message
    const char *unread;
    int key;
    const char *lands;
    bool notice;
  } cases[] = {
    {"'+' over the separator into the next group", "Netmail", "DEMO.ECHO", '+', "DEMO.ECHO", false},
    {"'+' wraps round to the first group", "POINT.TALK", "Netmail", '+', "Netmail", false},
    {"'+' without unread mail says so and stays", "JAM.ECHO", nullptr, '+', "JAM.ECHO", true},
    {"'-' back over the separator", "DEMO.ECHO", "JAM local", '-', "JAM local", false},
    {"'-' without unread mail: the area before", "DEMO.ECHO", nullptr, '-', "Local notes", false},
    {"Right on the last message goes on", "Netmail", "HUDSON.THREE", KEY_RIGHT, "HUDSON.THREE", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    AreaRec *from = open_tagged(c.from);
    const int32_t count = from->count;
    all_read(c.unread ? area_index(c.unread) : -1);
    from->count = from->current = from->lastread = count;
    std::string screen;
    keys({c.key});
    look(screen);
    if (c.notice) keys({KEY_ENTER});
    ASSERT_TRUE(read());
    EXPECT_EQ(current_area()->tag, std::string(c.lands));
    EXPECT_GE(area_view[reader_switches->word[SW_VIEW_POSITION]], 0);
    EXPECT_EQ(screen.find("There are no more unread messages in this area") != std::string::npos, c.notice)
        << screen;
  }
}

TEST_P(ReadLoopTest, ControlLinesAndRotViews) {
  demo();
  at("DEMO.ECHO", 1);
  std::vector<std::string> first_rows;
  auto note = [&] { memhost_checkpoint([&] { first_rows.push_back(row(6, 0, 16)); }); };
  note();
  keys({0x2F00});  // Alt-V
  note();
  keys({0x2F00});  // and again
  keys({'<'});
  note();
  keys({'>'});
  note();
  keys({'<'});
  note();
  ASSERT_TRUE(read());
  EXPECT_EQ(first_rows, (std::vector<std::string>{"Hello everybody,", "\x01MSGID: 2:5020/1", "Uryyb rirelobql,",
                                                  "w6==@ 6G6CJ3@5J[", "Hello everybody,"}));
  EXPECT_EQ(reader_switches->word[SW_SHOW_NOTES], 0);
}

// Each default key of the reader's own screens opens its screen, and Esc (Enter where the
// screen wants a choice) closes it again.
TEST_P(ReadLoopTest, KeysReachTheirScreens) {
  struct Case {
    const char *what;
    int key;
    const char *shows;
    int close = KEY_ESC;
  } cases[] = {
      {"Ctrl-W: the own addresses", 0x17, "2:5020/1001.7@fidone"},
      {"Alt-T: the character set, until a choice", 0x1400, "Override Character Set", KEY_ENTER},
      {"Alt-S: the setup menu", KEY_ALT_S, "System Switches"},
      {"Alt-B: the hex dump's file", 0x3000, "Enter filename"},
      {"Ctrl-D: uudecode's file", 0x04, "UUdecode"},
      {"Alt-H: help on reading", KEY_ALT_H, "next page of the message"},
  };
  demo();
  ASSERT_TRUE(help_open("korvo.hlp"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    at("DEMO.ECHO", 4);
    std::string open, closed;
    keys({c.key});
    look(open);
    keys({c.close});
    look(closed);
    ASSERT_TRUE(read());
    EXPECT_NE(open.find(c.shows), std::string::npos) << open;
    EXPECT_EQ(closed.find(c.shows), std::string::npos) << closed;
  }
}

TEST_P(ReadLoopTest, SystemCommandShowsItsExitStatus) {
  demo();
  at("DEMO.ECHO", 1);
  setenv("COMSPEC", "/bin/sh", 1);
  std::string shown;
  keys({'!'});
  memhost_text("cd / && exit 3");
  keys({KEY_ENTER});
  look(shown);
  keys({KEY_ENTER, '!', KEY_ESC});  // a cancelled entry runs nothing
  ASSERT_TRUE(read());
  unsetenv("COMSPEC");
  char here[PATH_MAX];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(std::string(here), dir.path());
  const std::string words = build().is_os2() ? "OS/2 command returned 3" : "DOS command returned 3";
  EXPECT_NE(shown.find(words), std::string::npos) << shown;
  EXPECT_NE(shown.find(" Info "), std::string::npos);
  // The terminal went to the child and came back once.
  EXPECT_EQ(memhost_counts().suspends, 1);
  EXPECT_EQ(memhost_counts().resumes, 1);
}

// The shell runs the command processor from the start directory with the screen closed,
// and the reader comes back laid out, in the directory it left.
TEST_P(ReadLoopTest, ShellHandsTheTerminalOver) {
  demo();
  dir.write("start/.keep", "");
  dir.write("shell.sh", "#!/bin/sh\npwd > \"" + dir.path("shell-ran") + "\"\nexit 7\n");
  ASSERT_EQ(chmod(dir.path("shell.sh").c_str(), 0755), 0);
  std::free(reader_settings->word[SET_START_DIR]);
  reader_settings->word[SET_START_DIR] = strdup(dir.path("start").c_str());
  setenv("COMSPEC", dir.path("shell.sh").c_str(), 1);
  at("DEMO.ECHO", 2);
  const int closes = memhost_counts().closes;
  std::string after;
  keys({0x1800});  // Alt-O
  look(after);
  testing::internal::CaptureStderr();
  const bool ran = read();
  const std::string notice = testing::internal::GetCapturedStderr();
  unsetenv("COMSPEC");
  ASSERT_TRUE(ran);
  EXPECT_EQ(file("shell-ran"), dir.path("start") + "\n");
  char here[PATH_MAX];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(std::string(here), dir.path());
  EXPECT_EQ(notice, build().words->shell_notice);
  EXPECT_GT(memhost_counts().closes, closes);
  EXPECT_NE(after.find(" From : Olga Smirnova"), std::string::npos) << after;
  EXPECT_NE(after.find("Hi Ivan!"), std::string::npos) << after;
  EXPECT_EQ(current_area()->current, 2);
}

TEST_P(ReadLoopTest, MainMenuAndHotZones) {
  demo();
  AreaRec *area = at("DEMO.ECHO", 1);
  std::vector<int> seen;
  click(79, 10);  // the right edge: next
  check_after_mouse([&] { seen.push_back(area->current); });
  click(0, 10);  // the left edge: previous
  check_after_mouse([&] { seen.push_back(area->current); });
  click(72, 2);  // the reply mark on row 2: its link
  check_after_mouse([&] { seen.push_back(area->current); });
  click(67, 2);  // the reply-to position
  check_after_mouse([&] { seen.push_back(area->current); });
  click(79 - 6, 0);  // Quit in the main menu
  try {
    read_loop();
  } catch (const MemHostDry &e) {
    FAIL() << e.what() << " after " << testing::PrintToString(seen);
  }
  EXPECT_EQ(reader_state, READER_TO_AREAS);
  EXPECT_EQ(seen, (std::vector<int>{2, 1, 2, 1}));
}

TEST_P(ReadLoopTest, AResizeLaysTheScreenOutAgainAtTheSamePlace) {
  demo();
  AreaRec *area = at("DEMO.ECHO", 1);
  keys({KEY_RIGHT});
  memhost_resize(132, 40);
  keys({KEY_RIGHT});  // taken only after the loop has started again
  memhost_checkpoint([] {});
  try {
    read_loop();
    EXPECT_EQ(reader_state, READER_REENTER);
    read_loop();
  } catch (const MemHostDry &e) {
    // The second loop has read the key and waits: the script ran dry on purpose.
  }
  EXPECT_EQ(console_info.cols, 132);
  EXPECT_EQ(console_info.rows, 40);
  EXPECT_EQ(area->current, 3);
  EXPECT_EQ(row(0, 132 - 27, 26), "Scan   List   Setup  Quit ");
  EXPECT_EQ(row(3, 8, 12), "The long one");
  EXPECT_EQ(zone_hit(131, 20, main_window->id), ZONE_NEXT);
}

TEST_P(ReadLoopTest, UudecodeFromTheMessage) {
  demo();
  at("DEMO.ECHO", 4);
  keys({4, KEY_ENTER});  // Ctrl-D, the offered name taken
  ASSERT_TRUE(read());
  EXPECT_EQ(file("hello.txt"), "Hello from the demo point!\nThis file travelled uuencoded.\n");
}

// A program that message handling starts (an external editor, an export program) gets the
// terminal the way the shell does: the screen closed, then laid out again and the message
// drawn again.
TEST_P(ReadLoopTest, TerminalHandedToAChildProgram) {
  demo();
  at("DEMO.ECHO", 1);
  current_msg = read_message(1);
  const MemHostCounts before = memhost_counts();
  const char *argv[] = {"sh", "-c", "exit 0", nullptr};
  EXPECT_EQ(run_child_program(argv, -1), 0);
  const MemHostCounts after = memhost_counts();
  EXPECT_GT(after.closes, before.closes);
  EXPECT_GT(after.opens, before.opens);
  EXPECT_TRUE(screen_holds(" From : Ivan Petrov"));
  EXPECT_TRUE(screen_holds("Hello everybody,"));
  EXPECT_TRUE(screen_holds("Scan   List   Setup  Quit"));
  // The editor's command entry goes the same way, its intro first.
  testing::internal::CaptureStderr();
  EXPECT_EQ(editor_hooks.run_command("exit 4", "intro\n"), 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "intro\n");
}

}  // namespace
