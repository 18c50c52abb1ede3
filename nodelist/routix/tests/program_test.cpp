// routix as a program: usage, exit statuses, and the destination replaced whole or left whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testsupport/testsupport.h"

namespace {

class RoutixProgram : public ::testing::Test {
 protected:
  TempDir scratch{"routix-prog-"};
  std::string dir = scratch.path();
  std::string err;

  void TearDown() override {
    std::error_code ec = scratch.remove();
    ASSERT_FALSE(ec) << ec.message();
  }

  struct Child {
    pid_t pid = -1;
    int errFd = -1;
  };

  // Starts routix in dir; a file size limit makes every larger write fail. A run that does
  // not end by itself is stopped by an alarm, and one that reads without end by a memory limit,
  // so that a fault fails the test instead of holding it.
  Child start(std::vector<std::string> args, rlim_t fileLimit = RLIM_INFINITY) {
    // Through a pipe, so that the file size limit does not cut the messages short.
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(99);
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
      if (fileLimit != RLIM_INFINITY) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {fileLimit, fileLimit};
        setrlimit(RLIMIT_FSIZE, &rl);
      }
      limitMemory();
      alarm(60);
      std::vector<char *> argv;
      std::string prog = std::string(FTN_BIN_DIR) + "/routix";
      argv.push_back(prog.data());
      for (std::string &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(prog.c_str(), argv.data());
      _exit(98);
    }
    close(fds[1]);
    return {pid, fds[0]};
  }

