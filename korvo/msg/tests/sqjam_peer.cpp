// The JAM driver against the i386 build of jamnntpd: an echomail that write_message
// stores is served with the same kludges (its X-JAM- headers) and text, and its own post
// reads back through read_message with every control line. Skipped where it is absent;
// the server runs on 127.0.0.1 inside a network namespace of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "korvo/core/version.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/readmsg.h"
#include "korvo/msg/tests/msgdrv_fixture.h"
#include "korvo/msg/writemsg.h"
#include "testsupport/peers.h"
#include "zbase/zbase.h"

namespace {

using peers::section;

// Lets a real news server and the JAM driver work on the same base in turn. The test writes an
// echomail, closes the driver, talks to the server in one scripted session that reads the message
// and posts another, then scans again and reads that post. SetUp prepares the server's files and
// skips the test when the server is not installed; TearDown runs even then, so it has to cope with
// an area that was not set up.
class JamNntpKorvo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!peers::jamNntpdInstalled()) GTEST_SKIP() << peers::kNoJamNntpd;
    ZbapiInfo info{2, 2, 0, 0, 0};
    ZbapiStartup(&info);
    root = dir.path();
    base = root + "/test";
    peers::setUpJamNntpd(root, "2:5020/52", base);
    std::free(reader_version);
    // The version string is replaced by an allocated copy because its owner frees it; the PID
    // check below expects exactly this text.
    reader_version = checked_strdup("korvo/test 6.3");
  }
  void TearDown() override {
    jam_msg_driver.close_area();
    teardown_area();
  }
  bool converse(const std::string &script, std::string *transcript, std::string *why) {
    return peers::converse(root, script, transcript, why);
  }
  TempDir dir;
  std::string root, base;
};

TEST_F(JamNntpKorvo, ServesOurEchomailAndItsPostReadsBack) {
  AreaRec *area = setup_area(BASE_JAM, AREA_ECHO, base);
  std::free(area->tag);
  area->tag = checked_strdup("TEST");
  reader_settings->word[SET_ORIGIN] = checked_strdup("Korvo origin");
  reader_switches->word[SW_MSGIDS] = 1;
  reader_switches->word[SW_TEAR_LINES] = 1;
  reader_switches->word[SW_ORIGIN_LINES] = 1;
  // With the PID line on, the program name goes there and the tear line stays bare, hence the
  // plain "---" in the expected body.
  reader_switches->word[SW_USE_PID] = 1;
  ASSERT_EQ(jam_msg_driver.scan_area(area), 0);
  MsgRec *m = new_record("Joe User", "All", "Korvo subject");
  m->written = 1709644662;
  m->attributes = MSG_LOCAL;
  m->origin = {2, 5020, 52, 0, nullptr, ADDR_FTN};
  m->state |= MSGST_UTC_VALID;
  // 60 minutes are one hour, which the server reports as 0100.
  m->utc_offset = 60;
  set_lines(m, {"First body line\n", "Second body line\n"});
  ASSERT_EQ(write_message(m), 1);
  // The id is copied because the record, and the string with it, is released before the server's
  // answer is compared.
  const std::string msgid = m->message_id;
  release_message(m);
  // The base is closed here so that the server finds the finished message and can add its own.
  jam_msg_driver.close_area();

  std::string t, why;
  if (!converse("GROUP TEST\nHEAD 1\nBODY 1\nPOST\nQUIT\n", &t, &why)) {
    // rfind with position 0 asks whether the text starts with "no network". That case skips the
    // test, while other failures of the session fail it.
    if (why.rfind("no network", 0) == 0) GTEST_SKIP() << why;
    FAIL() << why;
  }
  // The numbers after 211 are the count, the first and the last article, so the group holds just
  // the message written above.
  EXPECT_EQ(section(t, "GROUP TEST").rfind("211 1 1 1 TEST", 0), 0u) << t;
  const std::string head = section(t, "HEAD 1"), body = section(t, "BODY 1");
  for (const std::string &want : std::vector<std::string>{"X-JAM-From: Joe User", "X-JAM-To: All",
                                                          "Subject: Korvo subject", "X-JAM-MSGID: " + msgid,
                                                          "X-JAM-PID: korvo/test 6.3", "X-JAM-TZUTCINFO: 0100"})
    EXPECT_NE(head.find(want + "\n"), std::string::npos) << want << "\n" << head;
  // The server stuffs a blank before a line that starts with one (format=flowed).
  EXPECT_EQ(body.substr(body.find('\n') + 1),
            "First body line\nSecond body line\n\n---\n  * Origin: Korvo origin (2:5020/52)\n") << body;

  // Two messages now: ours and the one the server posted. The switches set next hide control, tear
  // and origin lines, which the loop at the end relies on.
  ASSERT_EQ(jam_msg_driver.scan_area(area), 2);
  reader_switches->word[SW_SHOW_NOTES] = 0;
  reader_switches->word[SW_SHOW_TEAR_LINES] = 0;
  reader_switches->word[SW_SHOW_ORIGINS] = 0;
  MsgRec *post = read_message(2);
  ASSERT_NE(post, nullptr);
  EXPECT_STREQ(post->from, "Poster Person");
  EXPECT_STREQ(post->subject, "Posted subject");
  ASSERT_NE(post->message_id, nullptr);
  // The id begins with the address given to the server in SetUp.
  EXPECT_EQ(std::string(post->message_id).rfind("2:5020/52 ", 0), 0u) << post->message_id;
  EXPECT_TRUE(post->state & MSGST_UTC_VALID);
  EXPECT_NE(post->charset_name, nullptr);
  EXPECT_EQ(post->origin.net, 5020);
  EXPECT_EQ(post->origin.node, 52);
  const std::vector<std::string> lines = lines_of(post);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Posted body line\n");
  EXPECT_EQ(lines[1], "Second posted line\n");
  for (const std::string &l : lines) EXPECT_NE(l[0], '\1') << l;
  release_message(post);
}

}  // namespace
