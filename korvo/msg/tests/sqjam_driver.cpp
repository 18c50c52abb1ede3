// The Squish and JAM driver over bases the message base library creates: control lines
// as control information, rewrites under the same number, reply links, the ".sql"
// lastread file and byte-stable saves of what was read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korvo/core/datetext.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/readmsg.h"
#include "korvo/msg/tests/msgdrv_fixture.h"
#include "korvo/msg/writemsg.h"
#include "zbase/zbase.h"

namespace {

// Runs every test once on a Squish base and once on a JAM base, with GetParam() choosing driver
// and base type. Messages are composed, stored with write_message and then looked at from two
// sides: through the driver, and through library_view, which reads the base with the library
// itself. Positions refer to the last scan, so a scan comes between writing and reading back. The
// clock is fixed for the run of a test and handed back in TearDown.
time_t fixed_clock() { return 1700000000; }

struct Stored {
  MsgHeader header{};
  std::string ctrl;
  std::string text;
};

class SqJamTest : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    start_message_test(fixed_clock);
  }
  // The record goes first, then the driver closes its base, and only then is the area torn down.
  // current_driver() may be null when no area was opened.
  void TearDown() override {
    if (message) release_message(message);
    if (const MsgDriver *d = current_driver()) d->close_area();
    teardown_area();
    set_reader_clock(nullptr);
  }
  const MsgDriver *driver() { return driver_for_type(GetParam()); }
  void open_area(uint8_t flags, std::vector<std::pair<int, int>> switches = {}) {
    // A test may open areas repeatedly, as the lastread test does per area kind, so the previous
    // one is closed first. The base files stay, since the path is the same.
    if (area) driver()->close_area();
    area = setup_area(GetParam(), flags, dir.path("base"));
    reader_settings->word[SET_ORIGIN] = checked_strdup("Test Origin");
    for (auto [w, v] : switches) reader_switches->word[w] = v;
    driver()->scan_area(area);
  }
  // The fixture keeps ownership of the returned record and frees it at the next compose or in
  // TearDown. Records from read_message and read_header are released by the tests themselves.
  MsgRec *compose(const std::vector<std::string> &lines) {
    if (message) release_message(message);
    message = new_record("Joe User", "John Smith", "Subject");
    message->written = 1700000000;
    message->origin = {2, 5020, 52, 0, nullptr, ADDR_FTN};
    message->destination = {2, 5020, 100, 0, nullptr, ADDR_FTN};
    set_lines(message, lines);
    return message;
  }
  // The message at position n as the library stores it, read with a handle of its own.
  Stored library_view(uint32_t n) {
    // The driver lets go of the base before the library opens it with a handle of its own, and
    // scans again at the end so the test can go on using positions.
    driver()->close_area();
    Stored s;
    AreaHandle *a = OpenAreaOfType(dir.path("base").c_str(), AREAMODE_EXISTING,
                                   GetParam() == BASE_JAM ? AREATYPE_JAM : AREATYPE_SQUISH);
    EXPECT_NE(a, nullptr);
    if (!a) return s;
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, n);
    EXPECT_NE(m, nullptr);
    if (m) {
      // Both buffers start zeroed and the fetch is given one byte less than each holds, so ctrl
      // ends in a zero byte. The text is cut by the returned length instead, and a result of 0 or
      // below gives an empty string.
      std::vector<char> text(65536), ctrl(16384);
      const int32_t got = a->ops->FetchMsg(m, &s.header, 0, 65535, text.data(), 16383, ctrl.data());
      s.text.assign(text.data(), got > 0 ? static_cast<size_t>(got) : 0);
      s.ctrl = ctrl.data();
      a->ops->ReleaseMsg(m);
    }
    a->ops->ShutArea(a);
    driver()->scan_area(area);
    return s;
  }
  TempDir dir;
  AreaRec *area = nullptr;
  MsgRec *message = nullptr;
};

