// read_message over *.MSG fixtures: control lines and their values, the visibility of
// control, SEEN-BY, tear, origin and gateway lines, raw reads and marking received.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "korvo/config/cfgkeys.h"
#include "korvo/core/groups.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/readmsg.h"
#include "korvo/msg/tests/msgdrv_fixture.h"

namespace {

// Stores message text as the bytes of one *.MSG file in a temporary directory and checks the
// record that read_message builds from it. The helper read_text carries the common path: set up
// the area, apply the switches, write the file, scan, read. A test that needs options fills the
// switch list before calling it. The fixture owns the last record and releases it at the next read
// or in TearDown, so tests must not release what read_text returns.
class ReadMsgTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (message) release_message(message);
    fido_msg_driver.close_area();
    teardown_area();
  }
  // Stores text as 2.msg of an area with the letters and reads it back.
  MsgRec *read_text(uint8_t flags, const std::string &text, const std::string &to = "Somebody") {
    area = setup_area(BASE_MSG, flags, dir.path());
    // The pairs are applied in list order after setup_area, so when a switch occurs twice the
    // later value holds.
    set_switches();
    spit(dir.path("2.msg"), msg_file("Sender", to, "Subject", text));
    fido_msg_driver.scan_area(area);
    if (message) release_message(message);
    // The argument is a position in the scanned area, not a file name: 2.msg is the only message,
    // so it sits at position 1.
    message = read_message(1);
    return message;
  }
  std::vector<std::pair<int, int>> switches;
  void set_switches() {
    for (auto [w, v] : switches) reader_switches->word[w] = v;
  }
  TempDir dir;
  AreaRec *area = nullptr;
  MsgRec *message = nullptr;
};

TEST_F(ReadMsgTest, ControlValuesReachTheRecord) {
  // INTL names the destination first and the origin second, so 1:2/3 becomes the destination and
  // 4:5/6 the origin. The points come from TOPT (8, destination) and FMPT (7, origin).
  MsgRec *m = read_text(AREA_NETMAIL,
                        "\1INTL 1:2/3 4:5/6\r\1FMPT 7\r\1TOPT 8\r\1MSGID:   4:5/6.7 abcd\r"
                        "\1REPLY: 1:2/3 1234\r\1TZUTC: -0330\r\1FLAGS DIR IMM\rHello\r");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(lines_of(m), std::vector<std::string>{"Hello\n"});
  EXPECT_EQ(m->destination.zone, 1);
  EXPECT_EQ(m->destination.net, 2);
  EXPECT_EQ(m->destination.node, 3);
  EXPECT_EQ(m->destination.point, 8);
  EXPECT_EQ(m->origin.zone, 4);
  EXPECT_EQ(m->origin.net, 5);
  EXPECT_EQ(m->origin.node, 6);
  EXPECT_EQ(m->origin.point, 7);
  EXPECT_STREQ(m->message_id, "4:5/6.7 abcd");
  EXPECT_STREQ(m->reply_id, "1:2/3 1234");
  // The sign covers hours and minutes alike: -0330 is -(3 * 60 + 30) = -210 minutes.
  EXPECT_EQ(m->utc_offset, -210);
  EXPECT_TRUE(m->state & MSGST_UTC_VALID);
  EXPECT_TRUE(m->attributes & MSG_DIRECT);
  EXPECT_TRUE(m->attributes & MSG_IMMEDIATE);
}

// An offset of 0530 gives 5 * 60 + 30 = 330 minutes. With both CODEPAGE and CHRS present, the name
// comes from CODEPAGE (CP866) and the level from CHRS (2). A charset line without a level, like
// the IBMPC one, yields level 2.
TEST_F(ReadMsgTest, TzutcAndCharsetValues) {
  struct Case {
    std::string text;
    int offset;
    const char *charset;
    int level;
  } cases[] = {
      {"\1TZUTC: 0200\rx\r", 120, nullptr, 0},
      {"\1TZUTC: 0530\rx\r", 330, nullptr, 0},
      {"\1CODEPAGE: 866\r\1CHRS: LATIN-1 2\rx\r", 0, "CP866", 2},
      {"\1CHRS: LATIN-1 3\rx\r", 0, "LATIN-1", 3},
      {"\1CHARSET: IBMPC\rx\r", 0, "IBMPC", 2},
  };
  for (const Case &c : cases) {
    MsgRec *m = read_text(AREA_ECHO, c.text);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->utc_offset, c.offset) << c.text;
    if (c.charset) EXPECT_STREQ(m->charset_name, c.charset) << c.text;
    else EXPECT_EQ(m->charset_name, nullptr) << c.text;
    EXPECT_EQ(m->charset_level, c.level) << c.text;
  }
}

