// *.MSG directory areas through the library's interface, on temporary directories.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/tempdirtest.h"
#include "zbase/zbase.h"

namespace fs = std::filesystem;

namespace {

// Tests *.MSG areas, which keep one numbered file per message, by writing through the library and
// inspecting the files, and by planting files and reading them through the library. makeHeader
// builds headers for the library to store, while rawMessage builds file bytes as another program
// might leave them. The fixture fixes clock and time zone, records opened areas for TearDown, and
// wraps access, transfer and release of a message in its write and fetch helpers. A message number
// is a position counted from 1 and shifts on erasure, while the uid is the number in the file
// name.
MsgHeader makeHeader(const char *from, const char *to, const char *subject, FtnAddr orig, FtnAddr dest) {
  MsgHeader h;
  std::memset(&h, 0, sizeof h);
  std::strcpy(h.from, from);
  std::strcpy(h.to, to);
  std::strcpy(h.subject, subject);
  h.orig = orig;
  h.dest = dest;
  h.attr = MSGATTR_LOCAL | MSGATTR_PRIVATE;
  h.dateWritten = {0x5865, 0x6A35};
  h.dateArrived = {0x5865, 0x6A35};
  return h;
}

// A raw N.msg file: a 190-byte header from named fields, then the body.
std::string rawMessage(const std::string &from, const char *to, const std::string &body, uint16_t attr = 0x100,
                       DosStamp stamp = {0x5865, 0x6A35}, const char *date = "05 Mar 24  13:17:42") {
  FidoMsgHeader rec;
  std::memset(&rec, 0, sizeof rec);
  // Copies at most the field width and adds no NUL, so a name of 36 characters gives an
  // unterminated field. The name is a std::string so that a test can place bytes behind an
  // embedded NUL.
  std::memcpy(rec.from, from.data(), std::min<size_t>(from.size(), 36));
  std::memcpy(rec.to, to, std::min<size_t>(std::strlen(to), 36));
  std::strcpy(rec.subject, "Subject");
  std::memcpy(rec.date, date, std::min<size_t>(std::strlen(date), 20));
  rec.origNet = 2;
  rec.origNode = 3;
  rec.destNet = 4;
  rec.destNode = 5;
  rec.dateWritten = stamp;
  rec.dateArrived = stamp;
  rec.attr = attr;
  uint8_t raw[190];
  encode_fido_msghdr(&rec, raw);
  // The length is given explicitly because the header contains zero bytes, which would end a C
  // string early.
  return std::string(reinterpret_cast<char *>(raw), 190) + body;
}

class MsgArea : public TempDirTest {
 protected:
  void SetUp() override {
    root = dir_;
    // The closing slash is needed: put and read append the file name directly.
    dir = root + "/area/";
    fs::create_directory(dir);
    // The time zone is pinned together with the clock below, so that no result depends on the
    // machine the test runs on.
    setenv("TZ", "UTC0", 1);
    tzset();
    ZbapiSetClock(1781870400);  // 2026-06-19 12:00:00 UTC
    ZbapiInfo info{0, 1, 0, 0, 0};
    ZbapiStartup(&info);
  }
  void TearDown() override {
    // Tests close some areas themselves but leave the handle in the list, so stale ones are passed
    // over here.
    for (AreaHandle *a : opened)
      if (!BadAreaHandle(a)) a->ops->ShutArea(a);
    ZbapiSetClock(0);
    TempDirTest::TearDown();
  }
  void put(const std::string &name, const std::string &bytes) { spit(dir + name, bytes); }
  std::string read(const std::string &name) { return slurp(dir + name); }
  // An empty path stands for the fixture's own directory. Only successful opens are recorded, so a
  // null result needs no cleaning up.
  AreaHandle *open(int mode = AREAMODE_EXISTING, uint32_t type = AREATYPE_MSG, const std::string &path = "") {
    AreaHandle *a = OpenAreaOfType((path.empty() ? dir : path).c_str(), mode, type);
    if (a) opened.push_back(a);
    return a;
  }
  void shut(AreaHandle *a) { ASSERT_EQ(a->ops->ShutArea(a), 0); }
  // Writes one new message; returns its number.
  uint32_t write(AreaHandle *a, MsgHeader h, const std::string &ctrl, const std::string &text) {
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
    EXPECT_NE(m, nullptr);
    if (!m) return 0;
    // The control length counts the closing NUL, so it is 1 even when there is no control
    // information and the pointer is null.
    EXPECT_EQ(a->ops->WriteMsg(m, 0, &h, text.c_str(), static_cast<uint32_t>(text.size()),
                               static_cast<uint32_t>(text.size()), static_cast<uint32_t>(ctrl.size() + 1),
                               ctrl.empty() ? nullptr : ctrl.c_str()),
              0);
    EXPECT_EQ(a->ops->ReleaseMsg(m), 0);
    // After a write the area's current number is that of the new message.
    return a->current;
  }
  struct Read {
    MsgHeader header;
    std::string ctrl, text;
    int32_t result;
  };
  Read fetch(AreaHandle *a, uint32_t number) {
    Read r{};
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, number);
    EXPECT_NE(m, nullptr) << "message " << number;
    if (!m) return r;
    std::vector<char> text(65536), ctrl(4096);
    r.result = a->ops->FetchMsg(m, &r.header, 0, static_cast<uint32_t>(text.size()), text.data(),
                                static_cast<uint32_t>(ctrl.size()), ctrl.data());
    // The text is taken by the returned length and not as a C string, since the NUL that ends a
    // stored body counts as text and tests compare it.
    if (r.result >= 0) r.text.assign(text.data(), static_cast<size_t>(r.result));
    r.ctrl = ctrl.data();
    a->ops->ReleaseMsg(m);
    return r;
  }
  std::string root, dir;
  std::vector<AreaHandle *> opened;
};

