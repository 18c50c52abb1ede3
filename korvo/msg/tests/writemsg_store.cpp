// write_message into *.MSG areas, checked on the stored bytes: generated control lines
// and their order, trailer, origin sequences, paragraphs, gating, raw and forwarded
// copies, the retry box, and saving again without doubling anything; and the Hudson
// board origins of a FastEcho configuration.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "korvo/config/cfgkeys.h"
#include "korvo/config/tests/fe145_fixture.h"
#include "korvo/core/datetext.h"
#include "korvo/core/groups.h"
#include "korvo/core/version.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/readmsg.h"
#include "korvo/msg/tests/msgdrv_fixture.h"
#include "korvo/msg/writemsg.h"

namespace {

time_t fixed_clock() { return 1700000000; }

// One directory serves as the message area. The clock and the program version are fixed, so whole
// stored texts, with identifiers and tear lines, can be compared byte for byte.
class WriteMsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_reader_clock(fixed_clock);
    std::free(reader_version);
    reader_version = checked_strdup("korvo/test 6.3");
  }
  void TearDown() override {
    // The script of the retry test is a local variable that is gone by now, so the pointer to it
    // is dropped before anything else runs.
    use_dialog_script(nullptr);
    if (message) release_message(message);
    fido_msg_driver.close_area();
    teardown_area();
    set_reader_clock(nullptr);
  }
  // Sets up the area again on each call, so the loops below start each case with their own flags
  // and switches. The switches are written before the scan. Files of earlier cases stay in the
  // directory, which is why the loops ask message->number for the file to read.
  void open_area(uint8_t flags, std::vector<std::pair<int, int>> switches = {}) {
    area = setup_area(BASE_MSG, flags, dir.path());
    reader_settings->word[SET_ORIGIN] = checked_strdup("Test Origin");
    for (auto [w, v] : switches) reader_switches->word[w] = v;
    fido_msg_driver.scan_area(area);
  }
  // Replaces the message of the previous case and releases it. A line that ends in a line feed is
  // a hard end, and one without it is a soft wrap.
  MsgRec *compose(const std::vector<std::string> &lines, const char *to = "John Smith") {
    if (message) release_message(message);
    message = new_record("Joe User", to, "Subject");
    message->number = 2;
    message->written = 1700000000;
    message->origin = {2, 5020, 52, 0, nullptr, ADDR_FTN};
    message->destination = {2, 5020, 100, 0, nullptr, ADDR_FTN};
    set_lines(message, lines);
    return message;
  }
  // The stored text of message number n, without the header and the NUL.
  std::string stored_text(unsigned n) {
    const std::string bytes = slurp(dir.path(std::to_string(n) + ".msg"));
    // A file needs at least the 190-byte header and the closing NUL. The test keeps the
    // subtraction below from wrapping around. A 200-byte file gives 9 bytes of text.
    if (bytes.size() < 191) return "";
    return bytes.substr(190, bytes.size() - 191);
  }
  std::string serial_id(uint32_t serial) {
    char buf[64];
    // The serial is printed as eight hex digits with leading zeros, so 1700000000 would appear as
    // 6553f100.
    std::snprintf(buf, sizeof buf, "2:5020/52 %08lx", static_cast<unsigned long>(serial));
    return buf;
  }
  TempDir dir;
  AreaRec *area = nullptr;
  MsgRec *message = nullptr;
};

TEST_F(WriteMsgTest, EchomailGetsMsgidTearAndOrigin) {
  open_area(AREA_ECHO);
  compose({"Hello\n", "world\n"});
  // The fixed clock lets the test take the serial beforehand: the write must come to the same
  // number.
  const uint32_t serial = now_seconds();
  ASSERT_EQ(write_message(message), 1);
  // The control line comes first, line feeds are stored as carriage returns, and an empty line
  // parts the text from the tear line.
  EXPECT_EQ(stored_text(2), "\1MSGID: " + serial_id(serial) + "\rHello\rworld\r\r--- korvo/test 6.3\r"
                            " * Origin: Test Origin (2:5020/52)\r");
  EXPECT_TRUE(area->flags & AREA_WRITTEN);
  // The trailer leaves the record; the control lines stay with line feeds.
  EXPECT_EQ(lines_of(message), (std::vector<std::string>{"\1MSGID: " + serial_id(serial) + "\n", "Hello\n", "world\n"}));
}

