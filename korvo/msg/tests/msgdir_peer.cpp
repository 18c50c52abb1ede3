// The *.MSG driver against Debian's crashmail: what write_message stores is exported by
// its scan with the same kludges, tear and origin, and what it tosses into *.MSG and
// JAM areas reads back with every control line recognised. Skipped where the package
// is absent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "korvo/core/datetext.h"
#include "korvo/core/version.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/readmsg.h"
#include "korvo/msg/tests/msgdrv_fixture.h"
#include "korvo/msg/writemsg.h"
#include "testsupport/peers.h"
#include "zbase/zbase.h"

namespace fs = std::filesystem;

namespace {

using peers::run;

// The message texts of the type-2 packets in a directory, by subject.
std::vector<std::pair<std::string, std::string>> packet_texts(const std::string &dir) {
  // A list of pairs rather than a map keyed by subject, so a message exported twice stays visible
  // as a second entry and breaks the size check in the export test.
  std::vector<std::pair<std::string, std::string>> out;
  for (const peers::PackedMsg &m : peers::readPackets(dir)) out.push_back({m.subject, m.text});
  return out;
}

// Each test owns a scratch root that the reader and the crashmail process share only through
// files. The order matters: the reader closes its area before the peer runs, and a base the peer
// has tossed into is scanned afterwards, since scan_area is what picks up its messages.
class CrashmailMsgPeer : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from here, but TearDown still runs. With no area configured, TearDown
  // therefore has to cope with a null driver and with settings that were never allocated.
  void SetUp() override {
    if (!peers::crashmailInstalled()) GTEST_SKIP() << peers::kNoCrashmail;
    root = dir.path();
    peers::setUpCrashmail(root, "Joe User", {"MSG", "/net", "MSG", "/test", true});
    fs::create_directory(root + "/jam");
    // The version text is heap-owned, so the old one is freed before it is replaced. It ends up in
    // the tear line, which the export test expects as "--- korvo/test 6.3".
    std::free(reader_version);
    reader_version = checked_strdup("korvo/test 6.3");
  }
  void TearDown() override {
    // The driver is closed while the area table still exists; teardown_area frees the table.
    if (const MsgDriver *d = current_driver()) d->close_area();
    teardown_area();
  }
  // Builds on setup_area, which discards the previous configuration and restores default switches.
  // Every override below must therefore be applied again on each call, and an AreaRec pointer from
  // an earlier call is stale.
  AreaRec *use_area(uint8_t flags, const std::string &sub) {
    AreaRec *area = setup_area(BASE_MSG, flags, root + sub);
    *own_addresses = {2, 200, 108, 7, nullptr, ADDR_FTN};
    // setup_area has already copied 2:5020/52 into the area, so changing own_addresses alone would
    // leave the old address there.
    area->address = *own_addresses;
    // The tag has to match the echo name the peer uses: the exported text must begin with
    // "AREA:TEST", not with the fixture's TEST.AREA.
    std::free(area->tag);
    area->tag = checked_strdup("TEST");
    reader_settings->word[SET_ORIGIN] = checked_strdup("Korvo test origin");
    reader_switches->word[SW_TEAR_LINES] = 1;
    reader_switches->word[SW_ORIGIN_LINES] = 1;
    reader_switches->word[SW_MSGIDS] = 1;
    reader_switches->word[SW_RECEIVE_ALL_NAMES] = 0;
    fido_msg_driver.scan_area(area);
    return area;
  }
  // Writes one message as 2.msg and returns its stored text without the header, so that the caller
  // can compare it with what the peer exports.
  std::string store(uint8_t flags, const std::string &sub, const char *to, const char *subject) {
    use_area(flags, sub);
    MsgRec *m = new_record("Joe User", to, subject);
    m->number = 2;  // 1.msg is the tosser's high-water mark
    m->written = static_cast<uint32_t>(time(nullptr));
    m->attributes = MSG_LOCAL | ((flags & AREA_NETMAIL) ? uint32_t{MSG_PRIVATE} : 0u);
    m->origin = {2, 200, 108, 7, nullptr, ADDR_FTN};
    m->destination = {2, 200, 100, 0, nullptr, ADDR_FTN};
    set_lines(m, {"Hello crashmail\n", "Second line\n"});
    EXPECT_EQ(write_message(m), 1);
    const std::string bytes = slurp(root + sub + "/2.msg");
    release_message(m);
    fido_msg_driver.close_area();
    // The text starts after the 190-byte header and stops before the final NUL: a 200-byte file
    // yields the 9 bytes at offsets 190 to 198. A file of 191 bytes or fewer yields an empty
    // string, which the test would still reject, because it also searches the returned text for
    // the origin line or the MSGID.
    return bytes.size() > 191 ? bytes.substr(190, bytes.size() - 191) : "";
  }
  int crashmail(std::vector<std::string> args) { return peers::crashmail(root, std::move(args)); }
  TempDir dir;
  std::string root;
};

