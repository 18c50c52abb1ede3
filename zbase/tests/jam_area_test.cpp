// JAM areas through the library's interface: creating and opening, numbering,
// writing, reading, rewriting, erasing, high water, damaged bases and two writing
// processes, all on temporary directories.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ferronlib/lefield.h"
#include "testsupport/tempdirtest.h"
#include "zbase/api_jam.h"
#include "zbase/formats.h"
#include "zbase/tests/areatest.h"
#include "zbase/zbase.h"

namespace fs = std::filesystem;

namespace {

void setLe32(std::string &s, size_t at, uint32_t v) { putLE32(&s[at], v); }

MsgHeader header(const char *from, const char *to, const char *subject) {
  MsgHeader h{};
  std::strcpy(h.from, from);
  std::strcpy(h.to, to);
  std::strcpy(h.subject, subject);
  h.orig = {2, 5020, 1, 0, ""};
  h.dest = {2, 5020, 2, 3, ""};
  h.attr = MSGATTR_LOCAL;
  h.dateWritten = {0x5865, 0x6A35};
  h.dateArrived = {0x5865, 0x6A36};
  return h;
}

class JamArea : public TempDirTest {
 protected:
  void SetUp() override {
    dir = dir_;
    base = dir + "/area";
    ZbapiInfo info{0, 2, 0, 0, 0};
    ZbapiStartup(&info);
  }
  void TearDown() override {
    JamShutAllAreas();
    TempDirTest::TearDown();
  }

  AreaHandle *open(int mode = AREAMODE_CREATE_IF_MISSING, uint32_t type = AREATYPE_JAM | AREATYPE_ECHO) {
    return OpenAreaOfType(base.c_str(), mode, type);
  }

  static int write(AreaHandle *a, const MsgHeader &h, const std::string &text, const std::string &ctrl = "") {
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
    if (!m) return -1;
    MsgHeader copy = h;
    int r = a->ops->WriteMsg(m, 0, &copy, text.c_str(), static_cast<uint32_t>(text.size()),
                             static_cast<uint32_t>(text.size()), static_cast<uint32_t>(ctrl.size() + 1),
                             ctrl.empty() ? nullptr : ctrl.c_str());
    a->ops->ReleaseMsg(m);
    return r;
  }

  void twoWriters(int batch);

  // Closes the area, makes its .jhr larger than cache mode 1 takes (zero bytes after
  // the messages) and opens it again with its cache loaded.
  AreaHandle *reopenLarge(AreaHandle *a) {
    EXPECT_EQ(a->ops->ShutArea(a), 0);
    fs::resize_file(base + ".jhr", 11 * 1024 * 1024);
    a = open(AREAMODE_EXISTING);
    EXPECT_NE(a, nullptr);
    if (!a) return nullptr;
    EXPECT_TRUE(JamNeedCache(a));
    EXPECT_EQ(jamData(a)->cacheMode, 2);
    return a;
  }

  std::string dir, base;
};

TEST_F(JamArea, CreateWritesAFreshBaseAndExistingModeNeedsOne) {
  AreaHandle *a = open(AREAMODE_EXISTING);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(zbapiLastError, ZB_ERR_BADFILE);
  EXPECT_EQ(OpenAreaOfType("", 0, AREATYPE_JAM), nullptr);
  EXPECT_EQ(zbapiLastError, ZB_ERR_BADNAME);

  base = dir + "/deep/er/area";  // missing directories are made
  a = open(AREAMODE_CREATE_IF_MISSING);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->type, AREATYPE_JAM);
  EXPECT_EQ(a->headerSize, 268);
  EXPECT_EQ(a->echo, 1);
  EXPECT_EQ(a->count, 0u);
  EXPECT_EQ(a->ops->ShutArea(a), 0);
  std::string jhr = slurp(base + ".jhr");
  ASSERT_EQ(jhr.size(), 1024u);
  EXPECT_EQ(jhr.substr(0, 4), std::string("JAM\0", 4));
  EXPECT_EQ(le32(jhr, 8), 1u);            // modification counter
  EXPECT_EQ(le32(jhr, 16), 0xFFFFFFFFu);  // password CRC
  EXPECT_EQ(le32(jhr, 20), 1u);           // base message number
  EXPECT_TRUE(JamBaseExists(base.c_str()));
  EXPECT_EQ(fs::file_size(base + ".jdt"), 0u);
  EXPECT_EQ(fs::file_size(base + ".jdx"), 0u);
  EXPECT_EQ(AreaOfTypeExists(AREATYPE_JAM, base.c_str()), 1);

