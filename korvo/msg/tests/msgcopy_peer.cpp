// Copies checked by real programs: what is copied into a *.MSG echo area is exported by
// crashmail's scan with its kludges and text, and what is copied into a JAM area is
// served by the i386 jamnntpd with every control line. Skipped where a peer is absent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "korvo/core/xalloc.h"
#include "korvo/msg/msgcopy.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/tests/msgcopy_fixture.h"
#include "korvo/msg/tests/msgdrv_fixture.h"
#include "testsupport/peers.h"

namespace fs = std::filesystem;

namespace {

// Copies the sample from an area of each other base type into area 0; the sources are
// areas 1 to 3, in the order of their types.
void copy_from_every_other_base(const std::string &root, int32_t target) {
  for (int32_t source : kAllBases) {
    if (source == target) continue;
    const int index = add_test_area(source, AREA_ECHO, base_place(root, source, "from"), kHudsonBoard);
    ASSERT_EQ(store_sample(index), 1);
    EXPECT_EQ(transfer_messages({1}, 0, COPY_MESSAGE, select_area_bare), std::vector<int>{COPY_STORED})
        << base_label(source);
  }
  select_area_bare(0);
}

class CopyPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    start_message_test(nullptr);
    root = dir.path();
  }
  void TearDown() override {
    if (const MsgDriver *d = current_driver()) d->close_area();
    teardown_area();
  }
  MsgFixtureDir dir;
  std::string root;
};

TEST_F(CopyPeers, CrashmailExportsCopiesIntoMsgWithTheirKludgesAndText) {
  if (!peers::crashmailInstalled()) GTEST_SKIP() << peers::kNoCrashmail;
  peers::setUpCrashmail(root, "Joe User", {"MSG", "/net", "MSG", "/test", true});
  setup_area(BASE_MSG, AREA_ECHO, root + "/test");
  *own_addresses = {2, 200, 108, 7, nullptr, ADDR_FTN};
  area_table[0].address = *own_addresses;
  copy_from_every_other_base(root, BASE_MSG);
  current_driver()->close_area();
  ASSERT_EQ(peers::crashmail(root, {"SCAN"}), 0);
  const std::string log = slurp(root + "/cm.log");
  ASSERT_NE(log.find("3 messages exported"), std::string::npos) << log;
  const std::vector<peers::PackedMsg> out = peers::readPackets(root + "/out");
  ASSERT_EQ(out.size(), 3u) << log;
  // The scan puts AREA in front and writes its own SEEN-BY for its link; every other
  // byte is the copy's.
  std::vector<std::string> lines = sample_lines();
  for (std::string &l : lines)
    if (l.rfind("SEEN-BY: ", 0) == 0) l = "SEEN-BY: 200/100\n";
  for (const peers::PackedMsg &m : out) {
    EXPECT_EQ(m.from, "Alice Sender");
    EXPECT_EQ(m.to, "All");
    EXPECT_EQ(m.subject, "Copy across bases");
    EXPECT_EQ(m.text, "AREA:TEST\r" + cr_text(lines));
  }
}

TEST_F(CopyPeers, JamNntpdServesCopiesIntoJamWithEveryControlLine) {
  if (!peers::jamNntpdInstalled()) GTEST_SKIP() << peers::kNoJamNntpd;
  const std::string base = base_place(root, BASE_JAM, "to");
  peers::setUpJamNntpd(root, "2:5020/52", base);
  setup_area(BASE_JAM, AREA_ECHO, base);
  copy_from_every_other_base(root, BASE_JAM);
  current_driver()->close_area();
  std::string t, why;
  if (!peers::converse(root, "GROUP TEST\nHEAD 1\nBODY 1\nHEAD 2\nBODY 2\nHEAD 3\nBODY 3\nQUIT\n", &t, &why)) {
    if (why.rfind("no network", 0) == 0) GTEST_SKIP() << why;
    FAIL() << why;
  }
  EXPECT_EQ(peers::section(t, "GROUP TEST").rfind("211 3 1 3 TEST", 0), 0u) << t;
  // The body as a news reader gets it: no kludges, SEEN-BY or PATH (they are headers),
  // soft returns dropped, a blank stuffed before a line that starts with one.
  std::string body;
  for (const std::string &l : sample_lines()) {
    if (l[0] == '\1' || l.rfind("SEEN-BY: ", 0) == 0) continue;
    std::string shown = l[0] == ' ' ? " " + l : l;
    std::erase(shown, '\x8D');
    body += shown;
  }
  for (const char *n : {"1", "2", "3"}) {
    SCOPED_TRACE(std::string("article ") + n);
    const std::string head = peers::section(t, std::string("HEAD ") + n);
    for (const std::string &want : std::vector<std::string>{
             "X-JAM-From: Alice Sender", "X-JAM-To: All", "Subject: Copy across bases",
             std::string("X-JAM-MSGID: ") + kSampleMsgid, std::string("X-JAM-REPLYID: ") + kSampleReply,
             "X-JAM-PID: OtherReader 1.0", "X-JAM-TZUTCINFO: 0100", "X-JAM-SEENBY2D: 5020/52 5030/99",
             "X-JAM-PATH2D: 5030/99", "X-JAM-Attributes: Local TypeEcho"})
      EXPECT_NE(head.find(want + "\n"), std::string::npos) << want << "\n" << head;
    const std::string served = peers::section(t, std::string("BODY ") + n);
    EXPECT_EQ(served.substr(served.find('\n') + 1), body);
  }
}

}  // namespace