// Only 3.msg and 7.msg qualify. The others fail by size (100 bytes is less than a header), by a
// name without a number or with number 0, by an upper-case or other extension, or by being a
// directory.
TEST_F(MsgArea, ScanListsNumberedFilesOfHeaderSize) {
  put("3.msg", std::string(190, '\0'));
  put("7.msg", std::string(300, '\0'));
  put("10.msg", std::string(100, '\0'));
  put("abc.msg", std::string(300, '\0'));
  put("0.msg", std::string(300, '\0'));
  put("12.MSG", std::string(300, '\0'));
  put("9.txt", std::string(300, '\0'));
  fs::create_directory(dir + "20.msg");
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, 2u);
  EXPECT_EQ(a->highest, 7u);
  EXPECT_EQ(a->headerSize, 268);
  EXPECT_EQ(a->length, 36);
  EXPECT_EQ(a->type, AREATYPE_MSG);
  EXPECT_EQ(a->echo, 0);
  EXPECT_EQ(a->ops->UidOfNumber(a, 1), 3u);
  EXPECT_EQ(a->ops->UidOfNumber(a, 2), 7u);
  EXPECT_EQ(a->ops->UidOfNumber(a, 0), 0u);
  // Past the end the answer is ZB_BADVALUE, while number 0 gives plain 0; callers have to tell the
  // two apart.
  EXPECT_EQ(a->ops->UidOfNumber(a, 3), ZB_BADVALUE);
  struct {
    uint32_t uid;
    int mode;
    uint32_t want;
  } lookups[] = {{5, 0, 0}, {5, 1, 2}, {5, 2, 1}, {7, 0, 2}, {1, 2, 0}, {1, 1, 1}, {9, 1, 2}, {9, 2, 2}, {0, 1, 0}};
  // Mode 0 wants an exact uid, mode 1 takes the next higher and mode 2 the next lower. Uid 5 lies
  // between 3 and 7 and so gives 0, 2 and 1. Above the last uid, mode 1 falls back on the last
  // message: 9 gives 2.
  for (auto l : lookups) EXPECT_EQ(a->ops->NumberOfUid(a, l.uid, l.mode), l.want) << l.uid << " mode " << l.mode;
  // The new message is number 3, one past the count, but its file is 8.msg, one past the highest
  // uid.
  EXPECT_EQ(write(a, makeHeader("A", "B", "S", {1, 2, 3, 0, {}}, {1, 4, 5, 0, {}}), "", "x"), 3u);
  EXPECT_TRUE(fs::exists(dir + "8.msg"));
  EXPECT_EQ(a->highest, 8u);
}

TEST_F(MsgArea, NumbersAreSixteenBit) {
  put("65539.msg", std::string(200, '\0'));
  put("5.msg", std::string(200, '\0'));
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, 2u);
  // 65539 is 65536 + 3, so the file is listed as uid 3 and sorts before 5, which stays the
  // highest.
  EXPECT_EQ(a->ops->UidOfNumber(a, 1), 3u);
  EXPECT_EQ(a->highest, 5u);
}

TEST_F(MsgArea, OpenMissingDirectory) {
  std::string missing = root + "/new/deep/net";
  EXPECT_EQ(open(AREAMODE_EXISTING, AREATYPE_MSG, missing), nullptr);
  EXPECT_EQ(zbapiLastError, 5);
  // A failed open in the existing mode must leave no directory behind.
  EXPECT_FALSE(fs::exists(missing));
  // This mode also creates the missing parents, new and new/deep.
  AreaHandle *a = open(AREAMODE_CREATE_IF_MISSING, AREATYPE_MSG, missing);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(fs::is_directory(missing));
  EXPECT_EQ(a->count, 0u);
  EXPECT_EQ(write(a, makeHeader("A", "B", "S", {1, 2, 3, 0, {}}, {1, 4, 5, 0, {}}), "", "hi"), 1u);
  EXPECT_TRUE(fs::exists(missing + "/2.msg")) << "the separator is added to the directory; 1.msg stays free";
}

