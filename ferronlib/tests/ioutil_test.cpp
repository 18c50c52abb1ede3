// File and process helpers: stream words and strings, home and path splitting, copy
// and move of files, command runs, lock files and command templates.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ferronlib/ioutil.h"
#include "ferronlib/locking.h"
#include "ferronlib/mstimer.h"
#include "testsupport/tempdirtest.h"

namespace {

// Checks file, stream and process helpers against real temporary files, child processes and lock
// files, comparing not only return values but also what remains on disk. File tests lay down input
// with put(), call a helper, then read the result back and list the directory, so a leftover
// partial file shows up as an extra name. The copy and lock tests use this fixture under alias
// names, and the spawn tests extend it with a recording script. Helpers that log are run between a
// capture start and its matching get. Only one capture per stream can be open, so each must be
// closed before the next begins.
class IoTest : public TempDirTest {
 protected:
  // The temporary stream is destroyed at the end of its statement, so the content is flushed and
  // closed before chmod. The explicit chmod is needed because the mode given to a newly created
  // file is cut by the umask.
  void put(const std::string &name, const std::string &content, mode_t mode = 0644) const {
    std::string p = path(name);
    std::ofstream(p, std::ios::binary) << content;
    chmod(p.c_str(), mode);
  }
  // Hidden names are listed too, so stray temporary files cannot go unnoticed. ls sorts its
  // output, which is why expected lists are written in alphabetical order. The directory name must
  // hold no single quote, since it is quoted for the shell.
  std::vector<std::string> entries() const {
    std::string cmd = "ls -A '" + dir_ + "'";
    FILE *ls = popen(cmd.c_str(), "r");
    std::vector<std::string> names;
    char line[512];
    while (fgets(line, sizeof line, ls)) {
      // strcspn yields the full length when there is no newline, so an unterminated last line is
      // kept whole.
      line[strcspn(line, "\n")] = '\0';
      names.emplace_back(line);
    }
    pclose(ls);
    return names;
  }
};

// Writes by length, so embedded NULs survive, and rewinds so that reading starts at the first
// byte. The caller must fclose the stream, which also deletes the temporary file.
FILE *streamOf(const std::string &bytes) {
  FILE *f = tmpfile();
  fwrite(bytes.data(), 1, bytes.size(), f);
  rewind(f);
  return f;
}

// ---- stream input and output ----

TEST(StreamTest, WordsAreLittleEndianAndShortInputIsEof) {
  FILE *f = tmpfile();
  EXPECT_EQ(0, writeWordLE(f, 0x1234));
  EXPECT_EQ(0, writeWordLE(f, 0xABCDEF));  // only bits 0..15 are written
  EXPECT_EQ(0, writeWordLE(f, 0x00FF));
  fputc(0x7F, f);
  rewind(f);
  // The raw bytes are compared before readWordLE is tried. A writer and reader that both swapped
  // the bytes would still agree with each other.
  char raw[7] = {};
  ASSERT_EQ(7u, fread(raw, 1, 7, f));
  EXPECT_EQ(0, memcmp(raw, "\x34\x12\xEF\xCD\xFF\x00\x7F", 7));
  rewind(f);
  EXPECT_EQ(0x1234, readWordLE(f));
  EXPECT_EQ(0xCDEF, readWordLE(f));
  EXPECT_EQ(0x00FF, readWordLE(f));
  EXPECT_EQ(EOF, readWordLE(f));  // one byte left
  fclose(f);
}

TEST(StreamTest, ReadZStringStopsAtNulEndOrFullBuffer) {
  // The result is the number of characters stored plus one for the terminator; skipped characters
  // do not count, so "a\r\nb" with "\r\n" skipped gives "ab" and 3. A NUL that ends the string is
  // consumed, but a full buffer stops the reading at once: size 4 on "abcdef" stores "abc" and
  // leaves 'd' as the next byte. Size 1 stores only the terminator and reads nothing.
  struct Case {
    std::string bytes;
    int size;
    const char *skip;
    std::string text;
    int result;
    int next;  // the byte read after it, EOF at the end
  } cases[] = {
      {std::string("abcdef\0", 7), 4, nullptr, "abc", 4, 'd'},
      {std::string("ab\0cd", 5), 4, nullptr, "ab", 3, 'c'},
      {std::string("a\r\nb\0z", 6), 10, "\r\n", "ab", 3, 'z'},
      {std::string("a\r\nb\0z", 6), 10, "", "a\r\nb", 5, 'z'},
      {"xy", 10, nullptr, "xy", 3, EOF},
      {"xy", 1, nullptr, "", 1, 'x'},
      {"", 10, nullptr, "", 1, EOF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    FILE *f = streamOf(c.bytes);
    char buf[16];
    // Filled with a visible character so that the terminator has to come from readZString, not
    // from memory that happened to be zero.
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(c.result, readZString(buf, c.size, f, c.skip));
    EXPECT_EQ(c.text, std::string(buf));
    EXPECT_EQ(c.next, fgetc(f));
    fclose(f);
  }
}

// ---- paths ----

TEST(PathTest, SubstituteHomeOnlyForTildeAlone) {
  const char *saved = getenv("HOME");
  // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
  std::string keep = saved ? saved : "";
  setenv("HOME", "/home/u", 1);
  // The tilde is replaced only at the start and only when a slash, a backslash or the end follows
  // it, so "~bob/mail" keeps its text.
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"~/mail", "/home/u/mail"}, {"~", "/home/u"},     {"~\\mail", "/home/u\\mail"},
      {"~bob/mail", "~bob/mail"}, {"a/~/b", "a/~/b"}, {"", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    // The input must be a heap block: the test frees only the returned pointer, which is either
    // this same block or its replacement.
    char *in = strdup(c.in);
    char *out = substituteHome(in);
    EXPECT_STREQ(c.out, out);
    if (strcmp(c.in, c.out) == 0) {
      EXPECT_EQ(in, out);  // unchanged means the same block
    }
    free(out);
  }
  // With HOME unset there is nothing to insert, and the very same block must come back.
  unsetenv("HOME");
  char *in = strdup("~/mail");
  EXPECT_EQ(in, substituteHome(in));
  free(in);
  EXPECT_EQ(nullptr, substituteHome(nullptr));
  if (saved) setenv("HOME", keep.c_str(), 1);
}

TEST(PathTest, BaseNamesAndDirectoryParts) {
  // The first base name cuts at backslashes only, the second at the last separator of either kind.
  // The directory part keeps its final separator and becomes "./" when there is none. For "a\\b/c"
  // that gives "b/c", "c" and "a\\b/".
  struct Case {
    const char *path, *dos, *any, *dir;
  } cases[] = {
      {"a/b\\c", "c", "c", "a/b\\"},
      {"a\\b/c", "b/c", "c", "a\\b/"},
      {"a/b", "a/b", "b", "a/"},
      {"C:\\fido\\config", "config", "config", "C:\\fido\\"},
      {"/etc/fido/config", "/etc/fido/config", "config", "/etc/fido/"},
      {"config", "config", "config", "./"},
      {"dir/", "dir/", "", "dir/"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_STREQ(c.dos, baseNameDos(c.path));
    EXPECT_STREQ(c.any, baseNameAny(c.path));
    char *dir = dirPartOf(c.path);
    EXPECT_STREQ(c.dir, dir);
    free(dir);
  }
  EXPECT_EQ(nullptr, dirPartOf(nullptr));
}

TEST(PathTest, DecimalDigitsReadAsOctal) {
  // The decimal digits are reread as octal ones, so 755 becomes 0755, which is 493. Reading stops
  // at the first 8 or 9: 1854 gives 1, and 97 gives 0 because its first digit already fails. The
  // sign is kept.
  struct Case {
    int in, out;
  } cases[] = {{755, 0755}, {644, 0644}, {600, 0600}, {0, 0}, {7, 7}, {1854, 1}, {97, 0}, {-644, -0644}};
  for (const Case &c : cases) EXPECT_EQ(c.out, decimalAsOctal(c.in)) << c.in;
}

// ---- copy and move ----

using CopyTest = IoTest;

TEST_F(CopyTest, CopiesContentAndTimes) {
  std::string content(300000, '\0');
  // The fixed seed gives the same bytes on every run. They include NULs and line ends, which a
  // copy that treated the data as text could damage.
  std::mt19937 rng(7);
  for (char &ch : content) ch = static_cast<char>(rng());
  put("src", content);
  // The first entry is the access time, the second the modification time. Its 500 nanoseconds show
  // that the copy carries more than whole seconds.
  struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, path("src").c_str(), times, 0));

