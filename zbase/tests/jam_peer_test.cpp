// JAM bases against real peers: bases tossed by Debian's crashmail read back through
// the library, and the i386 build of jamnntpd serving a base the library wrote (its
// HEAD shows the raw JAM fields) and posting into it. Each test skips when its peer
// is absent; jamnntpd runs on 127.0.0.1 inside a network namespace of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "zbase/api_jam.h"
#include "zbase/formats.h"
#include "zbase/tests/areatest.h"
#include "testsupport/peers.h"
#include "testsupport/tempdirtest.h"

namespace {

using peers::PackedMsg;
using peers::run;
using peers::section;

// A DOS stamp keeps seconds in steps of two.
std::string evenSeconds(std::string date) {
  // The date text "05 Mar 24  13:17:43" has 19 characters with the seconds at 17 and 18, and
  // becomes "...:42". Text of another length is returned as it came.
  if (date.size() == 19) {
    int sec = std::stoi(date.substr(17)) / 2 * 2;
    date[17] = static_cast<char>('0' + sec / 10);
    date[18] = static_cast<char>('0' + sec % 10);
  }
  return date;
}

// The body lines a JAM text keeps: no AREA line, no kludges, no SEEN-BY or PATH.
std::string plainLines(const std::string &text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\r', start);
    // A last line without a CR ends with the text, and it gets a CR in the output like the others.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Empty lines are dropped as well, so both sides of a comparison have to go through this
    // function. PATH lines fall under the \x01 test.
    if (!line.empty() && line[0] != '\x01' && line.rfind("AREA:", 0) != 0 && line.rfind("SEEN-BY: ", 0) != 0)
      out += line + "\r";
    start = end + 1;
  }
  return out;
}

// Starts the library for each test and closes the JAM areas before the temporary directory is
// removed, which also covers areas left open by a failed ASSERT.
class JamPeerBase : public TempDirTest {
 protected:
  void SetUp() override {
    ZbapiInfo info{0, 2, 0, 0, 0};
    ZbapiStartup(&info);
  }
  void TearDown() override {
    JamShutAllAreas();
    TempDirTest::TearDown();
  }
  // This initializer runs when the fixture is constructed, before SetUp, so the base class has to
  // have filled dir_ by the end of its constructor.
  std::string root = dir_;
};

class JamCrashmailPeer : public JamPeerBase {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp before the library is started, but GoogleTest still runs
    // TearDown, so JamShutAllAreas is then called without a preceding ZbapiStartup.
    if (!peers::crashmailInstalled()) GTEST_SKIP() << peers::kNoCrashmail;
    JamPeerBase::SetUp();
    peers::setUpCrashmail(root, "Test Sysop", {"JAM", "/jnet/net", "JAM", "/jam/test", false});
  }
};