TEST_F(WriteMsgTest, SavingAgainKeepsOneMsgidTearAndOrigin) {
  open_area(AREA_ECHO, {{SW_SHOW_NOTES, 1}, {SW_XXL_TEARLINE, 1}});
  compose({"Text line\n"});
  ASSERT_EQ(write_message(message), 1);
  const std::string first = stored_text(2);
  release_message(message);
  fido_msg_driver.scan_area(area);
  // read_message counts positions in the area, so the file 2.msg is message 1 once the area is
  // scanned again.
  message = read_message(1);
  ASSERT_NE(message, nullptr);
  // An edited origin and tear must survive the next save as they were.
  std::free(reader_settings->word[SET_ORIGIN]);
  reader_settings->word[SET_ORIGIN] = checked_strdup("Another Origin");
  // With another origin now configured, equal bytes show that the second save kept the stored
  // lines and neither added nor rebuilt any.
  ASSERT_EQ(write_message(message), 1);
  EXPECT_EQ(stored_text(2), first);
}

TEST_F(WriteMsgTest, NetmailControlLines) {
  // In the own zone a point needs only TOPT. For zone 1 the header of the second case names 2/1,
  // made of the own zone and the target zone, while INTL keeps the real address. With the crash
  // attribute the same address goes straight into the header and the ZON flag is left out.
  struct Case {
    AddrRec dest;
    uint32_t attributes;
    int gate;
    std::string lines;
    int header_dest_net, header_dest_node;
  } cases[] = {
      {{2, 5020, 100, 4, nullptr, ADDR_FTN}, 0, 0, "\1TOPT 4\r\1PID: korvo/test 6.3\r", 5020, 100},
      {{1, 234, 5, 0, nullptr, ADDR_FTN}, 0, 2,
       "\1INTL 1:234/5 2:5020/52\r\1FLAGS ZON\r\1PID: korvo/test 6.3\r", 2, 1},
      {{1, 234, 5, 0, nullptr, ADDR_FTN}, MSG_CRASH, 2,
       "\1INTL 1:234/5 2:5020/52\r\1PID: korvo/test 6.3\r", 234, 5},
  };
  for (const Case &c : cases) {
    open_area(AREA_NETMAIL, {{SW_MSGIDS, 0}, {SW_GATE, c.gate}});
    compose({"Hi\n"});
    message->destination = c.dest;
    message->attributes = c.attributes;
    ASSERT_EQ(write_message(message), 1);
    const std::string bytes = slurp(dir.path(std::to_string(message->number) + ".msg"));
    // Only the start of the text is compared, as the lines of interest come before the body.
    EXPECT_EQ(bytes.substr(190, bytes.size() - 191).substr(0, c.lines.size()), c.lines);
    // The stored header has the destination net at byte 174 and the node at 166, low byte first.
    // The casts matter: 5020 is stored as 9C 13 in hex, and 9C as a signed char would turn
    // negative.
    EXPECT_EQ(static_cast<unsigned char>(bytes[174]) | (static_cast<unsigned char>(bytes[175]) << 8), c.header_dest_net);
    EXPECT_EQ(static_cast<unsigned char>(bytes[166]) | (static_cast<unsigned char>(bytes[167]) << 8), c.header_dest_node);
  }
}

TEST_F(WriteMsgTest, TzutcValues) {
  // The offset is in minutes and is written as hours and minutes: 330 is 5 hours 30, so "0530",
  // and -90 gives "-0130". A positive value carries no plus sign.
  const std::pair<int, const char *> cases[] = {{330, "0530"}, {120, "0200"}, {-90, "-0130"}, {0, "0000"}};
  for (auto [offset, text] : cases) {
    open_area(AREA_LOCAL, {{SW_MSGIDS, 0}});
    compose({"x\n"});
    // The flag marks utc_offset as known. This matters for the case 0, where the value alone could
    // not show that it was set.
    message->state |= MSGST_UTC_VALID;
    message->utc_offset = offset;
    ASSERT_EQ(write_message(message), 1);
    const std::string line = std::string("\1TZUTC: ") + text + "\r";
    EXPECT_EQ(stored_text(message->number).substr(0, line.size()), line);
  }
}

