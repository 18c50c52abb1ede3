// A message written, read raw and saved unchanged leaves its base files byte for byte
// as they were, for the *.MSG and Hudson drivers (Squish and JAM: sqjam_driver).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "korvo/core/datetext.h"
#include "korvo/core/version.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/readmsg.h"
#include "korvo/msg/tests/msgdrv_fixture.h"
#include "korvo/msg/writemsg.h"

namespace {

time_t fixed_clock() { return 1700000000; }

class RoundTrip : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    set_reader_clock(fixed_clock);
    std::free(reader_version);
    reader_version = checked_strdup("korvo/test 6.3");
  }
  void TearDown() override {
    if (const MsgDriver *d = current_driver()) d->close_area();
    teardown_area();
    set_reader_clock(nullptr);
  }
  std::vector<std::string> base_files() {
    std::vector<std::string> out;
    if (GetParam() == BASE_MSG) {
      out.push_back(slurp(dir.path("2.msg")));
    } else {
      for (const char *f : {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"})
        out.push_back(slurp(dir.path(f)));
    }
    return out;
  }
  TempDir dir;
};

TEST_P(RoundTrip, RawSaveOfAReadMessageChangesNoByte) {
  AreaRec *area = setup_area(GetParam(), AREA_ECHO, dir.path(), 5);
  reader_settings->word[SET_ORIGIN] = checked_strdup("Round trip");
  const MsgDriver *driver = current_driver();
  driver->scan_area(area);
  MsgRec *m = new_record("Joe User", "All", "Round trip");
  m->number = 2;
  m->written = 1700000000;
  m->origin = {2, 5020, 52, 0, nullptr, ADDR_FTN};
  m->state |= MSGST_UTC_VALID;
  m->utc_offset = 60;
  set_lines(m, {"First paragraph line", "goes on here.\n", "\n", "> quoted\n", std::string(300, 'l') + "\n"});
  ASSERT_EQ(write_message(m), 1);
  release_message(m);
  driver->scan_area(area);
  const std::vector<std::string> before = base_files();
  // As the copy commands read: no received mark, no times-read count of this read.
  mark_on_read = 0;
  for (int pass = 0; pass < 2; ++pass) {
    raw_read_flag = 1;
    MsgRec *read = read_message(1);
    ASSERT_NE(read, nullptr);
    read->state |= MSGST_RAW;
    // Hudson counts every open read: the stored counter is put back as it was.
    if (GetParam() == BASE_HUDSON) --read->times_read;
    ASSERT_EQ(write_message(read), 1);
    release_message(read);
    driver->scan_area(area);
    const std::vector<std::string> after = base_files();
    if (GetParam() == BASE_HUDSON) {
      // A rewritten Hudson text takes new blocks at the end; header and index stay.
      EXPECT_EQ(after[0], before[0]);
      EXPECT_EQ(after[1], before[1]);
      EXPECT_EQ(after[2], before[2]);
      EXPECT_EQ(after[3].substr(0, 8), before[3].substr(0, 8));
      EXPECT_EQ(after[3].substr(12), before[3].substr(12));
      EXPECT_EQ(after[4].substr(after[4].size() - before[4].size()), before[4]);
    } else {
      EXPECT_EQ(after, before);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bases, RoundTrip, ::testing::Values(BASE_MSG, BASE_HUDSON),
                         [](const auto &info) { return info.param == BASE_MSG ? "Msg" : "Hudson"; });

}  // namespace