  // Area kinds from the type flags.
  AreaHandle *net = open(AREAMODE_EXISTING, AREATYPE_JAM);
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->echo, 0);
  AreaHandle *other = open(AREAMODE_EXISTING, AREATYPE_JAM | AREATYPE_NOTYPE);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->echo, 3);
  net->ops->ShutArea(net);
  other->ops->ShutArea(other);

  // Mode 1 over an existing base starts it afresh.
  AreaHandle *w = open(AREAMODE_EXISTING);
  ASSERT_EQ(write(w, header("a", "b", "c"), "text\r"), 0);
  ASSERT_EQ(w->ops->ShutArea(w), 0);
  AreaHandle *again = open(AREAMODE_CREATE);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->count, 0u);
  again->ops->ShutArea(again);
  EXPECT_EQ(fs::file_size(base + ".jdx"), 0u);
  EXPECT_EQ(fs::file_size(base + ".jhr"), 1024u);

  // A DOS drive letter names the one emulated drive, for opening, asking and removing.
  const std::string dosBase = "C:" + base;
  AreaHandle *dos = OpenAreaOfType(dosBase.c_str(), AREAMODE_EXISTING, AREATYPE_JAM);
  ASSERT_NE(dos, nullptr);
  EXPECT_EQ(dos->ops->ShutArea(dos), 0);
  EXPECT_TRUE(JamBaseExists(dosBase.c_str()));
  EXPECT_EQ(DeleteAreaOfType(dosBase.c_str(), AREATYPE_JAM), 1);
  EXPECT_FALSE(JamBaseExists(base.c_str()));
  EXPECT_EQ(JamRemoveBase(base.c_str()), 0);
  EXPECT_EQ(JamRemoveBase(""), 0);
  EXPECT_EQ(zbapiLastError, ZB_ERR_BADNAME);
}

TEST_F(JamArea, WriteAndReadBackEveryPart) {
  AreaHandle *a = open(AREAMODE_CREATE, AREATYPE_JAM);
  ASSERT_NE(a, nullptr);
  MsgHeader h = header("Sender Name", "Receiver", "Subject line");
  h.attr = MSGATTR_LOCAL | MSGATTR_PRIVATE | MSGATTR_KILLSENT;
  h.replyTo = 4;
  const std::string text = "\x01PID: tool\rHello there\rsecond line\rSEEN-BY: 5020/1\r\x01PATH: 5020/1\r";
  const std::string ctrl = "\x01MSGID: 2:5020/1 12345678\x01" "CHRS: CP866 2\x01INTL 2:5020/2 2:5020/1";
  ASSERT_EQ(write(a, h, text, ctrl), 0);
  EXPECT_EQ(a->count, 1u);

  Fetched f;
  ASSERT_TRUE(fetch(a, 1, &f));
  EXPECT_STREQ(f.hdr.from, "Sender Name");
  EXPECT_STREQ(f.hdr.to, "Receiver");
  EXPECT_STREQ(f.hdr.subject, "Subject line");
  EXPECT_EQ(f.hdr.attr, h.attr);
  EXPECT_EQ(f.hdr.orig.zone, 2);
  EXPECT_EQ(f.hdr.orig.node, 1);
  EXPECT_EQ(f.hdr.dest.node, 2);
  EXPECT_EQ(f.hdr.dest.point, 3);
  EXPECT_EQ(f.hdr.dateWritten.date, h.dateWritten.date);
  EXPECT_EQ(f.hdr.dateWritten.time, h.dateWritten.time);
  EXPECT_EQ(f.hdr.dateArrived.time, h.dateArrived.time);
  EXPECT_STREQ(f.hdr.ftsDate, "05 Mar 24  13:17:42");
  EXPECT_EQ(f.hdr.replyTo, 4u);
  EXPECT_EQ(f.text, "Hello there\rsecond line\rSEEN-BY: 5020/1\r\x01PATH: 5020/1\r");
  EXPECT_EQ(f.ctrl, "\x01INTL 2:5020/2 2:5020/1\x01TOPT 3\x01MSGID: 2:5020/1 12345678\x01" "CHRS: CP866 2\x01PID: tool");
  EXPECT_EQ(a->ops->ShutArea(a), 0);

  // On disk: kludges live in subfields, the text in the .jdt, the CRCs in place.
  std::string jdt = slurp(base + ".jdt"), jhr = slurp(base + ".jhr"), jdx = slurp(base + ".jdx");
  EXPECT_EQ(jdt, "Hello there\rsecond line\r");
  ASSERT_EQ(jdx.size(), 8u);
  EXPECT_EQ(le32(jdx, 0), JamNameCrc("receiver", 8));
  EXPECT_EQ(le32(jdx, 4), 1024u);
  EXPECT_EQ(le32(jhr, 12), 1u);   // active
  EXPECT_EQ(le32(jhr, 8), 2u);    // modification counter raised at close
  EXPECT_EQ(le32(jhr, 1024 + 8), jhr.size() - 1024 - 76);
  EXPECT_EQ(le32(jhr, 1024 + 16), JamNameCrc("2:5020/1 12345678", 17));
  EXPECT_EQ(le32(jhr, 1024 + 20), 0xFFFFFFFFu);  // no REPLY
  EXPECT_EQ(le32(jhr, 1024 + 48), 1u);           // message number
  EXPECT_EQ(le32(jhr, 1024 + 52), 0x1u | 0x4 | 0x20 | JAM_ATTR_TYPENET);
  EXPECT_EQ(le32(jhr, 1024 + 64), jdt.size());
}

