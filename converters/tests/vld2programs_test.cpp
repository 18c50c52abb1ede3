// The seven converters as programs on one shared fixture configuration: golden
// outputs, command lines, usage texts, exit statuses, file modes, and binkd reading
// what vld2binkd writes.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/testsupport.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(FTN_SOURCE_DIR) / "converters/tests/vld2";
const char kBannerTail[] = "/dpmi-djgpp 1.9 2023-02-24";

struct Outcome {
  int status;
  std::string out, err;
};

// Where the child finds /etc/fido: a directory mounted there in a private mount
// namespace over an overlay of /etc, so the machine's /etc stays as it is.
struct FidoEtc {
  fs::path dir;    // mounted on /etc/fido
  fs::path scratch;  // overlay upper and work directories
};

bool mountFidoEtc(const FidoEtc &etc) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  std::string upper = (etc.scratch / "upper").string(), work = (etc.scratch / "work").string();
  std::string options = "lowerdir=/etc,upperdir=" + upper + ",workdir=" + work;
  if (::mount("overlay", "/etc", "overlay", 0, options.c_str()) != 0) return false;
  ::mkdir("/etc/fido", 0755);
  return ::mount(etc.dir.c_str(), "/etc/fido", nullptr, MS_BIND, nullptr) == 0;
}