TEST_F(CrashmailMsgPeer, WrittenMessagesAreExportedWithTheirKludgesTearAndOrigin) {
  // The second store call replaces the reader's configuration, but the first message stays on
  // disk, so a single SCAN finds both.
  const std::string echo = store(AREA_ECHO, "/test", "All", "Korvo echomail");
  const std::string net = store(AREA_NETMAIL, "/net", "Bob Recipient", "Korvo netmail");
  ASSERT_EQ(crashmail({"SCAN"}), 0);
  const std::string log = slurp(root + "/cm.log");
  ASSERT_NE(log.find("2 messages exported"), std::string::npos) << log;
  const auto texts = packet_texts(root + "/out");
  ASSERT_EQ(texts.size(), 2u) << log;
  // The order of the packets is not relied on; the subject selects the checks, and an unknown
  // subject fails in the else branch.
  for (const auto &[subject, text] : texts) {
    if (subject == "Korvo echomail") {
      // The scan puts AREA in front and SEEN-BY and PATH behind; the rest is ours.
      EXPECT_EQ(text.rfind("AREA:TEST\r" + echo, 0), 0u) << text;
      // The address in brackets is the area's own, including point 7, so this also proves that
      // use_area replaced the fixture address.
      EXPECT_NE(echo.find("\r--- korvo/test 6.3\r * Origin: Korvo test origin (2:200/108.7)\r"), std::string::npos);
      EXPECT_NE(text.find("SEEN-BY: "), std::string::npos);
    } else {
      EXPECT_EQ(subject, "Korvo netmail");
      // Searching backwards from position 0 can match only at the very start, so this tests for a
      // prefix: the stored text must come first and unaltered, while the peer may append its own
      // lines.
      EXPECT_EQ(text.rfind(net, 0), 0u) << text;
      EXPECT_NE(net.find("\1FMPT 7\r\1MSGID: 2:200/108.7 "), std::string::npos) << net;
      EXPECT_NE(text.find("\1Via 2:200/108.7 "), std::string::npos);
    }
  }
}

