// The JAM driver against the i386 build of jamnntpd: an echomail that write_message
// stores is served with the same kludges (its X-JAM- headers) and text, and its own post
// reads back through read_message with every control line. Skipped where it is absent;
// the server runs on 127.0.0.1 inside a network namespace of its own.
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
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "korvo/loadcfg.h"
#include "korvo/msgdrv.h"
#include "korvo/readmsg.h"
#include "korvo/tests/msgdrv_fixture.h"
#include "korvo/writemsg.h"
#include "korvo/xalloc.h"
#include "zbase/zbase.h"

// POSIX leaves this declaration to the program; spawnQuiet passes it on so that the server
// inherits the environment.
extern char **environ;

namespace {

const char *const kJamNntpd = "/opt/ftn-peers/jamnntpd-i386/usr/sbin/jamnntpd";

std::string slurp(const std::string &path) { return read_file(path); }

// Starts a program found through PATH or by its full name and returns its id, or -1. argv only
// points into the strings of args, which live until the call returns, and it must end with a null.
// The caller has to wait for the process, as nntpSession does after stopping the server.
pid_t spawnQuiet(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both output streams go to the null device, so the server's chatter does not mix with the test
  // report.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawnp returns an error number and leaves pid unspecified on failure, so the result
  // decides what is returned.
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}


int upLoopback() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return -1;
  struct ifreq ifr {};
  std::strcpy(ifr.ifr_name, "lo");
  // The flags are read first so that IFF_UP is added to those already set and replaces none of
  // them.
  int r = ioctl(s, SIOCGIFFLAGS, &ifr);
  if (r == 0) {
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
    r = ioctl(s, SIOCSIFFLAGS, &ifr);
  }
  close(s);
  return r;
}

// recv may deliver half a line or several at once. buffered keeps what follows the last line
// handed out: after "200 ok\r\n21" the caller gets "200 ok" and "21" waits for the rest.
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
      // End of stream, an error and the receive timeout all read as "<eof>". command stops on it,
      // so a dead connection cannot keep its loop running.
      if (n <= 0) return "<eof>";
      buffered.append(buf, static_cast<size_t>(n));
    }
  }
  // MSG_NOSIGNAL keeps a closed connection from killing the child with SIGPIPE. The result is
  // ignored because a lost connection shows up as "<eof>" at the next read.
  void send(const std::string &text) { (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }
  // A command and its reply, with the lines of a multi-line reply.
  std::string command(const std::string &cmd, bool multi) {
    send(cmd + "\r\n");
    std::string out = line() + "\n";
    // Only a reply that starts with 2 is followed by text. An error reply is one line, and waiting
    // for a "." after it would last until the timeout.
    if (multi && out[0] == '2') {
      for (std::string l = line(); l != "." && l != "<eof>"; l = line()) out += l + "\n";
    }
    return out;
  }
};

// The child's side: a namespace of its own, the server, one conversation into a
// transcript file, the server stopped by its id.
[[noreturn]] void nntpSession(const std::string &root, const std::string &script) {
  // A session that hangs is ended by the alarm after 30 seconds, which converse sees as a child
  // that did not exit normally. The default action is restored first so that an inherited handler
  // or ignored signal cannot defeat it.
  signal(SIGALRM, SIG_DFL);
  alarm(30);
  // Each exit code from 77 to 80 names the step that failed; converse turns 77 into a skip and the
  // others into a failure. _exit leaves without running the exit handlers that the fork copied
  // from the test process.
  if (unshare(CLONE_NEWNET) != 0) _exit(77);
  if (upLoopback() != 0) _exit(78);
  pid_t server = spawnQuiet({kJamNntpd, "-p", "5119", "-g", root + "/groups", "-a", root + "/allow", "-x",
                             root + "/xlat", "-u", root + "/users", "-l", root + "/nntp.log", "-noecholog"});
  if (server < 0) _exit(79);
  // converse reads this id to stop the server if this process dies before it can do so itself.
  std::ofstream(root + "/server.pid") << server;
  Nntp c;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(5119);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The server needs a moment before it listens, so up to 100 attempts are made 50 ms apart, about
  // five seconds in all. Each attempt takes a new socket, because one whose connect failed cannot
  // be relied on for another try.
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
    // The greeting is read before any command; left unread, it would shift every reply by one.
    out << c.line() << "\n";
    std::istringstream lines(script);
    for (std::string cmd; std::getline(lines, cmd);) {
      if (cmd == "POST") {
        // POST has two replies: one that invites the article, and one after the line with a single
        // dot. Both belong to the same section.
        out << "@@POST\n" << c.command("POST", false);
        c.send("From: Poster Person <poster@example.org>\r\nNewsgroups: TEST\r\nSubject: Posted subject\r\n\r\n"
               "Posted body line\r\nSecond posted line\r\n.\r\n");
        out << c.line() << "\n";
      } else {
        // GROUP and QUIT also answer with a 2 but send no text after it, so they must be asked for
        // as single-line replies.
        out << "@@" << cmd << "\n" << c.command(cmd, cmd != "GROUP TEST" && cmd != "QUIT");
      }
    }
    close(c.fd);
  }
  // The transcript is closed by hand because _exit runs no destructors and buffered text would be
  // lost.
  out.close();
  kill(server, SIGTERM);
  int status;
  waitpid(server, &status, 0);
  // close does not change the number in c.fd, so it still tells whether a connection was ever
  // made.
  _exit(c.fd >= 0 ? 0 : 80);
}

