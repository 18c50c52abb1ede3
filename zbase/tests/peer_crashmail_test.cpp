// The *.MSG format against a real peer, Debian's crashmail: messages it tosses read
// back through OpenAreaOfType, and messages written through the library are exported
// by its scan. Skipped where the package is absent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zbase/tests/areatest.h"
#include "testsupport/peers.h"
#include "testsupport/tempdirtest.h"
#include "zbase/zbase.h"

namespace {

using peers::PackedMsg;
using peers::run;

// These tests run the library and crashmail over the same *.MSG directories, one direction per
// test. In the first, crashwrite makes packets, crashmail tosses them and the library reads the
// messages back. In the second the library writes, crashmail scans, the exported packets are
// checked and the areas are read again. Both need the configuration that SetUp writes under root
// and the library startup that follows it.
class CrashmailPeer : public TempDirTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so without the package nothing is configured and the test
    // body does not run.
    if (!peers::crashmailInstalled()) GTEST_SKIP() << peers::kNoCrashmail;
    peers::setUpCrashmail(root, "Test Sysop", {"MSG", "/net", "MSG", "/test", true});
    ZbapiInfo info{0, 2, 0, 0, 0};
    ZbapiStartup(&info);
  }
  int crashmail(std::vector<std::string> args) { return peers::crashmail(root, std::move(args)); }
  // Initialised while the fixture is constructed, before SetUp runs, so the base class must have
  // dir_ ready by the end of its own constructor.
  std::string root = dir_;
};