TEST_F(JamArea, FetchByPiecesNeverWritesPastTheLength) {
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(write(a, header("a", "b", "c"), "0123456789\rSEEN-BY: 1/2\r"), 0);
  MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, 1);
  ASSERT_NE(m, nullptr);
  const std::string whole = "0123456789\rSEEN-BY: 1/2\r";
  EXPECT_EQ(a->ops->TextSize(m), whole.size());
  std::string got;
  char buf[8];
  for (uint32_t off = 0;;) {
    std::memset(buf, '#', sizeof buf);
    int32_t n = a->ops->FetchMsg(m, nullptr, off, 5, buf, 0, nullptr);
    ASSERT_GE(n, 0);
    if (n == 0) break;
    EXPECT_EQ(buf[5], '#');  // the NUL does not go past the 5 bytes asked for
    got.append(buf, static_cast<size_t>(n));
    off += static_cast<uint32_t>(n);
    EXPECT_EQ(a->ops->GetReadOffset(m), off);
  }
  EXPECT_EQ(got, whole);
  // Control information cut to the length asked, without a NUL beyond it.
  char small[4] = {'#', '#', '#', '#'};
  a->ops->FetchMsg(m, nullptr, 0, 0, nullptr, 3, small);
  EXPECT_EQ(small[3], '#');
  EXPECT_EQ(a->ops->ShutArea(a), -1);
  EXPECT_EQ(zbapiLastError, ZB_ERR_STILLOPEN);
  a->ops->ReleaseMsg(m);
  EXPECT_EQ(a->ops->ShutArea(a), 0);
}

