// fecfg2vld as a program: exit statuses, messages, the output file's place and
// mode, and the demo's fastecho.cfg kept equal to the fixture it comes from.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "converters/tests/fecfgfix.h"
#include "converters/vldwrite.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;

namespace {

// Runs the built fecfg2vld binary in a scratch directory and checks what it leaves behind. The
// fixture's run forks, sends both output streams to files and executes the program in work/, where
// the tests have put the input with spitBytes. The expected text comes from expectedText, which
// calls the same reader and writer inside the test process, so the comparison covers the program's
// handling of files and not the wording of the configuration. The demo test does without the
// fixture.
void spitBytes(const fs::path &p, const std::vector<uint8_t> &bytes) { spit(p, bytes.data(), bytes.size()); }

struct Outcome {
  int status;
  std::string out, err;
};

class Fecfg2vld : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(dir_ / "work"); }
  void TearDown() override { ASSERT_FALSE(scratch_.remove()); }

  // Runs the program in work/ under a umask of 0, so that only the program
  // decides the output's mode.
  Outcome run(std::vector<std::string> args) {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir((dir_ / "work").c_str()) != 0) _exit(126);
      umask(0);
      // The two capture files lie outside work/, so they do not turn up in workFiles.
      int o = open((dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int e = open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      dup2(e, 2);
      std::vector<char *> argv;
      std::string prog = FTN_BIN_DIR "/fecfg2vld";
      // The program gets its full path as argv[0], while the usage text expected below shows just
      // the base name.
      argv.push_back(prog.data());
      for (auto &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(prog.c_str(), argv.data());
      // Reached when execv fails. _exit skips the exit handlers and the buffered output that the
      // child inherited from the test process.
      _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // A signal counts as 128 plus its number, so a crash with signal 11 gives 139 and cannot pass
    // for one of the statuses expected here.
    Outcome r{WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), slurp(dir_ / "stdout"), slurp(dir_ / "stderr")};
    return r;
  }
  fs::path work(const char *name) const { return dir_ / "work" / name; }
  std::vector<std::string> workFiles() const {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir_ / "work")) names.push_back(e.path().filename());
    // Directory order is unspecified, so the names are sorted for comparison with a fixed list.
    // Such a comparison also shows a temporary file left behind.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay above dir_: members are initialised in the order of their declaration, and dir_
  // takes its path from scratch_.
  TempDir scratch_{"fecfg2vld-"};
  const fs::path dir_ = scratch_.path();
};

std::string expectedText(const char *outName) {
  std::vector<uint8_t> bytes = fecfgfix::build(fecfgfix::sample());
  FILE *f = fmemopen(bytes.data(), bytes.size(), "rb");
  Fe146Setup setup;
  std::string message;
  EXPECT_EQ(readFe146Setup(f, "x", &setup, &message), FE_READ_OK);
  std::fclose(f);
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  writeVeldraConfig(out, setup, outName);
  // open_memstream brings text and size up to date on a flush or close, so they may be read only
  // after this line.
  std::fclose(out);
  std::string s(text, size);
  std::free(text);
  return s;
}