// The reply to one command of the transcript.
std::string section(const std::string &transcript, const std::string &cmd) {
  // The 3 stands for the two '@' signs and the line end: "HEAD 1" is 6 characters, so its reply
  // starts 9 after the mark. A section runs to the next "@@" or to the end, and a command that was
  // not sent gives an empty string.
  size_t at = transcript.find("@@" + cmd + "\n");
  if (at == std::string::npos) return "";
  at += cmd.size() + 3;
  size_t end = transcript.find("@@", at);
  return transcript.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

class JamNntpKorvo : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server is a 32-bit program, so the 32-bit loader has to be present as well as the
    // binary.
    if (access(kJamNntpd, X_OK) != 0 || access("/lib/ld-linux.so.2", R_OK) != 0)
      GTEST_SKIP() << "jamnntpd (i386) is not installed: zbase/tests/install-jampeer.sh installs it";
    ZbapiInfo info{2, 2, 0, 0, 0};
    ZbapiStartup(&info);
    root = dir.path();
    base = root + "/test";
    // The group is tied to the same base path and to 2:5020/52, the address that the test's own
    // message uses and that the posted message must carry in its id.
    std::ofstream(root + "/groups") << "TEST A 2:5020/52 " << base << "\n";
    std::ofstream(root + "/allow") << "127.0.0.1 A A\n";
    std::ofstream(root + "/xlat") << "read LATIN-1 iso-8859-1\ndefaultread LATIN-1\ndefaultpost iso-8859-1\n"
                                     "post iso-8859-1 LATIN-1\npostalias us-ascii iso-8859-1\n";
    std::ofstream(root + "/users");
    // reader_version is a heap string, so the old one is freed and the new one comes from the
    // allocator. The text returns later as the X-JAM-PID header.
    std::free(reader_version);
    reader_version = checked_strdup("korvo/test 6.3");
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp, when no area has been opened.
    jam_msg_driver.close_area();
    teardown_area();
  }
  // Runs the script in a forked child, because unshare moves the whole calling process into the
  // new namespace and the test itself must stay where it is. On false, why usually holds the
  // reason; its opening words "no network" tell the test to skip.
  bool converse(const std::string &script, std::string *transcript, std::string *why) {
    pid_t kid = fork();
    if (kid < 0) return false;
    if (kid == 0) nntpSession(root, script);
    int status = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    // The wait polls so that it can give up after 40 seconds. That is longer than the child's own
    // 30-second alarm, which should therefore act first.
    while (waitpid(kid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        kill(kid, SIGKILL);
        waitpid(kid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string pid = slurp(root + "/server.pid");
    // A child ended by a signal never reached its own kill of the server, so the server is stopped
    // here by the id it left behind.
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
  MsgFixtureDir dir;
  std::string root, base;
};

TEST_F(JamNntpKorvo, ServesOurEchomailAndItsPostReadsBack) {
  AreaRec *area = setup_area(BASE_JAM, AREA_ECHO, base);
  std::free(area->tag);
  area->tag = checked_strdup("TEST");
  reader_settings->word[SET_ORIGIN] = checked_strdup("Korvo origin");
  // Each of these switches adds something that is checked below: the message id, the tear line,
  // the origin line and the program id.
  reader_switches->word[SW_MSGIDS] = 1;
  reader_switches->word[SW_TEAR_LINES] = 1;
  reader_switches->word[SW_ORIGIN_LINES] = 1;
  reader_switches->word[SW_USE_PID] = 1;
  ASSERT_EQ(jam_msg_driver.scan_area(area), 0);
  MsgRec *m = new_record("Joe User", "All", "Korvo subject");
  m->written = 1709644662;
  m->attributes = MSG_LOCAL;
  m->origin = {2, 5020, 52, 0, nullptr, ADDR_FTN};
  m->state |= MSGST_UTC_VALID;
  // The offset is in minutes: 60 has to come out as "0100" in the TZUTCINFO header. It counts only
  // with MSGST_UTC_VALID set.
  m->utc_offset = 60;
  set_lines(m, {"First body line\n", "Second body line\n"});
  ASSERT_EQ(write_message(m), 1);
  // The id is copied after write_message and before release_message, since it belongs to the
  // record.
  const std::string msgid = m->message_id;
  release_message(m);
  // The area is closed before the server opens the same base and adds to it.
  jam_msg_driver.close_area();

  std::string t, why;
  if (!converse("GROUP TEST\nHEAD 1\nBODY 1\nPOST\nQUIT\n", &t, &why)) {
    if (why.rfind("no network", 0) == 0) GTEST_SKIP() << why;
    FAIL() << why;
  }
  // Count, first and last number are all 1: the server sees exactly the one message stored above.
  EXPECT_EQ(section(t, "GROUP TEST").rfind("211 1 1 1 TEST", 0), 0u) << t;
  const std::string head = section(t, "HEAD 1"), body = section(t, "BODY 1");
  for (const std::string &want : std::vector<std::string>{"X-JAM-From: Joe User", "X-JAM-To: All",
                                                          "Subject: Korvo subject", "X-JAM-MSGID: " + msgid,
                                                          "X-JAM-PID: korvo/test 6.3", "X-JAM-TZUTCINFO: 0100"})
    EXPECT_NE(head.find(want + "\n"), std::string::npos) << want << "\n" << head;
  // The server stuffs a blank before a line that starts with one (format=flowed).
  EXPECT_EQ(body.substr(body.find('\n') + 1),
            "First body line\nSecond body line\n\n---\n  * Origin: Korvo origin (2:5020/52)\n") << body;

  // The area is scanned again to pick up what the server added: our message and the post make 2.
  ASSERT_EQ(jam_msg_driver.scan_area(area), 2);
  // With notes, tear lines and origins hidden, the control information has to be found in the
  // record's fields, not among the text lines.
  reader_switches->word[SW_SHOW_NOTES] = 0;
  reader_switches->word[SW_SHOW_TEAR_LINES] = 0;
  reader_switches->word[SW_SHOW_ORIGINS] = 0;
  MsgRec *post = read_message(2);
  ASSERT_NE(post, nullptr);
  EXPECT_STREQ(post->from, "Poster Person");
  EXPECT_STREQ(post->subject, "Posted subject");
  ASSERT_NE(post->message_id, nullptr);
  EXPECT_EQ(std::string(post->message_id).rfind("2:5020/52 ", 0), 0u) << post->message_id;
  EXPECT_TRUE(post->state & MSGST_UTC_VALID);
  EXPECT_NE(post->charset_name, nullptr);
  EXPECT_EQ(post->origin.net, 5020);
  EXPECT_EQ(post->origin.node, 52);
  const std::vector<std::string> lines = lines_of(post);
  // This has to be an assertion that stops the test, because the next checks index the first two
  // lines.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Posted body line\n");
  EXPECT_EQ(lines[1], "Second posted line\n");
  // A line starting with \1 would be a control line that was left in the text.
  for (const std::string &l : lines) EXPECT_NE(l[0], '\1') << l;
  release_message(post);
}

}  // namespace