TEST_P(SqJamTest, ControlLinesBecomeControlInformation) {
  open_area(AREA_ECHO, {{SW_TEAR_LINES, 0}, {SW_ORIGIN_LINES, 0}});
  compose({"\1FIRST: one\n", "\1SECOND: two\n", "\1THIRD: three\n", "Body one\n", "Body two\n"});
  ASSERT_EQ(write_message(message), 1);
  const Stored s = library_view(1);
  EXPECT_NE(s.ctrl.find("\1FIRST: one"), std::string::npos);
  EXPECT_NE(s.ctrl.find("\1SECOND: two"), std::string::npos);
  EXPECT_NE(s.ctrl.find("\1THIRD: three"), std::string::npos);
  // Control information carries no carriage returns; the control lines follow each other without
  // them.
  EXPECT_EQ(s.ctrl.find('\r'), std::string::npos);
  // 18 characters cover both body lines: "Body one" and "Body two" have 8 each, plus a carriage
  // return.
  EXPECT_EQ(s.text.substr(0, 18), "Body one\rBody two\r");
  EXPECT_STREQ(s.header.to, "John Smith");
  // JAM keeps no destination address for echomail.
  EXPECT_EQ(s.header.dest.node, GetParam() == BASE_JAM ? 0 : 100);
}

TEST_P(SqJamTest, ReadBackWithEveryControlLine) {
  open_area(AREA_ECHO, {{SW_SHOW_NOTES, 0}, {SW_SHOW_TEAR_LINES, 0}, {SW_SHOW_ORIGINS, 0}});
  compose({"\1REPLY: 2:5020/1 1234\n", "Hello\n"});
  message->reply_id = checked_strdup("2:5020/1 1234");
  message->state |= MSGST_UTC_VALID;
  message->utc_offset = 60;
  ASSERT_EQ(write_message(message), 1);
  ASSERT_EQ(driver()->scan_area(area), 1);
  MsgRec *m = read_message(1);
  ASSERT_NE(m, nullptr);
  // The blank line before the hidden tear line stays.
  EXPECT_EQ(lines_of(m), (std::vector<std::string>{"Hello\n", "\n"}));
  EXPECT_NE(m->message_id, nullptr);
  EXPECT_STREQ(m->reply_id, "2:5020/1 1234");
  EXPECT_EQ(m->utc_offset, 60);
  EXPECT_EQ(m->written, 1700000000u);
  EXPECT_EQ(m->origin.node, 52);
  release_message(m);
}

TEST_P(SqJamTest, RawSaveOfWhatWasReadIsByteStable) {
  open_area(AREA_ECHO);
  compose({"Line one\n", "Line two\n"});
  ASSERT_EQ(write_message(message), 1);
  const Stored before = library_view(1);
  // The raw read keeps all lines, control lines included, and MSGST_RAW tells the write to store
  // them as they are. Text and control information can therefore be compared byte for byte.
  raw_read_flag = 1;
  MsgRec *m = read_message(1);
  ASSERT_NE(m, nullptr);
  m->state |= MSGST_RAW;
  ASSERT_EQ(write_message(m), 1);
  release_message(m);
  const Stored after = library_view(1);
  EXPECT_EQ(after.text, before.text);
  EXPECT_EQ(after.ctrl, before.ctrl);
  // The comparison covers 72 bytes, not just the string, so bytes behind the end of "Subject" must
  // survive as well.
  EXPECT_EQ(std::memcmp(after.header.subject, before.header.subject, 72), 0);
  EXPECT_EQ(after.header.dateWritten.date, before.header.dateWritten.date);
  // Still one message: the save replaced it instead of appending another.
  EXPECT_EQ(driver()->scan_area(area), 1);
}

TEST_P(SqJamTest, EditedMessageIsReplacedUnderItsNumber) {
  open_area(AREA_LOCAL);
  // The first text consists of 'a' only and is much longer than its replacement, so any remainder
  // of it would show up in the last check.
  compose({std::string(3000, 'a') + "\n"});
  ASSERT_EQ(write_message(message), 1);
  compose({"second\n"});
  ASSERT_EQ(write_message(message), 1);
  driver()->scan_area(area);
  MsgRec *m = read_message(1);
  ASSERT_NE(m, nullptr);
  const uint32_t uid = m->number;
  free_lines(m->first_line);
  // The freed lines must be unhooked before set_lines gives the record new ones.
  m->first_line = nullptr;
  set_lines(m, {"short\n"});
  ASSERT_EQ(write_message(m), 1);
  release_message(m);
  EXPECT_EQ(driver()->scan_area(area), 2);
  EXPECT_EQ(driver()->pos_to_number(1), uid);
  EXPECT_EQ(library_view(1).text.substr(0, 6), "short\r");
  EXPECT_EQ(library_view(1).text.find('a'), std::string::npos);
}