  testing::internal::CaptureStdout();
  ASSERT_EQ(0, copy_file(path("src").c_str(), path("dst").c_str(), 0));
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, log.find("../src/ioutil:408:copy_file()\n")) << log;
  EXPECT_NE(std::string::npos, log.find("../src/ioutil:522:copy_file() OK\n")) << log;

  // Stat before reading: reading an old access time moves it.
  struct stat st;
  ASSERT_EQ(0, stat(path("dst").c_str(), &st));
  EXPECT_EQ(1000000000, st.st_atim.tv_sec);
  EXPECT_EQ(1200000000, st.st_mtim.tv_sec);
  EXPECT_EQ(500, st.st_mtim.tv_nsec);
  // The source was created with 0644, so 0600 shows that a new target does not take over the
  // source's mode.
  EXPECT_EQ(0600u, st.st_mode & 0777);
  EXPECT_EQ(content, slurp(path("dst")));
}

TEST_F(CopyTest, OverwriteRulesAndTheSameFile) {
  put("src", "new");
  put("dst", "old", 0640);
  testing::internal::CaptureStdout();
  // Cleared before the call so that an error left by an earlier one cannot satisfy the check.
  errno = 0;
  EXPECT_EQ(-1, copy_file(path("src").c_str(), path("dst").c_str(), 0));
  EXPECT_EQ(EEXIST, errno);
  EXPECT_EQ("old", slurp(path("dst")));

  EXPECT_EQ(0, copy_file(path("src").c_str(), path("dst").c_str(), 1));
  EXPECT_EQ("new", slurp(path("dst")));
  struct stat st;
  ASSERT_EQ(0, stat(path("dst").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 0777);  // an overwritten target keeps its mode

  // Onto itself, by the same name or another link: refused, nothing touched.
  ASSERT_EQ(0, link(path("src").c_str(), path("alias").c_str()));
  // The hard link is the same file under a different name, so comparing paths would not reveal it.
  // Opening it for overwriting would truncate the source before it was read.
  for (const char *to : {"src", "alias"}) {
    for (int overwrite : {0, 1}) {
      errno = 0;
      EXPECT_EQ(-1, copy_file(path("src").c_str(), path(to).c_str(), overwrite)) << to;
      EXPECT_EQ(EINVAL, errno);
      EXPECT_EQ("new", slurp(path("src")));
    }
  }
  errno = 0;
  EXPECT_EQ(-1, copy_file(path("missing").c_str(), path("other").c_str(), 1));
  EXPECT_EQ(ENOENT, errno);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ((std::vector<std::string>{"alias", "dst", "src"}), entries());
}

TEST_F(CopyTest, FailedCopyLeavesNoPartialTarget) {
  // A directory opens for reading but fails at the first read.
  ASSERT_EQ(0, mkdir(path("srcdir").c_str(), 0755));
  put("dst", "old");
  testing::internal::CaptureStdout();
  errno = 0;
  // Two targets are tried: a fresh one, which must not exist afterwards, and an existing one,
  // which must keep its old content even though overwriting was allowed.
  EXPECT_EQ(-1, copy_file(path("srcdir").c_str(), path("fresh").c_str(), 0));
  EXPECT_EQ(EISDIR, errno);
  errno = 0;
  EXPECT_EQ(-1, copy_file(path("srcdir").c_str(), path("dst").c_str(), 1));
  EXPECT_EQ(EISDIR, errno);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, log.find("../src/ioutil:443:copy_file() failed\n")) << log;
  EXPECT_EQ("old", slurp(path("dst")));
  EXPECT_EQ((std::vector<std::string>{"dst", "srcdir"}), entries());
}