TEST_F(CrashmailMsgPeer, TossedMessagesReadWithEveryControlLine) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before crashwrite opens it.
  std::ofstream(root + "/text.txt") << "Hello there\nSecond line\n";
  ASSERT_EQ(run({"crashwrite", "DIR", root + "/pkt", "FROMNAME", "Alice Sender", "FROMADDR", "2:200/100.3",
                 "TONAME", "Joe User", "TOADDR", "2:200/108.7", "SUBJECT", "Netmail test", "TEXT", root + "/text.txt"}),
            0);
  ASSERT_EQ(run({"crashwrite", "DIR", root + "/pkt", "FROMNAME", "Carol Echo", "FROMADDR", "2:200/100.5", "TONAME",
                 "All", "SUBJECT", "Echo test", "AREA", "TEST", "ORIGIN", "Test origin", "TEXT", root + "/text.txt"}),
            0);
  ASSERT_EQ(crashmail({"TOSSDIR", root + "/pkt", "NOSECURITY"}), 0);

  AreaRec *area = use_area(AREA_NETMAIL, "/net");
  ASSERT_EQ(area->count, 1);
  // The argument is a position in the scanned area, counted from 1, not the number in the file
  // name.
  MsgRec *m = read_message(1);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->from, "Alice Sender");
  EXPECT_EQ(m->origin.net, 200);
  EXPECT_EQ(m->origin.node, 100);
  EXPECT_EQ(m->origin.point, 3);
  EXPECT_EQ(m->destination.point, 7);
  ASSERT_NE(m->message_id, nullptr);
  EXPECT_EQ(std::string(m->message_id).rfind("2:200/100.3 ", 0), 0u) << m->message_id;
  EXPECT_EQ(lines_of(m), (std::vector<std::string>{"Hello there\n", "Second line\n"}));
  // The message is addressed to "Joe User", the configured user, and setup_area leaves
  // mark_on_read at 1, so reading it sets the received mark.
  EXPECT_TRUE(m->attributes & MSG_RECEIVED);
  release_message(m);
  fido_msg_driver.close_area();

  area = use_area(AREA_ECHO, "/test");
  // These come after use_area because it rebuilds the switches. With all four off, only the two
  // body lines may remain, so a control line that was not recognised would show up as an extra
  // line.
  reader_switches->word[SW_SHOW_NOTES] = 0;
  reader_switches->word[SW_SEEN_BYS] = 0;
  reader_switches->word[SW_SHOW_TEAR_LINES] = 0;
  reader_switches->word[SW_SHOW_ORIGINS] = 0;
  m = read_message(1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->origin.net, 200);
  EXPECT_EQ(m->origin.node, 100);
  EXPECT_EQ(m->origin.point, 5);
  ASSERT_NE(m->message_id, nullptr);
  EXPECT_EQ(lines_of(m), (std::vector<std::string>{"Hello there\n", "Second line\n"}));
  release_message(m);
}

TEST_F(CrashmailMsgPeer, TossedJamEchomailReadsWithEveryControlLine) {
  // Only here: an empty JAM area in the configuration disturbs the peer's scan.
  std::ofstream(root + "/cm.prefs", std::ios::app) << "AREA \"JTEST\" 2:200/108.7 JAM \"" << root << "/jam/jtest\"\n";
  std::ofstream(root + "/text.txt") << "Hello JAM\nSecond line\n";
  ASSERT_EQ(run({"crashwrite", "DIR", root + "/pkt", "FROMNAME", "Carol Echo", "FROMADDR", "2:200/100.5", "TONAME",
                 "All", "SUBJECT", "Jam echo", "AREA", "JTEST", "ORIGIN", "Jam origin", "TEXT", root + "/text.txt"}),
            0);
  ASSERT_EQ(crashmail({"TOSSDIR", root + "/pkt", "NOSECURITY"}), 0);
  // The message base library has to be started before the JAM driver uses it; SetUp does not do
  // this.
  ZbapiInfo info{2, 2, 0, 0, 0};
  ZbapiStartup(&info);
  // This calls setup_area directly, so the area keeps the fixture's address and tag. That is
  // enough here, because the test only reads.
  AreaRec *area = setup_area(BASE_JAM, AREA_ECHO, root + "/jam/jtest");
  // Only the first element names std::pair; the braced ones after it take their type from it.
  for (auto [w, v] : {std::pair{SW_SHOW_NOTES, 0}, {SW_SEEN_BYS, 0}, {SW_SHOW_TEAR_LINES, 0}, {SW_SHOW_ORIGINS, 0}})
    reader_switches->word[w] = v;
  ASSERT_EQ(jam_msg_driver.scan_area(area), 1);
  MsgRec *m = read_message(1);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->from, "Carol Echo");
  EXPECT_STREQ(m->subject, "Jam echo");
  EXPECT_EQ(m->origin.net, 200);
  EXPECT_EQ(m->origin.node, 100);
  EXPECT_EQ(m->origin.point, 5);
  ASSERT_NE(m->message_id, nullptr);
  EXPECT_EQ(std::string(m->message_id).rfind("2:200/100.5 ", 0), 0u) << m->message_id;
  EXPECT_EQ(lines_of(m), (std::vector<std::string>{"Hello JAM\n", "Second line\n"}));
  release_message(m);
}

}  // namespace
