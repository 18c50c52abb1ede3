// The *.MSG format against a real peer, Debian's crashmail: messages it tosses read
// back through OpenAreaOfType, and messages written through the library are exported
// by its scan. Skipped where the package is absent.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zbase/zbase.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

// Runs a program with an argument vector, its output discarded; its exit status, or
// -1 when it could not run or ended by a signal.
int run(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One packed message of a type-2 packet, as the peer exported it.
struct PackedMsg {
  uint16_t origNode, destNode, origNet, destNet, attr;
  std::string date, to, from, subject, text;
};

std::vector<PackedMsg> readPacket(const std::string &bytes) {
  std::vector<PackedMsg> out;
  size_t at = 58;
  auto u16 = [&](size_t p) { return static_cast<uint16_t>(static_cast<uint8_t>(bytes[p]) | static_cast<uint8_t>(bytes[p + 1]) << 8); };
  auto cstr = [&](size_t &p) {
    size_t end = bytes.find('\0', p);
    if (end == std::string::npos) end = bytes.size();
    std::string s = bytes.substr(p, end - p);
    p = end + 1;
    return s;
  };
  while (at + 34 <= bytes.size() && u16(at) == 2) {
    PackedMsg m;
    m.origNode = u16(at + 2);
    m.destNode = u16(at + 4);
    m.origNet = u16(at + 6);
    m.destNet = u16(at + 8);
    m.attr = u16(at + 10);
    m.date = bytes.substr(at + 14, 20);
    m.date.resize(std::strlen(m.date.c_str()));
    size_t p = at + 34;
    m.to = cstr(p);
    m.from = cstr(p);
    m.subject = cstr(p);
    m.text = cstr(p);
    out.push_back(m);
    at = p;
  }
  return out;
}

class CrashmailPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/crashmail", X_OK) != 0 || access("/usr/bin/crashwrite", X_OK) != 0)
      GTEST_SKIP() << "crashmail is not installed (Debian package crashmail; ./run installs it)";
    char tmpl[] = "/tmp/zbase-peer-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    for (const char *d : {"in", "out", "tmp", "pkt", "net", "test", "bad"}) fs::create_directory(root + "/" + d);
    std::ofstream(root + "/cm.prefs") << "SYSOP \"Test Sysop\"\n"
                                      << "LOGFILE \"" << root << "/cm.log\"\nLOGLEVEL 6\n"
                                      << "DUPEFILE \"" << root << "/dupes\" 200\nDUPEMODE IGNORE\n"
                                      << "DEFAULTZONE 2\n"
                                      << "INBOUND \"" << root << "/in\"\n"
                                      << "OUTBOUND \"" << root << "/out\"\n"
                                      << "TEMPDIR \"" << root << "/tmp\"\n"
                                      << "CREATEPKTDIR \"" << root << "/tmp\"\n"
                                      << "PACKETDIR \"" << root << "/out\"\n"
                                      << "STATSFILE \"" << root << "/stats\"\n"
                                      << "AKA 2:200/108.7\n"
                                      << "NODE 2:200/100.0 \"\" \"\"\n"
                                      << "ROUTE \"2:200/100.0\" \"2:200/100.0\" 2:200/108.7\n"
                                      << "NETMAIL \"NETMAIL\" 2:200/108.7 MSG \"" << root << "/net\"\n"
                                      << "AREA \"BAD\" 2:200/108.7 MSG \"" << root << "/bad\"\n"
                                      << "AREA \"TEST\" 2:200/108.7 MSG \"" << root << "/test\"\n"
                                      << "EXPORT 2:200/100.0\n";
    ZbapiInfo info{0, 2, 0, 0, 0};
    ZbapiStartup(&info);
  }
  void TearDown() override {
    if (!root.empty()) fs::remove_all(root);
  }
  int crashmail(std::vector<std::string> args) {
    args.insert(args.begin(), {"crashmail", "SETTINGS", root + "/cm.prefs"});
    return run(args);
  }
  std::string root;
};

