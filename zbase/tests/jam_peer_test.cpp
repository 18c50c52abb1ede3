// JAM bases against real peers: bases tossed by Debian's crashmail read back through
// the library, and the i386 build of jamnntpd serving a base the library wrote (its
// HEAD shows the raw JAM fields) and posting into it. Each test skips when its peer
// is absent; jamnntpd runs on 127.0.0.1 inside a network namespace of its own.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "zbase/api_jam.h"
#include "zbase/formats.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

const char *const kJamNntpd = "/opt/ftn-peers/jamnntpd-i386/usr/sbin/jamnntpd";

pid_t spawnQuiet(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int run(const std::vector<std::string> &args) {
  pid_t pid = spawnQuiet(args);
  if (pid < 0) return -1;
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

uint32_t le32(const std::string &s, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(s[at + k]);
  return v;
}

struct Fetched {
  MsgHeader hdr{};
  std::string text, ctrl;
};

bool fetch(AreaHandle *a, uint32_t n, Fetched *out) {
  MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, n);
  if (!m) return false;
  uint32_t tl = a->ops->TextSize(m), cl = a->ops->CtrlSize(m);
  std::vector<char> text(tl + 1), ctrl(cl + 1);
  int32_t got = a->ops->FetchMsg(m, &out->hdr, 0, tl + 1, text.data(), cl + 1, ctrl.data());
  a->ops->ReleaseMsg(m);
  if (got < 0) return false;
  out->text.assign(text.data(), static_cast<size_t>(got));
  out->ctrl = ctrl.data();
  return true;
}

// One packed message of a type-2 packet, as crashwrite wrote it.
struct PackedMsg {
  std::string date, to, from, subject, text;
};

std::vector<PackedMsg> readPacket(const std::string &bytes) {
  std::vector<PackedMsg> out;
  size_t at = 58;
  auto cstr = [&](size_t &p) {
    size_t end = bytes.find('\0', p);
    if (end == std::string::npos) end = bytes.size();
    std::string s = bytes.substr(p, end - p);
    p = end + 1;
    return s;
  };
  while (at + 34 <= bytes.size() && bytes[at] == 2 && bytes[at + 1] == 0) {
    PackedMsg m;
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

// A DOS stamp keeps seconds in steps of two.
std::string evenSeconds(std::string date) {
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
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line[0] != '\x01' && line.rfind("AREA:", 0) != 0 && line.rfind("SEEN-BY: ", 0) != 0)
      out += line + "\r";
    start = end + 1;
  }
  return out;
}

class JamPeerBase : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zbase-jampeer-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    ZbapiInfo info{0, 2, 0, 0, 0};
    ZbapiStartup(&info);
  }
  void TearDown() override {
    JamShutAllAreas();
    if (!root.empty()) fs::remove_all(root);
  }
  std::string root;
};

class JamCrashmailPeer : public JamPeerBase {
 protected:
  void SetUp() override {
    if (access("/usr/bin/crashmail", X_OK) != 0 || access("/usr/bin/crashwrite", X_OK) != 0)
      GTEST_SKIP() << "crashmail is not installed (Debian package crashmail; ./run installs it)";
    JamPeerBase::SetUp();
    for (const char *d : {"in", "out", "tmp", "pkt", "bad", "jam", "jnet"}) fs::create_directory(root + "/" + d);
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
                                      << "NETMAIL \"NETMAIL\" 2:200/108.7 JAM \"" << root << "/jnet/net\"\n"
                                      << "AREA \"BAD\" 2:200/108.7 MSG \"" << root << "/bad\"\n"
                                      << "AREA \"TEST\" 2:200/108.7 JAM \"" << root << "/jam/test\"\n";
  }
};