TEST_F(JamArea, ModesAndArgumentsRefused) {
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(write(a, header("a", "b", "c"), "x\r"), 0);
  MsgHeader h = header("a", "b", "c");
  MsgHandle *r = a->ops->AccessMsg(a, MSGMODE_READ, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(a->ops->WriteMsg(r, 0, &h, "y", 1, 1, 0, nullptr), -1);
  EXPECT_EQ(zbapiLastError, ZB_ERR_DENIED);
  a->ops->ReleaseMsg(r);
  MsgHandle *w = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
  EXPECT_EQ(a->ops->WriteMsg(w, 1, &h, "y", 1, 1, 0, nullptr), -1);  // no appending
  EXPECT_EQ(zbapiLastError, ZB_ERR_BADARG);
  EXPECT_EQ(a->ops->WriteMsg(w, 0, nullptr, "y", 1, 1, 0, nullptr), -1);
  EXPECT_EQ(a->ops->FetchMsg(w, &h, 0, 0, nullptr, 0, nullptr), -1);
  EXPECT_EQ(zbapiLastError, ZB_ERR_DENIED);
  a->ops->ReleaseMsg(w);
  EXPECT_EQ(a->count, 1u);
  for (uint32_t n : {0u, 2u, MSGNUM_CURRENT, MSGNUM_PREVIOUS}) {
    EXPECT_EQ(a->ops->AccessMsg(a, MSGMODE_READ, n), nullptr) << n;
    EXPECT_EQ(zbapiLastError, ZB_ERR_NOTFOUND);
  }
  EXPECT_EQ(a->ops->AccessMsg(a, MSGMODE_CREATE, 2), nullptr);
  // The lone NUL some callers give for an empty body is no text.
  ASSERT_EQ(write(a, header("a", "b", "empty"), std::string(1, '\0')), 0);
  Fetched f;
  ASSERT_TRUE(fetch(a, 2, &f));
  EXPECT_EQ(f.text, "");
  EXPECT_STREQ(f.hdr.subject, "empty");
  EXPECT_EQ(a->ops->NextFreeUid(a), 0u);
  EXPECT_EQ(zbapiLastError, ZB_ERR_NEEDLOCK);
  ASSERT_EQ(a->ops->LockBase(a), 0);
  EXPECT_EQ(a->ops->NextFreeUid(a), 3u);
  EXPECT_EQ(a->ops->EraseMsg(a, 1), -1);  // refused under the caller's own lock
  EXPECT_EQ(a->ops->UnlockBase(a), 0);
  EXPECT_EQ(a->ops->UnlockBase(a), -1);
  EXPECT_EQ(a->ops->ShutArea(a), 0);
}

TEST_F(JamArea, RelativeNumbersMoveCurrent) {
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  for (const char *s : {"one", "two", "three"}) ASSERT_EQ(write(a, header("a", "b", s), "t\r"), 0);
  std::vector<std::string> seen;
  while (MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, MSGNUM_NEXT)) {
    MsgHeader h;
    a->ops->FetchMsg(m, &h, 0, 0, nullptr, 0, nullptr);
    seen.push_back(h.subject);
    a->ops->ReleaseMsg(m);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(a->current, 3u);
  MsgHandle *p = a->ops->AccessMsg(a, MSGMODE_READ, MSGNUM_PREVIOUS);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(a->current, 2u);
  a->ops->ReleaseMsg(p);
  EXPECT_EQ(a->ops->ShutArea(a), 0);
}

TEST_F(JamArea, NumberingOverDeletedRecordsAndHighWater) {
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  for (const char *s : {"one", "two", "three", "four"}) ASSERT_EQ(write(a, header("a", "b", s), "t\r"), 0);
  ASSERT_EQ(a->ops->EraseMsg(a, 2), 0);
  ASSERT_EQ(a->ops->EraseMsg(a, 2), 0);  // "three" moved down and goes too
  EXPECT_EQ(a->count, 2u);
  EXPECT_EQ(a->ops->UidOfNumber(a, 0), 0u);
  EXPECT_EQ(a->ops->UidOfNumber(a, 1), 1u);
  EXPECT_EQ(a->ops->UidOfNumber(a, 2), 4u);
  EXPECT_EQ(a->ops->UidOfNumber(a, 3), ZB_BADVALUE);
  const struct {
    uint32_t uid;
    int mode;
    uint32_t want;
  } cases[] = {{1, 0, 1}, {4, 0, 2}, {2, 0, 0}, {2, 1, 2}, {2, 2, 1}, {0, 2, 0}, {9, 2, 2}, {9, 1, 2}, {9, 0, 0}};
  for (auto c : cases) EXPECT_EQ(a->ops->NumberOfUid(a, c.uid, c.mode), c.want) << c.uid << " " << c.mode;

  // The mark on the last message, behind two deleted records.
  EXPECT_EQ(a->ops->StoreHighWater(a, 2), 0);
  EXPECT_EQ(a->highWater, 4u);
  EXPECT_EQ(a->ops->FetchHighWater(a), 2u);
  EXPECT_EQ(a->ops->StoreHighWater(a, 3), -1);
  EXPECT_EQ(a->ops->ShutArea(a), 0);
  std::string jhr = slurp(base + ".jhr"), jdx = slurp(base + ".jdx");
  EXPECT_EQ(le32(jhr, 24), 4u);
  EXPECT_EQ(le32(jhr, 12), 2u);
  EXPECT_EQ(jdx.substr(8, 16), std::string(16, '\xFF'));

  a = open(AREAMODE_EXISTING);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, 2u);
  EXPECT_EQ(a->ops->FetchHighWater(a), 2u);
  Fetched f;
  ASSERT_TRUE(fetch(a, 2, &f));
  EXPECT_STREQ(f.hdr.subject, "four");
  EXPECT_EQ(a->ops->RecipientHash(a, 2), MsgNameHash("b"));
  EXPECT_EQ(a->ops->StoreHighWater(a, 0), 0);
  EXPECT_EQ(a->ops->ShutArea(a), 0);
  EXPECT_EQ(le32(slurp(base + ".jhr"), 24), 0u);
}

TEST_F(JamArea, ActiveCountRepairedFromTheIndex) {
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  for (int k = 0; k < 3; ++k) ASSERT_EQ(write(a, header("a", "b", "s"), "t\r"), 0);
  ASSERT_EQ(a->ops->ShutArea(a), 0);
  std::string jhr = slurp(base + ".jhr");
  uint32_t mod = le32(jhr, 8);
  setLe32(jhr, 12, 5);
  spit(base + ".jhr", jhr);
  a = open(AREAMODE_EXISTING);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, 3u);
  ASSERT_EQ(a->ops->ShutArea(a), 0);
  jhr = slurp(base + ".jhr");
  EXPECT_EQ(le32(jhr, 12), 3u);
  EXPECT_EQ(le32(jhr, 8), mod + 1);

  // A zero count over a non-empty index is recounted through the cache.
  setLe32(jhr, 12, 0);
  spit(base + ".jhr", jhr);
  a = open(AREAMODE_EXISTING);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, 3u);
  a->ops->ShutArea(a);
}