TEST_F(MsgArea, WriteThenReadBack) {
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  MsgHeader h = makeHeader("Alice Sender", "Bob Recipient", "Greetings", {1, 2, 3, 4, {}}, {1, 4, 5, 6, {}});
  h.replyTo = 11;
  h.replies[0] = 12;
  h.replies[6] = 13;
  h.replies[7] = 14;
  std::string ctrl = "\x01MSGID: 1:2/3.4 12345678\x01PID: test";
  std::string text = "Hello\rWorld\r";
  ASSERT_EQ(write(a, h, ctrl, text), 1u);

  std::string file = read("2.msg");
  ASSERT_GE(file.size(), 190u);
  EXPECT_EQ(file.substr(144, 19), "05 Mar 24  13:17:42");
  // FMPT and TOPT are made from the points 4 and 6 and go before the caller's control lines, each
  // closed with a CR. INTL is absent as both zones are the default zone 1. The library adds the
  // final NUL.
  EXPECT_EQ(file.substr(190), "\x01" "FMPT 4\r\x01TOPT 6\r\x01MSGID: 1:2/3.4 12345678\r\x01PID: test\rHello\rWorld\r" +
                                  std::string(1, '\0'));

  Read r = fetch(a, 1);
  EXPECT_STREQ(r.header.from, "Alice Sender");
  EXPECT_STREQ(r.header.to, "Bob Recipient");
  EXPECT_STREQ(r.header.subject, "Greetings");
  EXPECT_EQ(r.header.orig.zone, 1);
  EXPECT_EQ(r.header.orig.net, 2);
  EXPECT_EQ(r.header.orig.node, 3);
  EXPECT_EQ(r.header.orig.point, 4);
  EXPECT_EQ(r.header.dest.point, 6);
  EXPECT_EQ(r.header.dateWritten.date, 0x5865);
  EXPECT_EQ(r.header.attr, MSGATTR_LOCAL | MSGATTR_PRIVATE);
  EXPECT_EQ(r.header.replyTo, 11u);
  EXPECT_EQ(r.header.replies[0], 12u);
  EXPECT_EQ(r.header.replies[6], 13u);
  EXPECT_EQ(r.header.replies[7], 14u);
  EXPECT_STREQ(r.header.ftsDate, "05 Mar 24  13:17:42");
  // The generated address lines come back as part of the control information, in front of what the
  // caller wrote.
  EXPECT_EQ(r.ctrl, "\x01" "FMPT 4\x01TOPT 6" + ctrl);
  EXPECT_EQ(r.text, text + std::string(1, '\0'));
  EXPECT_EQ(a->ops->RecipientHash(a, 1), MsgNameHash("Bob Recipient"));
}

struct KludgeCase {
  const char *name;
  FtnAddr orig, dest;
  uint32_t type;
  std::string ctrl;
  std::string bodyStart;
};

TEST_F(MsgArea, AddressKludgesForNetmail) {
  // A bodyStart of "T" is the message text itself and means that nothing was put before it. In the
  // third case the caller's INTL has to appear once and not be doubled.
  const KludgeCase cases[] = {
      {"other zone", {1, 2, 3, 0, {}}, {2, 4, 5, 0, {}}, AREATYPE_MSG, "", "\x01INTL 2:4/5 1:2/3\r"},
      {"same zone as the default", {1, 2, 3, 0, {}}, {1, 4, 5, 0, {}}, AREATYPE_MSG, "", "T"},
      {"INTL already in the control information", {1, 2, 3, 0, {}}, {2, 4, 5, 0, {}}, AREATYPE_MSG,
       "\x01INTL 2:4/5 1:2/3", "\x01INTL 2:4/5 1:2/3\rT"},
      {"echomail gets none", {1, 2, 3, 7, {}}, {2, 4, 5, 0, {}}, AREATYPE_MSG | AREATYPE_ECHO, "", "T"},
  };
  int k = 0;
  for (const KludgeCase &c : cases) {
    // Each case gets a directory of its own, so a message of an earlier case cannot affect the
    // file names.
    std::string sub = root + "/k" + std::to_string(k++) + "/";
    AreaHandle *a = open(AREAMODE_CREATE, c.type, sub);
    ASSERT_NE(a, nullptr);
    uint32_t n = write(a, makeHeader("A", "B", "S", c.orig, c.dest), c.ctrl, "T");
    std::string file = slurp(sub + std::to_string(a->ops->UidOfNumber(a, n)) + ".msg");
    EXPECT_EQ(file.substr(190, c.bodyStart.size()), c.bodyStart) << c.name;
    // The zones are checked for netmail only, since the echomail file has no address lines to
    // carry them.
    if (c.type == AREATYPE_MSG) {
      Read r = fetch(a, n);
      EXPECT_EQ(r.header.dest.zone, c.dest.zone) << c.name;
      EXPECT_EQ(r.header.orig.zone, c.orig.zone) << c.name;
    }
  }
}

// A netmail message whose first write carries the header alone keeps its 4D
// addresses: the address lines go with that header, and the body follows them.
TEST_F(MsgArea, NetmailWrittenHeaderFirstKeepsItsAddresses) {
  // One WriteMsg call of a sequence on the same handle: whether it appends, whether it brings the
  // header, and its control information and text.
  struct Piece {
    int append;
    bool header;
    const char *ctrl, *text;
  };
  struct Case {
    const char *name;
    std::vector<Piece> pieces;
    std::string body;  // after the address lines
  };
  const Case cases[] = {
      {"header, then the text appended", {{0, true, nullptr, nullptr}, {1, false, nullptr, "Hello"}},
       std::string("Hello") + '\0'},
      {"header, then the text in a second write", {{0, true, nullptr, nullptr}, {0, false, nullptr, "Hello"}},
       std::string("Hello") + '\0'},
      {"header, then control information and text",
       {{0, true, nullptr, nullptr}, {0, false, "\x01MSGID: 1:2/3.4 1", "Hello"}},
       std::string("\x01MSGID: 1:2/3.4 1\rHello") + '\0'},
      {"a bare file attach", {{0, true, nullptr, nullptr}}, std::string(1, '\0')},
  };
  // All three lines are due: the destination zone 2 is not the default one, and the points are 4
  // and 7. They must appear once, whichever call brings the text.
  const std::string lines = "\x01INTL 2:5/6 1:2/3\r\x01" "FMPT 4\r\x01TOPT 7\r";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AreaHandle *a = open();
    ASSERT_NE(a, nullptr);
    MsgHeader h = makeHeader("A", "B", "/files/report.zip", {1, 2, 3, 4, {}}, {2, 5, 6, 7, {}});
    h.attr |= MSGATTR_FILE;
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
    ASSERT_NE(m, nullptr);
    for (const Piece &p : c.pieces) {
      const uint32_t tl = p.text ? static_cast<uint32_t>(std::strlen(p.text)) : 0;
      const uint32_t cl = p.ctrl ? static_cast<uint32_t>(std::strlen(p.ctrl) + 1) : 0;
      // A later piece passes a null header, so the address lines have to survive even a second
      // write with append 0.
      ASSERT_EQ(a->ops->WriteMsg(m, p.append, p.header ? &h : nullptr, p.text, tl, tl, cl, p.ctrl), 0);
    }
    ASSERT_EQ(a->ops->ReleaseMsg(m), 0);
    const uint32_t n = a->count;
    const std::string file = read(std::to_string(a->ops->UidOfNumber(a, n)) + ".msg");
    EXPECT_EQ(file.substr(190), lines + c.body);
    Read r = fetch(a, n);
    auto text4d = [](const FtnAddr &x) {
      return std::to_string(x.zone) + ":" + std::to_string(x.net) + "/" + std::to_string(x.node) + "." +
             std::to_string(x.point);
    };
    EXPECT_EQ(text4d(r.header.orig), "1:2/3.4");
    EXPECT_EQ(text4d(r.header.dest), "2:5/6.7");
    // The MSGID line of the third case is control information, so the text begins at "Hello". The
    // bare attach has no such word and leaves the lone NUL.
    EXPECT_EQ(r.text, c.body.substr(c.body.find("Hello") == std::string::npos ? 0 : c.body.find("Hello")));
    shut(a);
    // The handle is dead after shut, and the directory is made anew so that the next case starts
    // with an empty area.
    opened.clear();
    fs::remove_all(dir);
    fs::create_directory(dir);
  }
}