// Each user has a 4-byte slot, so offset 3 starts at byte 3 * 4 = 12. The scan pads the 4-byte
// file with 8 zeros up to that point, and saving adds the slot, which makes 16 bytes. The slot
// holds the message's number, lowest byte first, not its position.
TEST_P(SqJamTest, ShortLastreadFileIsExtendedAndOpensAtOne) {
  open_area(AREA_ECHO);
  compose({"x\n"});
  ASSERT_EQ(write_message(message), 1);
  spit(dir.path("base.sql"), std::string(4, '\x7'));
  reader_switches->word[SW_USER_OFFSET] = 3;
  EXPECT_EQ(driver()->scan_area(area), 1);
  EXPECT_EQ(area->current, 1);
  EXPECT_EQ(area->lastread, 0);
  EXPECT_EQ(slurp(dir.path("base.sql")), std::string(4, '\x7') + std::string(8, '\0'));
  area->current = area->lastread = 1;
  ASSERT_EQ(driver()->save_lastread(area), 1);
  const std::string sql = slurp(dir.path("base.sql"));
  ASSERT_EQ(sql.size(), 16u);
  const uint32_t uid = driver()->pos_to_number(1);
  EXPECT_EQ(static_cast<unsigned char>(sql[12]), uid & 0xFF);
}

TEST_P(SqJamTest, LastreadOfADeletedMessageByAreaKind) {
  for (uint8_t kind : {AREA_NETMAIL, AREA_ECHO}) {
    open_area(kind, {{SW_USE_LASTR, 0}});
    for (int i = 0; i < 3; ++i) {
      compose({"x\n"});
      ASSERT_EQ(write_message(message), 1);
    }
    driver()->scan_area(area);
    const uint32_t second = driver()->pos_to_number(2);
    area->current = 2;
    ASSERT_EQ(driver()->save_lastread(area), 1);
    ASSERT_EQ(driver()->delete_msg(second), 1);
    ASSERT_EQ(driver()->scan_area(area), 2);
    // Position 2 of three was current and is gone. Netmail falls back to the message before it
    // (1), echomail moves to the one after it, formerly third and now at position 2.
    EXPECT_EQ(area->current, kind == AREA_NETMAIL ? 1 : 2);
    // Both kinds share one base, so it is emptied for the next round. Position 1 is deleted twice
    // because the remaining message moves up.
    for (int i = 0; i < 2; ++i) driver()->delete_msg(driver()->pos_to_number(1));
  }
}

TEST_P(SqJamTest, NewReplyLinksIntoTheRepliedMessage) {
  open_area(AREA_LOCAL, {{SW_MSGIDS, 0}});
  compose({"original\n"});
  ASSERT_EQ(write_message(message), 1);
  driver()->scan_area(area);
  compose({"answer\n"});
  message->reply_to = 1;
  ASSERT_EQ(write_message(message), 1);
  driver()->scan_area(area);
  MsgRec *original = driver()->read_header(1, READ_LINKS_CLOSE);
  ASSERT_NE(original, nullptr);
  // Writing back only the header must keep the links: the original is read again afterwards and,
  // on Squish, still names message 2 as its first reply. For JAM only the link from the answer is
  // checked.
  ASSERT_EQ(driver()->write_header(original, WRITE_HEADER_ONLY), 1);
  release_message(original);
  driver()->scan_area(area);
  original = driver()->read_header(1, READ_LINKS_CLOSE);
  if (GetParam() == BASE_SQUISH) {
    EXPECT_EQ(original->replies[0], 2u);
  }
  release_message(original);
  MsgRec *answer = driver()->read_header(2, READ_LINKS_CLOSE);
  EXPECT_EQ(answer->reply_to, 1u);
  release_message(answer);
}

INSTANTIATE_TEST_SUITE_P(Bases, SqJamTest, ::testing::Values(BASE_SQUISH, BASE_JAM),
                         [](const auto &info) { return info.param == BASE_SQUISH ? "Squish" : "Jam"; });

}  // namespace