// crashmail writes correct headers and texts but wrong index CRCs and, past 127
// messages, wrong base counters: the count comes from the index, and no CRC is
// trusted for reading.
TEST_F(JamCrashmailPeer, TossedBasesReadBack) {
  constexpr int kEcho = 140;
  std::ofstream(root + "/text.txt") << "Hello there\nSecond line\n";
  ASSERT_EQ(run({"crashwrite", "DIR", root + "/pkt", "FROMNAME", "Alice Sender", "FROMADDR", "2:200/100", "TONAME",
                 "Bob Recipient", "TOADDR", "2:200/108.7", "SUBJECT", "Netmail test", "TEXT", root + "/text.txt"}),
            0);
  for (int k = 0; k < kEcho; ++k)
    ASSERT_EQ(run({"crashwrite", "DIR", root + "/pkt", "FROMNAME", "Carol Echo", "FROMADDR", "2:200/100", "TONAME",
                   "All", "SUBJECT", "Echo " + std::to_string(k), "AREA", "TEST", "ORIGIN", "Test origin", "TEXT",
                   root + "/text.txt"}),
              0);
  std::map<std::string, PackedMsg> sent;
  for (const auto &entry : fs::directory_iterator(root + "/pkt"))
    for (const PackedMsg &m : readPacket(slurp(entry.path()))) sent[m.subject] = m;
  ASSERT_EQ(sent.size(), kEcho + 1u);
  ASSERT_EQ(run({"crashmail", "SETTINGS", root + "/cm.prefs", "TOSSDIR", root + "/pkt", "NOSECURITY"}), 0);
  ASSERT_NE(slurp(root + "/cm.log").find("Imported messages:    141"), std::string::npos) << slurp(root + "/cm.log");
  const std::string echoBase = root + "/jam/test";
  ASSERT_NE(le32(slurp(echoBase + ".jhr"), 12), static_cast<uint32_t>(kEcho)) << "the peer's counter is right now";

  AreaHandle *a = OpenAreaOfType(echoBase.c_str(), AREAMODE_EXISTING, AREATYPE_JAM | AREATYPE_ECHO);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count, static_cast<uint32_t>(kEcho));
  for (uint32_t n = 1; n <= a->count; ++n) {
    Fetched f;
    ASSERT_TRUE(fetch(a, n, &f)) << n;
    ASSERT_EQ(sent.count(f.hdr.subject), 1u) << f.hdr.subject;
    const PackedMsg &p = sent[f.hdr.subject];
    EXPECT_STREQ(f.hdr.from, "Carol Echo");
    EXPECT_STREQ(f.hdr.to, "All");
    EXPECT_EQ(f.hdr.ftsDate, evenSeconds(p.date));
    EXPECT_EQ(f.hdr.orig.net, 200);
    EXPECT_EQ(f.hdr.orig.node, 100);
    EXPECT_EQ(f.ctrl.rfind("\x01MSGID: 2:200/100.0 ", 0), 0u) << f.ctrl;
    EXPECT_EQ(plainLines(f.text), plainLines(p.text)) << n;
    EXPECT_NE(f.text.find(" * Origin: Test origin (2:200/100.0)\r"), std::string::npos);
    EXPECT_EQ(a->ops->RecipientHash(a, n), MsgNameHash("All"));
  }
  // A header-only rewrite puts a right CRC into that message's index record.
  MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READWRITE, 1);
  ASSERT_NE(m, nullptr);
  MsgHeader h;
  a->ops->FetchMsg(m, &h, 0, 0, nullptr, 0, nullptr);
  h.attr |= MSGATTR_RECEIVED;
  ASSERT_EQ(a->ops->WriteMsg(m, 0, &h, nullptr, 0, 0, 0, nullptr), 0);
  a->ops->ReleaseMsg(m);
  ASSERT_EQ(a->ops->ShutArea(a), 0);
  EXPECT_EQ(le32(slurp(echoBase + ".jdx"), 0), JamNameCrc("all", 3));
  EXPECT_EQ(le32(slurp(echoBase + ".jhr"), 12), static_cast<uint32_t>(kEcho)) << "the counter is repaired";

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
  EXPECT_NE(f.ctrl.find("\x01TOPT 7"), std::string::npos) << f.ctrl;
  EXPECT_EQ(f.text, "Hello there\rSecond line\r");
  a->ops->ShutArea(a);
}

// ---- jamnntpd

