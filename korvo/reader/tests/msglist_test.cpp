// The message list on the in-memory host over the demo tree, once per build: its rows and
// colours, moving and paging, RealMsgN, marks, erasing, moving and forwarding the marked
// messages (with the highlight kept on a message), a bulk move that fails for want of
// room, the mouse, a resize and a closed area.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "korvo/core/switches.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/platform/keys.h"
#include "korvo/reader/msglist.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "korvo/reader/tests/readerfix.h"
#include "korvo/ui/events.h"

namespace fs = std::filesystem;

namespace {

constexpr int ROWS = 21;  // list rows at 80 x 25

class MessageListTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    load_demo();
    screen_up();
  }
  void TearDown() override {
    list_hide_to = 0;
    ReaderTest::TearDown();
  }
  AreaRec *open_at(const std::string &tag, int position) {
    AreaRec *area = open_tagged(tag);
    area->current = position;
    return area;
  }
  void keys(std::initializer_list<int> codes) {
    for (int code : codes) memhost_keycode(code);
  }
  void text(const char *typed) { memhost_text(typed); }
  // Mouse polls that see nothing, enough for a bulk command over n messages: it looks
  // for Esc between messages, and a key scripted after it would be taken for that look.
  // Polls left over go to the list's own wait.
  void quiet_polls(int n) {
    for (int i = 0; i < 4 * n + 4; ++i) memhost_hold();
  }
  void at(std::function<void()> check) { memhost_checkpoint(std::move(check)); }
  // List row r (1..21), screen row r + 1, between the frame's sides.
  std::string list_row(int r) { return row(r + 1, 1, 78); }
  // The number a list row shows, 0 for an empty row.
  int number_on(int r) { return std::atoi(row(r + 1, 2, 5).c_str()); }
  // The list row in ListSelect, 0 when none.
  int highlighted_row() {
    for (int r = 1; r <= ROWS; ++r)
      if (attr_at(r + 1, 20) == colour_of(COL_LIST_SELECT)) return r;
    return 0;
  }
  // The subjects of an area, read through its driver; the area given is opened again.
  std::vector<std::string> subjects(const std::string &tag, const std::string &back) {
    AreaRec *area = open_tagged(tag);
    std::vector<std::string> out;
    for (int p = 1; p <= area->count; ++p) {
      MsgRec *m = current_driver()->read_header(static_cast<uint32_t>(p), READ_BARE_CLOSE);
      out.push_back(m && m->subject ? m->subject : "<unreadable>");
      release_message(m);
    }
    open_tagged(back);
    return out;
  }
};

INSTANTIATE_TEST_SUITE_P(Builds, MessageListTest, BOTH_BUILDS, build_name);

std::string padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

TEST_P(MessageListTest, RowsHeadingsAndColours) {
  open_at("DEMO.ECHO", 1);
  reader_switches->word[SW_CONFIRM] = 1;
  std::vector<std::string> rows;
  std::string top, headings;
  uint8_t first_attr = 0, plain_attr = 0, user_attr = 0, title_attr = 0;
  at([&] {
    top = row(0);
    headings = row(1);
    for (int r = 1; r <= ROWS; ++r) rows.push_back(list_row(r));
    first_attr = attr_at(2, 30);
    plain_attr = attr_at(3, 30);
    user_attr = attr_at(8, 30);
    title_attr = attr_at(0, 2);
  });
  keys({KEY_ESC});
  EXPECT_EQ(message_list(), 0);
  EXPECT_EQ(top.substr(0, 12), "  Demo echo ");
  EXPECT_EQ(title_attr, colour_of(COL_LIST_TITLE));
  EXPECT_EQ(headings.substr(3, 3), "Msg");
  EXPECT_EQ(headings.substr(9, 4), "From");
  EXPECT_EQ(headings.substr(25, 2), "To");
  EXPECT_EQ(headings.substr(41, 7), "Subject");
  ASSERT_EQ(rows.size(), static_cast<size_t>(ROWS));
  EXPECT_EQ(rows[0], padded("     1  Ivan Petrov     All             Hello", 78));
  EXPECT_EQ(rows[1], padded("     2  Olga Smirnova   Ivan Petrov     Re: Hello", 78));
  // The sender, subject and text of message 6 hold ESC, BEL and DEL: blanks on the list.
  EXPECT_EQ(rows[5], padded("     6  Odd  [7mSender  All             Control bytes  ]0;pwned  here", 78));
  EXPECT_EQ(rows[20].substr(0, 6), "    21");
  EXPECT_EQ(first_attr, colour_of(COL_LIST_SELECT));
  EXPECT_EQ(plain_attr, colour_of(COL_LIST_NORM));
  EXPECT_EQ(user_attr, colour_of(COL_LIST_INFO)) << "message 7 is to the demo user";

  // Without the To column the subject moves left, and the heading with it.
  list_hide_to = 0;
  keys({KEY_ALT_S});
  at([&] {
    headings = row(1);
    rows[0] = list_row(1);
  });
  keys({KEY_ESC});
  message_list();
  EXPECT_EQ(headings.substr(25, 7), "Subject");
  EXPECT_EQ(headings.find("Subject", 30), std::string::npos) << headings;
  EXPECT_EQ(rows[0], padded("     1  Ivan Petrov     Hello", 78));
  EXPECT_EQ(list_hide_to, 1) << "kept between runs";
}

