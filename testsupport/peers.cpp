// The peer harnesses: spawning, crashmail's configuration and packets, and a jamnntpd
// session run by a forked child that owns the network namespace.
#include "testsupport/peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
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
#include <sstream>
#include <thread>

#include "ferronlib/lefield.h"
#include "testsupport/files.h"

// Drives two outside programs for the tests. For crashmail, setUpCrashmail writes the directories
// and settings, crashmail() runs the program on them, and readPackets parses the packets it
// leaves. For jamnntpd, setUpJamNntpd writes the server's files, then converse forks a child that
// starts the server, talks to it and writes a transcript, which the parent reads back and section
// cuts up. Both start their programs through spawnQuiet, and parent and child exchange their
// results as files below root and an exit status.
extern char **environ;

namespace fs = std::filesystem;

namespace peers {

namespace {

// The argv pointers borrow the strings of args, whose first element names the program and so must
// exist. The caller has to wait for the child it gets back.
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

}  // namespace

int run(const std::vector<std::string> &args) {
  pid_t pid = spawnQuiet(args);
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// ---- crashmail

const char kNoCrashmail[] = "crashmail is not installed (Debian package crashmail; ./run installs it)";

bool crashmailInstalled() {
  return access("/usr/bin/crashmail", X_OK) == 0 && access("/usr/bin/crashwrite", X_OK) == 0;
}

// root must exist already, and the area paths must begin with a slash, because they are joined to
// root without one.
void setUpCrashmail(const std::string &root, const std::string &sysop, const CrashmailAreas &areas) {
  for (const char *d : {"in", "out", "tmp", "pkt", "bad"}) fs::create_directory(root + "/" + d);
  // A *.MSG area is a directory; a JAM area is a base name in one.
  for (auto [format, path] : {std::pair{areas.netmailFormat, areas.netmail}, {areas.testFormat, areas.test}}) {
    const fs::path dir = root + path;
    // For JAM, "/jam/test" makes only root/jam; for MSG, "/test" makes root/test itself.
    fs::create_directories(std::strcmp(format, "JAM") == 0 ? dir.parent_path() : dir);
  }
  std::ofstream prefs(root + "/cm.prefs");
  prefs << "SYSOP \"" << sysop << "\"\n"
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
        << "NODE 2:200/100.0 \"\" \"\"\n";
  if (areas.scansToHub) prefs << "ROUTE \"2:200/100.0\" \"2:200/100.0\" 2:200/108.7\n";
  prefs << "NETMAIL \"NETMAIL\" 2:200/108.7 " << areas.netmailFormat << " \"" << root << areas.netmail << "\"\n"
        << "AREA \"BAD\" 2:200/108.7 MSG \"" << root << "/bad\"\n"
        << "AREA \"TEST\" 2:200/108.7 " << areas.testFormat << " \"" << root << areas.test << "\"\n";
  if (areas.scansToHub) prefs << "EXPORT 2:200/100.0\n";
}

int crashmail(const std::string &root, std::vector<std::string> args) {
  // The settings go ahead of the caller's words: {"SCAN"} becomes crashmail SETTINGS root/cm.prefs
  // SCAN.
  args.insert(args.begin(), {"crashmail", "SETTINGS", root + "/cm.prefs"});
  return run(args);
}

std::vector<PackedMsg> readPacket(const std::string &bytes) {
  std::vector<PackedMsg> out;
  // The messages start after the 58-byte packet header, which is skipped unread.
  size_t at = 58;
  auto u16 = [&](size_t p) { return getLE16(bytes.data() + p); };
  // A truncated packet ends its last field at the end of the bytes.
  auto cstr = [&](size_t &p) {
    // A field cut off by the end leaves p one past the size: in 100 bytes it becomes 101, and the
    // fields after it come out empty.
    if (p > bytes.size()) return std::string();
    size_t end = bytes.find('\0', p);
    if (end == std::string::npos) end = bytes.size();
    std::string s = bytes.substr(p, end - p);
    p = end + 1;
    return s;
  };
  // The fixed part of a message is 34 bytes, 14 of words and 20 of date, and must be there whole
  // before it is read. A first word other than 2, such as the zero that closes a packet, ends the
  // loop.
  while (at + 34 <= bytes.size() && u16(at) == 2) {
    PackedMsg m;
    m.origNode = u16(at + 2);
    m.destNode = u16(at + 4);
    m.origNet = u16(at + 6);
    m.destNet = u16(at + 8);
    m.attr = u16(at + 10);
    m.date = bytes.substr(at + 14, 20);
    // Cuts the padding from the first NUL on; a date that fills all 20 bytes stays whole.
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

std::vector<PackedMsg> readPackets(const std::string &dir) {
  std::vector<PackedMsg> out;
  // The directory gives its files in no fixed order, so only messages of the same packet keep
  // their order.
  for (const auto &entry : fs::directory_iterator(dir))
    for (PackedMsg &m : readPacket(slurp(entry.path()))) out.push_back(std::move(m));
  return out;
}

// ---- jamnntpd

const char kJamNntpd[] = "/opt/ftn-peers/jamnntpd-i386/usr/sbin/jamnntpd";
const char kNoJamNntpd[] = "jamnntpd (i386) is not installed: zbase/tests/install-jampeer.sh installs it";

// The i386 program cannot start without the 32-bit loader, even when its own file is executable.
bool jamNntpdInstalled() { return access(kJamNntpd, X_OK) == 0 && access("/lib/ld-linux.so.2", R_OK) == 0; }

void setUpJamNntpd(const std::string &root, const std::string &aka, const std::string &base) {
  // Each temporary stream is closed at the end of its statement, so the files are complete before
  // a server reads them.
  std::ofstream(root + "/groups") << "TEST A " << aka << " " << base << "\n";
  std::ofstream(root + "/allow") << "127.0.0.1 A A\n";
  std::ofstream(root + "/xlat") << "read LATIN-1 iso-8859-1\ndefaultread LATIN-1\ndefaultpost iso-8859-1\n"
                                   "post iso-8859-1 LATIN-1\npostalias us-ascii iso-8859-1\n";
  std::ofstream(root + "/users");
}

namespace {

// A new network namespace starts with its loopback interface down. The socket serves only as a
// handle for the ioctl calls.
int upLoopback() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return -1;
  struct ifreq ifr {};
  std::strcpy(ifr.ifr_name, "lo");
  int r = ioctl(s, SIOCGIFFLAGS, &ifr);
  if (r == 0) {
    // Adds IFF_UP to the flags just read, so that the others are kept.
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
    r = ioctl(s, SIOCSIFFLAGS, &ifr);
  }
  close(s);
  return r;
}

// One recv may bring part of a line or several, so buffered keeps what follows the returned line
// for the next call.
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
      // A closed connection, an error and a receive timeout all give this marker, which also ends
      // the loop in command.
      if (n <= 0) return "<eof>";
      buffered.append(buf, static_cast<size_t>(n));
    }
  }
  void send(const std::string &text) { (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }
  // A command and its reply, with the lines of a multi-line reply.
  std::string command(const std::string &cmd, bool multi) {
    send(cmd + "\r\n");
    std::string out = line() + "\n";
    // Only a 2xx reply is followed by more lines; waiting for the closing "." after an error would
    // run into the timeout.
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
  // Ends a stuck child by signal after 30 seconds, before the 40 that converse allows.
  alarm(30);
  // Comes before the server is spawned, so that the server inherits the namespace and port 5119
  // cannot clash with another run. converse knows status 77 as this failure.
  if (unshare(CLONE_NEWNET) != 0) _exit(77);
  if (upLoopback() != 0) _exit(78);
  pid_t server = spawnQuiet({kJamNntpd, "-p", "5119", "-g", root + "/groups", "-a", root + "/allow", "-x",
                             root + "/xlat", "-u", root + "/users", "-l", root + "/nntp.log", "-noecholog"});
  if (server < 0) _exit(79);
  // Written at once, so that converse can find the server even if this child is killed.
  std::ofstream(root + "/server.pid") << server;
  Nntp c;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(5119);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int tries = 0; tries < 100; ++tries) {
    // Each try takes a fresh socket, since one whose connect failed is not reusable portably. With
    // 50 ms between tries, the server gets about five seconds to listen.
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
        // POST has two replies, one to the command and this one to the finished article.
        out << c.line() << "\n";
      } else {
        // Other commands are read up to a lone ".", so a script may use only those whose 2xx
        // replies end that way.
        out << "@@" << cmd << "\n" << c.command(cmd, cmd != "GROUP TEST" && cmd != "QUIT");
      }
    }
    close(c.fd);
  }
  // _exit runs no destructors, so text still buffered would be lost without this.
  out.close();
  kill(server, SIGTERM);
  int status;
  waitpid(server, &status, 0);
  // close leaves the number in c.fd, so it still tells whether a connection was made.
  _exit(c.fd >= 0 ? 0 : 80);
}

}  // namespace

bool converse(const std::string &root, const std::string &script, std::string *transcript, std::string *why) {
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
  // A child that did not exit by itself may have left its server running.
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

std::string section(const std::string &transcript, const std::string &cmd) {
  size_t at = transcript.find("@@" + cmd + "\n");
  if (at == std::string::npos) return "";
  // Skips "@@", the command and the newline: 7 characters for QUIT.
  at += cmd.size() + 3;
  size_t end = transcript.find("@@", at);
  return transcript.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace peers