TEST_F(JamArea, RewriteModes) {
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(write(a, header("a", "to one", "first"), "old text\rSEEN-BY: 1/1\r", "\x01MSGID: 1:1/1 1"), 0);
  ASSERT_EQ(write(a, header("a", "b", "second"), "keep\r"), 0);

  // Mode 0 over message 1: a new header at the end, the old one marked deleted,
  // the message number kept, the .jdt extended to the announced total.
  MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, 1);
  ASSERT_NE(m, nullptr);
  MsgHeader h = header("a", "to two", "replaced");
  ASSERT_EQ(a->ops->WriteMsg(m, 0, &h, "new\r", 4, 100, 0, nullptr), 0);
  a->ops->ReleaseMsg(m);
  EXPECT_EQ(a->count, 2u);
  Fetched f;
  ASSERT_TRUE(fetch(a, 1, &f));
  EXPECT_STREQ(f.hdr.subject, "replaced");
  EXPECT_EQ(f.text, "new\r");
  EXPECT_EQ(f.ctrl, "");
  std::string jdx = slurp(base + ".jdx"), jhr = slurp(base + ".jhr");
  EXPECT_EQ(le32(jdx, 0), JamNameCrc("to two", 6));
  uint32_t at = le32(jdx, 4);
  EXPECT_GT(at, 1024u);
  EXPECT_EQ(le32(jhr, at + 48), 1u);
  EXPECT_NE(le32(jhr, 1024 + 52) & JAM_ATTR_DELETED, 0u);
  EXPECT_EQ(le32(jhr, 1024 + 64), 0u);
  EXPECT_EQ(fs::file_size(base + ".jdt"), le32(jhr, at + 60) + 100u);

  // Mode 2 with a text: the text moves, kludges of the message stay.
  m = a->ops->AccessMsg(a, MSGMODE_READWRITE, 2);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(a->ops->WriteMsg(m, 0, nullptr, "changed\r", 8, 8, 0, nullptr), 0);
  char buf[64];
  int32_t n = a->ops->FetchMsg(m, nullptr, 0, sizeof buf, buf, 0, nullptr);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "changed\r");
  a->ops->ReleaseMsg(m);
  ASSERT_TRUE(fetch(a, 2, &f));
  EXPECT_STREQ(f.hdr.subject, "second");
  EXPECT_EQ(f.text, "changed\r");

  // Mode 2, header only, subfields grow: the header moves and the index follows.
  m = a->ops->AccessMsg(a, MSGMODE_WRITE, 2);
  ASSERT_NE(m, nullptr);
  h = header("a much longer sender name", "b", "a much longer subject than before");
  h.attr |= MSGATTR_RECEIVED;
  ASSERT_EQ(a->ops->WriteMsg(m, 0, &h, nullptr, 0, 0, 0, nullptr), 0);
  a->ops->ReleaseMsg(m);
  ASSERT_TRUE(fetch(a, 2, &f));
  EXPECT_STREQ(f.hdr.subject, "a much longer subject than before");
  EXPECT_EQ(f.text, "changed\r");
  EXPECT_EQ(a->ops->RecipientHash(a, 2), MsgNameHash("b") | RECEIVED_HASH_BIT);
  EXPECT_EQ(a->ops->ShutArea(a), 0);

  a = open(AREAMODE_EXISTING);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(fetch(a, 2, &f));
  EXPECT_STREQ(f.hdr.from, "a much longer sender name");
  EXPECT_NE(f.hdr.attr & MSGATTR_RECEIVED, 0u);
  a->ops->ShutArea(a);
}

TEST_F(JamArea, HeaderOnlyRewriteKeepsForeignSubfieldsByteForByte) {
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(write(a, header("a", "b", "subject"), "body\rSEEN-BY: 1/2\r", "\x01MSGID: 1:2/3 4"), 0);
  ASSERT_EQ(a->ops->ShutArea(a), 0);

  // Another program's subfields: an echomail origin address, a file attach, an id
  // this library does not know, with a reserved word set.
  std::string jhr = slurp(base + ".jhr");
  std::string extra;
  auto add = [&extra](uint16_t id, uint16_t hi, const std::string &data) {
    std::string s(8, '\0');
    putLE16(&s[0], id);
    putLE16(&s[2], hi);
    setLe32(s, 4, static_cast<uint32_t>(data.size()));
    extra += s + data;
  };
  add(0, 0, "2:5020/9");
  add(9, 0, "FILE.ZIP");
  add(1234, 5, std::string("\x00\xFFraw", 5));
  uint32_t subLen = le32(jhr, 1024 + 8);
  jhr.insert(1024 + 76 + subLen, extra);
  setLe32(jhr, 1024 + 8, subLen + static_cast<uint32_t>(extra.size()));
  uint32_t attr = le32(jhr, 1024 + 52);
  setLe32(jhr, 1024 + 52, attr | 0x800000);  // a JAM bit MsgHeader has no place for
  spit(base + ".jhr", jhr);

  a = open(AREAMODE_EXISTING);
  ASSERT_NE(a, nullptr);
  MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READWRITE, 1);
  ASSERT_NE(m, nullptr);
  MsgHeader h;
  a->ops->FetchMsg(m, &h, 0, 0, nullptr, 0, nullptr);
  h.attr |= MSGATTR_RECEIVED;
  ASSERT_EQ(a->ops->WriteMsg(m, 0, &h, nullptr, 0, 0, 0, nullptr), 0);
  a->ops->ReleaseMsg(m);
  ASSERT_EQ(a->ops->ShutArea(a), 0);

  jhr = slurp(base + ".jhr");
  uint32_t at = le32(slurp(base + ".jdx"), 4);
  std::string area = jhr.substr(at + 76, le32(jhr, at + 8));
  EXPECT_NE(area.find(extra), std::string::npos);
  EXPECT_NE(le32(jhr, at + 52) & 0x800000, 0u);
  EXPECT_NE(le32(jhr, at + 52) & 0x8, 0u);

  a = open(AREAMODE_EXISTING);
  ASSERT_NE(a, nullptr);
  Fetched f;
  ASSERT_TRUE(fetch(a, 1, &f));
  EXPECT_EQ(f.text, "body\rSEEN-BY: 1/2\r");
  EXPECT_EQ(f.ctrl, "\x01MSGID: 1:2/3 4");
  char *file = JamSubfieldText(a, 1, 9);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file, "FILE.ZIP");
  std::free(file);
  a->ops->ShutArea(a);
}