// A message file is read in the pieces its caller asks for: a 3 GiB sparse file gives
// its header, text size and first text within a small memory limit.
TEST_F(MsgArea, HugeMessageReadsWithinLittleMemory) {
  put("2.msg", rawMessage("A", "B", "Hello\r"));
  // Extending with truncate leaves a hole, so the file reports 3 GiB without taking that much
  // disk. The added bytes read as zeros.
  ASSERT_EQ(truncate((dir + "2.msg").c_str(), off_t{3} << 30), 0);
  // The memory limit cannot be raised again without privilege, so it is set in a child process.
  // The child leaves through _exit, which runs none of the test program's exit handlers, and its
  // code tells which step failed.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The address space in use now, and 256 MiB more (sanitizer builds reserve much).
    long pages = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    struct rlimit limit;
    // With 256 MiB on top of the present use, an attempt to load or map the whole 3 GiB file
    // fails.
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                                      (rlim_t{256} << 20);
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    AreaHandle *a = OpenAreaOfType(dir.c_str(), AREAMODE_EXISTING, AREATYPE_MSG);
    if (!a) _exit(3);
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, 1);
    if (!m) _exit(4);
    MsgHeader h;
    char text[4096];
    const int32_t got = a->ops->FetchMsg(m, &h, 0, sizeof text, text, 0, nullptr);
    // The buffer comes back full, 4096 bytes, because the zeros behind "Hello\r" belong to the
    // text.
    if (got != static_cast<int32_t>(sizeof text) || std::memcmp(text, "Hello\r\0", 7) != 0) _exit(5);
    if (std::strcmp(h.to, "B") != 0) _exit(6);
    // 3221225472 - 190 = 3221225282, which no longer fits a signed 32-bit number, hence the
    // unsigned arithmetic.
    if (a->ops->TextSize(m) != (uint32_t{3} << 30) - 190) _exit(7);
    a->ops->ReleaseMsg(m);
    a->ops->ShutArea(a);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  fs::remove(dir + "2.msg");
}

// Kludge lines longer than the first piece of a body that is read are found whole.
TEST_F(MsgArea, LongKludgeRunsAreReadOnToTheirEnd) {
  std::string kludges;
  // Each line has 9 characters of prefix, 9000 of filler and a CR, 27030 bytes in all.
  for (char c : {'a', 'b', 'c'}) kludges += "\x01X-LONG: " + std::string(9000, c) + "\r";
  put("1.msg", rawMessage("A", "B", kludges + "\r\rText proper" + std::string(1, '\0')));
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  Read r = fetch(a, 1);
  // The two CRs after the kludges are blank lines of the text and have to be kept, not taken for
  // the end of a control line.
  EXPECT_EQ(r.text, "\r\rText proper" + std::string(1, '\0'));
  MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, 1);
  ASSERT_NE(m, nullptr);
  // Asked of the library because the control buffer in fetch, 4096 bytes, could not hold the
  // lines: 27030 - 3 + 1 = 27028.
  EXPECT_EQ(a->ops->CtrlSize(m), kludges.size() - 3 + 1) << "three lines without their CRs, and a NUL";
  a->ops->ReleaseMsg(m);
}

TEST_F(MsgArea, ForeignHeadersAreCleanedOnRead) {
  // Junk after the NUL of a name, control characters inside it, and a stamp that
  // holds zone numbers rather than a date.
  std::string from = std::string("Sys\top") + '\0' + "JUNKJUNK";
  put("2.msg", rawMessage(from, "All", "Body", 0x8, {2, 2}, "05 Mar 94  13:07:42"));
  std::string full(36, 'N');
  put("3.msg", rawMessage(full, "All", "Body"));
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  Read r = fetch(a, 1);
  // The tab has become a space, and the bytes behind the NUL are gone.
  EXPECT_STREQ(r.header.from, "Sys op");
  EXPECT_EQ(r.header.dateWritten.date, (94 - 80) << 9 | 3 << 5 | 5) << "taken from the date text";
  // The seconds are stored halved, so 42 becomes 21.
  EXPECT_EQ(r.header.dateWritten.time, 13 << 11 | 7 << 5 | 21);
  EXPECT_EQ(r.header.orig.zone, 1) << "the default zone";
  Read r2 = fetch(a, 2);
  // The 36th character gives way to the terminator.
  EXPECT_EQ(std::string(r2.header.from), std::string(35, 'N'));
}