TEST_F(WriteMsgTest, SoftWrappedParagraphsJoin) {
  // Soft-wrapped lines join with a blank, or with two after a full stop when the text itself puts
  // two there. A quoted line is not joined with the next, an empty line ends the paragraph, and a
  // last line without a line feed still gets its carriage return.
  struct Case {
    std::vector<std::string> lines;
    std::string stored;
  } cases[] = {
      {{"one", "two", "three\n"}, "one two three\r"},
      {{"Ends.  Next.  Here.", "More\n"}, "Ends.  Next.  Here.  More\r"},
      {{"Ends. Next.", "More\n"}, "Ends. Next. More\r"},
      {{"> quoted", "plain"}, "> quoted\rplain\r"},
      {{"soft", "\n", "last"}, "soft\r\rlast\r"},
  };
  for (const Case &c : cases) {
    open_area(AREA_LOCAL, {{SW_MSGIDS, 0}});
    compose(c.lines);
    ASSERT_EQ(write_message(message), 1);
    EXPECT_EQ(stored_text(message->number), c.stored);
  }
}

TEST_F(WriteMsgTest, OriginSequencesAndLength) {
  // @N, @F and @L give the addressee's full, first and last name, @Y the writer, @S the subject
  // and @A the area. @@ gives one @, and the unknown @x gives nothing, which leaves two blanks
  // before the bracket.
  struct Case {
    std::string origin;
    std::string line;
  } cases[] = {
      {"For @N, @F and @L", " * Origin: For John Smith, John and Smith (2:5020/52)\r"},
      {"@@ @S @Y @A @x", " * Origin: @ Subject Joe User TEST.AREA  (2:5020/52)\r"},
      {std::string(70, 'o'), " * Origin: " + std::string(56, 'o') + " (2:5020/52)\r"},
  };
  for (const Case &c : cases) {
    open_area(AREA_ECHO, {{SW_MSGIDS, 0}});
    std::free(reader_settings->word[SET_ORIGIN]);
    reader_settings->word[SET_ORIGIN] = checked_strdup(c.origin.c_str());
    compose({"x\n"});
    ASSERT_EQ(write_message(message), 1);
    const std::string text = stored_text(message->number);
    EXPECT_EQ(text.substr(text.rfind(" * Origin")), c.line);
    // The expected line includes its carriage return. In the long case that is 11 + 56 + 12 + 1 =
    // 80, so the text is cut to leave room for the address.
    EXPECT_LE(c.line.size(), 80u);
  }
}

// The SoftCrXlat keyword reaches writing: stored text carries the configured character
// in place of each soft CR.
TEST_F(WriteMsgTest, SoftCrXlatReplacesSoftReturnsInStoredText) {
  open_area(AREA_LOCAL, {{SW_MSGIDS, 0}});
  // The value is the decimal code of the replacement, here 32 for a blank. It sits in a writable
  // array because the keyword handler is given a plain char pointer.
  char value[] = "32";
  run_keyword(keyword_index("SoftCrXlat"), value);
  compose({"one\x8Dtwo\n"});
  ASSERT_EQ(write_message(message), 1);
  // The character is a global setting, so it goes back to 0 for the tests that follow.
  soft_cr_char = 0;
  EXPECT_EQ(stored_text(2), "one two\r");
}

TEST_F(WriteMsgTest, UsePidGivesBareTearAndPidLine) {
  open_area(AREA_ECHO, {{SW_MSGIDS, 0}, {SW_USE_PID, 1}});
  compose({"x\n"});
  ASSERT_EQ(write_message(message), 1);
  // The version moves from the tear line to the PID line, which stands above the text even in an
  // echo area.
  EXPECT_EQ(stored_text(2), "\1PID: korvo/test 6.3\rx\r\r---\r * Origin: Test Origin (2:5020/52)\r");
}

