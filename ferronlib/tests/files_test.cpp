// File tests, directory creation and scan, region locks between two processes,
// resizing open files and millisecond timing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "ferronlib/tests/lockholder.h"
#include "ferronlib/dirscan.h"
#include "ferronlib/fexist.h"
#include "ferronlib/filesize.h"
#include "ferronlib/locking.h"
#include "ferronlib/mstimer.h"
#include "testsupport/tempdirtest.h"

// Counts the lock attempts the library makes, so that the retry rules are checked by
// number and not by a clock that a loaded machine stretches. Every call passes
// through to the kernel unchanged.
static std::atomic<int> lockAttempts{0};
// A definition in the test program takes precedence over the one in the C library, so the
// library's calls arrive here. The argument is read as a long, which on 64-bit Linux can carry an
// int or a pointer, and syscall goes to the kernel without coming back through this function.
extern "C" int fcntl(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  long arg = va_arg(args, long);
  va_end(args);
  // The command counts whatever lock type it carries, so the tests set the counter to 0 right
  // before the call they measure.
  if (cmd == F_OFD_SETLK) ++lockAttempts;
  return static_cast<int>(syscall(SYS_fcntl, fd, cmd, arg));
}

namespace {

class TempDir : public TempDirTest {
 protected:
  // Creates the file or replaces its content. A failed ASSERT leaves only this helper, and the
  // calling test goes on.
  void makeFile(const std::string &name, const std::string &content = "x") const {
    int fd = open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(static_cast<ssize_t>(content.size()), write(fd, content.data(), content.size()));
    close(fd);
  }
};

// ---- file tests and makeDirPath ----

using FileTests = TempDir;

// fileExists answers for regular files only: a directory and /dev/null both give 0 although the
// paths are there.
TEST_F(FileTests, TellFilesFromDirectoriesAndMissingPaths) {
  makeFile("data", std::string(1234, 'a'));
  mkdir(path("sub").c_str(), 0755);
  struct Case {
    std::string path;
    int exists, isDir;
    // -1 is the real answer for a missing file; -2 is only a mark in this table that the length is
    // not checked.
    int64_t length;
  } cases[] = {
      {path("data"), 1, 0, 1234},
      {"C:" + path("data"), 1, 0, 1234},  // the emulated drive stands for the root
      {path("sub"), 0, 1, -2},
      {path("missing"), 0, 0, -1},
      {"/dev/null", 0, 0, -2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.exists, fileExists(c.path.c_str()));
    EXPECT_EQ(c.isDir, isDirectory(c.path.c_str()));
    if (c.length != -2) {
      EXPECT_EQ(c.length, fileLength(c.path.c_str()));
    }
  }
  EXPECT_EQ(0, fileExists(nullptr));
  EXPECT_EQ(-1, fileModTime(path("missing").c_str()));
  struct stat st;
  ASSERT_EQ(0, stat(path("data").c_str(), &st));
  EXPECT_EQ(st.st_mtime, fileModTime(path("data").c_str()));
}

TEST_F(FileTests, MakeDirPathCreatesOnlyWhatIsMissing) {
  ASSERT_EQ(0, mkdir(path("a").c_str(), 0755));
  makeFile("a/keep");
  EXPECT_EQ(0, makeDirPath((path("a/b") + "/").c_str()));
  EXPECT_EQ(1, isDirectory(path("a/b").c_str()));
  EXPECT_EQ(1, fileExists(path("a/keep").c_str()));
  // Without a trailing separator the last component is a directory as well.
  EXPECT_EQ(0, makeDirPath(path("a/b/c/d").c_str()));
  EXPECT_EQ(1, isDirectory(path("a/b/c/d").c_str()));
  // DOS separators and a drive letter, as configuration files written on DOS carry them.
  std::string dos = "C:" + dir_ + "\\x\\y\\";
  EXPECT_EQ(0, makeDirPath(dos.c_str()));
  EXPECT_EQ(1, isDirectory(path("x/y").c_str()));
  // A directory that is already there counts as success.
  EXPECT_EQ(0, makeDirPath(dir_.c_str()));
}

// A regular file in the way is an error and stays as it is, whether it is the last component or
// one in the middle.
TEST_F(FileTests, MakeDirPathFailsOnFilesAndEmptyPaths) {
  makeFile("plain");
  EXPECT_EQ(1, makeDirPath(path("plain/sub/").c_str()));
  EXPECT_EQ(0, isDirectory(path("plain/sub").c_str()));
  EXPECT_EQ(1, fileExists(path("plain").c_str()));
  EXPECT_EQ(1, makeDirPath(path("plain").c_str()));
  EXPECT_EQ(1, makeDirPath(""));
  EXPECT_EQ(1, makeDirPath(nullptr));
}

// ---- directory scan ----

class DirScanTest : public TempDir {
 protected:
  // The base class goes first, since the entries are created below its directory.
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char *name : {"1.MSG", "2.msg", "12.msg", "readme", "notes.txt", ".hidden", "msg"})
      makeFile(name);
    ASSERT_EQ(0, mkdir(path("sub").c_str(), 0755));
    // The pipe matches *.msg but is neither a regular file nor a directory. No expected list names
    // it, so the scan has to pass over it.
    ASSERT_EQ(0, mkfifo(path("pipe.msg").c_str(), 0644));
  }
  std::vector<std::string> scan(const std::string &pattern, int attributes) {
    std::vector<std::string> names;
    DirScan *s = dirScanFirst(pattern.c_str(), attributes);
    if (!s) return names;
    // dirScanFirst already delivers a match, so the name is taken before the first dirScanNext.
    // Each name is copied because the next step works on the same record.
    do names.emplace_back(s->name);
    while (dirScanNext(s) == 0);
    // Asking again after the end must give -1 once more.
    EXPECT_EQ(-1, dirScanNext(s));
    dirScanClose(s);
    // The order of directory entries depends on the file system, so only sorted lists can be
    // compared.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DirScanTest, WildcardsAndAttributeMaskFollowDos) {
  using V = std::vector<std::string>;
  struct Case {
    std::string pattern;
    int attributes;
    V expected;
  } cases[] = {
      {"/*.msg", 0, {"1.MSG", "12.msg", "2.msg"}},
      {"/?.MsG", 0, {"1.MSG", "2.msg"}},
      {"/*.*", 0, {"1.MSG", "12.msg", "2.msg", "msg", "notes.txt", "readme"}},
      {"/*", 0, {"1.MSG", "12.msg", "2.msg", "msg", "notes.txt", "readme"}},
      {"/*", DOS_ATTR_HIDDEN, {".hidden", "1.MSG", "12.msg", "2.msg", "msg", "notes.txt", "readme"}},
      {"/s*", DOS_ATTR_DIRECTORY, {"sub"}},
      {"/.*", DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN, {".", "..", ".hidden"}},
      {"/README", 0, {"readme"}},
      {"/msg.*", 0, {"msg"}},
      {"/*.zip", 0, {}},
      {"/", 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(c.expected, scan(dir_ + c.pattern, c.attributes));
  }
  EXPECT_EQ((V{"1.MSG", "12.msg", "2.msg"}), scan("C:" + dir_ + "\\*.msg", 0));
  EXPECT_EQ(V{}, scan(path("nodir/*.*"), 0));
}

TEST_F(DirScanTest, EntryFieldsComeFromStatInDosForm) {
  makeFile("big.dat", std::string(70000, 'z'));
  struct tm when {};
  when.tm_year = 2021 - 1900;
  when.tm_mon = 5;
  when.tm_mday = 15;
  when.tm_hour = 13;
  when.tm_min = 45;
  when.tm_sec = 31;
  // A negative value lets mktime work out whether daylight saving time applies to that local time.
  when.tm_isdst = -1;
  struct timespec times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, path("big.dat").c_str(), times, 0));
  // Taking away the write permission is what makes the read-only attribute appear below.
  ASSERT_EQ(0, chmod(path("big.dat").c_str(), 0444));

  DirScan *s = dirScanFirstFile(path("BIG.DAT").c_str());
  ASSERT_NE(nullptr, s);
  // The search was made in capitals, but the entry carries the name as the file system spells it.
  EXPECT_STREQ("big.dat", s->name);
  EXPECT_EQ(70000u, s->size);
  EXPECT_EQ(DOS_ATTR_ARCHIVE | DOS_ATTR_READONLY, s->attribute);
  // Years count from 1980 and months from 1, so 2021 is stored as 41 and June as 6, together
  // 0x52CF.
  EXPECT_EQ((41 << 9) | (6 << 5) | 15, s->date);
  // Seconds are stored halved: 31 becomes 15 and the odd second is lost, which gives 0x6DAF.
  EXPECT_EQ((13 << 11) | (45 << 5) | 15, s->time);
  dirScanClose(s);

  // Before 1980 DOS has no date; the scan pins it to the first day it knows.
  struct timespec old[2] = {{86400 * 365, 0}, {86400 * 365, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, path("readme").c_str(), old, 0));
  s = dirScanFirstFile(path("readme").c_str());
  ASSERT_NE(nullptr, s);
  // 365 days after the start of 1970 is 1 January 1971; it comes out as year 0, month 1, day 1.
  EXPECT_EQ((0 << 9) | (1 << 5) | 1, s->date);
  EXPECT_EQ(0, s->time);
  dirScanClose(s);

  s = dirScanFirst(path("sub").c_str(), DOS_ATTR_DIRECTORY);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(DOS_ATTR_DIRECTORY, s->attribute);
  dirScanClose(s);
}