TEST_F(CrashmailPeer, TossedMessagesReadBack) {
  spit(root + "/text.txt", "Hello there\nSecond line\n");
  ASSERT_EQ(run({"crashwrite", "DIR", root + "/pkt", "FROMNAME", "Alice Sender", "FROMADDR", "2:200/100", "TONAME",
                 "Bob Recipient", "TOADDR", "2:200/108.7", "SUBJECT", "Netmail test", "TEXT", root + "/text.txt"}),
            0);
  ASSERT_EQ(run({"crashwrite", "DIR", root + "/pkt", "FROMNAME", "Carol Echo", "FROMADDR", "2:200/100", "TONAME", "All",
                 "SUBJECT", "Echo test", "AREA", "TEST", "ORIGIN", "Test origin", "TEXT", root + "/text.txt"}),
            0);
  ASSERT_EQ(crashmail({"TOSSDIR", root + "/pkt", "NOSECURITY"}), 0);
  // The log shows that both packets were imported, which the exit status alone does not say. The
  // run of spaces is part of the text being matched.
  ASSERT_NE(slurp(root + "/cm.log").find("Imported messages:      2"), std::string::npos) << slurp(root + "/cm.log");

  struct Expect {
    const char *dir;
    uint32_t type;
    const char *from, *to, *subject;
    FtnAddr orig, dest;
    uint32_t attr;
    // Each entry is searched for anywhere in the control data, so order and extra lines do not
    // matter. The MSGID entries stop after the address because the serial that follows is not
    // fixed.
    std::vector<std::string> ctrlHas;
    std::string textStart;
  } cases[] = {
      {"/net", AREATYPE_MSG, "Alice Sender", "Bob Recipient", "Netmail test", {2, 200, 100, 0, {}},
       {2, 200, 108, 7, {}}, MSGATTR_PRIVATE | MSGATTR_SENT,
       {"\x01INTL 2:200/108 2:200/100", "\x01TOPT 7", "\x01MSGID: 2:200/100.0 "}, "Hello there\rSecond line\r"},
      {"/test", AREATYPE_MSG | AREATYPE_ECHO, "Carol Echo", "All", "Echo test", {2, 0, 0, 0, {}}, {2, 0, 0, 0, {}},
       MSGATTR_SENT, {"\x01MSGID: 2:200/100.0 "}, "Hello there\rSecond line\r--- "},
  };
  for (const Expect &e : cases) {
    SCOPED_TRACE(e.dir);
    AreaHandle *a = OpenAreaOfType((root + e.dir).c_str(), AREAMODE_EXISTING, e.type);
    ASSERT_NE(a, nullptr) << e.dir;
    ASSERT_EQ(a->count, 1u) << e.dir;
    // Message number and uid differ here: the only message is number 1 by position, while its uid
    // 2 comes from the file name.
    EXPECT_EQ(a->ops->UidOfNumber(a, 1), 2u) << "the peer starts at 2.msg";
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, 1);
    ASSERT_NE(m, nullptr);
    MsgHeader h;
    char text[4096], ctrl[1024];
    int32_t n = a->ops->FetchMsg(m, &h, 0, sizeof text, text, sizeof ctrl, ctrl);
    ASSERT_GT(n, 0);
    // Built from the returned length rather than up to the first NUL, so the terminator counted in
    // n stays in body and can be checked below.
    std::string body(text, static_cast<size_t>(n));
    EXPECT_STREQ(h.from, e.from) << "junk after the NUL stays out";
    EXPECT_STREQ(h.to, e.to);
    EXPECT_STREQ(h.subject, e.subject);
    EXPECT_EQ(h.attr, e.attr) << e.dir;
    EXPECT_EQ(h.orig.zone, e.orig.zone);
    EXPECT_EQ(h.orig.net, e.orig.net);
    EXPECT_EQ(h.orig.node, e.orig.node);
    EXPECT_EQ(h.dest.net, e.dest.net);
    EXPECT_EQ(h.dest.node, e.dest.node);
    EXPECT_EQ(h.dest.point, e.dest.point);
    // The peer leaves zone and point numbers where the stamps go: the date comes from
    // the text.
    char date[20];
    // The parser gets a copy, so h.ftsDate stays as fetched for the failure message. Twenty bytes
    // hold the 19 characters of the date and its NUL.
    std::memcpy(date, h.ftsDate, sizeof date);
    DosStamp fromText{};
    FtsDateToDosStamp(date, &fromText);
    EXPECT_EQ(h.dateWritten.date, fromText.date) << h.ftsDate;
    EXPECT_EQ(h.dateWritten.time, fromText.time);
    EXPECT_GE(h.dateWritten.date >> 9, 46u) << "a year of this century";
    for (const std::string &k : e.ctrlHas) EXPECT_NE(std::string(ctrl).find(k), std::string::npos) << k;
    // Only the start is compared, since the echo text goes on after "--- " with a tear line and an
    // origin line.
    EXPECT_EQ(body.substr(0, e.textStart.size()), e.textStart);
    EXPECT_EQ(body.back(), '\0');
    if (e.type & AREATYPE_ECHO) {
      EXPECT_NE(body.find(" * Origin: Test origin (2:200/100.0)\r"), std::string::npos) << body;
    }
    a->ops->ReleaseMsg(m);
    EXPECT_EQ(a->ops->ShutArea(a), 0);
  }
}