TEST_P(MessageListTest, MovesAndPagesReadOnlyWhatComesIntoView) {
  struct Case {
    const char *name;
    std::vector<int> keys;
    int highlighted, first_row;  // positions
  } cases[] = {
      {"down", {KEY_DOWN}, 2, 1},
      {"up stays on the first", {KEY_UP}, 1, 1},
      {"down past the page scrolls by one", std::vector<int>(ROWS, KEY_DOWN), 22, 2},
      {"end", {KEY_END}, 32, 32},
      {"end, up scrolls back by one", {KEY_END, KEY_UP}, 31, 31},
      {"end, home", {KEY_END, KEY_HOME}, 1, 1},
      {"page down to the last row", {KEY_PGDN}, 21, 21},
      {"page down twice stops at the last message", {KEY_PGDN, KEY_PGDN}, 32, 32},
      {"page up to the first row", {KEY_DOWN, KEY_DOWN, KEY_PGUP}, 1, 1},
      {"page up from the first row", {KEY_PGDN, KEY_PGUP}, 1, 1},
      {"page up from the first row, part way", {KEY_END, KEY_UP, KEY_UP, KEY_PGUP}, 10, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    open_at("DEMO.ECHO", 1);
    int highlighted = 0, first = 0;
    for (int k : c.keys) memhost_keycode(k);
    at([&] {
      highlighted = number_on(highlighted_row());
      first = number_on(1);
    });
    keys({KEY_ENTER});
    EXPECT_EQ(message_list(), 1);
    EXPECT_EQ(highlighted, c.highlighted);
    EXPECT_EQ(first, c.first_row);
    EXPECT_EQ(current_area()->current, c.highlighted) << "Enter opens the highlighted message";
  }
}

TEST_P(MessageListTest, RealMsgNShowsNumbersWhereErasingLeftAGap) {
  AreaRec *area = open_at("DEMO.ECHO", 1);
  std::string question;
  keys({KEY_DEL});
  at([&] { question = screen_dump(); });
  keys({KEY_ENTER});  // Yes
  int first_before = 0, first_after = 0;
  at([&] { first_before = number_on(1); });
  keys({KEY_ESC});
  message_list();
  EXPECT_NE(question.find("Erase Message?"), std::string::npos) << question;
  EXPECT_EQ(area->count, 31);
  EXPECT_EQ(subjects("DEMO.ECHO", "DEMO.ECHO").front(), "Re: Hello");
  reader_switches->word[SW_REAL_MSGN] = 1;
  current_area()->current = 1;
  at([&] { first_after = number_on(1); });
  keys({KEY_ESC});
  message_list();
  EXPECT_EQ(first_before, 1);
  EXPECT_EQ(first_after, 2) << "the message numbered 2 is now the first";

  // No keeps the message.
  keys({KEY_DEL, KEY_TAB, KEY_ENTER, KEY_ESC});
  message_list();
  EXPECT_EQ(current_area()->count, 31);
}

TEST_P(MessageListTest, MarksShowAndErasingTheMarkedKeepsTheHighlightOnAMessage) {
  AreaRec *area = open_at("DEMO.ECHO", 1);
  std::string marked[3];
  uint8_t mark_attr = 0;
  int highlighted = 0;
  keys({KEY_SPACE, KEY_SPACE, KEY_SPACE});
  at([&] {
    for (int r = 0; r < 3; ++r) marked[r] = row(r + 2, 1, 8);
    mark_attr = attr_at(3, 8);
    highlighted = number_on(highlighted_row());
  });
  keys({'-', KEY_SPACE, KEY_SPACE});  // marks 4 and 5 only
  keys({KEY_HOME, KEY_DEL});
  std::string question, progress;
  at([&] { question = screen_dump(); });
  keys({KEY_ENTER});
  at([&] { progress = screen_dump(); });
  quiet_polls(2);
  int after = 0, first_row = 0;
  at([&] {
    after = number_on(highlighted_row());
    first_row = number_on(1);
  });
  keys({KEY_ENTER});
  EXPECT_EQ(message_list(), 1);
  EXPECT_EQ(marked[0], "     1 \x10");
  EXPECT_EQ(marked[2], "     3 \x10");
  EXPECT_EQ(mark_attr, colour_of(COL_LIST_NORM) ^ 0x08) << "the mark stands out in the alternate colour";
  EXPECT_EQ(highlighted, 4) << "Space moves down";
  EXPECT_NE(question.find("Erase all selected messages?"), std::string::npos) << question;
  EXPECT_NE(progress.find("Deleting Messages"), std::string::npos) << progress;
  EXPECT_NE(progress.find("Working on message #4"), std::string::npos) << progress;
  EXPECT_EQ(area->count, 30);
  const std::vector<std::string> left = subjects("DEMO.ECHO", "DEMO.ECHO");
  EXPECT_EQ(left[3], "Control bytes \x1b]0;pwned\a here") << "4 and 5 went, 6 came up";
  // One before the first erased.
  EXPECT_EQ(after, 3);
  EXPECT_EQ(first_row, 3);

  // From the first message on: the highlight stays on message 1, not on an empty row.
  current_area()->current = 1;
  keys({KEY_SPACE, KEY_SPACE, KEY_DEL, KEY_ENTER});
  quiet_polls(2);
  at([&] { after = highlighted_row(); });
  keys({KEY_ENTER});
  EXPECT_EQ(message_list(), 1);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(current_area()->count, 28);
  EXPECT_EQ(current_area()->current, 1);
}

TEST_P(MessageListTest, PlusMarksEveryMessageAndDelErasesThemAll) {
  AreaRec *area = open_at("POINT.TALK", 1);
  std::string rows;
  keys({'+'});
  at([&] { rows = row(2, 1, 8) + row(3, 1, 8) + row(4, 1, 8); });
  keys({KEY_DEL, KEY_ENTER});
  quiet_polls(3);
  std::string empty;
  at([&] { empty = list_row(1); });
  keys({KEY_ENTER, KEY_ESC});  // Enter on an empty list opens nothing
  EXPECT_EQ(message_list(), 0);
  EXPECT_EQ(rows, "     1 \x10     2 \x10     3 \x10");
  EXPECT_EQ(area->count, 0);
  EXPECT_EQ(empty, std::string(78, ' '));
}

TEST_P(MessageListTest, MarkedMessagesMoveToTheJamAreaInOneGo) {
  const int jam = area_index("JAM.ECHO");
  open_at("DEMO.ECHO", 1);
  keys({KEY_SPACE, KEY_SPACE, KEY_SPACE, KEY_ALT_M});
  std::string choices;
  at([&] { choices = screen_dump(); });
  keys({KEY_ENTER});  // Move Message(s)
  std::string chooser;
  at([&] { chooser = screen_dump(); });
  text("JAM E");
  keys({KEY_ENTER});
  std::string progress;
  at([&] { progress = screen_dump(); });
  quiet_polls(3);
  int highlighted = 0;
  at([&] { highlighted = number_on(highlighted_row()); });
  keys({KEY_ESC});
  message_list();
  EXPECT_NE(choices.find("Move Message(s)"), std::string::npos) << choices;
  EXPECT_NE(choices.find("Forward Message(s)"), std::string::npos) << choices;
  EXPECT_NE(chooser.find("Move To Area"), std::string::npos) << chooser;
  EXPECT_NE(progress.find("Moving Messages"), std::string::npos) << progress;
  EXPECT_NE(progress.find("Press Esc to stop"), std::string::npos) << progress;
  EXPECT_EQ(highlighted, 1);
  EXPECT_EQ(reader_switches->word[SW_CURRENT_AREA], area_index("DEMO.ECHO")) << "back where it started";
  EXPECT_EQ(current_area()->count, 29);
  EXPECT_EQ(subjects("DEMO.ECHO", "DEMO.ECHO").front(), "A small file, uuencoded");
  const std::vector<std::string> there = subjects("JAM.ECHO", "DEMO.ECHO");
  ASSERT_EQ(there.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(there.begin() + 5, there.end()),
            (std::vector<std::string>{"Hello", "Re: Hello", "The long one"}));
  EXPECT_EQ(area_table[jam].count, 8);

  // A copy left in the chooser does nothing, and the marks stay.
  std::string marks;
  current_area()->current = 1;
  keys({KEY_SPACE, KEY_ALT_M, KEY_DOWN, KEY_ENTER, KEY_ESC, KEY_HOME});
  at([&] { marks = row(2, 1, 8); });
  keys({KEY_ESC});
  message_list();
  EXPECT_EQ(marks, "     1 \x10");
  EXPECT_EQ(subjects("JAM.ECHO", "DEMO.ECHO").size(), 8u);
}

TEST_P(MessageListTest, MarkedMessagesAreForwardedWithTheAreaChosenOnce) {
  open_at("DEMO.ECHO", 1);
  keys({KEY_SPACE, KEY_SPACE, KEY_ALT_M, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER});  // Forward Message(s)
  std::string progress;
  text("JAM E");
  keys({KEY_ENTER});
  at([&] { progress = screen_dump(); });
  // A header dialog for each: the recipient, the subject, the attributes.
  for (int i = 0; i < 2; ++i) {
    text("Olga Smirnova");
    keys({KEY_ENTER, KEY_ENTER, KEY_ENTER});
    quiet_polls(1);
  }
  keys({KEY_ESC});
  message_list();
  EXPECT_NE(progress.find("Forwarding Messages"), std::string::npos) << progress;
  EXPECT_EQ(subjects("DEMO.ECHO", "DEMO.ECHO").size(), 32u) << "forwarding leaves the originals";
  const std::vector<std::string> there = subjects("JAM.ECHO", "DEMO.ECHO");
  ASSERT_EQ(there.size(), 7u);
  EXPECT_EQ(there[5], "Hello");
  EXPECT_EQ(there[6], "Re: Hello");
}

// The largest file of a base's directory: a limit at it lets no file grow.
uintmax_t largest_file(const std::string &dir) {
  uintmax_t largest = 0;
  for (const auto &e : fs::directory_iterator(dir))
    if (e.is_regular_file()) largest = std::max(largest, e.file_size());
  return largest;
}

TEST_P(MessageListTest, ABulkMoveWithoutRoomLeavesTheOriginalsAndSaysSo) {
  open_at("DEMO.ECHO", 1);
  const uintmax_t limit = largest_file(dir.path("jam"));
  const pid_t child = fork();
  if (child == 0) {
    // In the child: its files may not grow, so that no copy can be written.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    bool said = false;
    try {
      keys({KEY_SPACE, KEY_SPACE, KEY_ALT_M, KEY_ENTER});
      text("JAM E");
      keys({KEY_ENTER});
      quiet_polls(2);
      at([&] { said = screen_holds("2 of 2 messages stay here: the copy"); });
      keys({KEY_ENTER, KEY_ESC});
      message_list();
    } catch (...) {
      _exit(2);
    }
    _exit(said ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no box said the messages stayed; 2: the list failed";
  EXPECT_EQ(subjects("DEMO.ECHO", "DEMO.ECHO").size(), 32u);
  EXPECT_EQ(subjects("JAM.ECHO", "DEMO.ECHO").size(), 5u);
}

TEST_P(MessageListTest, MouseMovesTheHighlightAndAClickOpens) {
  open_at("DEMO.ECHO", 1);
  int after_press = 0, after_frame = 0;
  press(30, 5);  // list row 4
  check_after_mouse([&] { after_press = number_on(highlighted_row()); });
  release(30, 1);  // let go over the frame: nothing opens
  press(30, 1);    // the frame above the list: up
  check_after_mouse([&] { after_frame = number_on(highlighted_row()); });
  release(30, 1);
  click(30, 8);  // list row 7
  EXPECT_EQ(message_list(), 1);
  EXPECT_EQ(after_press, 4);
  EXPECT_EQ(after_frame, 3);
  EXPECT_EQ(current_area()->current, 7);
}

TEST_P(MessageListTest, AResizeDrawsTheListAnewAtTheSamePosition) {
  open_at("DEMO.ECHO", 1);
  keys({KEY_DOWN, KEY_SPACE, KEY_UP});  // message 2 marked, the highlight on 2
  memhost_resize(132, 40);
  // Handled once the list has started again: the second key makes the check wait for it.
  keys({KEY_LEFT, KEY_LEFT});
  std::string first, last, past, bottom;
  uint8_t first_attr = 0;
  at([&] {
    first = row(2, 1, 8);
    first_attr = attr_at(2, 20);
    last = row(32, 1, 6);
    past = row(33, 1, 130);
    bottom = row(38, 0, 1);
  });
  keys({KEY_ENTER});
  EXPECT_EQ(message_list(), 1);
  EXPECT_EQ(first, "     2  ") << "from the highlight on, the marks gone with the old size";
  EXPECT_EQ(first_attr, colour_of(COL_LIST_SELECT));
  EXPECT_EQ(last, "    32") << "all the rest fit on the taller list";
  EXPECT_EQ(past, std::string(130, ' '));
  EXPECT_EQ(bottom, "\xc8") << "the frame's corner on row 38 of 40";
  EXPECT_EQ(current_area()->current, 2);
}

TEST_P(MessageListTest, AClosedAreaReturnsAtOnce) {
  AreaRec *area = open_tagged("DEMO.ECHO");
  leave_current_area();
  EXPECT_FALSE(area->open);
  EXPECT_EQ(message_list(), 0);
}

}  // namespace