// Four dashes do not make a tear line, so that line shows in every case. SW_SHOW_NOTES by itself
// brings back all lines, even those whose own switches are 0, while SW_SEEN_BYS leaves the PATH
// control line hidden.
TEST_F(ReadMsgTest, VisibilityOfTrailerAndControlLines) {
  const std::string text =
      "\1MSGID: 1:2/3 4\rBody\r---- not a tear\r--- Tear\r * Origin: Place (2:5020/52.3)\r"
      "SEEN-BY: 5020/1\r\1PATH: 5020/1\r";
  struct Case {
    std::vector<std::pair<int, int>> switches;
    std::vector<std::string> shown;
  } cases[] = {
      {{}, {"Body\n", "---- not a tear\n"}},
      {{{SW_SHOW_TEAR_LINES, 1}}, {"Body\n", "---- not a tear\n", "--- Tear\n"}},
      {{{SW_SHOW_ORIGINS, 1}, {SW_SEEN_BYS, 1}},
       {"Body\n", "---- not a tear\n", " * Origin: Place (2:5020/52.3)\n", "SEEN-BY: 5020/1\n"}},
      {{{SW_SHOW_NOTES, 1}},
       {"\1MSGID: 1:2/3 4\n", "Body\n", "---- not a tear\n", "--- Tear\n",
        " * Origin: Place (2:5020/52.3)\n", "SEEN-BY: 5020/1\n", "\1PATH: 5020/1\n"}},
  };
  for (const Case &c : cases) {
    // The zeros go first and the case's pairs are appended, so a pair such as {SW_SHOW_TEAR_LINES,
    // 1} overrides the 0 before it and nothing carries over from the previous case.
    switches = {{SW_SHOW_TEAR_LINES, 0}, {SW_SHOW_ORIGINS, 0}, {SW_SEEN_BYS, 0}, {SW_SHOW_NOTES, 0}};
    switches.insert(switches.end(), c.switches.begin(), c.switches.end());
    MsgRec *m = read_text(AREA_ECHO, text);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(lines_of(m), c.shown);
    // The address is taken from the origin line whether or not that line is shown. MSGID holds
    // 1:2/3, so it cannot be the source of 5020/52.3.
    EXPECT_EQ(m->origin.net, 5020);
    EXPECT_EQ(m->origin.node, 52);
    EXPECT_EQ(m->origin.point, 3);
  }
}

// The SoftCrXlat keyword reaches reading: a soft CR (0x8D) outside an SOT block shows as
// the configured character instead of being dropped.
TEST_F(ReadMsgTest, SoftCrXlatReplacesSoftReturns) {
  const std::string text = "one\x8Dtwo\r";
  EXPECT_EQ(lines_of(read_text(AREA_LOCAL, text)), std::vector<std::string>{"onetwo\n"});
  // 0x2D is the character code of '-', which is why the second read gives "one-two".
  char value[] = "0x2D";
  run_keyword(keyword_index("SoftCrXlat"), value);
  EXPECT_EQ(lines_of(read_text(AREA_LOCAL, text)), std::vector<std::string>{"one-two\n"});
  // The value outlives setup_area, as the second read_text shows, so it has to be cleared by hand
  // or later tests would see '-' for soft returns.
  soft_cr_char = 0;
}

// Without parentheses the origin is flagged as unset. With parentheses that hold no address it
// counts as a FTN address, and net 5030, which is not in the text, has to come from elsewhere.
TEST_F(ReadMsgTest, OriginWithoutParenthesisMarksOriginUnset) {
  MsgRec *m = read_text(AREA_ECHO, "Body\r * Origin: nowhere at all\r");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->origin.flags, ADDR_UNSET);
  m = read_text(AREA_ECHO, "Body\r * Origin: odd (none)\r");
  EXPECT_EQ(m->origin.flags, ADDR_FTN);
  EXPECT_EQ(m->origin.net, 5030);
}