// crashmail writes correct headers and texts but wrong index CRCs and, past 127
// messages, wrong base counters: the count comes from the index, and no CRC is
// trusted for reading.
TEST_F(JamCrashmailPeer, TossedBasesReadBack) {
  // Has to stay above 127, the point from which the peer's counter goes wrong; with fewer messages
  // the check of that counter below would fail.
  constexpr int kEcho = 140;
  spit(root + "/text.txt", "Hello there\nSecond line\n");
  ASSERT_EQ(run({"crashwrite", "DIR", root + "/pkt", "FROMNAME", "Alice Sender", "FROMADDR", "2:200/100", "TONAME",
                 "Bob Recipient", "TOADDR", "2:200/108.7", "SUBJECT", "Netmail test", "TEXT", root + "/text.txt"}),
            0);
  for (int k = 0; k < kEcho; ++k)
    ASSERT_EQ(run({"crashwrite", "DIR", root + "/pkt", "FROMNAME", "Carol Echo", "FROMADDR", "2:200/100", "TONAME",
                   "All", "SUBJECT", "Echo " + std::to_string(k), "AREA", "TEST", "ORIGIN", "Test origin", "TEXT",
                   root + "/text.txt"}),
              0);
  // Messages are keyed by subject, so every subject must differ: "Echo 0" to "Echo 139" and the
  // netmail one. A size of 141 then shows that no packet message is missing or overwrote another
  // in the map.
  std::map<std::string, PackedMsg> sent;
  for (const PackedMsg &m : peers::readPackets(root + "/pkt")) sent[m.subject] = m;
  ASSERT_EQ(sent.size(), kEcho + 1u);
  ASSERT_EQ(run({"crashmail", "SETTINGS", root + "/cm.prefs", "TOSSDIR", root + "/pkt", "NOSECURITY"}), 0);
  // The 141 is kEcho plus the netmail message, written out as text; a change of kEcho has to be
  // carried over here.
  ASSERT_NE(slurp(root + "/cm.log").find("Imported messages:    141"), std::string::npos) << slurp(root + "/cm.log");
  const std::string echoBase = root + "/jam/test";
  // Offset 12 of the .jhr file is the count of active messages. This checks a premise: if the peer
  // wrote the right number, the count and repair checks below would prove nothing.
  ASSERT_NE(le32(slurp(echoBase + ".jhr"), 12), static_cast<uint32_t>(kEcho)) << "the peer's counter is right now";

  AreaHandle *a = OpenAreaOfType(echoBase.c_str(), AREAMODE_EXISTING, AREATYPE_JAM | AREATYPE_ECHO);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count, static_cast<uint32_t>(kEcho));
  for (uint32_t n = 1; n <= a->count; ++n) {
    Fetched f;
    ASSERT_TRUE(fetch(a, n, &f)) << n;
    ASSERT_EQ(sent.count(f.hdr.subject), 1u) << f.hdr.subject;
    // The packet message is looked up by subject and not by position, so the test does not depend
    // on the order in which the tosser imported them.
    const PackedMsg &p = sent[f.hdr.subject];
    EXPECT_STREQ(f.hdr.from, "Carol Echo");
    EXPECT_STREQ(f.hdr.to, "All");
    EXPECT_EQ(f.hdr.ftsDate, evenSeconds(p.date));
    EXPECT_EQ(f.hdr.orig.net, 200);
    EXPECT_EQ(f.hdr.orig.node, 100);
    EXPECT_EQ(f.ctrl.rfind("\x01MSGID: 2:200/100.0 ", 0), 0u) << f.ctrl;
    EXPECT_EQ(plainLines(f.text), plainLines(p.text)) << n;
    EXPECT_NE(f.text.find(" * Origin: Test origin (2:200/100.0)\r"), std::string::npos);
    // The peer's index CRC is wrong for this name, so the right hash shows that the library did
    // not take it from the index.
    EXPECT_EQ(a->ops->RecipientHash(a, n), MsgNameHash("All"));
  }
  // A header-only rewrite puts a right CRC into that message's index record.
  MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READWRITE, 1);
  ASSERT_NE(m, nullptr);
  MsgHeader h;
  // Fetching with no buffers fills the header alone. It is needed because WriteMsg below stores
  // the whole header, and only the received bit is meant to change.
  a->ops->FetchMsg(m, &h, 0, 0, nullptr, 0, nullptr);
  h.attr |= MSGATTR_RECEIVED;
  ASSERT_EQ(a->ops->WriteMsg(m, 0, &h, nullptr, 0, 0, 0, nullptr), 0);
  a->ops->ReleaseMsg(m);
  // The area is shut before the files are read directly, so that the checks see what the library
  // leaves on disk.
  ASSERT_EQ(a->ops->ShutArea(a), 0);
  // The first four bytes of the index are the recipient CRC of message 1, taken over the
  // lower-cased name.
  EXPECT_EQ(le32(slurp(echoBase + ".jdx"), 0), JamNameCrc("all", 3));
  EXPECT_EQ(le32(slurp(echoBase + ".jhr"), 12), static_cast<uint32_t>(kEcho)) << "the counter is repaired";

  // Without the echo flag the base opens as netmail, which is what makes the INTL and TOPT lines
  // checked below appear.
  a = OpenAreaOfType((root + "/jnet/net").c_str(), AREAMODE_EXISTING, AREATYPE_JAM);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count, 1u);
  Fetched f;
  ASSERT_TRUE(fetch(a, 1, &f));
  EXPECT_STREQ(f.hdr.from, "Alice Sender");
  EXPECT_STREQ(f.hdr.to, "Bob Recipient");
  EXPECT_STREQ(f.hdr.subject, "Netmail test");
  EXPECT_EQ(f.hdr.ftsDate, evenSeconds(sent["Netmail test"].date));
  EXPECT_EQ(f.hdr.orig.zone, 2);
  EXPECT_EQ(f.hdr.orig.node, 100);
  EXPECT_EQ(f.hdr.dest.node, 108);
  EXPECT_EQ(f.hdr.dest.point, 7);
  EXPECT_NE(f.ctrl.find("\x01INTL 2:200/108 2:200/100"), std::string::npos) << f.ctrl;
  // The point of 2:200/108.7 appears only here; the INTL line carries both addresses without
  // points.
  EXPECT_NE(f.ctrl.find("\x01TOPT 7"), std::string::npos) << f.ctrl;
  // The newlines of the text file have become CRs, and no kludge is left in the text.
  EXPECT_EQ(f.text, "Hello there\rSecond line\r");
  a->ops->ShutArea(a);
}