TEST_F(MsgArea, KludgesAreFoundWhateverTheBufferSize) {
  std::string kludges = "\x01MSGID: 1:2/3 " + std::string(300, 'k') + "\r\x01PID: x\r";
  put("1.msg", rawMessage("A", "B", kludges + "Text proper" + std::string(1, '\0')));
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, 1);
  ASSERT_NE(m, nullptr);
  char small[8];
  std::string text;
  for (uint32_t off = 0;;) {
    // Twelve bytes in pieces of four need three reads, and the fourth returns 0 to end the loop.
    // The small size makes sure the kludges are found without help from the caller's buffer.
    int32_t n = a->ops->FetchMsg(m, nullptr, off, 4, small, 0, nullptr);
    ASSERT_GE(n, 0);
    if (n == 0) break;
    text.append(small, static_cast<size_t>(n));
    off += static_cast<uint32_t>(n);
    EXPECT_EQ(a->ops->GetReadOffset(m), off);
  }
  EXPECT_EQ(text, "Text proper" + std::string(1, '\0'));
  EXPECT_EQ(a->ops->TextSize(m), 12u);
  // Two CRs are left out and one NUL is counted, hence one less than the bytes in the file.
  EXPECT_EQ(a->ops->CtrlSize(m), kludges.size() - 1);
  char ctrl[10];
  std::memset(ctrl, 'z', sizeof ctrl);
  // Six bytes of room hold five characters and the NUL; ctrl[6] is the first byte that must stay
  // untouched.
  a->ops->FetchMsg(m, nullptr, 0, 0, nullptr, 6, ctrl);
  EXPECT_STREQ(ctrl, "\x01MSGI") << "cut to the buffer, never past it";
  EXPECT_EQ(ctrl[6], 'z');
  // A text that fills the buffer exactly gets no terminator beyond it.
  std::memset(small, 'z', sizeof small);
  EXPECT_EQ(a->ops->FetchMsg(m, nullptr, 0, 4, small, 0, nullptr), 4);
  EXPECT_EQ(small[4], 'z');
  a->ops->ReleaseMsg(m);
}

TEST_F(MsgArea, NewMessageNeverOverwritesAnotherProgramsFile) {
  put("5.msg", rawMessage("A", "B", "one"));
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  // The same is tried without and with the base locked, as a lock does not stop a program that
  // ignores it.
  for (bool locked : {false, true}) {
    if (locked) a->ops->LockBase(a);
    uint32_t next = a->highest + 1;
    std::string theirs = rawMessage("Other", "Program", "theirs" + std::to_string(next));
    // The file appears after the area was scanned, under the very number the library would take
    // next. In the first round that is 6, with 7 taken by the short file, so the new message
    // becomes 8.msg.
    put(std::to_string(next) + ".msg", theirs);
    put(std::to_string(next + 1) + ".msg", "short");  // not a message, but taken
    uint32_t n = write(a, makeHeader("A", "B", "S", {1, 2, 3, 0, {}}, {1, 4, 5, 0, {}}), "", "mine");
    EXPECT_EQ(read(std::to_string(next) + ".msg"), theirs) << "locked " << locked;
    EXPECT_EQ(read(std::to_string(next + 1) + ".msg"), "short");
    EXPECT_EQ(a->ops->UidOfNumber(a, n), next + 2);
    EXPECT_EQ(a->count, n);
    // The other program's message was picked up into the list just before ours, while the short
    // file was not counted: n is 3 for the files 5, 6 and 8.
    EXPECT_EQ(fetch(a, n - 1).header.from, std::string("Other"));
  }
  // A free uid is handed out only while the base is locked, which it still is from the second
  // round; after UnlockBase the answer is 0.
  EXPECT_EQ(a->ops->NextFreeUid(a), a->highest + 1);
  a->ops->UnlockBase(a);
  EXPECT_EQ(a->ops->NextFreeUid(a), 0u);
  EXPECT_EQ(zbapiLastError, 8);
}

TEST_F(MsgArea, EraseRenumbers) {
  put("3.msg", rawMessage("A", "B", "3"));
  put("7.msg", rawMessage("A", "B", "7"));
  put("9.msg", rawMessage("A", "B", "9"));
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  a->current = 2;
  EXPECT_EQ(a->ops->EraseMsg(a, 0), -1);
  EXPECT_EQ(zbapiLastError, 5);
  EXPECT_EQ(a->ops->EraseMsg(a, 4), -1);
  ASSERT_EQ(a->ops->EraseMsg(a, 1), 0);
  EXPECT_FALSE(fs::exists(dir + "3.msg"));
  EXPECT_EQ(a->count, 2u);
  // Message 2 was current, and erasing the one before it moves it to number 1. The current
  // position follows the message, file 7, not the number.
  EXPECT_EQ(a->current, 1u);
  EXPECT_EQ(fetch(a, 1).text, "7");
  ASSERT_EQ(a->ops->EraseMsg(a, 2), 0);
  // Erasing the last message lowers the highest uid to that of the one before, so 9.msg is no
  // longer accounted for.
  EXPECT_EQ(a->highest, 7u);
  ASSERT_EQ(a->ops->EraseMsg(a, 1), 0);
  EXPECT_EQ(a->highest, 0u);
  EXPECT_EQ(a->count, 0u);
}

