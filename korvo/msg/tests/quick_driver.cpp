// The Hudson driver on base files it creates and on hand-made records: board listing,
// text blocks, msginfo counters, field cuts, times read, rewrites of stored messages
// in their own records, and lastread.bbs kept beyond its first record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "korvo/core/xalloc.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/readmsg.h"
#include "korvo/msg/tests/msgdrv_fixture.h"
#include "korvo/msg/writemsg.h"

namespace {

// Reads a little-endian 16-bit field. The casts keep a byte such as 0xFF from being sign-extended,
// which would spoil the comparison with 0xFFFF for a deleted message.
unsigned u16at(const std::string &b, size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

class QuickTest : public ::testing::Test {
 protected:
  // Board 3 is what the offsets in the tests rest on, for instance 6 + 2 * 2 in msginfo.bbs and 4
  // in lastread.bbs.
  void SetUp() override { area = setup_area(BASE_HUDSON, AREA_ECHO, dir.path(), 3); }
  void TearDown() override {
    // The driver closes its files before the area it works on is torn down.
    quick_msg_driver.close_area();
    teardown_area();
  }
  // Stores a message with the text pieces through the driver; returns its position.
  uint32_t store(const std::string &from, const std::vector<std::string> &pieces) {
    MsgRec *m = new_record(from.c_str(), "Joe User", "Subject");
    m->written = 1700000000;
    m->attributes = MSG_PRIVATE | MSG_CRASH | MSG_LOCAL;
    m->destination = {2, 5020, 52, 0, nullptr, ADDR_FTN};
    m->origin = {2, 5030, 7, 0, nullptr, ADDR_FTN};
    EXPECT_EQ(quick_msg_driver.write_header(m, WRITE_HEADER_AND_TEXT), 1);
    // The total is the same in each write_text call, so it must be known before the first piece is
    // sent; it is one more than the sum of the pieces. The call with a null text then ends the
    // message.
    uint32_t total = 1;
    for (const std::string &p : pieces) total += static_cast<uint32_t>(p.size());
    for (const std::string &p : pieces) quick_msg_driver.write_text(p.c_str(), m->number, total);
    quick_msg_driver.write_text(nullptr, m->number, total);
    quick_msg_driver.close_msg();
    // The number must be copied before the record that holds it is released.
    const uint32_t pos = m->number;
    release_message(m);
    return pos;
  }
  std::string hdr() { return slurp(dir.path("msghdr.bbs")); }
  TempDir dir;
  AreaRec *area = nullptr;
};

TEST_F(QuickTest, TextBlocksAndCounters) {
  EXPECT_EQ(quick_msg_driver.scan_area(area), 0);
  struct Case {
    // A text block is 256 bytes: a length byte and up to 255 characters. So 600 characters make
    // 255 + 255 + 90, exactly 255 fit in one block, and an empty text still takes one block of
    // length 0.
    size_t length;
    std::vector<unsigned> blocks;
  } cases[] = {{600, {255, 255, 90}}, {255, {255}}, {0, {0}}};
  unsigned first = 0;
  for (const Case &c : cases) {
    const uint32_t pos = store("Sender", {std::string(c.length, 't')});
    // Positions count from 1 and header records are 187 bytes long, so message 2 starts at byte
    // 187.
    const std::string h = hdr().substr((pos - 1) * 187, 187);
    // The header names its first text block at 8 and the number of blocks at 10. Over the three
    // messages the first block runs 0, 3, 4, and the file ends after block 5.
    EXPECT_EQ(u16at(h, 8), first);
    EXPECT_EQ(u16at(h, 10), c.blocks.size());
    const std::string txt = slurp(dir.path("msgtxt.bbs"));
    for (size_t b = 0; b < c.blocks.size(); ++b)
      EXPECT_EQ(static_cast<unsigned char>(txt[(first + b) * 256]), c.blocks[b]);
    first += static_cast<unsigned>(c.blocks.size());
  }
  EXPECT_EQ(slurp(dir.path("msgtxt.bbs")).size(), first * 256u);
  const std::string info = slurp(dir.path("msginfo.bbs"));
  // Three 16-bit counters are followed by one for each of 200 boards: 6 + 400 = 406 bytes. Board n
  // stands at 6 + 2 * (n - 1).
  ASSERT_EQ(info.size(), 406u);
  EXPECT_EQ(u16at(info, 2), 3u);       // highest
  EXPECT_EQ(u16at(info, 4), 3u);       // total
  EXPECT_EQ(u16at(info, 6 + 2 * 2), 3u);  // board 3
  const std::string idx = slurp(dir.path("msgidx.bbs"));
  // An index record is three bytes, the message number and then the board, so the third message
  // starts at 6.
  ASSERT_EQ(idx.size(), 9u);
  EXPECT_EQ(u16at(idx, 6), 3u);
  EXPECT_EQ(static_cast<unsigned char>(idx[8]), 3u);
  // Names are stored with a length byte in front, here 8 for "Joe User".
  EXPECT_EQ(slurp(dir.path("msgtoidx.bbs")).substr(0, 9), std::string("\x08Joe User"));
}

TEST_F(QuickTest, HeaderFieldsRoundTrip) {
  quick_msg_driver.scan_area(area);
  store(std::string(40, 'N'), {"Line one\r", "Line two\r"});
  const std::string h = hdr();
  ASSERT_EQ(h.size(), 187u);
  // The name field holds 35 characters, so the 40 given are cut and the length byte says 35, not
  // 40.
  EXPECT_EQ(static_cast<unsigned char>(h[78]), 35u);
  EXPECT_EQ(h.substr(79, 35), std::string(35, 'N'));
  // The echo mark was not among the attributes stored; it comes from the area being an echo.
  EXPECT_EQ(static_cast<unsigned char>(h[24]), 0x08 | 0x20 | 0x40);  // private, echo mark, local
  EXPECT_EQ(static_cast<unsigned char>(h[25]), 0x08);               // crash
  EXPECT_EQ(static_cast<unsigned char>(h[26]), 3u);
  ASSERT_EQ(quick_msg_driver.scan_area(area), 1);
  MsgRec *m = quick_msg_driver.read_header(1, READ_LINKS_OPEN);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->number, 1u);
  EXPECT_EQ(m->attributes, MSG_PRIVATE | MSG_CRASH | MSG_LOCAL);
  EXPECT_EQ(m->origin.net, 5030);
  // The stored time has no seconds, so 1700000000 comes back 20 seconds earlier.
  EXPECT_EQ(m->written, 1700000000u - 1700000000u % 60);
  std::vector<std::string> lines;
  while (char *l = quick_msg_driver.get_text_line()) {
    lines.emplace_back(l);
    std::free(l);
  }
  // Lines are stored with a carriage return and handed back with a line feed.
  EXPECT_EQ(lines, (std::vector<std::string>{"Line one\n", "Line two\n"}));
  release_message(m);
  // With one message, positions 0 and 2 lie just outside the valid range on either side and must
  // give null.
  EXPECT_EQ(quick_msg_driver.read_header(0, READ_LINKS_CLOSE), nullptr);
  EXPECT_EQ(quick_msg_driver.read_header(2, READ_LINKS_CLOSE), nullptr);
  EXPECT_EQ(quick_msg_driver.pos_to_number(1), 1u);
  EXPECT_EQ(quick_msg_driver.number_to_pos(1), 1u);
}

TEST_F(QuickTest, TimesReadGrowsPerOpenRead) {
  quick_msg_driver.scan_area(area);
  store("S", {"x\r"});
  // The counter at 6 in the header goes up once for each read that leaves the message open.
  for (int i = 0; i < 2; ++i) release_message(quick_msg_driver.read_header(1, READ_LINKS_OPEN));
  EXPECT_EQ(u16at(hdr(), 6), 2u);
}

TEST_F(QuickTest, DeletedMessagesAreNotListedAndOtherBoardsStayApart) {
  quick_msg_driver.scan_area(area);
  store("A", {"a\r"});
  store("B", {"b\r"});
  store("C", {"c\r"});
  ASSERT_EQ(quick_msg_driver.scan_area(area), 3);
  EXPECT_EQ(quick_msg_driver.delete_msg(2), 1);
  // Deleting leaves the record in place: its index number becomes 0xFFFF and bit 0 of its
  // attribute byte is set. The next scan skips it, so position 2 then means the third record, "C".
  EXPECT_EQ(u16at(slurp(dir.path("msgidx.bbs")), 3), 0xFFFFu);
  EXPECT_EQ(static_cast<unsigned char>(hdr()[187 + 24]) & 1, 1);
  ASSERT_EQ(quick_msg_driver.scan_area(area), 2);
  MsgRec *m = quick_msg_driver.read_header(2, READ_BARE_CLOSE);
  EXPECT_STREQ(m->from, "C");
  release_message(m);
  // The messages belong to board 3, so the same files list nothing for board 4.
  area->board = 4;
  EXPECT_EQ(quick_msg_driver.scan_area(area), 0);
}

TEST_F(QuickTest, StoredMessageIsRewrittenInItsOwnRecord) {
  quick_msg_driver.scan_area(area);
  store("A", {"a\r"});
  store("B", {"b\r"});
  quick_msg_driver.scan_area(area);
  // Current and rewritten message differ on purpose: a driver that wrote at the current position
  // would put B's header over A's, which the sender checks below would show.
  area->current = 1;
  // The second message, not the current one, gets a new header.
  MsgRec *m = quick_msg_driver.read_header(2, READ_LINKS_CLOSE);
  ASSERT_NE(m, nullptr);
  m->reply_to = 1;
  ASSERT_EQ(quick_msg_driver.write_header(m, WRITE_HEADER_ONLY), 1);
  release_message(m);
  const std::string h = hdr();
  EXPECT_EQ(static_cast<unsigned char>(h[79]), 'A');
  EXPECT_EQ(static_cast<unsigned char>(h[187 + 79]), 'B');
  // The second record got the new reply link at offset 2, and the index entry of the first message
  // is still 1.
  EXPECT_EQ(u16at(h, 187 + 2), 1u);
  EXPECT_EQ(u16at(h, 187 + 8), 1u);  // its own text block
  EXPECT_EQ(u16at(slurp(dir.path("msgidx.bbs")), 0), 1u);
}

TEST_F(QuickTest, LastreadKeepsTheOtherUsersRecords) {
  quick_msg_driver.scan_area(area);
  store("A", {"a\r"});
  store("B", {"b\r"});
  // Two user records of 400 bytes, 200 boards at two bytes each. The filler makes a change outside
  // the first record visible.
  std::string lastread(800, '\x11');
  spit(dir.path("lastread.bbs"), lastread);
  quick_msg_driver.scan_area(area);
  area->current = 2;
  area->lastread = 2;
  EXPECT_EQ(quick_msg_driver.save_lastread(area), 1);
  const std::string after = slurp(dir.path("lastread.bbs"));
  ASSERT_EQ(after.size(), 800u);
  // Board 3 is the third 16-bit entry of the first user's record. A driver that rewrote the file
  // with one record would fail the size check above.
  EXPECT_EQ(u16at(after, 4), 2u);
  EXPECT_EQ(after.substr(400), std::string(400, '\x11'));
  // Scanning again shows that the saved position is read back.
  quick_msg_driver.scan_area(area);
  EXPECT_EQ(area->current, 2);
  EXPECT_EQ(area->lastread, 2);
}

TEST_F(QuickTest, ReplyIdIsNotKeptButTheRestIsRead) {
  quick_msg_driver.scan_area(area);
  // Both control lines go in as text. On reading, MSGID is lifted out into its field, REPLY leaves
  // reply_id null, and neither may stay among the text lines.
  store("A", {"\1REPLY: 1:2/3 abcd\r", "\1MSGID: 2:5020/52 1234\r", "Text\r"});
  quick_msg_driver.scan_area(area);
  MsgRec *m = read_message(1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->reply_id, nullptr);
  EXPECT_STREQ(m->message_id, "2:5020/52 1234");
  EXPECT_EQ(lines_of(m), std::vector<std::string>{"Text\n"});
  release_message(m);
}

}  // namespace