TEST_F(CrashmailPeer, WrittenMessagesAreExportedByTheScan) {
  struct Out {
    const char *dir;
    uint32_t type;
    // Control lines are run together here, each opened by \x01 with no \r between them. In the
    // exported packet each one ends in \r.
    const char *to, *subject, *ctrl;
  } outs[] = {
      {"/net", AREATYPE_MSG, "Bob Recipient", "Our netmail", "\x01MSGID: 2:200/108.7 abcd1234\x01PID: zbase-test"},
      {"/test", AREATYPE_MSG | AREATYPE_ECHO, "All", "Our echomail", "\x01MSGID: 2:200/108.7 abcd1235"},
  };
  std::string dates[2];
  for (int i = 0; i < 2; ++i) {
    AreaHandle *a = OpenAreaOfType((root + outs[i].dir).c_str(), AREAMODE_EXISTING, outs[i].type);
    ASSERT_NE(a, nullptr);
    MsgHeader h;
    std::memset(&h, 0, sizeof h);
    std::strcpy(h.from, "Alice Sender");
    std::strcpy(h.to, outs[i].to);
    std::strcpy(h.subject, outs[i].subject);
    h.orig = {2, 200, 108, 7, {}};
    h.dest = {2, 200, 100, 0, {}};
    h.attr = MSGATTR_LOCAL | (i == 0 ? uint32_t{MSGATTR_PRIVATE} : 0u);
    // In DOS form 0x5865 is year 44 from 1980, month 3, day 5, and 0x6A35 is 13 hours, 17 minutes
    // and 21 two-second units. That is 5 March 2024, 13:17:42, the value the packet date must
    // show.
    h.dateWritten = h.dateArrived = {0x5865, 0x6A35};
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
    ASSERT_NE(m, nullptr);
    std::string text = "Hello crashmail\r";
    // The text length leaves out the NUL, while the control length counts it.
    ASSERT_EQ(a->ops->WriteMsg(m, 0, &h, text.c_str(), static_cast<uint32_t>(text.size()),
                               static_cast<uint32_t>(text.size()), static_cast<uint32_t>(std::strlen(outs[i].ctrl) + 1),
                               outs[i].ctrl),
              0);
    a->ops->ReleaseMsg(m);
    // Each area is shut before the scan starts, so crashmail works on files the library has
    // finished with.
    EXPECT_EQ(a->ops->ShutArea(a), 0);
    dates[i] = "05 Mar 24  13:17:42";
  }
  ASSERT_EQ(crashmail({"SCAN"}), 0);
  std::string log = slurp(root + "/cm.log");
  ASSERT_NE(log.find("2 messages exported"), std::string::npos) << log;

  const std::vector<PackedMsg> msgs = peers::readPackets(root + "/out");
  ASSERT_EQ(msgs.size(), 2u) << log;
  for (int i = 0; i < 2; ++i) {
    const PackedMsg *found = nullptr;
    // Matched by subject, so the test does not depend on the order in which packets or messages
    // are read.
    for (const PackedMsg &m : msgs)
      if (m.subject == outs[i].subject) found = &m;
    ASSERT_NE(found, nullptr) << outs[i].subject;
    EXPECT_EQ(found->from, "Alice Sender");
    EXPECT_EQ(found->to, outs[i].to);
    EXPECT_EQ(found->date, dates[i]);
    EXPECT_EQ(found->origNet, 200);
    EXPECT_EQ(found->origNode, 108);
    EXPECT_EQ(found->destNet, 200);
    EXPECT_EQ(found->destNode, 100);
    if (i == 0) {
      EXPECT_TRUE(found->attr & MSGATTR_PRIVATE);
      // The literal is split after \x01 because F is a hex digit and would otherwise be taken into
      // the escape. The rfind from position 0 makes this a prefix test. FMPT 7 carries the point
      // of the origin 2:200/108.7, which the net and node fields checked above cannot hold.
      EXPECT_EQ(found->text.rfind("\x01" "FMPT 7\r\x01MSGID: 2:200/108.7 abcd1234\r\x01PID: zbase-test\rHello crashmail\r", 0), 0u)
          << found->text;
      EXPECT_NE(found->text.find("\x01Via 2:200/108.7 "), std::string::npos);
    } else {
      EXPECT_EQ(found->text.rfind("AREA:TEST\r\x01MSGID: 2:200/108.7 abcd1235\rHello crashmail\r", 0), 0u) << found->text;
      EXPECT_NE(found->text.find("SEEN-BY: "), std::string::npos);
    }
  }

  // The peer marks what it exported as sent, in the files the library reads.
  for (const Out &o : outs) {
    SCOPED_TRACE(o.dir);
    AreaHandle *a = OpenAreaOfType((root + o.dir).c_str(), AREAMODE_EXISTING, o.type);
    ASSERT_NE(a, nullptr);
    // The count serves as the number of the last message, and the subject check below confirms it
    // is the one written above.
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, a->count);
    ASSERT_NE(m, nullptr);
    MsgHeader h;
    // With no buffers only the header is wanted, so a result of 0 is accepted here, unlike in the
    // read test.
    ASSERT_GE(a->ops->FetchMsg(m, &h, 0, 0, nullptr, 0, nullptr), 0);
    EXPECT_TRUE(h.attr & MSGATTR_SENT) << o.dir;
    EXPECT_STREQ(h.subject, o.subject);
    a->ops->ReleaseMsg(m);
    a->ops->ShutArea(a);
  }
}

}  // namespace