TEST_F(CopyTest, RelocateRenamesOrCopiesAcrossFileSystems) {
  put("a", "A");
  put("b", "B");
  errno = 0;
  // A plain rename() silently replaces an existing target, so the refusal without the overwrite
  // flag has to be checked separately.
  EXPECT_EQ(-1, relocate_file(path("a").c_str(), path("b").c_str(), 0));
  EXPECT_EQ(EEXIST, errno);
  EXPECT_EQ(0, relocate_file(path("a").c_str(), path("b").c_str(), 1));
  EXPECT_EQ("A", slurp(path("b")));
  EXPECT_EQ((std::vector<std::string>{"b"}), entries());
  // Onto itself: nothing to do and nothing lost.
  EXPECT_EQ(0, relocate_file(path("b").c_str(), path("b").c_str(), 1));
  EXPECT_EQ("A", slurp(path("b")));

  testing::internal::CaptureStdout();
  EXPECT_EQ(-1, relocate_file(path("none").c_str(), path("c").c_str(), 1));
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, log.find("Moving file from '" + path("none") + "' to '" + path("c") +
                                        "' failed, copy over failed too."))
      << log;

  struct stat shm, tmp;
  // rename() works only within one file system, so the copy fallback is reached only when the two
  // device numbers differ. The skip comes last because the checks above need no second file
  // system.
  if (stat("/dev/shm", &shm) != 0 || stat(dir_.c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no second file system for the copy path";
  TempDir other("/dev/shm/ferronmove.");
  std::string far = other.path("b");
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, relocate_file(path("b").c_str(), far.c_str(), 0));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ("A", slurp(far));
  // The source must be gone after the fallback as well, or the move would have been a mere copy.
  EXPECT_TRUE(entries().empty());
}

