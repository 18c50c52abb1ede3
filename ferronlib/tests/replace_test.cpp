// The file that replaces another: whole or not at all, beside its place, with the modes of
// new data and secret files.
#include "ferronlib/replace.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "testsupport/tempdirtest.h"

namespace {

namespace fs = std::filesystem;

// Every test works inside dir_ and checks three things from outside the class under test:
// contents, permission bits and the full list of names.
class ReplaceTest : public TempDirTest {
 protected:
  void put(const std::string &name, const std::string &text, mode_t mode = 0644) {
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the mode changes. The chmod sets the exact bits, which creation alone would pass
    // through the umask.
    std::ofstream(path(name), std::ios::binary) << text;
    chmod(path(name).c_str(), mode);
  }
  unsigned modeOf(const std::string &name) {
    struct stat st;
    // 01000 lies outside the 0777 mask, so a missing file can never equal an expected mode.
    return stat(path(name).c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
  }
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    // Directory order is unspecified; sorting makes the list comparable, and a leftover temporary
    // file shows up in it.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Runs body in a child under a file size limit; its exit status, or 128 + the signal.
  static int inChild(rlim_t limit, bool killedAtLimit, const std::function<int()> &body) {
    // The limits and the signal setting apply to a whole process and a lowered hard limit cannot
    // normally be raised again, so they are set in a child only.
    pid_t pid = fork();
    if (pid == 0) {
      struct rlimit core = {0, 0};
      // SIGXFSZ dumps core by default; a limit of zero keeps the killed child from writing one.
      setrlimit(RLIMIT_CORE, &core);
      // This chooses the kind of failure at the limit: ignored, the write returns an error the
      // code can handle; by default, the process dies in the middle of the write.
      signal(SIGXFSZ, killedAtLimit ? SIG_DFL : SIG_IGN);
      struct rlimit rl = {limit, limit};
      setrlimit(RLIMIT_FSIZE, &rl);
      // _exit skips the exit handlers and stdio buffers inherited from the test process, which
      // would otherwise run or be flushed twice.
      _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

bool writeText(ReplacementFile &out, const std::string &text) {
  FILE *f = out.stream();
  // True only means that stdio took the bytes. They may still sit in its buffer, so a full disk
  // can show up as late as the commit.
  return f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

TEST_F(ReplaceTest, ReplacesWholeAndLeavesNothingBeside) {
  put("cfg", "old\n", 0640);
  ReplacementFile out;
  ASSERT_TRUE(out.open(path("cfg").c_str(), kDataFileMode, REPLACE_KEEP_MODE));
  // The temporary name is the target's path plus a dot and a suffix, hence in the same directory,
  // where a rename can swap the files in one step.
  EXPECT_EQ(out.tempPath().rfind(path("cfg."), 0), 0u) << out.tempPath();
  EXPECT_EQ(slurp(path("cfg")), "old\n");  // nothing changes before the commit
  ASSERT_TRUE(writeText(out, "new\n"));
  ASSERT_TRUE(out.commit());
  EXPECT_EQ(slurp(path("cfg")), "new\n");
  EXPECT_EQ(modeOf("cfg"), 0640u);
  EXPECT_EQ(entries(), std::vector<std::string>{"cfg"});
}

TEST_F(ReplaceTest, ModesOfNewDataAndSecretFiles) {
  // With 027 the default for new data comes out as 0640. The kept 0604 has a bit for others that
  // this umask would clear, so that row shows that a kept mode bypasses it. For secrets an old
  // mode can only narrow: 0644 becomes 0600, 0400 stays.
  mode_t old = umask(027);
  struct Case {
    const char *name;
    unsigned mode, flags;
    mode_t before;  // 0: no old file
    unsigned want;
  } cases[] = {
      {"data", kDataFileMode, 0, 0, 0640},
      {"data-over-old", kDataFileMode, 0, 0604, 0640},
      {"kept", kDataFileMode, REPLACE_KEEP_MODE, 0604, 0604},
      {"secret", kSecretFileMode, REPLACE_SECRET, 0, 0600},
      {"secret-over-wide", kSecretFileMode, REPLACE_SECRET | REPLACE_KEEP_MODE, 0644, 0600},
      {"secret-over-narrow", kSecretFileMode, REPLACE_SECRET | REPLACE_KEEP_MODE, 0400, 0400},
  };
  for (const Case &c : cases) {
    if (c.before) put(c.name, "old", c.before);
    ReplacementFile out;
    ASSERT_TRUE(out.open(path(c.name).c_str(), c.mode, c.flags)) << c.name;
    struct stat st;
    ASSERT_EQ(fstat(out.fd(), &st), 0);
    // Whatever the final mode, nobody else can read the file while it is being written; the wanted
    // bits appear with the commit.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name << ": private while written";
    ASSERT_TRUE(out.commit()) << c.name;
    EXPECT_EQ(modeOf(c.name), c.want) << c.name;
  }
  // The umask belongs to the process, so later tests would inherit it.
  umask(old);
}

TEST_F(ReplaceTest, FullDiskOrKillLeavesTheOldFileWhole) {
  const std::string big(200000, 'x');
  put("cfg", "old\n");
  for (bool killed : {false, true}) {
    // 200000 bytes against a limit of 4096. The exit codes tell the stages apart: 10 for a failed
    // open, 12 for a refused commit, 0 for a success that must not happen.
    int status = inChild(4096, killed, [&] {
      ReplacementFile out;
      if (!out.open(path("cfg").c_str(), kDataFileMode)) return 10;
      writeText(out, big);  // a short write shows at the latest in the commit
      return out.commit() ? 0 : 12;
    });
    EXPECT_EQ(status, killed ? 128 + SIGXFSZ : 12);
    EXPECT_EQ(slurp(path("cfg")), "old\n");
  }
  // A failed commit removes its temporary file; only the killed run leaves one behind.
  std::vector<std::string> names = entries();
  ASSERT_EQ(names.size(), 2u);
  // "cfg" is a prefix of the temporary name and so sorts before it.
  EXPECT_EQ(names[0], "cfg");
}

TEST_F(ReplaceTest, ExclusiveNeverReplacesAndLeavesNoPartFile) {
  put("taken", "mine\n");
  // The link's target does not exist, so a check that follows links would call the name free.
  // EEXIST shows that the link itself counts as taken.
  ASSERT_EQ(symlink("nowhere", path("dangling").c_str()), 0);
  for (const char *name : {"taken", "dangling"}) {
    ReplacementFile out;
    // Cleared so that an EEXIST left from an earlier call cannot satisfy the check.
    errno = 0;
    EXPECT_FALSE(out.open(path(name).c_str(), kSecretFileMode, REPLACE_EXCLUSIVE)) << name;
    EXPECT_EQ(errno, EEXIST) << name;
  }
  // A file that appears while the new one is written wins; the new one is dropped.
  ReplacementFile out;
  ASSERT_TRUE(out.open(path("fresh").c_str(), kSecretFileMode, REPLACE_EXCLUSIVE));
  ASSERT_TRUE(writeText(out, "late\n"));
  // The name was free at open, so only a check made by the commit itself can notice this file.
  put("fresh", "first\n");
  errno = 0;
  EXPECT_FALSE(out.commit());
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(slurp(path("fresh")), "first\n");

  // Under a size limit the name stays free for the next run.
  int status = inChild(100, false, [&] {
    ReplacementFile part;
    if (!part.open(path("new").c_str(), kSecretFileMode, REPLACE_EXCLUSIVE)) return 10;
    writeText(part, std::string(5000, 'y'));
    return part.commit() ? 0 : 12;
  });
  EXPECT_EQ(status, 12);
  // The failed run must not have reserved the final name, or the exclusive open below would be
  // refused.
  EXPECT_FALSE(fs::exists(path("new")));
  ReplacementFile whole;
  ASSERT_TRUE(whole.open(path("new").c_str(), kSecretFileMode, REPLACE_EXCLUSIVE));
  ASSERT_TRUE(writeText(whole, "done\n"));
  ASSERT_TRUE(whole.commit());
  EXPECT_EQ(slurp(path("new")), "done\n");
  EXPECT_EQ(modeOf("new"), 0600u);
  // The refused out object is still alive here, so its temporary file was removed by the failed
  // commit and not by the destructor.
  EXPECT_EQ(entries(), (std::vector<std::string>{"dangling", "fresh", "new", "taken"}));
}

TEST_F(ReplaceTest, DevicesInPlaceLinksReplaced) {
  ASSERT_EQ(symlink("/dev/null", path("null").c_str()), 0);
  put("target", "keep\n");
  ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);
  {
    ReplacementFile out;
    ASSERT_TRUE(out.open(path("null").c_str(), kDataFileMode, REPLACE_DEVICES_IN_PLACE));
    // The device is reached through a link, and still it is written directly: there is no
    // temporary path, and the commit leaves the link as it is.
    EXPECT_TRUE(out.inPlace());
    EXPECT_TRUE(out.tempPath().empty());
    ASSERT_TRUE(writeText(out, "lines\n"));
    EXPECT_TRUE(out.commit());
    EXPECT_TRUE(fs::is_symlink(path("null")));
  }
  ReplacementFile out;
  ASSERT_TRUE(out.open(path("link").c_str(), kDataFileMode, REPLACE_DEVICES_IN_PLACE));
  EXPECT_FALSE(out.inPlace());
  ASSERT_TRUE(writeText(out, "new\n"));
  ASSERT_TRUE(out.commit());
  EXPECT_FALSE(fs::is_symlink(path("link")));  // the link is replaced, never followed
  EXPECT_EQ(slurp(path("link")), "new\n");
  EXPECT_EQ(slurp(path("target")), "keep\n");
}

TEST_F(ReplaceTest, DiscardedOrAbandonedLeavesTheOldFile) {
  put("cfg", "old\n");
  {
    ReplacementFile out;
    ASSERT_TRUE(out.open(path("cfg").c_str(), kDataFileMode));
    // The scope ends without a commit, so the destructor alone has to drop the half-written file.
    ASSERT_TRUE(out.write("half", 4));
  }
  EXPECT_EQ(slurp(path("cfg")), "old\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"cfg"});
  ReplacementFile out;
  // The temporary file goes beside the target, so a missing directory already fails at open, and a
  // commit after that reports failure too.
  EXPECT_FALSE(out.open(path("no/such/dir/cfg").c_str(), kDataFileMode));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(out.commit());
}

}  // namespace
