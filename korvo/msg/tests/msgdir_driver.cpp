// The *.MSG driver against files built byte by byte: listing, lastread, header fields,
// chunked line reading, numbering of new messages and rewrites of stored ones.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "korvo/msg/msgdrv.h"
#include "korvo/msg/tests/msgdrv_fixture.h"

namespace {

// Runs the *.MSG driver on a netmail area in a temporary directory whose files each test writes
// itself, so results can be checked down to single bytes. A test puts the files in place, has
// scan_area list them, and then works with positions, which count from 1 in that list, or with
// message numbers, which come from the file names. Calls that take a position depend on the last
// listing, so files added by hand need a new scan first. The driver is closed before the area is
// torn down.
class MsgDirTest : public ::testing::Test {
 protected:
  void SetUp() override { area = setup_area(BASE_MSG, AREA_NETMAIL, dir.path()); }
  void TearDown() override {
    fido_msg_driver.close_area();
    teardown_area();
  }
  // Leaves the message open after its header so that get_text_line can hand out the lines until it
  // returns null. Each line is the caller's to free. An unreadable header gives an empty vector,
  // just as a message without lines does, so compare against expected lines rather than emptiness
  // alone.
  std::vector<std::string> read_lines(uint32_t pos) {
    std::vector<std::string> out;
    MsgRec *m = fido_msg_driver.read_header(pos, READ_LINKS_OPEN);
    if (!m) return out;
    while (char *l = fido_msg_driver.get_text_line()) {
      out.emplace_back(l);
      std::free(l);
    }
    fido_msg_driver.close_msg();
    release_message(m);
    return out;
  }
  TempDir dir;
  AreaRec *area = nullptr;
};

TEST_F(MsgDirTest, ListsOnlyFilesHoldingAHeaderAndMapsPositions) {
  spit(dir.path("1.msg"), msg_file("A", "B", "s", "x\r"));
  spit(dir.path("10.MSG"), msg_file("A", "B", "s", "x\r"));
  spit(dir.path("2.msg"), msg_file("A", "B", "s", "x\r"));
  // At 100 bytes this is shorter than the 190-byte header, so it gets no position and the scan
  // counts 3 of the 4 files.
  spit(dir.path("3.msg"), std::string(100, 'x'));
  EXPECT_EQ(fido_msg_driver.scan_area(area), 3);
  // Positions follow the numeric value of the names: 10 comes after 2, where sorting as text would
  // put it between 1 and 2.
  const uint32_t numbers[] = {1, 2, 10};
  for (uint32_t pos = 1; pos <= 3; ++pos) {
    EXPECT_EQ(fido_msg_driver.pos_to_number(pos), numbers[pos - 1]);
    EXPECT_EQ(fido_msg_driver.number_to_pos(numbers[pos - 1]), pos);
  }
  // 0 is the answer for a position or number that is not in the list, which works because
  // positions start at 1.
  EXPECT_EQ(fido_msg_driver.pos_to_number(0), 0u);
  EXPECT_EQ(fido_msg_driver.pos_to_number(4), 0u);
  EXPECT_EQ(fido_msg_driver.number_to_pos(3), 0u);
  EXPECT_EQ(fido_msg_driver.read_header(0, READ_LINKS_CLOSE), nullptr);
  EXPECT_EQ(fido_msg_driver.read_header(4, READ_LINKS_CLOSE), nullptr);
  // The upper-case name from a DOS base is found and read.
  EXPECT_EQ(read_lines(3), std::vector<std::string>{"x\n"});
}

TEST_F(MsgDirTest, HeaderFieldsAndLinksBecomeRecordFields) {
  spit(dir.path("2.msg"), msg_file("Sender Name", "Joe User", "Hello", "t\r"));
  // The 40-letter name overfills its 36-byte field, leaving no room for a NUL, so the reader must
  // stop at the field's end. The reply link is stored as message number 2 and is read back as
  // position 1, where 2.msg stands.
  spit(dir.path("5.msg"), msg_file(std::string(40, 'F'), "To", "Re: Hello", "t\r", 2, 0, 0x0101));
  ASSERT_EQ(fido_msg_driver.scan_area(area), 2);
  MsgRec *m = fido_msg_driver.read_header(2, READ_LINKS_CLOSE);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->number, 5u);
  EXPECT_EQ(std::string(m->from), std::string(36, 'F'));
  EXPECT_EQ(m->reply_to, 1u);
  EXPECT_EQ(m->attributes, 0x0101u);
  EXPECT_EQ(m->times_read, 3u);
  EXPECT_EQ(m->cost, 7u);
  EXPECT_EQ(m->destination.zone, 2);
  EXPECT_EQ(m->destination.net, 5020);
  EXPECT_EQ(m->destination.node, 52);
  EXPECT_EQ(m->origin.net, 5030);
  EXPECT_EQ(m->origin.node, 99);
  EXPECT_NE(m->written, 0u);
  EXPECT_EQ(m->arrived, 0u);
  release_message(m);
  // A bare read leaves the reply link at 0 although the file holds one.
  m = fido_msg_driver.read_header(2, READ_BARE_CLOSE);
  EXPECT_EQ(m->reply_to, 0u);
  release_message(m);
}