TEST_F(CrashmailPeer, TossedMessagesReadBack) {
  std::ofstream(root + "/text.txt") << "Hello there\nSecond line\n";
  ASSERT_EQ(run({"crashwrite", "DIR", root + "/pkt", "FROMNAME", "Alice Sender", "FROMADDR", "2:200/100", "TONAME",
                 "Bob Recipient", "TOADDR", "2:200/108.7", "SUBJECT", "Netmail test", "TEXT", root + "/text.txt"}),
            0);
  ASSERT_EQ(run({"crashwrite", "DIR", root + "/pkt", "FROMNAME", "Carol Echo", "FROMADDR", "2:200/100", "TONAME", "All",
                 "SUBJECT", "Echo test", "AREA", "TEST", "ORIGIN", "Test origin", "TEXT", root + "/text.txt"}),
            0);
  ASSERT_EQ(crashmail({"TOSSDIR", root + "/pkt", "NOSECURITY"}), 0);
  ASSERT_NE(slurp(root + "/cm.log").find("Imported messages:      2"), std::string::npos) << slurp(root + "/cm.log");

  struct Expect {
    const char *dir;
    uint32_t type;
    const char *from, *to, *subject;
    FtnAddr orig, dest;
    uint32_t attr;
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
    AreaHandle *a = OpenAreaOfType((root + e.dir).c_str(), AREAMODE_EXISTING, e.type);
    ASSERT_NE(a, nullptr) << e.dir;
    ASSERT_EQ(a->count, 1u) << e.dir;
    EXPECT_EQ(a->ops->UidOfNumber(a, 1), 2u) << "the peer starts at 2.msg";
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, 1);
    ASSERT_NE(m, nullptr);
    MsgHeader h;
    char text[4096], ctrl[1024];
    int32_t n = a->ops->FetchMsg(m, &h, 0, sizeof text, text, sizeof ctrl, ctrl);
    ASSERT_GT(n, 0);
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
    std::memcpy(date, h.ftsDate, sizeof date);
    DosStamp fromText{};
    FtsDateToDosStamp(date, &fromText);
    EXPECT_EQ(h.dateWritten.date, fromText.date) << h.ftsDate;
    EXPECT_EQ(h.dateWritten.time, fromText.time);
    EXPECT_GE(h.dateWritten.date >> 9, 46u) << "a year of this century";
    for (const std::string &k : e.ctrlHas) EXPECT_NE(std::string(ctrl).find(k), std::string::npos) << k;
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
    h.dateWritten = h.dateArrived = {0x5865, 0x6A35};
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
    ASSERT_NE(m, nullptr);
    std::string text = "Hello crashmail\r";
    ASSERT_EQ(a->ops->WriteMsg(m, 0, &h, text.c_str(), static_cast<uint32_t>(text.size()),
                               static_cast<uint32_t>(text.size()), static_cast<uint32_t>(std::strlen(outs[i].ctrl) + 1),
                               outs[i].ctrl),
              0);
    a->ops->ReleaseMsg(m);
    EXPECT_EQ(a->ops->ShutArea(a), 0);
    dates[i] = "05 Mar 24  13:17:42";
  }
  ASSERT_EQ(crashmail({"SCAN"}), 0);
  std::string log = slurp(root + "/cm.log");
  ASSERT_NE(log.find("2 messages exported"), std::string::npos) << log;

  std::vector<PackedMsg> msgs;
  for (const auto &entry : fs::directory_iterator(root + "/out"))
    for (const PackedMsg &m : readPacket(slurp(entry.path())))
      msgs.push_back(m);
  ASSERT_EQ(msgs.size(), 2u) << log;
  for (int i = 0; i < 2; ++i) {
    const PackedMsg *found = nullptr;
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
    AreaHandle *a = OpenAreaOfType((root + o.dir).c_str(), AREAMODE_EXISTING, o.type);
    ASSERT_NE(a, nullptr);
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, a->count);
    ASSERT_NE(m, nullptr);
    MsgHeader h;
    ASSERT_GE(a->ops->FetchMsg(m, &h, 0, 0, nullptr, 0, nullptr), 0);
    EXPECT_TRUE(h.attr & MSGATTR_SENT) << o.dir;
    EXPECT_STREQ(h.subject, o.subject);
    a->ops->ReleaseMsg(m);
    a->ops->ShutArea(a);
  }
}

}  // namespace