TEST(DirScanNull, NullScanIsHarmless) {
  EXPECT_EQ(-1, dirScanNext(nullptr));
  dirScanClose(nullptr);
  EXPECT_EQ(nullptr, dirScanFirst(nullptr, 0));
}

// ---- region locks between two processes ----

class LockTest : public TempDir {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    makeFile("base.sqd", std::string(100, '\0'));
    file_ = path("base.sqd");
    fd_ = open(file_.c_str(), O_RDWR);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    close(fd_);
    TempDirTest::TearDown();
  }
  std::string file_;
  int fd_ = -1;
};

TEST_F(LockTest, TimedLockGivesUpAfterTenAttemptsPerSecondPlusOne) {
  LockHolder holder(file_, 0, 1);
  ASSERT_TRUE(holder.locked());
  MsTimer t;
  msTimerStart(&t);
  lockAttempts = 0;
  // Two seconds at ten attempts each, plus the one at the start, make 21.
  EXPECT_EQ(-1, lockRegionTimed(fd_, 0, 1, 2));
  EXPECT_EQ(21, lockAttempts.load());
  EXPECT_GE(msTimerElapsed(&t), 2000);  // 20 waits of 100 ms between the attempts

  lockAttempts = 0;
  // A negative time means a single attempt without waiting.
  EXPECT_EQ(-1, lockRegionTimed(fd_, 0, 1, -1));
  EXPECT_EQ(1, lockAttempts.load());
  // Bytes 0 to 49 include the held byte 0, while the range on the next line covers bytes 1 to 10.
  EXPECT_EQ(-1, lockRegion(fd_, 0, 50));  // overlaps the held byte
  EXPECT_EQ(0, lockRegion(fd_, 1, 10));   // does not
  EXPECT_EQ(0, unlockRegion(fd_, 1, 10));

  holder.release();
  EXPECT_EQ(0, lockRegionTimed(fd_, 0, 1, -1));
  EXPECT_EQ(0, unlockRegion(fd_, 0, 1));
}