TEST_F(MsgDirTest, LinesSurviveChunkBoundariesAndLeadingNuls) {
  std::string text;
  std::vector<std::string> expected;
  // The changing tail of 0 to 16 letters shifts the line ends, so they meet chunk boundaries at
  // varying places. CR LF must come back as a single line end even when split.
  for (int i = 0; i < 3000; ++i) {
    std::string line = "line " + std::to_string(i) + std::string(i % 17, 'z');
    text += line + "\r\n";
    expected.push_back(line + "\n");
  }
  text += "no end";
  expected.push_back("no end");
  spit(dir.path("1.msg"), msg_file("A", "B", "s", text));
  ASSERT_EQ(fido_msg_driver.scan_area(area), 1);
  EXPECT_EQ(read_lines(1), expected);
}

TEST_F(MsgDirTest, LastreadPositions) {
  for (const char *n : {"2", "4", "8"}) spit(dir.path(std::string(n) + ".msg"), msg_file("A", "B", "s", "x\r"));
  // No file: both positions 1; the first save makes it and keeps where the user stood.
  EXPECT_EQ(fido_msg_driver.scan_area(area), 3);
  EXPECT_EQ(area->current, 1);
  EXPECT_EQ(area->lastread, 1);
  area->current = 2;
  EXPECT_EQ(fido_msg_driver.save_lastread(area), 1);
  // The file holds message numbers, not positions, as two 16-bit little-endian words, current
  // first: position 2 is stored as 4 and lastread position 1 as 2.
  EXPECT_EQ(slurp(dir.path("lastread")), le16(4) + le16(2));
  area->current = 3;
  area->lastread = 2;
  EXPECT_EQ(fido_msg_driver.save_lastread(area), 1);
  EXPECT_EQ(slurp(dir.path("lastread")), le16(8) + le16(4));
  // A number between two messages puts the current position on the lower one.
  spit(dir.path("lastread"), le16(5) + le16(8));
  fido_msg_driver.scan_area(area);
  EXPECT_EQ(area->current, 2);
  EXPECT_EQ(area->lastread, 3);
  // With only one word in the file, both positions are taken from it: number 4 is position 2.
  spit(dir.path("lastread"), le16(4));
  fido_msg_driver.scan_area(area);
  EXPECT_EQ(area->current, 2);
  EXPECT_EQ(area->lastread, 2);
}