TEST_F(JamArea, LargeHeaderFileIsReadHeaderByHeader) {
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  for (const char *s : {"one", "two"}) ASSERT_EQ(write(a, header("a", "b", s), "text\r", "\x01PID: p"), 0);
  a = reopenLarge(a);
  ASSERT_NE(a, nullptr);
  Fetched f;
  ASSERT_TRUE(fetch(a, 2, &f));
  EXPECT_STREQ(f.hdr.subject, "two");
  EXPECT_EQ(f.ctrl, "\x01PID: p");
  ASSERT_EQ(write(a, header("a", "b", "three"), "x\r"), 0);
  ASSERT_TRUE(fetch(a, 3, &f));
  EXPECT_STREQ(f.hdr.subject, "three");
  ASSERT_EQ(a->ops->EraseMsg(a, 1), 0);
  ASSERT_TRUE(fetch(a, 1, &f));
  EXPECT_STREQ(f.hdr.subject, "two");
  a->ops->ShutArea(a);
}

// A large base's headers and subfields come from blocks of the .jhr; whatever order
// they are read in, and after this handle's own writes and another handle's, each
// read gives what the files hold.
TEST_F(JamArea, LargeHeaderFileReadsStayTrue) {
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  constexpr uint32_t kCount = 300;
  for (uint32_t k = 0; k < kCount; ++k) {
    std::string n = std::to_string(k);
    ASSERT_EQ(write(a, header("a", "b", ("s" + n).c_str()), "text " + n + "\r", "\x01MSGID: 1:2/3 " + n), 0);
  }
  a = reopenLarge(a);
  ASSERT_NE(a, nullptr);
  auto expect = [&](uint32_t n, const std::string &subject) {
    Fetched f;
    ASSERT_TRUE(fetch(a, n, &f)) << n;
    EXPECT_EQ(f.hdr.subject, subject) << n;
  };
  for (uint32_t n = 1; n <= kCount; ++n) expect(n, "s" + std::to_string(n - 1));
  for (uint32_t n = kCount; n >= 1; --n) expect(n, "s" + std::to_string(n - 1));
  for (uint32_t n = 1, k = 0; k < kCount; ++k, n = (n + 37) % kCount + 1) expect(n, "s" + std::to_string(n - 1));

  // A header rewritten in place, then an erase, through this handle.
  MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READWRITE, 150);
  ASSERT_NE(m, nullptr);
  MsgHeader h;
  ASSERT_GE(a->ops->FetchMsg(m, &h, 0, 0, nullptr, 0, nullptr), 0);
  h.subject[0] = 'S';
  ASSERT_EQ(a->ops->WriteMsg(m, 0, &h, nullptr, 0, 0, 0, nullptr), 0);
  a->ops->ReleaseMsg(m);
  expect(150, "S149");
  expect(151, "s150");
  ASSERT_EQ(a->ops->EraseMsg(a, 1), 0);
  expect(1, "s1");
  expect(149, "S149");

  // Another handle adds a message; this handle's next write finds it.
  AreaHandle *b = open(AREAMODE_EXISTING);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(write(b, header("a", "b", "from b"), "b\r"), 0);
  ASSERT_EQ(b->ops->ShutArea(b), 0);
  ASSERT_EQ(write(a, header("a", "b", "from a"), "a\r"), 0);
  EXPECT_EQ(a->count, kCount + 1);
  expect(kCount, "from b");
  expect(kCount + 1, "from a");
  Fetched f;
  ASSERT_TRUE(fetch(a, 2, &f));
  EXPECT_EQ(f.text, "text 2\r");
  EXPECT_EQ(f.ctrl, "\x01MSGID: 1:2/3 2");
  a->ops->ShutArea(a);
}