// ---- jamnntpd

class JamNntpPeer : public JamPeerBase {
 protected:
  void SetUp() override {
    if (!peers::jamNntpdInstalled()) GTEST_SKIP() << peers::kNoJamNntpd;
    JamPeerBase::SetUp();
    base = root + "/test";
    peers::setUpJamNntpd(root, "2:5020/1", base);
  }
  // Runs a script of NNTP commands against the server in the test's directory. On false, why holds
  // the reason, and callers tell a missing network, which skips the test, from a real failure.
  bool converse(const std::string &script, std::string *transcript, std::string *why) {
    return peers::converse(root, script, transcript, why);
  }
  std::string base;
};

TEST_F(JamNntpPeer, ServesOurBaseAndItsPostsReadBack) {
  AreaHandle *a = OpenAreaOfType(base.c_str(), AREAMODE_CREATE, AREATYPE_JAM | AREATYPE_ECHO);
  ASSERT_NE(a, nullptr);
  for (int k = 1; k <= 3; ++k) {
    MsgHeader h{};
    std::snprintf(h.from, sizeof h.from, "Sender %d", k);
    std::snprintf(h.to, sizeof h.to, "Receiver %d", k);
    std::snprintf(h.subject, sizeof h.subject, "Subject %d", k);
    h.attr = MSGATTR_LOCAL;
    // 5 March 2024, 13:17:42. The even number of seconds survives the DOS stamp, so the server's
    // Date line can be compared literally.
    h.dateWritten = h.dateArrived = {0x5865, 0x6A35};
    // The Via, SEEN-BY and PATH lines are put into the text on purpose: the library has to move
    // them into subfields, where the server shows them as X-JAM headers.
    std::string text = "Line one of " + std::to_string(k) + "\rLine two\r\x01Via 2:5020/1 @20240305\rSEEN-BY: 5020/1 2\r"
                       "\x01PATH: 5020/1\r";
    std::string ctrl = "\x01MSGID: 2:5020/1 1234567" + std::to_string(k) + "\x01PID: zbase\x01" "CHRS: LATIN-1 2"
                       "\x01TZUTC: 0100";
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
    ASSERT_NE(m, nullptr);
    // The text comes in one piece, so its length and the total are equal. The control length
    // includes the closing NUL.
    ASSERT_EQ(a->ops->WriteMsg(m, 0, &h, text.c_str(), static_cast<uint32_t>(text.size()),
                               static_cast<uint32_t>(text.size()), static_cast<uint32_t>(ctrl.size() + 1), ctrl.c_str()),
              0);
    a->ops->ReleaseMsg(m);
  }
  // The base has to be closed before the server opens the same files.
  ASSERT_EQ(a->ops->ShutArea(a), 0);

  std::string t, why;
  if (!converse("GROUP TEST\nHEAD 1\nBODY 1\nHEAD 2\nBODY 2\nHEAD 3\nBODY 3\nPOST\nQUIT\n", &t, &why)) {
    if (why.rfind("no network", 0) == 0) GTEST_SKIP() << why;
    FAIL() << why;
  }
  // The reply to GROUP gives the number of articles, the first, the last and the group name.
  EXPECT_EQ(section(t, "GROUP TEST").rfind("211 3 1 3 TEST", 0), 0u) << t;
  for (int k = 1; k <= 3; ++k) {
    std::string n = std::to_string(k);
    std::string head = section(t, "HEAD " + n), body = section(t, "BODY " + n);
    // Each entry is one JAM field as the server reads it. The +0100 in Date comes from the TZUTC
    // kludge, and the clock time is the stored one, not shifted.
    for (const std::string &want : std::vector<std::string>
         {"X-JAM-From: Sender " + n, "X-JAM-To: Receiver " + n, "Subject: Subject " + n,
          "X-JAM-MSGID: 2:5020/1 1234567" + n, "X-JAM-PID: zbase", "X-JAM-FTSKLUDGE: CHRS: LATIN-1 2",
          "X-JAM-TZUTCINFO: 0100", "X-JAM-TRACE: 2:5020/1 @20240305", "X-JAM-SEENBY2D: 5020/1 2",
          "X-JAM-PATH2D: 5020/1", "X-JAM-Attributes: Local TypeEcho", "Date: Tue, 5 Mar 2024 13:17:42 +0100"})
      EXPECT_NE(head.find(want + "\n"), std::string::npos) << want << "\n" << head;
    // The text after the status line has to be the two plain lines alone; a control line left in
    // the JAM text would show up here.
    EXPECT_EQ(body.substr(body.find('\n') + 1), "Line one of " + n + "\nLine two\n") << body;
  }
  // 240 is the NNTP reply to an accepted article, so the post was stored and the fourth message
  // below can be expected.
  EXPECT_NE(t.find("240 "), std::string::npos) << t;

  // Its post, read back through the library.
  a = OpenAreaOfType(base.c_str(), AREAMODE_EXISTING, AREATYPE_JAM | AREATYPE_ECHO);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count, 4u);
  Fetched f;
  ASSERT_TRUE(fetch(a, 4, &f));
  EXPECT_STREQ(f.hdr.from, "Poster Person");
  EXPECT_STREQ(f.hdr.to, "All");
  EXPECT_STREQ(f.hdr.subject, "Posted subject");
  EXPECT_EQ(f.hdr.orig.net, 5020);
  EXPECT_EQ(f.hdr.orig.node, 1);
  EXPECT_EQ(f.hdr.attr & MSGATTR_LOCAL, MSGATTR_LOCAL);
  // The server's own MSGID has to stand first, so no address kludge may precede it in an echomail
  // area.
  EXPECT_EQ(f.ctrl.rfind("\x01MSGID: 2:5020/1 ", 0), 0u) << f.ctrl;
  EXPECT_NE(f.ctrl.find("\x01TZUTC: "), std::string::npos) << f.ctrl;
  EXPECT_NE(f.ctrl.find("\x01" "CHRS: "), std::string::npos) << f.ctrl;
  EXPECT_EQ(f.text.rfind("Posted body line\rSecond posted line\r", 0), 0u) << f.text;
  EXPECT_NE(f.text.find(" * Origin: "), std::string::npos) << f.text;
  // Our earlier messages are untouched by its write.
  ASSERT_TRUE(fetch(a, 2, &f));
  EXPECT_STREQ(f.hdr.subject, "Subject 2");
  // The control lines come back from the subfields at the end of the text, in the same order as
  // they were written.
  EXPECT_EQ(f.text, "Line one of 2\rLine two\r\x01Via 2:5020/1 @20240305\rSEEN-BY: 5020/1 2\r\x01PATH: 5020/1\r");
  a->ops->ShutArea(a);
}