TEST_F(MsgDirTest, NewMessageTakesNextFreeNumberAndCutsFields) {
  spit(dir.path("3.msg"), msg_file("A", "B", "s", "x\r"));
  spit(dir.path("4.MSG"), msg_file("A", "B", "s", "x\r"));
  fido_msg_driver.scan_area(area);
  MsgRec *m = new_record("From", "To", std::string(80, 'S').c_str());
  // Number 3 is taken and so is 4, by an upper-case name, so write_header moves the message to 5
  // and puts that number into the record.
  m->number = 3;
  m->written = 1700000000;
  m->destination = {2, 5020, 52, 0, nullptr, ADDR_FTN};
  m->origin = {2, 5030, 1, 0, nullptr, ADDR_FTN};
  m->reply_to = 1;
  ASSERT_EQ(fido_msg_driver.write_header(m, WRITE_HEADER_AND_TEXT), 1);
  EXPECT_EQ(m->number, 5u);
  // The total of 6 is the five bytes of text plus the closing NUL. A null text ends the writing,
  // and close_msg follows it.
  EXPECT_EQ(fido_msg_driver.write_text("Body\r", 5, 6), 1);
  EXPECT_EQ(fido_msg_driver.write_text(nullptr, 5, 6), 1);
  fido_msg_driver.close_msg();
  const std::string bytes = slurp(dir.path("5.msg"));
  ASSERT_EQ(bytes.size(), 190u + 6u);
  // The 72-byte subject field keeps 71 of the 80 letters, as its last byte stays NUL.
  EXPECT_EQ(bytes.substr(72, 72), std::string(71, 'S') + '\0');
  EXPECT_EQ(bytes.substr(184, 2), le16(3));  // the reply number of position 1
  EXPECT_EQ(bytes.substr(190), std::string("Body\r") + '\0');
  // The new message is in the list without another scan, behind 3 and 4.
  EXPECT_EQ(fido_msg_driver.number_to_pos(5), 3u);
  release_message(m);
}

TEST_F(MsgDirTest, RewriteWithShorterTextLeavesNoOldTail) {
  spit(dir.path("2.msg"), msg_file("A", "B", "s", std::string(20000, 'a') + "\r"));
  fido_msg_driver.scan_area(area);
  MsgRec *m = fido_msg_driver.read_header(1, READ_LINKS_CLOSE);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(fido_msg_driver.write_header(m, WRITE_HEADER_AND_TEXT), 1);
  fido_msg_driver.write_text("short\r", m->number, 7);
  fido_msg_driver.write_text(nullptr, m->number, 7);
  fido_msg_driver.close_msg();
  // The file must shrink from over 20000 bytes to the 190-byte header, six bytes of text and a
  // NUL; otherwise old letters would follow the new text.
  EXPECT_EQ(slurp(dir.path("2.msg")).size(), 190u + 7u);
  EXPECT_EQ(read_lines(1), std::vector<std::string>{"short\n"});
  // A header-only write keeps the text and the length.
  m->attributes |= MSG_RECEIVED;
  ASSERT_EQ(fido_msg_driver.write_header(m, WRITE_HEADER_ONLY), 1);
  EXPECT_EQ(slurp(dir.path("2.msg")).size(), 190u + 7u);
  EXPECT_EQ(read_lines(1), std::vector<std::string>{"short\n"});
  release_message(m);
}

TEST_F(MsgDirTest, EraseRemovesFileAndRelists) {
  spit(dir.path("2.msg"), msg_file("A", "B", "s", "x\r"));
  spit(dir.path("3.msg"), msg_file("A", "B", "s", "x\r"));
  fido_msg_driver.scan_area(area);
  // The argument is a message number: 2.msg goes, not the message at position 2. The list is
  // renewed by the call itself, so 3 is found at position 1 at once.
  EXPECT_EQ(fido_msg_driver.delete_msg(2), 1);
  EXPECT_EQ(fido_msg_driver.pos_to_number(1), 3u);
  EXPECT_EQ(fido_msg_driver.pos_to_number(2), 0u);
}

TEST_F(MsgDirTest, DosCasedFilesKeepTheirNumbersTaken) {
  spit(dir.path("2.MSG"), msg_file("A", "B", "s", "x\r"));
  spit(dir.path("3.MSG"), std::string(100, 'x'));  // no message, but its number is taken
  ASSERT_EQ(fido_msg_driver.scan_area(area), 1);
  MsgRec *m = new_record("Joe User", "All", "New");
  m->number = 2;
  ASSERT_EQ(fido_msg_driver.write_header(m, WRITE_HEADER_ONLY), 1);
  // 2 and 3 are both in use, though 3.MSG is not listed; going by the list alone would give 3 and
  // clash with that file.
  EXPECT_EQ(m->number, 4u);
  release_message(m);
  EXPECT_EQ(slurp(dir.path("3.MSG")), std::string(100, 'x'));
  // Number 4 stands at position 2 because 3.MSG holds a number but no position.
  EXPECT_EQ(fido_msg_driver.number_to_pos(4), 2u);
  EXPECT_EQ(fido_msg_driver.delete_msg(2), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.path("2.MSG")));
  EXPECT_EQ(fido_msg_driver.pos_to_number(1), 4u);
}

}  // namespace