// "--- inside" stays although tear lines are switched off, because it lies between SOT and EOT.
// The EOT line and the two empty lines behind it vanish, and MSGST_EOT_HIDDEN records that.
TEST_F(ReadMsgTest, SotEotHidesEotAndFollowingEmptyLines) {
  switches = {{SW_SEEN_BYS, 0}, {SW_SHOW_TEAR_LINES, 0}};
  MsgRec *m = read_text(AREA_ECHO, "\1SOT:\rText\r--- inside\r\1EOT:\r\r\rAfter\r");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(lines_of(m), (std::vector<std::string>{"Text\n", "--- inside\n", "After\n"}));
  EXPECT_TRUE(m->state & MSGST_EOT_HIDDEN);
}

TEST_F(ReadMsgTest, RawReadKeepsEveryLineUnwrapped) {
  const std::string long_line(200, 'w');
  area = setup_area(BASE_MSG, AREA_ECHO, dir.path());
  spit(dir.path("2.msg"), msg_file("S", "T", "s", "\1MSGID: 1:2/3 4\r" + long_line + "\rSEEN-BY: 1/2\r"));
  fido_msg_driver.scan_area(area);
  // The flag works for one read: read_message sets it back to 0, so the second read below wraps
  // again.
  raw_read_flag = 1;
  message = read_message(1);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(lines_of(message), (std::vector<std::string>{"\1MSGID: 1:2/3 4\n", long_line + "\n", "SEEN-BY: 1/2\n"}));
  EXPECT_EQ(raw_read_flag, 0);
  release_message(message);
  // Without the raw flag the long line is wrapped at the display width.
  message = read_message(1);
  // 200 characters in pieces of at most 81 need at least three lines.
  ASSERT_GE(lines_of(message).size(), 3u);
  for (const std::string &l : lines_of(message)) EXPECT_LE(l.size(), 81u);
}

TEST_F(ReadMsgTest, GatewayLinesInUucpArea) {
  MsgRec *m = read_text(AREA_NETMAIL | AREA_GATE_U,
                        "To: john@example.org (John Doe)\r\rFrom: Ann <ann@example.com>\rBody\r");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(lines_of(m), (std::vector<std::string>{"From: Ann <ann@example.com>\n", "Body\n"}));
  EXPECT_STREQ(m->to, "John Doe");
  EXPECT_EQ(m->destination.flags, ADDR_INTERNET);
  EXPECT_STREQ(m->destination.domain, "john@example.org");
}

// Names match regardless of case. TOPT 4 addresses another point, and the message then stays
// unmarked even with SW_RECEIVE_ALL_ADDRESSES on.
TEST_F(ReadMsgTest, MarkReceivedOnlyForTheUsersOwnAddressAndName) {
  struct Case {
    std::string text;
    std::string to;
    int all_addresses;
    bool received;
  } cases[] = {
      {"x\r", "Joe User", 0, true},
      {"x\r", "joe user", 0, true},
      {"x\r", "Someone", 0, false},
      {"\1TOPT 4\rx\r", "Joe User", 0, false},
      {"\1TOPT 4\rx\r", "Joe User", 1, false},
  };
  for (const Case &c : cases) {
    switches = {{SW_RECEIVE_ALL_ADDRESSES, c.all_addresses}, {SW_RECEIVE_ALL_NAMES, 0}};
    MsgRec *m = read_text(AREA_NETMAIL, c.text, c.to);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ((m->attributes & MSG_RECEIVED) != 0, c.received) << c.text << c.to;
    // The file is read again because marking must reach the disk too: byte 186 holds the received
    // bit, and byte 164 is 4 after marking and 3 otherwise.
    const std::string stored = slurp(dir.path("2.msg"));
    EXPECT_EQ((static_cast<unsigned char>(stored[186]) & MSG_RECEIVED) != 0, c.received);
    EXPECT_EQ(static_cast<unsigned char>(stored[164]), c.received ? 4 : 3);
  }
}

}  // namespace