TEST_F(JamNntpPeer, ErasedMessagesAreGoneFromTheGroup) {
  AreaHandle *a = OpenAreaOfType(base.c_str(), AREAMODE_CREATE, AREATYPE_JAM | AREATYPE_ECHO);
  ASSERT_NE(a, nullptr);
  for (int k = 1; k <= 3; ++k) {
    MsgHeader h{};
    std::strcpy(h.from, "S");
    std::strcpy(h.to, "R");
    std::snprintf(h.subject, sizeof h.subject, "Subject %d", k);
    h.dateWritten = {0x5865, 0x6A35};
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
    ASSERT_EQ(a->ops->WriteMsg(m, 0, &h, "x\r", 2, 2, 0, nullptr), 0);
    a->ops->ReleaseMsg(m);
  }
  // The peer has to see the middle message as deleted while numbers 1 and 3 stay in place, so the
  // index record must remain.
  ASSERT_EQ(a->ops->EraseMsg(a, 2), 0);
  ASSERT_EQ(a->ops->ShutArea(a), 0);
  std::string t, why;
  if (!converse("GROUP TEST\nHEAD 2\nHEAD 3\nQUIT\n", &t, &why)) {
    if (why.rfind("no network", 0) == 0) GTEST_SKIP() << why;
    FAIL() << why;
  }
  // It counts index records, not active messages, and says so for a deleted one.
  EXPECT_EQ(section(t, "GROUP TEST").rfind("211 3 1 3 TEST", 0), 0u) << t;
  EXPECT_EQ(section(t, "HEAD 2").rfind("503 Message has been deleted", 0), 0u) << t;
  EXPECT_NE(section(t, "HEAD 3").find("Subject: Subject 3\n"), std::string::npos) << t;
}

}  // namespace