TEST_F(LockTest, ZeroSecondsWaitsUntilTheHolderLetsGo) {
  LockHolder holder(file_, 0, 1, 300);
  ASSERT_TRUE(holder.locked());
  MsTimer t;
  msTimerStart(&t);
  EXPECT_EQ(0, lockRegionTimed(fd_, 0, 1, 0));
  // The bound lies below the holder's 300 ms because its time may have begun before this timer was
  // started.
  EXPECT_GE(msTimerElapsed(&t), 250);
  // Now this descriptor holds it, and another process is kept out.
  LockHolder second(file_, 0, 1);
  EXPECT_FALSE(second.locked());
}

TEST_F(LockTest, LocksBelongToTheDescriptorAsOnDos) {
  ASSERT_EQ(0, lockRegion(fd_, 10, 5));
  // A second open of the same file in the same process conflicts with the first. Classic POSIX
  // locks belong to the process and would let both through.
  int other = open(file_.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  EXPECT_EQ(-1, lockRegion(other, 12, 1));
  EXPECT_EQ(0, unlockRegion(fd_, 10, 5));
  EXPECT_EQ(0, lockRegion(other, 12, 1));
  close(other);
  // A read-only descriptor can still lock, and keeps writers out.
  int reader = open(file_.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(0, lockRegion(reader, 40, 2));
  EXPECT_EQ(-1, lockRegion(fd_, 41, 1));
  close(reader);
  // Closing the reader dropped its lock on bytes 40 and 41, so the range that was refused before
  // is free.
  EXPECT_EQ(0, lockRegion(fd_, 41, 1));
}

TEST_F(LockTest, BadRangesAndDescriptorsFail) {
  // A zero length would lock to the end of the file on Linux.
  EXPECT_EQ(-1, lockRegion(fd_, 0, 0));
  EXPECT_EQ(-1, lockRegion(fd_, -1, 1));
  EXPECT_EQ(-1, lockRegion(-1, 0, 1));
  EXPECT_EQ(-1, unlockRegion(fd_, 0, 0));
  // Waiting cannot mend these, so even the waiting forms give up at once.
  EXPECT_EQ(-1, lockRegionRetry(-1, 0, 1));
  // With 0 seconds a mistaken retry would hang the test for good; with 5 seconds below it would
  // show on the timer.
  EXPECT_EQ(-1, lockRegionTimed(fd_, 0, 0, 0));
  MsTimer t;
  msTimerStart(&t);
  EXPECT_EQ(-1, lockRegionTimed(fd_, 0, 0, 5));
  EXPECT_LT(msTimerElapsed(&t), 1000);
  LockHolder holder(file_, 0, 1);
  EXPECT_TRUE(holder.locked());  // nothing was left locked by the failures
  EXPECT_EQ(1, isShareResident());
}

// ---- resizing ----

TEST_F(FileTests, ResizeKeepsThePositionAndReportsFailure) {
  makeFile("idx", std::string(100, 'i'));
  int fd = open(path("idx").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(50, lseek(fd, 50, SEEK_SET));
  // The position stays at 50 while the file shrinks to 10, grows to 200 and becomes empty, so
  // twice it lies beyond the end.
  for (int64_t size : {10, 200, 0}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(0, resizeOpenFile(fd, size));
    EXPECT_EQ(size, fileLength(path("idx").c_str()));
    EXPECT_EQ(50, lseek(fd, 0, SEEK_CUR));
  }
  EXPECT_EQ(-1, resizeOpenFile(fd, -1));
  close(fd);
  // This has to come before the next open, which could be given the same descriptor number.
  EXPECT_EQ(-1, resizeOpenFile(fd, 10));
  int ro = open(path("idx").c_str(), O_RDONLY);
  EXPECT_EQ(-1, resizeOpenFile(ro, 10));
  // The length is still 0 from the last round of the loop, so the refused calls changed nothing.
  EXPECT_EQ(0, fileLength(path("idx").c_str()));
  close(ro);
}

// ---- timing ----

TEST(MsTimerTest, ElapsedCountsAcrossSecondBoundaries) {
  MsTimer t;
  msTimerStart(&t);
  sleepMs(120);
  int elapsed = msTimerElapsed(&t);
  EXPECT_GE(elapsed, 120);
  // The upper bound is loose, as a loaded machine may wake the sleeper late.
  EXPECT_LT(elapsed, 400);

  // A start at 900 ms of the previous second: the millisecond part goes negative.
  MsTimer now;
  msTimerStart(&now);
  MsTimer start{now.seconds - 1, 900};
  int e = msTimerElapsed(&start);
  // If now stands at 200 ms, the seconds differ by 1 and the milliseconds by -700, which must add
  // up to 300.
  int expected = 1000 + static_cast<int>(now.milliseconds) - 900;
  EXPECT_GE(e, expected);
  EXPECT_LT(e, expected + 100);
}

}  // namespace