  // Waits for the run; its messages land in err.
  int finish(Child c) {
    err.clear();
    char buf[4096];
    for (ssize_t n; (n = read(c.errFd, buf, sizeof buf)) > 0;) err.append(buf, static_cast<size_t>(n));
    close(c.errFd);
    int status = 0;
    waitpid(c.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  int run(std::vector<std::string> args, rlim_t fileLimit = RLIM_INFINITY) {
    return finish(start(std::move(args), fileLimit));
  }

  static void limitMemory() {
#if defined(__SANITIZE_ADDRESS__)
    const bool sanitized = true;
#elif defined(__has_feature)
    const bool sanitized = __has_feature(address_sanitizer);
#else
    const bool sanitized = false;
#endif
    if (sanitized) {
      // The sanitizer reserves far more address space than it uses: limit what it uses.
      const char *old = getenv("ASAN_OPTIONS");
      std::string opts = std::string(old ? old : "") + ":hard_rss_limit_mb=768";
      setenv("ASAN_OPTIONS", opts.c_str(), 1);
    } else {
      struct rlimit rl = {768u << 20, 768u << 20};
      setrlimit(RLIMIT_AS, &rl);
    }
  }

  // The names in dir, sorted.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
      while (struct dirent *e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
      closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  void writeSetup(const std::string &extra = "") {
    spit(dir + "/routix.cfg", "Address 2:5020/10\nRouteType squish\nMinimize yes\nRouteBegin \"; >>\"\n"
                              "RouteEnd \"; <<\"\nWriteTo dest.cfg\nLink 2:5020/1 c\nDefaultRoute 2:5020/1 World\n" +
                                  extra);
    spit(dir + "/dest.cfg", kDest);
    chmod((dir + "/dest.cfg").c_str(), 0640);
  }

  static constexpr const char *kDest = "head\n; >>\nold\n; <<\ntail\n";
};

TEST_F(RoutixProgram, Usage) {
  for (const char *h : {"--help", "-H", "--HELP"}) {
    EXPECT_EQ(run({h}), 0) << h;
    EXPECT_EQ(err, "Trunkway generator v.1.38(dpmi-djgpp)\n\nUsage: routix [config.file]\n");
  }
  EXPECT_EQ(run({"/h"}), 1);  // a path, not an option
  EXPECT_NE(err.find("\nUnable to open config file."), std::string::npos);
}

TEST_F(RoutixProgram, MissingConfiguration) {
  EXPECT_EQ(run({}), 1);
  EXPECT_NE(err.find("\nUnable to open config file."), std::string::npos);
}

TEST_F(RoutixProgram, ReplacesTheDestination) {
  writeSetup();
  ASSERT_EQ(run({}), 0) << err;
  std::string out = slurp(dir + "/dest.cfg");
  EXPECT_EQ(out.rfind("head\n; >>\n; Squish routing for 2:5020/10. Created by Trunkway generator 1.38\n", 0), 0u) << out;
  EXPECT_NE(out.find("Route Crash             2:5020/1  World\n"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 10), "; <<\ntail\n");
  EXPECT_EQ(out.find("old"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat((dir + "/dest.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the destination keeps its mode
  EXPECT_EQ(names(), (std::vector<std::string>{"dest.cfg", "routix.cfg"}));
  EXPECT_NE(err.find("\nScanning config file... \nAdjusting routing...\nWriting routing... \nDone - 2 rules for 1 links.\n"),
            std::string::npos)
      << err;
}

TEST_F(RoutixProgram, FailedWriteLeavesTheDestinationWhole) {
  writeSetup();
  EXPECT_EQ(run({}, 64), 1);
  EXPECT_EQ(slurp(dir + "/dest.cfg"), kDest);
  EXPECT_EQ(names(), (std::vector<std::string>{"dest.cfg", "routix.cfg"}));
  EXPECT_NE(err.find("\nUnable to write temp file \"dest.cfg."), std::string::npos) << err;
  EXPECT_EQ(err.find("Done"), std::string::npos);
}

TEST_F(RoutixProgram, ErrorsLeaveTheDestinationWhole) {
  struct Case {
    const char *extra, *message;
  };
  const Case cases[] = {
      {"RouteFile missing.txt\n", "routix.cfg 9: Unable to open file.\n"},
      {"Trunkway x N 2\n", "routix.cfg 9: Unable to open file.\n"},
  };
  for (const Case &c : cases) {
    writeSetup(c.extra);
    EXPECT_EQ(run({}), 1) << c.extra;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(slurp(dir + "/dest.cfg"), kDest);
    EXPECT_EQ(names(), (std::vector<std::string>{"dest.cfg", "routix.cfg"})) << c.extra;
  }
  spit(dir + "/routix.cfg", "Address 2:5020/10\nRouteType squish\nMinimize yes\n");
  EXPECT_EQ(run({"routix.cfg"}), 1);
  EXPECT_NE(err.find("\nMissing \"WriteTo\" keyword."), std::string::npos) << err;
}

// The destination is read whole and then replaced: a device or a pipe is neither.
TEST_F(RoutixProgram, DevicesAsDestinationAreRefused) {
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
  for (const char *dest : {"/dev/zero", "/dev/full", "pipe"}) {
    spit(dir + "/routix.cfg", std::string("Address 2:5020/10\nRouteType squish\nMinimize yes\nWriteTo ") + dest +
                                  "\nLink 2:5020/1 c\n");
    EXPECT_EQ(run({}), 1) << dest;
    EXPECT_NE(err.find(std::string("\nDest file \"") + dest + "\" is not a plain file.\n"), std::string::npos)
        << err;
  }
}

// TempFile names no file the run creates or removes: the file that replaces the destination
// is always a private one beside it.
TEST_F(RoutixProgram, TempFileNamesNothingThatIsTouched) {
  struct Case {
    const char *name;
    bool exists;
  };
  const std::string far = "/dev/shm/routix-" + std::to_string(getpid()) + ".tmp";
  const Case cases[] = {
      {"routix.cfg", true}, {"routes.txt", true}, {"work.tmp", true}, {"link.tmp", true},
      {"dest.cfg.$$$", true}, {"./dest.cfg", true}, {"/proc/self/nothere", false}, {far.c_str(), false},
  };
  for (const Case &c : cases) {
    writeSetup(std::string("TempFile ") + c.name + "\nLink 2:5020/2 h\nRouteFile routes.txt\n");
    spit(dir + "/routes.txt", "2:5020/2 2:5030/All\n");
    spit(dir + "/work.tmp", "stale");
    spit(dir + "/dest.cfg.$$$", "not ours");
    spit(dir + "/victim", "keep");
    unlink((dir + "/link.tmp").c_str());
    ASSERT_EQ(symlink("victim", (dir + "/link.tmp").c_str()), 0);
    std::string path = c.name[0] == '/' ? c.name : dir + "/" + c.name;
    std::string before = slurp(path);
    ASSERT_EQ(run({}), 0) << c.name << "\n" << err;
    EXPECT_EQ(access(path.c_str(), F_OK) == 0, c.exists) << c.name;
    if (c.exists && std::string(c.name) != "./dest.cfg") {
      EXPECT_EQ(slurp(path), before) << c.name;
    }
    EXPECT_EQ(slurp(dir + "/victim"), "keep");
    std::string out = slurp(dir + "/dest.cfg");
    EXPECT_NE(out.find("2:5020/2  5030/All"), std::string::npos) << c.name << "\n" << out;
    EXPECT_EQ(out.substr(out.size() - 10), "; <<\ntail\n") << c.name;
    EXPECT_EQ(names(), (std::vector<std::string>{"dest.cfg", "dest.cfg.$$$", "link.tmp", "routes.txt",
                                                 "routix.cfg", "victim", "work.tmp"}))
        << c.name;
  }
}

// Two runs on one destination, held in their route files (read after the destination) so
// that both are under way at once: each replaces the destination with its own whole output.
TEST_F(RoutixProgram, ParallelRunsNeverTouchEachOthersFiles) {
  writeSetup();
  for (const char *run : {"a", "b"}) {
    spit(dir + "/" + run + ".cfg", std::string("Address 2:5020/10\nRouteType squish\nMinimize yes\n"
                                               "RouteBegin \"; >>\"\nRouteEnd \"; <<\"\nWriteTo dest.cfg\n"
                                               "Link 2:5020/1 c\nLink 2:5020/2 h\nRouteFile ") +
                                       run + ".fifo\n");
    ASSERT_EQ(mkfifo((dir + "/" + run + ".fifo").c_str(), 0600), 0);
  }
  // Opening a pipe for writing returns once the run opened it for reading.
  Child a = start({"a.cfg"});
  int fa = open((dir + "/a.fifo").c_str(), O_WRONLY | O_CLOEXEC);
  Child b = start({"b.cfg"});
  int fb = open((dir + "/b.fifo").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fa, 0);
  ASSERT_GE(fb, 0);
  const std::string routesA = "2:5020/2 2:5030/All\n", routesB = "2:5020/2 2:5040/All\n";
  ASSERT_EQ(write(fa, routesA.data(), routesA.size()), static_cast<ssize_t>(routesA.size()));
  close(fa);
  EXPECT_EQ(finish(a), 0) << err;
  std::string out = slurp(dir + "/dest.cfg");
  EXPECT_NE(out.find("2:5020/2  5030/All"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 10), "; <<\ntail\n") << out;

  ASSERT_EQ(write(fb, routesB.data(), routesB.size()), static_cast<ssize_t>(routesB.size()));
  close(fb);
  EXPECT_EQ(finish(b), 0) << err;
  out = slurp(dir + "/dest.cfg");
  EXPECT_NE(out.find("2:5020/2  5040/All"), std::string::npos) << out;
  EXPECT_EQ(out.find("2:5020/2  5030/All"), std::string::npos) << out;
  EXPECT_EQ(out.rfind("head\n; >>\n", 0), 0u) << out;
  EXPECT_EQ(names(), (std::vector<std::string>{"a.cfg", "a.fifo", "b.cfg", "b.fifo", "dest.cfg", "routix.cfg"}));
}

}  // namespace