// ---- running commands ----

class SpawnTest : public IoTest {
 protected:
  // A script that records its arguments one per line, then ends as told by $ACTION.
  std::string script() {
    // The output lands beside the script, found through $0, whatever the working directory is. The
    // first argument picks the ending: "kill" makes the script send itself SIGKILL, "exit3" exits
    // with 3, and anything else exits with 0.
    put("args.sh",
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.out\"\n"
        "case \"$1\" in kill) kill -KILL $$;; exit*) exit \"${1#exit}\";; esac\nexit 0\n",
        0755);
    return path("args.sh");
  }
  // Captures stdout itself, so it must not be called while another stdout capture is open.
  int run(const std::string &line, std::string *log = nullptr) {
    testing::internal::CaptureStdout();
    int result = spawn_command(line.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    if (log) *log = out;
    return result;
  }
};

TEST_F(SpawnTest, ExitCodesSignalsAndFailedStarts) {
  std::string s = script();
  // An exit code is passed through, a signal is reported as 128 plus its number, so SIGKILL gives
  // 137, and a command that cannot start gives 255. Since a program may also exit with 255, only
  // the logged error tells the two apart.
  struct Case {
    std::string line;
    int result;
    const char *logged;
  } cases[] = {
      {s, 0, nullptr},
      {"  " + s + " exit3", 3, nullptr},
      {s + " exit255", 255, nullptr},
      {s + " kill", 128 + 9, "signal 9 (Run command '"},
      {"true", 0, nullptr},
      {"no-such-program-here x", 255, "signal 255 (Run command 'no-such-program-here x')"},
      {"", 255, "signal 255"},
      {" \t ", 255, "signal 255"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    std::string log;
    EXPECT_EQ(c.result, run(c.line, &log));
    if (c.logged) {
      EXPECT_NE(std::string::npos, log.find(std::string("Command execute error (spawnwp()): ") + c.logged))
          << log;
    } else {
      EXPECT_EQ(std::string::npos, log.find("Command execute error")) << log;
    }
  }
  // Tested apart from the table because a std::string cannot stand for a null command line.
  testing::internal::CaptureStdout();
  EXPECT_EQ(255, spawn_command(nullptr));
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, log.find("NULL command line!")) << log;
}

TEST_F(SpawnTest, WordsSplitAtWhiteSpaceWithoutAShell) {
  std::string s = script();
  std::string log;
  // Quotes and $HOME mean nothing without a shell: 'three four' is split into two words that keep
  // their quote characters, and a run of blanks counts as one separator.
  EXPECT_EQ(0, run(s + "  one\ttwo   'three four' $HOME", &log));
  EXPECT_EQ("one\ntwo\n'three\nfour'\n$HOME\n", slurp(path("args.out")));
  EXPECT_NE(std::string::npos, log.find("spawnvp(P_WAIT, " + s + ", ...)")) << log;

  // Here each element must arrive unchanged, spaces, semicolon and empty string included. The
  // empty last argument accounts for the blank line that ends the expected output.
  const char *argv[] = {s.c_str(), "three four", "$HOME; rm x", "", nullptr};
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, spawn_command_argv(argv));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ("three four\n$HOME; rm x\n\n", slurp(path("args.out")));
  const char *empty[] = {nullptr};
  testing::internal::CaptureStdout();
  EXPECT_EQ(255, spawn_command_argv(empty));
  testing::internal::GetCapturedStdout();
}

// ---- command templates ----

