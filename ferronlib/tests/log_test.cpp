// The log writer's line formats and routing, the banner and the aborting allocation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "ferronlib/genverst.h"
#include "ferronlib/log.h"
#include "ferronlib/memory.h"
#include "testsupport/tempdirtest.h"

// Under the address sanitizer a failed huge allocation must come back as null, as it
// does without it, so that the out-of-memory path itself is what the test sees.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// The log settings outlive a test object, so the fixture takes back in TearDown whatever a test
// configured or left open.
class LogTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The logger gets its directory with the trailing slash, and the tests then find the file at
    // dir_ + "/" + name. As a member, the string behind c_str() stays valid until TearDown has
    // replaced that directory with null, whether or not the logger copies it.
    dirSlash_ = dir_ + "/";
    logSetTimeFormat(nullptr);
  }
  void TearDown() override {
    // A test may leave its log open, so the log is stopped first, then the settings are cleared,
    // and the base teardown runs last, while nothing here needs dir_ any more.
    logStop();
    logConfigureRaw(nullptr, 0, nullptr, nullptr);
    logSetTimeFormat(nullptr);
    TempDirTest::TearDown();
  }
  std::string dirSlash_;
};

TEST_F(LogTest, WithoutLogEveryKeyGoesToStdout) {
  testing::internal::CaptureStdout();
  logWrite('Z', "hello %d", 42);
  std::string out = testing::internal::GetCapturedStdout();
  // regex_match has to cover the whole output, so a second line or stray text would fail too. On
  // the screen three blanks follow the time; in the file there are two.
  EXPECT_TRUE(std::regex_match(out, std::regex("Z \\d\\d:\\d\\d:\\d\\d   hello 42\n"))) << out;
}

TEST_F(LogTest, EchoWritesFileFirstAndSkipsUnknownKeys) {
  logConfigureRaw(dirSlash_.c_str(), 1, nullptr, nullptr);
  ASSERT_NE(nullptr, logStart("test.log", "tester"));
  testing::internal::CaptureStdout();
  logWrite('1', "one");
  // Key 'z' must reach neither place: both patterns below leave room for the line "one" only.
  logWrite('z', "lost");
  std::string out = testing::internal::GetCapturedStdout();
  // Stopping ends the file with an empty line, which the file pattern expects, so the file is read
  // only afterwards.
  logStop();
  EXPECT_TRUE(std::regex_match(out, std::regex("1 \\d\\d:\\d\\d:\\d\\d   one\n"))) << out;
  std::string file = slurp(dir_ + "/test.log");
  EXPECT_TRUE(std::regex_match(
      file, std::regex("----------  [A-Z][a-z]{2} \\d\\d [A-Z][a-z]{2} \\d{4}, tester\n"
                       "1 \\d\\d:\\d\\d:\\d\\d  one\n\n")))
      << file;
}

TEST_F(LogTest, OpeningLineCountsTheTimeFormatCharacters) {
  logConfigureRaw(dirSlash_.c_str(), 0, nullptr, nullptr);
  logSetTimeFormat("%H%M%S");
  ASSERT_NE(nullptr, logStart("t.log", "app"));
  logStop();
  std::string file = slurp(dir_ + "/t.log");
  // The dashes are as many as the time's characters plus two: six for this format give eight,
  // where the default hh:mm:ss gives ten.
  EXPECT_EQ(0u, file.find("-------- ")) << file;
  EXPECT_NE('-', file[9]);
}

TEST_F(LogTest, FileNameRules) {
  // With no directory set, a bare name has nowhere to go and logStart returns null, as it does for
  // an empty name and for a file it cannot open.
  logConfigureRaw(nullptr, 0, nullptr, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(nullptr, logStart("bare.log", "app"));
  EXPECT_EQ(nullptr, logStart("", "app"));
  EXPECT_EQ(nullptr, logStart((dir_ + "/missing/x.log").c_str(), "app"));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("LogFileDir not defined, log into screen instead\n"));
  EXPECT_NE(std::string::npos, err.find("Logfile not defined, log into screen instead\n"));
  EXPECT_NE(std::string::npos, err.find("Cannot open log '" + dir_ + "/missing/x.log': "));
  // A name with a separator ignores the directory.
  logConfigureRaw("/nonexistent/", 0, nullptr, nullptr);
  // The configured directory does not exist, so this could not open if the directory were put in
  // front of the name.
  EXPECT_NE(nullptr, logStart((dir_ + "/direct.log").c_str(), "app"));
}

struct BannerCase {
  unsigned major, minor, patch, branch;
  const char *date;
  const char *banner;
  const char *warning;  // empty when the numbering is fine
};

// Branches 2 and 3 print all three numbers and warn about an odd minor. Branches 0 and 1 print
// major.minor and the date without the patch, and here 1 warns about an even minor while 0 accepts
// it. A warning never stops the banner from being built.
TEST(GenVersionStr, FormsAndNumberingRules) {
  const BannerCase cases[] = {
      {1, 2, 3, 2, "", "X/dpmi-djgpp 1.2.3-sta", ""},
      {1, 3, 3, 2, "", "X/dpmi-djgpp 1.3.3-sta", "minor value for stable branch must be even!"},
      {1, 4, 0, 3, "", "X/dpmi-djgpp 1.4.0-rel", ""},
      {1, 5, 0, 3, "", "X/dpmi-djgpp 1.5.0-rel", "minor value for release branch must be even!"},
      {1, 9, 0, 1, "2026-01-01", "X/dpmi-djgpp 1.9 2026-01-01", ""},
      {1, 8, 1, 1, "d", "X/dpmi-djgpp 1.8 d", "current branch must be odd!"},
      {1, 8, 1, 0, "d", "X/dpmi-djgpp 1.8 d", ""},
  };
  for (const auto &c : cases) {
    testing::internal::CaptureStderr();
    char *banner = GenVersionStr("X", c.major, c.minor, c.patch, c.branch, c.date);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(c.banner, banner);
    free(banner);
    // A row without a warning demands a completely silent stderr, not just the absence of a known
    // text.
    if (*c.warning)
      EXPECT_NE(std::string::npos, err.find(c.warning)) << err;
    else
      EXPECT_EQ("", err);
  }
  // A single call with an even minor on branch 1 reports from two places, so both positions must
  // show up in the same capture.
  testing::internal::CaptureStderr();
  free(GenVersionStr("X", 1, 8, 1, 1, "d"));
  std::string both = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, both.find("../src/genverst:208: illegal usage"));
  EXPECT_NE(std::string::npos, both.find("../src/genverst:215: illegal usage"));
}

TEST(AllocOrDieDeathTest, OutOfMemoryLogsAtLevelNineAndAborts) {
  // No allocator can supply half the address space. This first check only asks that the process
  // dies; the next one pins the signal and the logged text.
  EXPECT_DEATH(allocOrDie(SIZE_MAX / 2), "");
  EXPECT_EXIT(
      {
        // The message goes to stdout; send it to stderr so the death test sees it.
        dup2(2, 1);
        allocOrDie(SIZE_MAX / 2);
      },
      testing::KilledBySignal(SIGABRT), "9 .*out of memory");
}

}  // namespace