TEST_F(MsgArea, RelativeNumbersAndModes) {
  for (int i = 1; i <= 3; ++i) put(std::to_string(i * 2) + ".msg", rawMessage("A", "B", std::to_string(i)));
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  // Makes message 2 current, the starting point for the relative steps below.
  MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, 2);
  ASSERT_NE(m, nullptr);
  a->ops->ReleaseMsg(m);
  // The steps build on each other. A refused one leaves the current number alone: NEXT beyond 3
  // fails, and PREVIOUS then gives 2.
  struct {
    uint32_t number;
    uint32_t want;  // 0: refused
  } steps[] = {{MSGNUM_NEXT, 3}, {MSGNUM_NEXT, 0}, {MSGNUM_PREVIOUS, 2}, {MSGNUM_CURRENT, 2},
               {MSGNUM_PREVIOUS, 1}, {MSGNUM_PREVIOUS, 0}, {4, 0}};
  for (const auto &s : steps) {
    SCOPED_TRACE(std::to_string(&s - steps) + ": number " + std::to_string(s.number));
    m = a->ops->AccessMsg(a, MSGMODE_READ, s.number);
    if (!s.want) {
      EXPECT_EQ(m, nullptr);
      EXPECT_EQ(zbapiLastError, 5);
      continue;
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(a->current, s.want);
    a->ops->ReleaseMsg(m);
  }
  // A handle opened for writing cannot fetch, and one opened for reading cannot write; both
  // attempts give error 10.
  MsgHandle *w = a->ops->AccessMsg(a, MSGMODE_WRITE, 1);
  ASSERT_NE(w, nullptr);
  char buf[16];
  EXPECT_EQ(a->ops->FetchMsg(w, nullptr, 0, sizeof buf, buf, 0, nullptr), -1);
  EXPECT_EQ(zbapiLastError, 10);
  a->ops->ReleaseMsg(w);
  MsgHandle *r = a->ops->AccessMsg(a, MSGMODE_READ, 1);
  EXPECT_EQ(a->ops->WriteMsg(r, 0, nullptr, "x", 1, 1, 0, nullptr), -1);
  EXPECT_EQ(zbapiLastError, 10);
  EXPECT_EQ(a->ops->AccessMsg(a, 7, 1), nullptr);
  EXPECT_EQ(zbapiLastError, 6);
  // The area stays open while r is still held; only after its release does shut succeed.
  EXPECT_EQ(a->ops->ShutArea(a), -1);
  EXPECT_EQ(zbapiLastError, 7);
  EXPECT_EQ(a->ops->ReleaseMsg(r), 0);
  EXPECT_EQ(a->ops->ReleaseMsg(r), -1) << "a released handle is stale";
  EXPECT_EQ(zbapiLastError, 1);
  EXPECT_EQ(a->ops->SetReadOffset(r, 0), -1);
  EXPECT_EQ(zbapiLastError, 1);
  // The table is copied because a->ops must not be read through the handle once the area is
  // closed. The calls below then reach the functions with a stale handle.
  AreaOps ops = *a->ops;
  shut(a);
  EXPECT_EQ(ops.ShutArea(a), -1);
  EXPECT_EQ(zbapiLastError, 1);
  EXPECT_EQ(ops.AccessMsg(a, MSGMODE_READ, 1), nullptr);
}

TEST_F(MsgArea, AppendedPiecesAndRewrites) {
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  MsgHeader h = makeHeader("A", "B", "S", {1, 2, 3, 0, {}}, {1, 4, 5, 0, {}});
  MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
  ASSERT_NE(m, nullptr);
  // The total of 12 covers both pieces, this one and the appended "World!".
  ASSERT_EQ(a->ops->WriteMsg(m, 0, &h, "Hello ", 6, 12, 0, nullptr), 0);
  ASSERT_EQ(a->ops->WriteMsg(m, 1, nullptr, "World!", 6, 12, 0, nullptr), 0);
  // A length of 1 on an empty string writes just its NUL. The file still ends in a single NUL, so
  // the library does not add a second one.
  ASSERT_EQ(a->ops->WriteMsg(m, 1, nullptr, "", 1, 13, 0, nullptr), 0);  // the caller's own NUL
  a->ops->ReleaseMsg(m);
  EXPECT_EQ(read("2.msg").substr(190), std::string("Hello World!") + '\0');

  // A shorter rewrite in place leaves nothing of the old text behind.
  m = a->ops->AccessMsg(a, MSGMODE_READWRITE, 1);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(a->ops->WriteMsg(m, 0, &h, "Hi", 2, 2, 0, nullptr), 0);
  a->ops->ReleaseMsg(m);
  EXPECT_EQ(read("2.msg").substr(190), std::string("Hi") + '\0');

  // A header-only rewrite keeps the body.
  m = a->ops->AccessMsg(a, MSGMODE_READWRITE, 1);
  h.attr |= MSGATTR_RECEIVED;
  // No text and no control information means that only the header is replaced.
  ASSERT_EQ(a->ops->WriteMsg(m, 0, &h, nullptr, 0, 0, 0, nullptr), 0);
  a->ops->ReleaseMsg(m);
  EXPECT_EQ(read("2.msg").substr(190), std::string("Hi") + '\0');
  // The hash also tells whether the message was received, so it changes with the attribute
  // although the name is the same.
  EXPECT_EQ(a->ops->RecipientHash(a, 1), MsgNameHash("B") | RECEIVED_HASH_BIT);

  // Also where the header asks for address lines: they belong to a body.
  MsgHeader zoned = makeHeader("A", "B", "S", {1, 2, 3, 4, {}}, {2, 4, 5, 0, {}});
  m = a->ops->AccessMsg(a, MSGMODE_READWRITE, 1);
  ASSERT_EQ(a->ops->WriteMsg(m, 0, &zoned, nullptr, 0, 0, 0, nullptr), 0);
  a->ops->ReleaseMsg(m);
  // Zone 2 and point 4 would call for INTL and FMPT, but putting them in front would change a body
  // this write does not carry.
  EXPECT_EQ(read("2.msg").substr(190), std::string("Hi") + '\0');

  // Writing anew in mode 0 truncates the message's own file.
  m = a->ops->AccessMsg(a, MSGMODE_CREATE, 1);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(a->ops->WriteMsg(m, 0, &h, "New", 3, 3, 0, nullptr), 0);
  a->ops->ReleaseMsg(m);
  EXPECT_EQ(read("2.msg").substr(190), std::string("New") + '\0');
  // Creating on an existing number reuses that file and adds no message.
  EXPECT_EQ(a->count, 1u);
}