TEST_F(WriteMsgTest, RawCopyIsStoredWithCarriageReturnsAndReadsBack) {
  // With these switches off the reader hides all lines but the body, so the read at the end must
  // give one line, while the message identifier is still taken from its hidden line.
  open_area(AREA_ECHO, {{SW_SHOW_NOTES, 0}, {SW_SHOW_TEAR_LINES, 0}, {SW_SHOW_ORIGINS, 0}, {SW_SEEN_BYS, 0}});
  compose({"\1MSGID: 1:2/3 4\n", "Body line\n", "--- Other\n", " * Origin: Far (1:2/3)\n", "SEEN-BY: 2/3\n"});
  // The state is assigned, not added to. A raw copy is stored with the lines it brings, so no
  // second identifier, tear or origin appears although this is an echo area.
  message->state = MSGST_NEW | MSGST_RAW;
  ASSERT_EQ(write_message(message), 1);
  EXPECT_EQ(stored_text(2), "\1MSGID: 1:2/3 4\rBody line\r--- Other\r * Origin: Far (1:2/3)\rSEEN-BY: 2/3\r");
  fido_msg_driver.scan_area(area);
  MsgRec *back = read_message(1);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(lines_of(back), std::vector<std::string>{"Body line\n"});
  EXPECT_STREQ(back->message_id, "1:2/3 4");
  release_message(back);
}

TEST_F(WriteMsgTest, ForwardedCopyIsNeutralised) {
  open_area(AREA_LOCAL, {{SW_MSGIDS, 0}});
  compose({"\1MSGID: 1:2/3 4\n", "SEEN-BY: 2/3\n", "--- Tear\n", " * Origin: Far (1:2/3)\n"});
  message->state |= MSGST_FORWARDED;
  ASSERT_EQ(write_message(message), 1);
  // One character of each special line is changed, so the lines stay readable but no longer count
  // as control, SEEN-BY, tear or origin lines of the new message.
  EXPECT_EQ(stored_text(2), "@MSGID: 1:2/3 4\rSEEN+BY: 2/3\r-+- Tear\r + Origin: Far (1:2/3)\r");
}

TEST_F(WriteMsgTest, FailedHeaderOffersRetryThenCancel) {
  open_area(AREA_LOCAL, {{SW_MSGIDS, 0}});
  std::free(area->path);
  area->path = checked_strdup((dir.path() + "/missing").c_str());
  // The first box is answered with 0, retry, and the second with 1, cancel. The path leads to a
  // missing directory, so the retry fails too, and a third box would show up in ran_dry.
  DialogScript script{{0, 1}, {}, false};
  use_dialog_script(&script);
  compose({"x\n"});
  EXPECT_EQ(write_message(message), 0);
  EXPECT_EQ(script.shown, (std::vector<std::string>{" Error! |Could not write message!", " Error! |Could not write message!"}));
  EXPECT_FALSE(script.ran_dry);
  EXPECT_TRUE(area->flags & AREA_WRITTEN);
}

TEST_F(WriteMsgTest, GatewayDomainAndViaLines) {
  open_area(AREA_NETMAIL | AREA_GATE_U, {{SW_MSGIDS, 0}, {SW_NETMAIL_VIA, 1}, {SW_GATE, 1}});
  reader_switches->word[SW_DOMAIN_GATE_COUNT] = 1;
  domain_gates = static_cast<AddrRec *>(checked_calloc(1, sizeof(AddrRec)));
  domain_gates[0] = {2, 5020, 999, 0, checked_strdup("othernet"), ADDR_FTN};
  uucp_gateway = {2, 5020, 777, 0, nullptr, ADDR_FTN};
  compose({"Hi\n"});
  message->origin.domain = checked_strdup("fidonet");
  // The domain matches the gate in the table, so the header destination becomes 2:5020/999 and the
  // full foreign address moves to the DOMAIN line.
  message->destination = {9, 1, 2, 3, checked_strdup("othernet"), ADDR_FTN};
  ASSERT_EQ(write_message(message), 1);
  const std::string text = stored_text(message->number);
  EXPECT_EQ(text.find("\1INTL"), std::string::npos) << text;  // the gate lies in our zone
  EXPECT_NE(text.find("\1DOMAIN othernet 9:1/2.3 fidonet 2:5020/52.0\r"), std::string::npos) << text;
  EXPECT_NE(text.find("\1Via korvo/test 6.3 "), std::string::npos) << text;
  EXPECT_NE(text.find(" UTC\r"), std::string::npos) << text;
  EXPECT_EQ(message->destination.node, 999);

  // An Internet address goes to the UUCP gateway, node 777. The real address becomes a To: line
  // with an empty line after it, placed between the control lines and the text.
  compose({"Mail\n"});
  std::free(message->destination.domain);
  message->destination = {0, 0, 0, 0, checked_strdup("john@example.org"), ADDR_INTERNET};
  ASSERT_EQ(write_message(message), 1);
  const std::string mail = stored_text(message->number);
  EXPECT_NE(mail.find("\1PID: korvo/test 6.3\rTo: john@example.org\r\rMail\r"), std::string::npos) << mail;
  EXPECT_EQ(message->destination.node, 777);
  // The gateway lines leave the record again.
  for (const std::string &l : lines_of(message)) EXPECT_EQ(l.rfind("To: ", 0), std::string::npos);
  // The gate table was allocated by this test, so it is freed here, and the count returns to 0 to
  // match the null pointer.
  std::free(domain_gates[0].domain);
  std::free(domain_gates);
  domain_gates = nullptr;
  reader_switches->word[SW_DOMAIN_GATE_COUNT] = 0;
}