TEST_F(Fecfg2vld, NoArgumentShowsUsage) {
  Outcome r = run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("fecfg2vld/"), std::string::npos) << "banner";
  EXPECT_NE(r.err.find("\nUsage:\n\tfecfg2vld [path]fastecho.cfg [output file]\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(Fecfg2vld, WritesTheDefaultOutputPrivately) {
  spitBytes(work("fastecho.cfg"), fecfgfix::build(fecfgfix::sample()));
  Outcome r = run({"fastecho.cfg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Writing qtx_temp.cfg. Please manually check this file!\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(slurp(work("qtx_temp.cfg")), expectedText("qtx_temp.cfg"));
  EXPECT_EQ(fs::status(work("qtx_temp.cfg")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(workFiles(), (std::vector<std::string>{"fastecho.cfg", "qtx_temp.cfg"}));
}

TEST_F(Fecfg2vld, ReplacesAnOlderOutputWhole) {
  spitBytes(work("fe.cfg"), fecfgfix::build(fecfgfix::sample()));
  {
    std::ofstream old(work("out.vld"));
    old << "old text\n";
  }
  // The older file gets mode 0744, so an output that kept that mode would fail the permission
  // check below.
  fs::permissions(work("out.vld"), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  // The drive prefix is skipped when the input is opened, so this reads fe.cfg in work/.
  Outcome r = run({"C:fe.cfg", "out.vld"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(work("out.vld")), expectedText("out.vld"));
  EXPECT_EQ(fs::status(work("out.vld")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
      << "the passwords are not left readable by others";
  EXPECT_EQ(workFiles(), (std::vector<std::string>{"fe.cfg", "out.vld"}));
}

TEST_F(Fecfg2vld, FailuresAndTheirStatuses) {
  std::vector<uint8_t> good = fecfgfix::build(fecfgfix::sample());
  std::vector<uint8_t> rev5 = good;
  fecfgfix::putU16(rev5, 0, 5);
  // One byte less than the counts require, so the file is refused before any table is read.
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  std::vector<uint8_t> hugeBlock = good;
  // Patches the size of the first extension block, which then runs past the extension data and is
  // refused before memory is reserved for it.
  fecfgfix::putU32(hugeBlock, 4644 + 2, 0x7FFFFFFF);
  spitBytes(work("good.cfg"), good);
  spitBytes(work("rev5.cfg"), rev5);
  spitBytes(work("cut.cfg"), cut);
  spitBytes(work("huge.cfg"), hugeBlock);
  {
    std::ofstream keep(work("keep.vld"));
    keep << "keep me\n";
  }
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // the whole of standard error, or its start when it ends in "..."
  } const cases[] = {
      {{"missing.cfg", "keep.vld"}, 2, "\nCan't open missing.cfg file.\n"},
      {{"rev5.cfg", "keep.vld"}, 4, "rev5.cfg file is not fastecho.cfg 1.46\n"},
      {{"cut.cfg", "keep.vld"}, 4, "cut.cfg file seems to be currupt (exp ..."},
      {{"huge.cfg", "keep.vld"}, 4, "huge.cfg file seems to be currupt (exp ..."},
      {{"good.cfg", "no/such/dir/out.vld"}, 3, "\nCan't open no/such/dir/out.vld file\n"},
  };
  for (const Case &k : cases) {
    Outcome r = run(k.args);
    EXPECT_EQ(r.status, k.status) << k.args[0];
    if (k.err.ends_with("..."))
      EXPECT_EQ(r.err.rfind(k.err.substr(0, k.err.size() - 3), 0), 0u) << r.err;
    else
      EXPECT_EQ(r.err, k.err);
    // The program prints its "Writing" line after the output has been opened, and none of these
    // cases gets that far.
    EXPECT_EQ(r.out, "") << k.args[0];
    EXPECT_EQ(slurp(work("keep.vld")), "keep me\n") << "a failed run leaves the old output";
  }
  EXPECT_EQ(workFiles(),
            (std::vector<std::string>{"cut.cfg", "good.cfg", "huge.cfg", "keep.vld", "rev5.cfg"}));
}

// The demo's file is the sample fixture; FECFG_WRITE_DEMO=1 rewrites it.
TEST(Fecfg2vldDemo, DemoFileIsTheSampleFixture) {
  const fs::path demo = FTN_SOURCE_DIR "/demo/fastecho/fastecho.cfg";
  std::vector<uint8_t> bytes = fecfgfix::build(fecfgfix::sample());
  // Rewriting comes before the read below, so a run that rewrites the demo compares the new file.
  if (const char *w = std::getenv("FECFG_WRITE_DEMO"); w && std::string(w) == "1") spitBytes(demo, bytes);
  const std::string have = slurp(demo);
  // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure text, which gives
  // the two sizes instead.
  EXPECT_TRUE(have == std::string(bytes.begin(), bytes.end()))
      << demo << " differs from the fixture (" << have.size() << " against " << bytes.size()
      << " bytes); rerun with FECFG_WRITE_DEMO=1";
}

}  // namespace