class Vld2Programs : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *d : {"work", "work/in", "work/pin", "work/out", "work/log", "work/nodelist", "work/box1",
                          "work/box3", "work/msg", "work/files", "work/bbs", "work/tmp"})
      fs::create_directories(dir_ / d);
    fs::copy_file(kFixtures / "fixture.cfg", work("config"));
  }
  void TearDown() override { ASSERT_FALSE(scratch_.remove()); }

  fs::path work(const std::string &name) const { return dir_ / "work" / name; }

  // How a run is made: a file size limit (past it a write fails like on a full disk, or the
  // signal kills the run in the middle of its writing), and a point where the run is held.
  struct RunOptions {
    const FidoEtc *etc = nullptr;
    rlim_t fileLimit = RLIM_INFINITY;
    bool killedAtLimit = false;
    // The run is held where it first creates a file whose name begins with this text,
    // before the file is made, until release().
    const char *holdAt = nullptr;
    std::string tag;  // names its captured standard output and error
  };

  // Runs a converter in work/ with VELDRA naming the fixture, under umask 022.
  Outcome run(const std::string &program, std::vector<std::string> args, const FidoEtc *etc = nullptr) {
    RunOptions options;
    options.etc = etc;
    return run(program, std::move(args), options);
  }
  Outcome run(const std::string &program, std::vector<std::string> args, const RunOptions &options) {
    return finish(start(program, std::move(args), options), options);
  }

  pid_t start(const std::string &program, std::vector<std::string> args, const RunOptions &options) {
    pid_t pid = fork();
    if (pid == 0) {
      if (options.etc && !mountFidoEtc(*options.etc)) _exit(125);
      if (chdir(work("").c_str()) != 0) _exit(126);
      umask(022);
      setenv("VELDRA", work("config").c_str(), 1);
      setenv("TEMP", work("tmp").c_str(), 1);
      setenv("HOME", work("").c_str(), 1);
      int o = open((dir_ / ("stdout" + options.tag)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int e = open((dir_ / ("stderr" + options.tag)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      dup2(e, 2);
      if (options.fileLimit != RLIM_INFINITY) {
        struct rlimit none = {0, 0};
        setrlimit(RLIMIT_CORE, &none);
        signal(SIGXFSZ, options.killedAtLimit ? SIG_DFL : SIG_IGN);
        struct rlimit rl = {options.fileLimit, options.fileLimit};
        setrlimit(RLIMIT_FSIZE, &rl);
      }
      if (options.holdAt && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(124);
      std::string path = std::string(FTN_BIN_DIR) + "/" + program;
      std::string name = program;
      std::vector<char *> argv{name.data()};
      for (auto &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
    if (options.holdAt && !holdAtCreation(pid, options.holdAt)) {
      ADD_FAILURE() << program << " ended without creating " << options.holdAt;
    }
    return pid;
  }

  Outcome finish(pid_t pid, const RunOptions &options) {
    int st = 0;
    waitpid(pid, &st, 0);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), slurp(dir_ / ("stdout" + options.tag)),
            slurp(dir_ / ("stderr" + options.tag))};
  }

  // Follows the traced run's system calls up to the entry of the first open that creates a
  // file whose name begins with prefix, and leaves the run stopped there. False when the run
  // ended first (it has then been reaped).
  static bool holdAtCreation(pid_t pid, const std::string &prefix) {
    int st = 0;
    if (waitpid(pid, &st, 0) != pid || !WIFSTOPPED(st)) return false;  // stopped at its exec
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int signal = 0;
    for (;;) {
      if (ptrace(PTRACE_SYSCALL, pid, nullptr, signal) != 0 || waitpid(pid, &st, 0) != pid) return false;
      if (WIFEXITED(st) || WIFSIGNALED(st)) return false;
      signal = 0;
      if (WSTOPSIG(st) != (SIGTRAP | 0x80)) {
        signal = WSTOPSIG(st);
        continue;
      }
      struct __ptrace_syscall_info info {};
      if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0 || info.op != PTRACE_SYSCALL_INFO_ENTRY)
        continue;
      uint64_t nameAt = 0, flags = 0;
      if (info.entry.nr == SYS_openat) {
        nameAt = info.entry.args[1];
        flags = info.entry.args[2];
#ifdef SYS_open
      } else if (info.entry.nr == SYS_open) {
        nameAt = info.entry.args[0];
        flags = info.entry.args[1];
#endif
      }
      if (!nameAt || !(flags & O_CREAT)) continue;
      if (tracedText(pid, nameAt).rfind(prefix, 0) == 0) return true;
    }
  }

  static std::string tracedText(pid_t pid, uint64_t at) {
    std::string text;
    while (text.size() < 4096) {
      errno = 0;
      long word = ptrace(PTRACE_PEEKDATA, pid, reinterpret_cast<void *>(at + text.size()), nullptr);
      if (errno) break;
      const char *bytes = reinterpret_cast<const char *>(&word);
      for (size_t i = 0; i < sizeof word; ++i) {
        if (!bytes[i]) return text;
        text += bytes[i];
      }
    }
    return text;
  }

  // Lets a held run go on.
  static void release(pid_t pid) { ptrace(PTRACE_DETACH, pid, nullptr, nullptr); }

  // The names in work/ that begin with prefix.
  std::vector<std::string> namesLike(const std::string &prefix) const {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir_ / "work"))
      if (e.path().filename().string().rfind(prefix, 0) == 0) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  FidoEtc fidoEtc(const char *patterns) {
    FidoEtc etc{dir_ / "etc-fido", dir_ / "etc-overlay"};
    fs::create_directories(etc.dir);
    fs::create_directories(etc.scratch / "upper");
    fs::create_directories(etc.scratch / "work");
    if (patterns) spit(etc.dir / "vld2fidogate.cfg", patterns);
    return etc;
  }

  unsigned modeOf(const std::string &name) const {
    struct stat st;
    return ::stat(work(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
  }

  // Compares an output with its golden file; VLD2_UPDATE_GOLDEN=1 rewrites the file.
  void expectGolden(const std::string &name, const std::string &golden) {
    std::string text = slurp(work(name));
    if (const char *update = std::getenv("VLD2_UPDATE_GOLDEN"); update && *update == '1')
      spit(kFixtures / golden, text);
    EXPECT_EQ(text, slurp(kFixtures / golden)) << golden;
  }

  TempDir scratch_{"vld2p-"};
  const fs::path dir_ = scratch_.path();
};

std::string banner(const char *program) { return std::string(program) + kBannerTail; }

// ---------------------------------------------------------------------------
// Golden outputs of the shared fixture

TEST_F(Vld2Programs, SquishWithDefaultFile) {
  fs::copy_file(kFixtures / "squish.def", work("squish.def"));
  spit(work("squish.cfg"), "old lines\n");
  Outcome r = run("vld2squish", {"squish.cfg", "squish.def"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, banner("vld2squish") + "\nGenerating Config-file squish.cfg\n");
  expectGolden("squish.cfg", "squish.golden");
  EXPECT_EQ(modeOf("squish.cfg"), 0644u);
}

TEST_F(Vld2Programs, SquishDashIsStandardOutputOnly) {
  fs::copy_file(kFixtures / "squish.def", work("squish.def"));
  spit(work("-"), "unrelated\n");
  Outcome r = run("vld2squish", {"-", "squish.def"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, slurp(kFixtures / "squish.golden"));
  EXPECT_EQ(slurp(work("-")), "unrelated\n");
  r = run("vld2squish", {"-"});
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(fs::exists(work("-")));
  EXPECT_EQ(r.out, slurp(kFixtures / "squish.golden").substr(slurp(kFixtures / "squish.def").size()));
}

TEST_F(Vld2Programs, Golded) {
  fs::copy_file(kFixtures / "golded.def", work("golded.def"));
  Outcome r = run("vld2golded", {"-c" + work("config").string(), "golded.cfg", "golded.def"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, banner("vld2golded") + "\nGenerating Config-file golded.cfg\n");
  expectGolden("golded.cfg", "golded.golden");
}

TEST_F(Vld2Programs, Aquaed) {
  spit(work("aquaed.cfg"), "old\n");
  Outcome r = run("vld2aquaed", {"-sd", "aquaed.cfg", "aquaed.def"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  expectGolden("aquaed.cfg", "aquaed.golden");
}

TEST_F(Vld2Programs, Korvo) {
  fs::rename(work("config"), work("veldra.cfg"));
  Outcome r = run("vld2korvo", {"korvo.cfg", "veldra.cfg"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, banner("vld2korvo") + "\nGenerating Config-file korvo.cfg\n");
  expectGolden("korvo.cfg", "korvo.golden");
}

TEST_F(Vld2Programs, Tornado) {
  fs::copy_file(kFixtures / "tornado.def", work("tornado.def"));
  Outcome r = run("vld2tornado", {"-mnel", "-FFB", "-s", "-g", "-sc", "-nb", "-ss300", "tornado.ctl", "tornado.def"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  expectGolden("tornado.ctl", "tornado.golden");
  r = run("vld2tornado", {"-me", "-grFido", "-nd", "fido.ctl"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  expectGolden("fido.ctl", "tornado-fido.golden");
}

TEST_F(Vld2Programs, Fidogate) {
  FidoEtc etc = fidoEtc(slurp(kFixtures / "fidogate.patterns").c_str());
  Outcome r = run("vld2fidogate", {"areas"}, &etc);
  if (r.status == 125) GTEST_SKIP() << "vld2fidogate reads /etc/fido: needs root and a private mount namespace";
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  expectGolden("areas", "fidogate.golden");
}

// A pattern list that is missing, or a directory in its place, ends the run before the old
// areas file is touched.
TEST_F(Vld2Programs, FidogateWithoutPatternListKeepsTheOldFile) {
  for (bool directory : {false, true}) {
    FidoEtc etc = fidoEtc(nullptr);
    if (directory) fs::create_directories(etc.dir / "vld2fidogate.cfg");
    spit(work("areas"), "old areas\n");
    Outcome r = run("vld2fidogate", {"areas"}, &etc);
    if (r.status == 125) GTEST_SKIP() << "vld2fidogate reads /etc/fido: needs root and a private mount namespace";
    EXPECT_EQ(r.status, 3) << directory;
    EXPECT_NE(r.out.find("You have to place the file vld2fidogate.cfg into /etc/fido !\n"), std::string::npos);
    EXPECT_EQ(slurp(work("areas")), "old areas\n");
    fs::remove_all(etc.dir);
  }
}

// ---------------------------------------------------------------------------
// Outputs that survive faults: a full disk (a file size limit here), a kill in the middle
// of the writing (the size limit's signal), and parallel runs.

struct FaultCase {
  const char *program;
  std::vector<std::string> args;
  const char *out;
  int failStatus;  // of a run that could not write its output
};

std::vector<FaultCase> faultCases(const std::string &configOption) {
  return {
      {"vld2squish", {"squish.cfg"}, "squish.cfg", 1},
      {"vld2squish", {"squish.cfg", "squish.def"}, "squish.cfg", 1},
      {"vld2golded", {configOption, "golded.cfg"}, "golded.cfg", 1},
      {"vld2golded", {configOption, "golded.cfg", "golded.def"}, "golded.cfg", 1},
      {"vld2tornado", {"-mnel", "tornado.ctl"}, "tornado.ctl", 1},
      {"vld2tornado", {"-mnel", "tornado.ctl", "tornado.def"}, "tornado.ctl", 1},
      {"vld2korvo", {"korvo.cfg"}, "korvo.cfg", 1},
      {"vld2binkd", {"-f", "binkd.inc"}, "binkd.inc", 2},
  };
}

std::string caseName(const FaultCase &c) {
  std::string name = c.program;
  for (const std::string &a : c.args) name += " " + a;
  return name;
}

TEST_F(Vld2Programs, FullDiskOrKillKeepsTheOldOutput) {
  for (const char *def : {"squish.def", "golded.def", "tornado.def"}) fs::copy_file(kFixtures / def, work(def));
  for (const FaultCase &c : faultCases("-c" + work("config").string())) {
    for (bool killed : {false, true}) {
      std::string what = caseName(c) + (killed ? ", killed" : ", disk full");
      spit(work(c.out), "old output\n");
      RunOptions options;
      options.fileLimit = 300;  // above the messages, below every output
      options.killedAtLimit = killed;
      Outcome r = run(c.program, c.args, options);
      EXPECT_EQ(r.status, killed ? 128 + SIGXFSZ : c.failStatus) << what << "\n" << r.out << r.err;
      if (!killed && c.failStatus == 1) {
        EXPECT_NE(r.out.find(std::string("Could not write ") + c.out + "\n"), std::string::npos) << what;
      }
      EXPECT_EQ(slurp(work(c.out)), "old output\n") << what;
      // A failed run removes its unfinished file; a killed one cannot, and leaves it beside.
      if (!killed) {
        EXPECT_EQ(namesLike(c.out), std::vector<std::string>{c.out}) << what;
      }
      for (const std::string &name : namesLike(std::string(c.out) + ".")) fs::remove(work(name));
    }
  }
}

TEST_F(Vld2Programs, FidogateFullDiskKeepsTheOldFile) {
  FidoEtc etc = fidoEtc(slurp(kFixtures / "fidogate.patterns").c_str());
  spit(work("areas"), "old areas\n");
  RunOptions options;
  options.etc = &etc;
  options.fileLimit = 300;
  Outcome r = run("vld2fidogate", {"areas"}, options);
  if (r.status == 125) GTEST_SKIP() << "vld2fidogate reads /etc/fido: needs root and a private mount namespace";
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Could not write areas\n"), std::string::npos);
  EXPECT_EQ(slurp(work("areas")), "old areas\n");
  EXPECT_EQ(namesLike("areas"), std::vector<std::string>{"areas"});
}

// Without -f a run that fails or is killed leaves no file under the name, so the next run
// is not refused; an existing file is still never replaced.
TEST_F(Vld2Programs, BinkdWithoutForceLeavesNoPartFile) {
  for (bool killed : {false, true}) {
    RunOptions options;
    options.fileLimit = 300;
    options.killedAtLimit = killed;
    Outcome r = run("vld2binkd", {"binkd.inc"}, options);
    EXPECT_EQ(r.status, killed ? 128 + SIGXFSZ : 2) << r.err;
    if (!killed) {
      EXPECT_EQ(r.err, "Can't open file 'binkd.inc': File too large!");
    }
    EXPECT_FALSE(fs::exists(work("binkd.inc"))) << killed;
  }
  for (const std::string &name : namesLike("binkd.inc.")) EXPECT_EQ(modeOf(name), 0600u) << name;
  Outcome r = run("vld2binkd", {"binkd.inc"});
  ASSERT_EQ(r.status, 0) << r.err;
  expectGolden("binkd.inc", "binkd.golden");
  EXPECT_EQ(modeOf("binkd.inc"), 0600u);
}

// A second run from start to end while the first is held just before it creates its output:
// each writes its whole output and the last one in place wins, never a mix of the two.
TEST_F(Vld2Programs, ParallelRunsLeaveOneWholeOutput) {
  for (const FaultCase &c : faultCases("-c" + work("config").string())) {
    if (c.args.size() > 2 || std::string(c.program) == "vld2binkd") continue;
    std::string what = caseName(c);
    ASSERT_EQ(run(c.program, c.args).status, 0) << what;
    std::string whole = slurp(work(c.out));
    spit(work(c.out), "old output\n");
    RunOptions first;
    first.holdAt = c.out;
    first.tag = ".first";
    pid_t held = start(c.program, c.args, first);
    RunOptions second;
    second.tag = ".second";
    EXPECT_EQ(run(c.program, c.args, second).status, 0) << what;
    EXPECT_EQ(slurp(work(c.out)), whole) << what;
    release(held);
    Outcome r = finish(held, first);
    EXPECT_EQ(r.status, 0) << what << "\n" << r.out << r.err;
    EXPECT_EQ(slurp(work(c.out)), whole) << what;
    EXPECT_EQ(namesLike(c.out), std::vector<std::string>{c.out}) << what;
  }
}

// A default file that is a directory opens but has nothing to read: it is reported as one
// that cannot be read, and the output is the one written without a default.
TEST_F(Vld2Programs, DefaultThatIsADirectoryIsReported) {
  std::string config = "-c" + work("config").string();
  ASSERT_EQ(run("vld2golded", {config, "plain.cfg"}).status, 0);
  fs::create_directory(work("golded.d"));
  spit(work("golded.cfg"), "old output\n");
  Outcome r = run("vld2golded", {config, "golded.cfg", "golded.d"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Orig. file not found!: Is a directory\n");
  EXPECT_EQ(slurp(work("golded.cfg")), slurp(work("plain.cfg")));
}

TEST_F(Vld2Programs, BinkdConfigAndPasswords) {
  Outcome r = run("vld2binkd", {"binkd.inc"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "Generate binkd config file binkd.inc\n");
  expectGolden("binkd.inc", "binkd.golden");
  EXPECT_EQ(modeOf("binkd.inc"), 0600u);

  r = run("vld2binkd", {"-p", "binkd.inc"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "File 'binkd.inc' exist!");
  EXPECT_EQ(slurp(work("binkd.inc")), slurp(kFixtures / "binkd.golden"));

  r = run("vld2binkd", {"-f", "-p", "binkd.inc"});
  ASSERT_EQ(r.status, 0) << r.err;
  expectGolden("binkd.inc", "binkd-passwords.golden");
  EXPECT_EQ(modeOf("binkd.inc"), 0600u);

  // No name: the text alone on standard output, the progress line on standard error.
  r = run("vld2binkd", {"-c", work("config").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, slurp(kFixtures / "binkd.golden"));
  EXPECT_EQ(r.err, "Generate binkd config file -\n");
}

// ---------------------------------------------------------------------------
// binkd reads the output, inside the least configuration it needs around it: a
// nodeinfo line, and a domain before our address line (ours comes after it).

std::string findBinkd() {
  for (const char *p : {"/usr/sbin/binkd", "/usr/bin/binkd", "/usr/local/sbin/binkd"})
    if (::access(p, X_OK) == 0) return p;
  return "";
}

Outcome runBinkd(const fs::path &dir, const std::string &binkd, const char *config) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int o = open((dir / "binkd.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open((dir / "binkd.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    execl(binkd.c_str(), "binkd", "-d", config, static_cast<char *>(nullptr));
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), slurp(dir / "binkd.stdout"),
          slurp(dir / "binkd.stderr")};
}

TEST_F(Vld2Programs, BinkdParsesTheConfiguration) {
  std::string binkd = findBinkd();
  if (binkd.empty()) GTEST_SKIP() << "binkd is not installed (Debian package binkd; ./run installs it)";
  ASSERT_EQ(run("vld2binkd", {"binkd.inc"}).status, 0);
  spit(work("wrapper.cfg"), "nodeinfo 115200,TCP,BINKP\ndomain w out 2\ninclude binkd.inc\n");
  Outcome r = runBinkd(work(""), binkd, "wrapper.cfg");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string dump = r.out + r.err;
  // Each node with its password and box as binkd read them ("-,-,-": no password).
  for (const char *node : {R"(2:5020/1@w\s+\* secret c \./box1 -)", R"(2:5020/2@w\s+\* sess2 f - -)",
                           R"(2:5020/3@w\s+\* -,-,- c \./box3 -)", R"(2:5020/4@w\s+\* -,-,- f - -)",
                           R"(2:5020/5@w\s+\* -,-,- f - -)", R"(2:5020/9999@w\s+\* -,-,- f - -)",
                           R"(2:5020/9999\.1@w\s+\* -,-,- f - -)"})
    EXPECT_TRUE(std::regex_search(dump, std::regex(node))) << node << "\n" << dump;
  for (const char *want : {"Demo Station", "Testville", "Ann Example", "2:5020/9999.1@w", "minfree"})
    EXPECT_NE(dump.find(want), std::string::npos) << want;
}

TEST_F(Vld2Programs, BinkdParsesThePasswordsFile) {
  std::string binkd = findBinkd();
  if (binkd.empty()) GTEST_SKIP() << "binkd is not installed (Debian package binkd; ./run installs it)";
  ASSERT_EQ(run("vld2binkd", {"-p", "pw.lst"}).status, 0);
  spit(work("wrapper.cfg"),
       "sysname \"x\"\nsysop \"y\"\nlocation \"z\"\nnodeinfo 115200,TCP,BINKP\n"
       "domain fidonet out 2\naddress 2:5020/9999\nlog log/binkd.log\npasswords pw.lst\n");
  Outcome r = runBinkd(work(""), binkd, "wrapper.cfg");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string dump = r.out + r.err;
  for (const char *node : {R"(2:5020/1@fidonet\s+- secret )", R"(2:5020/2@fidonet\s+- sess2 )"})
    EXPECT_TRUE(std::regex_search(dump, std::regex(node))) << node << "\n" << dump;
}

// ---------------------------------------------------------------------------
// Command lines, usage texts and exit statuses

TEST_F(Vld2Programs, ExitStatusesAndMessages) {
  struct Case {
    const char *program;
    std::vector<std::string> args;
    int status;
    const char *inOut;  // expected in standard output (or null)
    const char *inErr;  // expected in standard error (or null)
  } cases[] = {
      {"vld2tornado", {}, 1, "\nUsage:\n   vld2tornado -[command [-command...]] <tornado.ctl> [<default.ctl>]", nullptr},
      {"vld2tornado", {"-mx", "-q"}, 1, "Invalid flag: x\nInvalid option: -q\n\nUsage:", nullptr},
      {"vld2tornado", {"-m", "no/dir/t.ctl"}, 1, "Could not write no/dir/t.ctl\n", nullptr},
      {"vld2fidogate", {}, 1, "   vld2fidogate <FidoGateAreasFileName> [<default.cfg>]\n", nullptr},
      {"vld2golded", {}, 1, "Usage: vld2golded [options] <GoldedConfigFileName>", nullptr},
      {"vld2golded", {"-H", "x.cfg"}, 1, "\t  -sn\t- skip netmail areas\n", nullptr},
      {"vld2golded", {"-snn", "x.cfg"}, 1, nullptr, "this is unknown option: \"-snn\"\n"},
      {"vld2golded", {"-sx", "x.cfg"}, 1, nullptr, "this is unknown option: \"-sx\"\n"},
      {"vld2golded", {"no/dir/g.cfg"}, 1, "Could not write no/dir/g.cfg\n", nullptr},
      {"vld2golded", {"-cmissing.cfg", "g.cfg"}, 1, nullptr, "missing.cfg"},
      {"vld2korvo", {"-h"}, 0, "   (-h  print this message and exit)\n", nullptr},
      {"vld2korvo", {"-a"}, 1, "   vld2korvo  [-a][-sn][-se][-sl][-sb][-sd] <korvoConfigFileName>\n", nullptr},
      {"vld2korvo", {"-x", "k.cfg"}, 1, nullptr, "Unknown option \"-x\", exit\n"},
      {"vld2korvo", {"no/dir/k.cfg"}, 1, "Could not write no/dir/k.cfg\n", nullptr},
      {"vld2aquaed", {"-sx"}, 1, "vld2aquaed [-a][-sn][-se][-sl][-sb][-sd] <aqauedConfigFileName> [<default.cfg>]\n",
       nullptr},
      {"vld2aquaed", {"no/dir/a.cfg"}, 1, "Could not write no/dir/a.cfg\n", nullptr},
      {"vld2squish", {}, 1, nullptr, "   (- as squish.cfg means stdout)\n"},
      {"vld2squish", {"no/dir/s.cfg"}, 1, "Could not write no/dir/s.cfg\n", nullptr},
      {"vld2binkd", {"-h"}, 1, ": veldra to binkd config converter\n\nUsage:\nvld2binkd [-v] [-h] [-c path/to/veldra]",
       nullptr},
      {"vld2binkd", {"-v"}, 1, "vld2binkd/dpmi-djgpp 1.9 2023-02-24\n\n\n", nullptr},
      {"vld2binkd", {"-C"}, 1, "\nwhere\n", "Illegal parameter: -C\n"},
      {"vld2binkd", {"-c"}, 255, "\t-p\tgenerate passwords file\n", "'-c' option require parameter!\n"},
      {"vld2binkd", {"-c", "missing.cfg"}, 1, nullptr, "missing.cfg"},
      {"vld2binkd", {"no/dir/b.inc"}, 2, nullptr, "Can't open file 'no/dir/b.inc': No such file or directory!"},
  };
  for (const Case &c : cases) {
    Outcome r = run(c.program, c.args);
    std::string what = std::string(c.program) + " " + (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(r.status, c.status) << what << "\n" << r.out << r.err;
    if (c.inOut) {
      EXPECT_NE(r.out.find(c.inOut), std::string::npos) << what << "\n" << r.out;
    }
    if (c.inErr) {
      EXPECT_NE(r.err.find(c.inErr), std::string::npos) << what << "\n" << r.err;
    }
  }
}

TEST_F(Vld2Programs, UsageTextsInFull) {
  Outcome r = run("vld2squish", {});
  EXPECT_EQ(r.err, banner("vld2squish") +
                       "\n\nUsage:\n   vld2squish <squish.cfg>|- [<default.cfg>]\n   (- as squish.cfg means stdout)\n"
                       "   (you may read config defaults from default.cfg)\n\nExample:\n"
                       "   vld2squish ~/squish/squish.cfg\n"
                       "   vld2squish - | sed \"\\/var\\/fido\\//u:\\\\\\/gi\" > /etc/fido/squish.cfg\n\n");
  EXPECT_EQ(r.out, "");
  r = run("vld2tornado", {});
  std::istringstream lines(r.out);
  std::string line;
  int padded = 0;
  while (std::getline(lines, line))
    if (line.size() == 65 && line.back() == ' ') ++padded;
  EXPECT_EQ(padded, 20) << r.out;
  r = run("vld2aquaed", {});
  EXPECT_EQ(r.out, banner("vld2aquaed") +
                       "\n\nUsage:\nvld2aquaed [-a][-sn][-se][-sl][-sb][-sd] <aqauedConfigFileName> [<default.cfg>]\n"
                       "   (you may include config defaults from default.cfg)\n   (-a exports areas only)\n"
                       "   (-sn skip netmail areas)\n   (-se skip echomail areas)\n"
                       "   (-sl skip local areas, and so on...)\n\nExample:\n   vld2aquaed ~/aquaed/aquaed.cfg\n\n");
}

TEST_F(Vld2Programs, MissingConfigurationEndsWith69AndBrokenOneWith78) {
  fs::remove(work("config"));
  Outcome r = run("vld2squish", {"-"});
  EXPECT_EQ(r.status, 69);
  EXPECT_NE(r.out.find("Could not find Config-file"), std::string::npos) << r.out;
  spit(work("config"), "address 2:5020/9999\nnosuchkeyword on\n");
  r = run("vld2korvo", {"k.cfg"});
  EXPECT_EQ(r.status, 78);
  EXPECT_NE(r.out.find("Please correct above error(s) first!"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(work("k.cfg")));
  // A configuration that never ends is refused at its first overlong line, not read on.
  r = run("vld2golded", {"-c/dev/zero", "g.cfg"});
  EXPECT_EQ(r.status, 78);
  EXPECT_EQ(r.err, "Line 1 of config /dev/zero is longer than 1048576 bytes, reading of the file stopped!\n");
  EXPECT_FALSE(fs::exists(work("g.cfg")));
}

}  // namespace