int upLoopback() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return -1;
  struct ifreq ifr {};
  std::strcpy(ifr.ifr_name, "lo");
  int r = ioctl(s, SIOCGIFFLAGS, &ifr);
  if (r == 0) {
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
    r = ioctl(s, SIOCSIFFLAGS, &ifr);
  }
  close(s);
  return r;
}

struct Nntp {
  int fd = -1;
  std::string buffered;
  std::string line() {
    for (;;) {
      size_t nl = buffered.find("\r\n");
      if (nl != std::string::npos) {
        std::string l = buffered.substr(0, nl);
        buffered.erase(0, nl + 2);
        return l;
      }
      char buf[4096];
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return "<eof>";
      buffered.append(buf, static_cast<size_t>(n));
    }
  }
  void send(const std::string &text) { (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }
  // A command and its reply, with the lines of a multi-line reply.
  std::string command(const std::string &cmd, bool multi) {
    send(cmd + "\r\n");
    std::string out = line() + "\n";
    if (multi && out[0] == '2') {
      for (std::string l = line(); l != "." && l != "<eof>"; l = line()) out += l + "\n";
    }
    return out;
  }
};

// The child's side: a namespace of its own, the server, one conversation into a
// transcript file, the server stopped by its id.
[[noreturn]] void nntpSession(const std::string &root, const std::string &script) {
  signal(SIGALRM, SIG_DFL);
  alarm(30);
  if (unshare(CLONE_NEWNET) != 0) _exit(77);
  if (upLoopback() != 0) _exit(78);
  pid_t server = spawnQuiet({kJamNntpd, "-p", "5119", "-g", root + "/groups", "-a", root + "/allow", "-x",
                             root + "/xlat", "-u", root + "/users", "-l", root + "/nntp.log", "-noecholog"});
  if (server < 0) _exit(79);
  std::ofstream(root + "/server.pid") << server;
  Nntp c;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(5119);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int tries = 0; tries < 100; ++tries) {
    c.fd = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(c.fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) break;
    close(c.fd);
    c.fd = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ofstream out(root + "/transcript");
  if (c.fd >= 0) {
    timeval tv{5, 0};
    setsockopt(c.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    out << c.line() << "\n";
    std::istringstream lines(script);
    for (std::string cmd; std::getline(lines, cmd);) {
      if (cmd == "POST") {
        out << "@@POST\n" << c.command("POST", false);
        c.send("From: Poster Person <poster@example.org>\r\nNewsgroups: TEST\r\nSubject: Posted subject\r\n\r\n"
               "Posted body line\r\nSecond posted line\r\n.\r\n");
        out << c.line() << "\n";
      } else {
        out << "@@" << cmd << "\n" << c.command(cmd, cmd != "GROUP TEST" && cmd != "QUIT");
      }
    }
    close(c.fd);
  }
  out.close();
  kill(server, SIGTERM);
  int status;
  waitpid(server, &status, 0);
  _exit(c.fd >= 0 ? 0 : 80);
}

// The reply to one command of the transcript.
std::string section(const std::string &transcript, const std::string &cmd) {
  size_t at = transcript.find("@@" + cmd + "\n");
  if (at == std::string::npos) return "";
  at += cmd.size() + 3;
  size_t end = transcript.find("@@", at);
  return transcript.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

class JamNntpPeer : public JamPeerBase {
 protected:
  void SetUp() override {
    if (access(kJamNntpd, X_OK) != 0 || access("/lib/ld-linux.so.2", R_OK) != 0)
      GTEST_SKIP() << "jamnntpd (i386) is not installed: zbase/tests/install-jampeer.sh installs it";
    JamPeerBase::SetUp();
    base = root + "/test";
    std::ofstream(root + "/groups") << "TEST A 2:5020/1 " << base << "\n";
    std::ofstream(root + "/allow") << "127.0.0.1 A A\n";
    std::ofstream(root + "/xlat") << "read LATIN-1 iso-8859-1\ndefaultread LATIN-1\ndefaultpost iso-8859-1\n"
                                     "post iso-8859-1 LATIN-1\npostalias us-ascii iso-8859-1\n";
    std::ofstream(root + "/users");
  }

  // Runs the script against the server; false (with a reason) when it could not run.
  bool converse(const std::string &script, std::string *transcript, std::string *why) {
    pid_t kid = fork();
    if (kid < 0) return false;
    if (kid == 0) nntpSession(root, script);
    int status = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (waitpid(kid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        kill(kid, SIGKILL);
        waitpid(kid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string pid = slurp(root + "/server.pid");
    if (!pid.empty() && !WIFEXITED(status)) kill(std::stoi(pid), SIGKILL);
    *transcript = slurp(root + "/transcript");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
      *why = "no network namespace can be made here (needs CAP_SYS_ADMIN)";
      return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      *why = "the session failed: status " + std::to_string(status) + "\n" + *transcript;
      return false;
    }
    return true;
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
    h.dateWritten = h.dateArrived = {0x5865, 0x6A35};
    std::string text = "Line one of " + std::to_string(k) + "\rLine two\r\x01Via 2:5020/1 @20240305\rSEEN-BY: 5020/1 2\r"
                       "\x01PATH: 5020/1\r";
    std::string ctrl = "\x01MSGID: 2:5020/1 1234567" + std::to_string(k) + "\x01PID: zbase\x01" "CHRS: LATIN-1 2"
                       "\x01TZUTC: 0100";
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(a->ops->WriteMsg(m, 0, &h, text.c_str(), static_cast<uint32_t>(text.size()),
                               static_cast<uint32_t>(text.size()), static_cast<uint32_t>(ctrl.size() + 1), ctrl.c_str()),
              0);
    a->ops->ReleaseMsg(m);
  }
  ASSERT_EQ(a->ops->ShutArea(a), 0);

  std::string t, why;
  if (!converse("GROUP TEST\nHEAD 1\nBODY 1\nHEAD 2\nBODY 2\nHEAD 3\nBODY 3\nPOST\nQUIT\n", &t, &why)) {
    if (why.rfind("no network", 0) == 0) GTEST_SKIP() << why;
    FAIL() << why;
  }
  EXPECT_EQ(section(t, "GROUP TEST").rfind("211 3 1 3 TEST", 0), 0u) << t;
  for (int k = 1; k <= 3; ++k) {
    std::string n = std::to_string(k);
    std::string head = section(t, "HEAD " + n), body = section(t, "BODY " + n);
    for (const std::string &want : std::vector<std::string>
         {"X-JAM-From: Sender " + n, "X-JAM-To: Receiver " + n, "Subject: Subject " + n,
          "X-JAM-MSGID: 2:5020/1 1234567" + n, "X-JAM-PID: zbase", "X-JAM-FTSKLUDGE: CHRS: LATIN-1 2",
          "X-JAM-TZUTCINFO: 0100", "X-JAM-TRACE: 2:5020/1 @20240305", "X-JAM-SEENBY2D: 5020/1 2",
          "X-JAM-PATH2D: 5020/1", "X-JAM-Attributes: Local TypeEcho", "Date: Tue, 5 Mar 2024 13:17:42 +0100"})
      EXPECT_NE(head.find(want + "\n"), std::string::npos) << want << "\n" << head;
    EXPECT_EQ(body.substr(body.find('\n') + 1), "Line one of " + n + "\nLine two\n") << body;
  }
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
  EXPECT_EQ(f.ctrl.rfind("\x01MSGID: 2:5020/1 ", 0), 0u) << f.ctrl;
  EXPECT_NE(f.ctrl.find("\x01TZUTC: "), std::string::npos) << f.ctrl;
  EXPECT_NE(f.ctrl.find("\x01" "CHRS: "), std::string::npos) << f.ctrl;
  EXPECT_EQ(f.text.rfind("Posted body line\rSecond posted line\r", 0), 0u) << f.text;
  EXPECT_NE(f.text.find(" * Origin: "), std::string::npos) << f.text;
  // Our earlier messages are untouched by its write.
  ASSERT_TRUE(fetch(a, 2, &f));
  EXPECT_STREQ(f.hdr.subject, "Subject 2");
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