TEST(TemplateTest, TextFormReplacesAndCuts) {
  std::string longArchive(300, 'a');
  // Two limits apply. The total is cut to the given size including the terminator, so size 8
  // leaves the seven characters "zip -9 ". A single value is also cut to 254 characters, even when
  // the buffer has room for 1000. A null value counts as empty.
  struct Case {
    const char *templ, *archive, *file, *dir;
    size_t size;
    std::string expected;
  } cases[] = {
      {"zip -9 $a $f", "x.zip", "y", "/d", 100, "zip -9 x.zip y"},
      {"unzip -d $p $a", "x.zip", "y", "/in/", 100, "unzip -d /in/ x.zip"},
      {"cost $5 end$", "a", "f", "d", 100, "cost $5 end$"},
      {"$$f", "a", "f", "d", 100, "$f"},
      {"zip -9 $a $f", "x.zip", "y", "/d", 8, "zip -9 "},
      {"$a", longArchive.c_str(), "", "", 1000, std::string(254, 'a')},
      {"$f", "", nullptr, nullptr, 100, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.templ);
    // One byte larger than the biggest size in the table, so out[c.size] is a valid guard byte in
    // every case.
    char out[1001];
    memset(out, '#', sizeof out);
    EXPECT_EQ(out, expandCommandTemplate(out, c.size, c.templ, c.archive, c.file, c.dir));
    EXPECT_EQ(c.expected, std::string(out));
    EXPECT_EQ('#', out[c.size]);  // nothing written beyond the given size
  }
}

TEST(TemplateTest, ArgumentFormKeepsEachValueInOneArgument) {
  using V = std::vector<std::string>;
  // Blanks split the template but not the inserted values, so a file name with spaces or a
  // semicolon stays one argument. A value joins the text around it, as in "-ht/a b/", and an empty
  // value still yields an empty argument. A blank template gives only the closing null pointer.
  struct Case {
    const char *templ, *archive, *file, *dir;
    V expected;
  } cases[] = {
      {"zip -9 $a $f", "x.zip", "my file; rm -rf ~", "/d", {"zip", "-9", "x.zip", "my file; rm -rf ~"}},
      {"arj  e\t-ht$p $a", "in box.arj", "", "/a b/", {"arj", "e", "-ht/a b/", "in box.arj"}},
      {"tar $f", "", "", "", {"tar", ""}},
      {"   ", "", "", "", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.templ);
    char **argv = expandCommandTemplateArgs(c.templ, c.archive, c.file, c.dir);
    V got;
    // The strings are copied into got before the array is freed, so the comparison never touches
    // released memory.
    for (char **p = argv; *p; ++p) got.emplace_back(*p);
    EXPECT_EQ(c.expected, got);
    free(argv);
  }
}

// ---- lock files ----

using LockFileTest = IoTest;

TEST_F(LockFileTest, ExclusiveCreateWithoutTries) {
  std::string lock = path("busy.lck");
  int fd = takeLockFile(lock.c_str(), 0);
  ASSERT_GT(fd, 0);
  struct stat st;
  ASSERT_EQ(0, stat(lock.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  testing::internal::CaptureStderr();
  // Without tries the existence of the file is itself the lock, so even the process that created
  // it is refused.
  EXPECT_EQ(-1, takeLockFile(lock.c_str(), 0));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ("cannot create new lock file: " + lock +
                "\nlock file probably used by another process! exit...\n",
            err);
  // Dropping the lock removes the file; otherwise it would block the next exclusive create.
  EXPECT_EQ(0, dropLockFile(lock.c_str(), fd));
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(-1, takeLockFile(nullptr, 3));
}

TEST_F(LockFileTest, TriesWaitForTheByteLockOfAnotherProcess) {
  std::string lock = path("routix.lck");
  int fd = takeLockFile(lock.c_str(), 1);
  ASSERT_GT(fd, 0);
  EXPECT_EQ(" ", slurp(lock));

  // Another process cannot take it while we hold it: two tries, a second's wait after each.
  testing::internal::CaptureStderr();
  // The child inherits the redirected stderr, so its message ends up in the parent's capture. The
  // parent must therefore wait for the child before it reads the captured text.
  pid_t child = fork();
  if (child == 0) {
    MsTimer t;
    msTimerStart(&t);
    int got = takeLockFile(lock.c_str(), 2);
    int elapsed = msTimerElapsed(&t);
    // The child reports its verdict through the exit status, because a failed expectation there
    // would not reach the parent. Two tries with a one-second wait each take at least 2000 ms, and
    // the upper bound of 2900 rules out a third wait. _exit avoids running the test teardown a
    // second time in the child.
    _exit(got == -1 && elapsed >= 2000 && elapsed < 2900 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ("cannot create new lock file: " + lock +
                "\nlock file probably used by another process! exit...\n",
            err);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(0, dropLockFile(lock.c_str(), fd));
  EXPECT_TRUE(entries().empty());
  fd = takeLockFile(lock.c_str(), 1);
  EXPECT_GT(fd, 0);
  // Without a name the file stays in place, still holding its single blank.
  dropLockFile(nullptr, fd);
  EXPECT_EQ(" ", slurp(lock));
}

}  // namespace
