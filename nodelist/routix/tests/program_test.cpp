// routix as a program: usage, exit statuses, and the destination replaced whole or left whole.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

class RoutixProgram : public ::testing::Test {
 protected:
  std::string dir;
  std::string err;

  void SetUp() override {
    char tmpl[] = "/tmp/routix-prog-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  // Runs routix in dir; a file size limit makes every larger write fail.
  int run(std::vector<std::string> args, rlim_t fileLimit = RLIM_INFINITY) {
    // Through a pipe, so that the file size limit does not cut the messages short.
    int fds[2];
    if (pipe(fds) != 0) return -1;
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
      std::vector<char *> argv;
      std::string prog = std::string(FTN_BIN_DIR) + "/routix";
      argv.push_back(prog.data());
      for (std::string &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(prog.c_str(), argv.data());
      _exit(98);
    }
    close(fds[1]);
    err.clear();
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void writeSetup(const std::string &extra = "") {
    spit(dir + "/routix.cfg", "Address 2:5020/10\nRouteType squish\nMinimize yes\nRouteBegin \"; >>\"\n"
                              "RouteEnd \"; <<\"\nWriteTo dest.cfg\nLink 2:5020/1 c\nDefaultRoute 2:5020/1 World\n" +
                                  extra);
    spit(dir + "/dest.cfg", kDest);
    chmod((dir + "/dest.cfg").c_str(), 0640);
  }

  bool exists(const std::string &name) { return access((dir + "/" + name).c_str(), F_OK) == 0; }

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
  EXPECT_FALSE(exists("dest.cfg.$$$"));
  EXPECT_NE(err.find("\nScanning config file... \nAdjusting routing...\nWriting routing... \nDone - 2 rules for 1 links.\n"),
            std::string::npos)
      << err;
}

TEST_F(RoutixProgram, FailedWriteLeavesTheDestinationWhole) {
  writeSetup();
  EXPECT_EQ(run({}, 64), 1);
  EXPECT_EQ(slurp(dir + "/dest.cfg"), kDest);
  EXPECT_FALSE(exists("dest.cfg.$$$"));
  EXPECT_NE(err.find("\nUnable to write temp file \"dest.cfg.$$$\""), std::string::npos) << err;
  EXPECT_EQ(err.find("Done"), std::string::npos);
}

TEST_F(RoutixProgram, ErrorsLeaveTheDestinationWhole) {
  struct Case {
    const char *extra, *message;
  };
  const Case cases[] = {
      {"RouteFile missing.txt\n", "routix.cfg 9: Unable to open file.\n"},
      {"TempFile /proc/self/nothere\n", "\nUnable to open temp file \"/proc/self/nothere\".\n"},
      {"Trunkway x N 2\n", "routix.cfg 9: Unable to open file.\n"},
      {"TempFile ./dest.cfg\n", "\nUnable to open temp file \"./dest.cfg\".\n"},
  };
  for (const Case &c : cases) {
    writeSetup(c.extra);
    EXPECT_EQ(run({}), 1) << c.extra;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(slurp(dir + "/dest.cfg"), kDest);
    EXPECT_FALSE(exists("dest.cfg.$$$")) << c.extra;
  }
  spit(dir + "/routix.cfg", "Address 2:5020/10\nRouteType squish\nMinimize yes\n");
  EXPECT_EQ(run({"routix.cfg"}), 1);
  EXPECT_NE(err.find("\nMissing \"WriteTo\" keyword."), std::string::npos) << err;
}

TEST_F(RoutixProgram, StaleTemporaryFileAndSymlink) {
  writeSetup("TempFile work.tmp\n");
  spit(dir + "/work.tmp", "stale");
  ASSERT_EQ(run({}), 0) << err;
  EXPECT_FALSE(exists("work.tmp"));
  // A link in place of the temporary file is never followed.
  spit(dir + "/victim", "keep");
  ASSERT_EQ(symlink("victim", (dir + "/work.tmp").c_str()), 0);
  writeSetup("TempFile work.tmp\n");
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(slurp(dir + "/victim"), "keep");
  EXPECT_EQ(slurp(dir + "/dest.cfg"), kDest);
}

TEST_F(RoutixProgram, TemporaryFileOnAnotherFileSystem) {
  struct stat a, b;
  if (stat("/dev/shm", &b) != 0 || stat(dir.c_str(), &a) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at hand";
  std::string temp = "/dev/shm/routix-" + std::to_string(getpid()) + ".tmp";
  writeSetup("TempFile " + temp + "\n");
  ASSERT_EQ(run({}), 0) << err;
  EXPECT_NE(slurp(dir + "/dest.cfg").find("Route Crash"), std::string::npos);
  EXPECT_NE(access(temp.c_str(), F_OK), 0);
}

}  // namespace