TEST_F(WriteMsgTest, OriginFileLinesAreChosenFrom) {
  open_area(AREA_ECHO, {{SW_MSGIDS, 0}});
  // The file lies in the area's directory. Blank lines are not candidates, so a single line is
  // left, the choice is certain, and it wins over the configured "Test Origin".
  spit(dir.path("origin"), "\r\nFrom the file\r\n   \r\n");
  compose({"x\n"});
  ASSERT_EQ(write_message(message), 1);
  EXPECT_NE(stored_text(2).find(" * Origin: From the file (2:5020/52)\r"), std::string::npos);
}

// The origin entries of a FastEcho configuration: 62-byte texts in an extension block of
// type 8, picked by the low five bits of the board's area byte 65.
TEST_F(WriteMsgTest, BoardOriginsFromFastEcho) {
  open_area(AREA_ECHO);
  // Pads a text to the 62-byte field with NULs, so it must not be longer than that. The text in
  // full has no NUL at all, so its end is known only from the field size.
  auto entry = [](const std::string &text) { return text + std::string(62 - text.size(), '\0'); };
  const std::string full(62, 'F');
  auto base = [&] {
    Fe145File f;
    f.akas = {{2, 5020, 52, 0, ""}};
    f.node_count = 2;
    f.node_record_size = 10;
    // A block of another type comes first, so the reader has to step over it to reach type 8.
    f.other_blocks = {{3, std::string(20, '\x44')},
                      {8, entry("First origin") + entry("Second origin") + full}};
    // The last two values are the board and the origin byte. 1 | 0xE0 is 0xE1, whose low five bits
    // give 1, the second entry.
    f.areas = {{"ONE", "", "", 0, 0, 0, 0, 7, 1 | 0xE0},
               {"TWO", "", "", 0, 0, 0, 0, 9, 0},
               {"THREE", "", "", 0, 0, 0, 0, 11, 2}};
    return f;
  };
  struct Case {
    const char *name;
    std::function<void(Fe145File &)> change;
    int board;
    std::string expected;
  } cases[] = {
      {"entry of the board, upper bits ignored", nullptr, 7, "Second origin"},
      {"first entry", nullptr, 9, "First origin"},
      {"entry filling its field", nullptr, 11, full},
      {"board not in the file", nullptr, 5, ""},
      {"no origin block", [](Fe145File &f) { f.other_blocks.pop_back(); }, 7, ""},
      {"entry beyond the block", [](Fe145File &f) { f.areas[0].origin = 3; }, 7, ""},
      {"area records cut short", [](Fe145File &f) { f.area_count = 5; }, 4, ""},
  };
  for (const Case &c : cases) {
    // Each case starts from a fresh file, so a change does not carry over to the next. An empty
    // change function tests false and leaves the file as built.
    Fe145File f = base();
    if (c.change) c.change(f);
    spit(dir.path("fastecho.cfg"), f.bytes());
    std::free(reader_settings->word[SET_BBS_CONFIG]);
    reader_settings->word[SET_BBS_CONFIG] = checked_strdup(dir.path("fastecho.cfg").c_str());
    EXPECT_EQ(board_origin_line(c.board), c.expected) << c.name;
  }
  std::free(reader_settings->word[SET_BBS_CONFIG]);
  reader_settings->word[SET_BBS_CONFIG] = checked_strdup(dir.path("missing.cfg").c_str());
  EXPECT_EQ(board_origin_line(7), "");
}

}  // namespace