TEST_F(MsgArea, LongNamesAreCutToTheirFields) {
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  MsgHeader h = makeHeader("", "", "", {1, 2, 3, 0, {}}, {1, 4, 5, 0, {}});
  // Both fields are filled to the last byte, so no NUL ends them, and a copy without a length
  // limit would run on into the next field.
  std::memset(h.from, 'F', 36);
  std::memset(h.subject, 'S', 72);
  // Year 44 with month 0 and day 0. The date text shows the nearest valid day, 1 January 2024.
  h.dateWritten = {static_cast<uint16_t>(44 << 9 | 0 << 5 | 0), 0};
  write(a, h, "", "x");
  std::string file = read("2.msg");
  EXPECT_EQ(file.substr(0, 36), std::string(35, 'F') + '\0');
  EXPECT_EQ(file.substr(72, 72), std::string(71, 'S') + '\0');
  EXPECT_EQ(file.substr(144, 20), std::string("01 Jan 24  00:00:00") + '\0');
}

TEST_F(MsgArea, HighWaterMarkLivesInOneMsgOfEchoAreas) {
  for (int i = 2; i <= 4; ++i) put(std::to_string(i) + ".msg", rawMessage("A", "B", "t"));
  AreaHandle *a = open(AREAMODE_EXISTING, AREATYPE_MSG | AREATYPE_ECHO);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->echo, 1);
  EXPECT_EQ(a->type, AREATYPE_MSG);
  EXPECT_EQ(a->ops->FetchHighWater(a), 0u);
  // The files are 2, 3 and 4, so message 2 is 3.msg and the mark is kept as 3. A uid stays right
  // when the numbers shift.
  ASSERT_EQ(a->ops->StoreHighWater(a, 2), 0);
  EXPECT_EQ(a->highWater, 3u) << "kept as the file number of message 2";
  shut(a);
  // Read after the area is shut; byte 184 then holds the mark's file number, 3.
  std::string marker = read("1.msg");
  ASSERT_EQ(marker.size(), 190u + 177u);
  EXPECT_EQ(marker.substr(0, 21), std::string("-=|zbase internal|=-") + '\0');
  EXPECT_EQ(marker.substr(72, 17), std::string("High wadda' mark") + '\0');
  EXPECT_EQ(static_cast<uint8_t>(marker[184]), 3);
  EXPECT_EQ(static_cast<uint8_t>(marker[186]), 0x0D);
  EXPECT_EQ(static_cast<uint8_t>(marker[187]), 0x01);
  EXPECT_EQ(marker.substr(190, 8), "NOECHO\r\r");
  EXPECT_EQ(marker.back(), '\0');

  a = open(AREAMODE_EXISTING, AREATYPE_MSG | AREATYPE_ECHO);
  ASSERT_NE(a, nullptr);
  // The marker file 1.msg now counts as a message itself, so the three others have moved up by
  // one.
  EXPECT_EQ(a->count, 4u);
  EXPECT_EQ(a->ops->FetchHighWater(a), 3u) << "message 3 is file 3";
  // Erasing at or below the mark moves it down.
  ASSERT_EQ(a->ops->EraseMsg(a, 2), 0);
  // The files were 1 to 4 and file 2 is gone. The mark falls to message 1, the one below the
  // erased message, and does not follow file 3 to its new number 2.
  EXPECT_EQ(a->ops->FetchHighWater(a), 1u);
  shut(a);
  EXPECT_EQ(static_cast<uint8_t>(read("1.msg")[184]), 1);
}

TEST_F(MsgArea, RealMessageOneIsNeverReplacedByTheMark) {
  std::string real = rawMessage("Real", "Person", "keep me");
  put("1.msg", real);
  put("2.msg", rawMessage("A", "B", "t"));
  AreaHandle *a = open(AREAMODE_EXISTING, AREATYPE_MSG | AREATYPE_ECHO);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->ops->StoreHighWater(a, 2), 0);
  shut(a);
  // A message that is not a marker takes precedence: the mark is not stored, and the file keeps
  // its bytes.
  EXPECT_EQ(read("1.msg"), real);

  // Netmail areas keep the mark in memory only.
  fs::remove(dir + "1.msg");
  a = open();
  ASSERT_EQ(a->ops->StoreHighWater(a, 1), 0);
  shut(a);
  EXPECT_FALSE(fs::exists(dir + "1.msg"));
}