// Echomail carries no origin subfield: the origin comes from the MSGID, message after
// message, whether or not the address repeats.
TEST_F(JamArea, OriginFromEachMessagesMsgid) {
  struct Case {
    const char *msgid;
    FtnAddr orig;
  };
  const Case cases[] = {
      {"1:2/3 aa", {1, 2, 3, 0, ""}},     {"1:2/3 bb", {1, 2, 3, 0, ""}},   {"2:5/6.7 cc", {2, 5, 6, 7, ""}},
      {"1:2/3", {1, 2, 3, 0, ""}},        {" 1:2/3 dd", {1, 2, 3, 0, ""}},  {"x:y zz", {0, 0, 0, 0, ""}},
      {"1:2/3@fidonet ee", {1, 2, 3, 0, "fidonet"}}, {"1:2/3 aa", {1, 2, 3, 0, ""}},
  };
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  for (const Case &c : cases) ASSERT_EQ(write(a, header("a", "b", "s"), "t\r", std::string("\x01MSGID: ") + c.msgid), 0);
  for (uint32_t n = 1; n <= a->count; ++n) {
    const Case &c = cases[n - 1];
    Fetched f;
    ASSERT_TRUE(fetch(a, n, &f));
    EXPECT_EQ(f.hdr.orig.zone, c.orig.zone) << c.msgid;
    EXPECT_EQ(f.hdr.orig.net, c.orig.net) << c.msgid;
    EXPECT_EQ(f.hdr.orig.node, c.orig.node) << c.msgid;
    EXPECT_EQ(f.hdr.orig.point, c.orig.point) << c.msgid;
    EXPECT_STREQ(f.hdr.orig.domain, c.orig.domain) << c.msgid;
  }
  a->ops->ShutArea(a);
}

// Damaged files: each gives a clear error or drops the damaged message, never a crash.
TEST_F(JamArea, DamagedBases) {
  auto fresh = [this]() {
    JamRemoveBase(base.c_str());
    AreaHandle *a = open(AREAMODE_CREATE);
    for (const char *s : {"one", "two"}) write(a, header("a", "b", s), "text\r", "\x01PID: p");
    a->ops->ShutArea(a);
  };
  // A header file shorter than its base header.
  fresh();
  fs::resize_file(base + ".jhr", 500);
  EXPECT_EQ(open(AREAMODE_EXISTING), nullptr);
  EXPECT_EQ(zbapiLastError, ZB_ERR_BADFILE);

  // Not a JAM base at all.
  fresh();
  std::string jhr = slurp(base + ".jhr");
  jhr[0] = 'X';
  spit(base + ".jhr", jhr);
  EXPECT_EQ(open(AREAMODE_EXISTING), nullptr);
  EXPECT_EQ(zbapiLastError, ZB_ERR_BADFILE);

  // An index record pointing past the end: that message is not there.
  fresh();
  std::string jdx = slurp(base + ".jdx");
  setLe32(jdx, 4, 0x7FFFFFF0);
  spit(base + ".jdx", jdx);
  AreaHandle *a = open(AREAMODE_EXISTING);
  ASSERT_NE(a, nullptr);
  Fetched f;
  ASSERT_TRUE(fetch(a, 1, &f));
  EXPECT_STREQ(f.hdr.subject, "two");
  EXPECT_EQ(a->count, 1u);
  a->ops->ShutArea(a);

  // A subfield length past the end of the file, then one past the header's own
  // subfield area; and a message header with a bad signature.
  fresh();
  jhr = slurp(base + ".jhr");
  uint32_t second = le32(slurp(base + ".jdx"), 12);
  setLe32(jhr, second + 8, 0x10000000);
  setLe32(jhr, 1024 + 76 + 4, 0xFFF0);
  spit(base + ".jhr", jhr);
  a = open(AREAMODE_EXISTING);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->ops->AccessMsg(a, MSGMODE_READ, 2), nullptr);
  EXPECT_EQ(zbapiLastError, ZB_ERR_NOTFOUND);
  ASSERT_TRUE(fetch(a, 1, &f));  // its broken subfield is dropped, with a log line
  EXPECT_STREQ(f.hdr.from, "");
  a->ops->ShutArea(a);
  jhr[1024] = 'Q';
  spit(base + ".jhr", jhr);
  a = open(AREAMODE_EXISTING);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->ops->AccessMsg(a, MSGMODE_READ, 1), nullptr);
  EXPECT_EQ(zbapiLastError, ZB_ERR_NOTFOUND);
  a->ops->ShutArea(a);

  // Text offsets and lengths past the end of the .jdt: only what is there is text.
  fresh();
  jhr = slurp(base + ".jhr");
  second = le32(slurp(base + ".jdx"), 12);
  setLe32(jhr, 1024 + 60, 0x7FFFFFF0);
  setLe32(jhr, second + 64, 0xFFFFFF00);
  spit(base + ".jhr", jhr);
  a = open(AREAMODE_EXISTING);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(fetch(a, 1, &f));
  EXPECT_EQ(f.text, "");
  ASSERT_TRUE(fetch(a, 2, &f));
  EXPECT_EQ(f.text, "text\r");
  a->ops->ShutArea(a);
}

