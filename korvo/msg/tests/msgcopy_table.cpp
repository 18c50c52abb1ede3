// Copies and moves between every pair of base types: the message read raw in one base
// and stored in another reads back with its header fields, every control line and its
// text byte for byte with CR line ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "korvo/core/datetext.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/msgcopy.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/readmsg.h"
#include "korvo/msg/tests/msgcopy_fixture.h"
#include "korvo/msg/tests/msgdrv_fixture.h"

namespace {

time_t fixed_clock() { return 1710000000; }
// A view filter that would show every letter otherwise: raw reads must not see it.
unsigned char shouting(unsigned char c, int) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

using Pair = std::pair<int32_t, int32_t>;

class CopyAcrossBases : public ::testing::TestWithParam<Pair> {
 protected:
  void SetUp() override {
    start_message_test(fixed_clock);
    const auto [from, to] = GetParam();
    setup_area(from, AREA_ECHO, base_place(dir.path(), from, "from"), kHudsonBoard);
    add_test_area(to, AREA_ECHO, base_place(dir.path(), to, "to"), kHudsonBoard);
    ASSERT_EQ(store_sample(0), 1);
    rot_char_hook = shouting;
    view_filter_mode = 1;
  }
  void TearDown() override {
    view_filter_mode = 0;
    rot_char_hook = plain_rot;
    if (const MsgDriver *d = current_driver()) d->close_area();
    teardown_area();
    set_reader_clock(nullptr);
  }
  // The message at position as a copy command reads it: raw, not marked received.
  MsgRec *read_raw(int area, uint32_t position) {
    select_area_bare(area);
    mark_on_read = 0;
    raw_read_flag = 1;
    return read_message(position);
  }
  MsgFixtureDir dir;
  const RotCharFn plain_rot = rot_char_hook;
};

// What the copy must read back as, field by field, against the original read raw.
void expect_faithful(const MsgRec *copy, const MsgRec *original, uint32_t attributes, bool hudson_target,
                     bool jam_involved) {
  EXPECT_STREQ(copy->from, original->from);
  EXPECT_STREQ(copy->to, original->to);
  EXPECT_STREQ(copy->subject, original->subject);
  EXPECT_EQ(copy->written, kSampleWritten);
  EXPECT_EQ(copy->attributes, attributes);
  EXPECT_STREQ(copy->message_id, kSampleMsgid);
  // Hudson keeps no reply id of its own; its REPLY line stays in the text.
  if (hudson_target) EXPECT_EQ(copy->reply_id, nullptr);
  else EXPECT_STREQ(copy->reply_id, kSampleReply);
  EXPECT_TRUE(copy->state & MSGST_UTC_VALID);
  EXPECT_EQ(copy->utc_offset, 60);
  // Both read their origin from the origin line.
  EXPECT_EQ(copy->origin.zone, 2);
  EXPECT_EQ(copy->origin.net, 5030);
  EXPECT_EQ(copy->origin.node, 99);
  EXPECT_EQ(copy->origin.point, 0);
  // JAM keeps no destination of an echomail message.
  if (!jam_involved) {
    EXPECT_EQ(copy->destination.net, original->destination.net);
    EXPECT_EQ(copy->destination.node, original->destination.node);
  }
  EXPECT_EQ(lines_of(copy), sample_lines());
}

TEST_P(CopyAcrossBases, CopyAndMoveKeepEveryFieldAndControlLine) {
  const auto [from, to] = GetParam();
  MsgRec *original = read_raw(0, 1);
  ASSERT_NE(original, nullptr);
  ASSERT_EQ(lines_of(original), sample_lines()) << "the original as its own base keeps it";
  select_area_bare(0);

  // A copy takes the target's default attributes; a move between areas of one kind
  // keeps its own with local set.
  EXPECT_EQ(transfer_messages({1}, 1, COPY_MESSAGE, select_area_bare), std::vector<int>{COPY_STORED});
  EXPECT_EQ(transfer_messages({1}, 1, MOVE_MESSAGE, select_area_bare), std::vector<int>{COPY_STORED});
  EXPECT_EQ(current_area(), &area_table[0]);
  EXPECT_EQ(area_table[0].count, 0) << "the moved original is gone";

  const uint32_t attributes[] = {MSG_LOCAL, MSG_LOCAL | MSG_SENT};
  for (uint32_t position : {1u, 2u}) {
    SCOPED_TRACE(position == 1 ? "copy" : "move");
    MsgRec *copy = read_raw(1, position);
    ASSERT_NE(copy, nullptr);
    expect_faithful(copy, original, attributes[position - 1], to == BASE_HUDSON, from == BASE_JAM || to == BASE_JAM);
    release_message(copy);
    // The header names the target as origin; the origin line still names the writer.
    // JAM keeps no address of echomail: its library reads the origin from the MSGID.
    MsgRec *header = current_driver()->read_header(position, READ_BARE_CLOSE);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->origin.net, to == BASE_JAM ? 5030 : 5020);
    EXPECT_EQ(header->origin.node, to == BASE_JAM ? 99 : 52);
    release_message(header);

    // What the base holds: CR line ends and nothing else changed. JAM keeps the kludges
    // in its header (given back in front) and SEEN-BY and PATH behind the text.
    const std::string stored = stored_text(1, position);
    EXPECT_EQ(stored.find('\n'), std::string::npos);
    EXPECT_EQ(stored, cr_text(sample_lines()));
  }
  // An empty echomail *.MSG area takes its first message as 2.msg: 1.msg is the tosser's.
  if (to == BASE_MSG) {
    select_area_bare(1);
    EXPECT_EQ(fido_msg_driver.pos_to_number(1), 2u);
    EXPECT_EQ(fido_msg_driver.pos_to_number(2), 3u);
  }
  release_message(original);
}

std::vector<Pair> all_pairs() {
  std::vector<Pair> pairs;
  for (int32_t from : kAllBases)
    for (int32_t to : kAllBases)
      if (from != to) pairs.push_back({from, to});
  return pairs;
}

INSTANTIATE_TEST_SUITE_P(Pairs, CopyAcrossBases, ::testing::ValuesIn(all_pairs()), [](const auto &info) {
  return std::string(base_label(info.param.first)) + "To" + base_label(info.param.second);
});

}  // namespace