TEST_F(MsgArea, FirstEchoMessageLeavesOneMsgFree) {
  AreaHandle *a = open(AREAMODE_EXISTING, AREATYPE_MSG | AREATYPE_ECHO);
  ASSERT_NE(a, nullptr);
  // The literal is split because A is a hex digit and would join the \x01 escape.
  EXPECT_EQ(write(a, makeHeader("A", "B", "S", {1, 2, 3, 0, {}}, {1, 4, 5, 0, {}}), "\x01" "AREA:TEST", "x"), 1u);
  EXPECT_TRUE(fs::exists(dir + "2.msg"));
  EXPECT_EQ(a->count, 1u);
  EXPECT_EQ(a->ops->UidOfNumber(a, 1), 2u);
  // AREA is written without its leading \x01, unlike the other control lines.
  EXPECT_EQ(read("2.msg").substr(190), std::string("AREA:TEST\rx") + '\0');
  ASSERT_EQ(a->ops->StoreHighWater(a, 1), 0);
  shut(a);
  a = open(AREAMODE_EXISTING, AREATYPE_MSG | AREATYPE_ECHO);
  EXPECT_EQ(a->count, 2u) << "the marker and the message";
  // The mark was set on number 1, which is file 2. With the marker present that file is number 2,
  // so the stored uid still finds the same message.
  EXPECT_EQ(a->ops->FetchHighWater(a), 2u);
}

TEST_F(MsgArea, DamagedFilesGiveErrors) {
  put("1.msg", rawMessage("A", "B", "body"));
  put("2.msg", rawMessage("A", "B", "body"));
  AreaHandle *a = open();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count, 2u);
  // The file vanishes after the scan, so the list still names it. The access has to fail instead
  // of returning an empty message, and the recipient hash is 0.
  fs::remove(dir + "1.msg");
  EXPECT_EQ(a->ops->AccessMsg(a, MSGMODE_READ, 1), nullptr);
  EXPECT_EQ(zbapiLastError, 5);
  EXPECT_EQ(a->ops->RecipientHash(a, 1), 0u);
  MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, 2);
  ASSERT_NE(m, nullptr);
  // The file shrinks below the 190 header bytes while its handle is open, so the fetch has to
  // notice the short read and fail.
  ASSERT_EQ(truncate((dir + "2.msg").c_str(), 100), 0);
  MsgHeader h;
  EXPECT_EQ(a->ops->FetchMsg(m, &h, 0, 0, nullptr, 0, nullptr), -1);
  EXPECT_EQ(zbapiLastError, 2);
  EXPECT_EQ(a->ops->CtrlSize(m), ZB_BADVALUE) << "no body";
  a->ops->ReleaseMsg(m);
}

TEST_F(MsgArea, RemoveBaseWorksOnTheLiteralDirectory) {
  // Siblings a pattern made from the directory text would reach.
  std::string odd = root + "/a*b";
  // Taken as a pattern, a*b would match this directory too.
  std::string sibling = root + "/aXb";
  fs::create_directory(odd);
  fs::create_directory(sibling);
  spit(sibling + "/1.msg", "keep");
  // This name arises if "1.msg" is joined to the directory text without a separator.
  spit(root + "/a*b1.msg", "keep");
  spit(odd + "/1.msg", "go");
  // Removal also takes the upper-case extension and the lastread file, wider than the scan, which
  // does not list 12.MSG.
  spit(odd + "/2.MSG", "go");
  spit(odd + "/lastread", "go");
  EXPECT_EQ(DeleteAreaOfType(odd.c_str(), AREATYPE_MSG), 1) << "no trailing separator given";
  EXPECT_FALSE(fs::exists(odd));
  EXPECT_TRUE(fs::exists(sibling + "/1.msg"));
  EXPECT_TRUE(fs::exists(root + "/a*b1.msg"));

  fs::create_directory(odd);
  // A file that is not part of a message base is left alone, and so the directory cannot go.
  spit(odd + "/notes.txt", "other");
  EXPECT_EQ(FidoRemoveBase((odd + "/").c_str()), 0) << "a directory that stays is no success";
  EXPECT_TRUE(fs::exists(odd + "/notes.txt"));
  // An empty path is refused with an error of its own, so that it cannot come to mean the current
  // directory.
  EXPECT_EQ(FidoRemoveBase(""), 0);
  EXPECT_EQ(zbapiLastError, 13);
}

TEST_F(MsgArea, AddressKludgeEmitter) {
  MsgHeader h = makeHeader("A", "B", "S", {1, 2, 3, 4, {}}, {2, 4, 5, 0, {}});
  // Static because the lambda is passed as a plain function pointer and so cannot capture a local
  // variable. It is cleared to start empty if the test is repeated.
  static std::string collected;
  collected.clear();
  int total = FidoEmitAddrKludges(&h, "", [](const char *t) {
    collected += t;
    return 0;
  });
  EXPECT_EQ(collected, "\x01INTL 2:4/5 1:2/3\r\x01" "FMPT 4\r");
  // The result is the number of bytes handed to the callback over all the lines.
  EXPECT_EQ(total, static_cast<int>(collected.size()));
  // The missing header is reported, error 6, before the missing callback, which alone gives error
  // 1.
  EXPECT_EQ(FidoEmitAddrKludges(nullptr, "", nullptr), -1);
  EXPECT_EQ(zbapiLastError, 6);
  EXPECT_EQ(FidoEmitAddrKludges(&h, "", nullptr), -1);
  EXPECT_EQ(zbapiLastError, 1);
  EXPECT_EQ(FidoPutText(""), -1);
  EXPECT_EQ(zbapiLastError, 1);
}

}  // namespace