TEST_F(JamArea, ShutdownClosesOpenAreas) {
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(write(a, header("a", "b", "s"), "t\r"), 0);
  MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, 1);
  ASSERT_NE(m, nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(JamShutAllAreas(), -1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ZBASE ERROR: can't close '" + base + "' properly!"), std::string::npos);
  a->ops->ReleaseMsg(m);
  EXPECT_EQ(JamShutAllAreas(), 0);
  EXPECT_TRUE(BadAreaHandle(a));
}

// A write that runs out of room part-way leaves every file as it was. The room is cut
// with a file size limit in a child process.
TEST_F(JamArea, FailedWriteIsRolledBack) {
  AreaHandle *a = open(AREAMODE_CREATE);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(write(a, header("a", "b", "kept"), "first\r"), 0);
  ASSERT_EQ(a->ops->ShutArea(a), 0);
  const std::string before[3] = {slurp(base + ".jhr"), slurp(base + ".jdt"), slurp(base + ".jdx")};
  pid_t kid = fork();
  ASSERT_GE(kid, 0);
  if (kid == 0) {
    AreaHandle *mine = open(AREAMODE_EXISTING);
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{static_cast<rlim_t>(before[0].size() + 40), static_cast<rlim_t>(before[0].size() + 40)};
    setrlimit(RLIMIT_FSIZE, &lim);
    int r = mine ? write(mine, header("a", "b", "lost"), "second\r") : 0;
    uint16_t err = zbapiLastError;
    uint32_t count = mine ? mine->count : 9;
    _exit(r == -1 && err == ZB_ERR_NODISK && count == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(kid, &status, 0), kid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(slurp(base + ".jhr"), before[0]);
  EXPECT_EQ(slurp(base + ".jdt"), before[1]);
  EXPECT_EQ(slurp(base + ".jdx"), before[2]);
  a = open(AREAMODE_EXISTING);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, 1u);
  ASSERT_EQ(write(a, header("a", "b", "next"), "third\r"), 0);
  Fetched f;
  ASSERT_TRUE(fetch(a, 2, &f));
  EXPECT_EQ(f.text, "third\r");
  a->ops->ShutArea(a);
}

// Two processes, each with its own handle, write into one base at the same time:
// each write locking the base itself, or (batch > 0) the writer holding LockBase over
// batches of that many writes.
void JamArea::twoWriters(int batch) {
  AreaHandle *a = open(AREAMODE_CREATE);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->ops->ShutArea(a), 0);
  constexpr int kEach = 1000;
  pid_t kids[2];
  for (int p = 0; p < 2; ++p) {
    kids[p] = fork();
    ASSERT_GE(kids[p], 0);
    if (kids[p] == 0) {
      AreaHandle *mine = OpenAreaOfType(base.c_str(), AREAMODE_EXISTING, AREATYPE_JAM | AREATYPE_ECHO);
      int bad = mine ? 0 : 1;
      for (int k = 0; k < kEach && !bad; ++k) {
        if (batch && k % batch == 0) {
          // LockBase takes one attempt; the other writer holds it now and then.
          while (mine->ops->LockBase(mine) != 0) usleep(1000);
        }
        std::string body = "process " + std::to_string(p) + " message " + std::to_string(k) + "\r";
        MsgHeader h = header("writer", ("to " + std::to_string(p)).c_str(), std::to_string(k).c_str());
        if (write(mine, h, body, "\x01MSGID: 1:2/3 " + std::to_string(p * kEach + k)) != 0) bad = 1;
        if (k % 100 == 50) {  // readers in between see a consistent base
          Fetched f;
          if (!fetch(mine, mine->count, &f)) bad = 1;
        }
        if (batch && (k + 1) % batch == 0 && mine->ops->UnlockBase(mine) != 0) bad = 1;
      }
      if (mine && mine->ops->ShutArea(mine) != 0) bad = 1;
      _exit(bad);
    }
  }
  for (pid_t kid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  a = open(AREAMODE_EXISTING);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, 2u * kEach);
  std::set<std::string> bodies;
  for (uint32_t n = 1; n <= a->count; ++n) {
    Fetched f;
    ASSERT_TRUE(fetch(a, n, &f)) << n;
    std::string want = "process " + std::string(f.hdr.to).substr(3) + " message " + f.hdr.subject + "\r";
    EXPECT_EQ(f.text, want);
    bodies.insert(f.text);
    EXPECT_EQ(a->ops->UidOfNumber(a, n), n);
  }
  EXPECT_EQ(bodies.size(), 2u * kEach);
  EXPECT_EQ(fs::file_size(base + ".jdx"), 8u * 2 * kEach);
  a->ops->ShutArea(a);
  EXPECT_EQ(le32(slurp(base + ".jhr"), 12), 2u * kEach);
}

TEST_F(JamArea, TwoProcessesWritingTogetherLoseNothing) { twoWriters(0); }

TEST_F(JamArea, TwoProcessesWritingUnderLockBaseLoseNothing) { twoWriters(100); }

}  // namespace
