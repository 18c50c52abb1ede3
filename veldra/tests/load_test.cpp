// Loading: the search order, the failure statuses, the completion steps, the access
// rules per program kind, and the end-to-end dump of a fixture.
#include <gmock/gmock.h>

#include <cstdlib>
#include <fstream>

#include "testsupport/files.h"
#include "veldra/tests/dump.h"
#include "veldra/tests/harness.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Sets an environment variable for one scope.
class EnvGuard {
 public:
  // A null value removes the variable for the scope. The old text is copied because setenv may
  // invalidate what getenv returned, and had_ tells a variable that was unset from one that was
  // empty.
  EnvGuard(const char *name, const char *value) : name_(name) {
    if (const char *old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvGuard() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Not copied, so the name must outlive the guard; the tests pass literals.
  const char *name_;
  bool had_ = false;
  std::string old_;
};

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
std::string replaceAll(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// The three blocks share one directory and build on each other: the second deletes the "config"
// that the first wrote, and the third depends on it being gone.
TEST_F(ConfigTest, SearchOrderAndNotFound) {
  CwdGuard cwd(dir.path());
  {
    // The variable names a file that does not exist, so the search moves on to "config" in the
    // working directory.
    EnvGuard veldra("VELDRA", dir.path("missing").c_str());
    dir.write("config", "sysop Here\n");
    Loaded l = loadFile("config");
    ASSERT_TRUE(l.config);
    char *found = locateConfigFile();
    EXPECT_STREQ(found, "config");
    // The located path is allocated with malloc and belongs to the caller.
    std::free(found);
  }
  {
    dir.write("etc/config", "sysop Beside\n");
    dir.write("etc/main.cfg", "sysop Named\n");
    EnvGuard veldra("VELDRA", dir.path("etc/nothere.cfg").c_str());
    // With the working directory's copy gone, the match has to be the default name in the
    // directory of the missing etc/nothere.cfg, which is etc/config.
    std::remove("config");
    char *found = locateConfigFileFrom("VELDRA", "config");
    // Building a std::string from null is undefined, so a failed search is turned into "" and
    // shows up as a mismatch.
    EXPECT_EQ(std::string(found ? found : ""), dir.path("etc/config"));
    std::free(found);
    // This guard saves the value set by the outer one. They are destroyed in reverse order, so the
    // variable ends up with its original state.
    EnvGuard named("VELDRA", dir.path("etc/main.cfg").c_str());
    found = locateConfigFile();
    EXPECT_EQ(std::string(found ? found : ""), dir.path("etc/main.cfg"));
    std::free(found);
  }
  {
    // With no variable and no file left, loadConfig(nullptr) runs the search itself and ends with
    // status 69. That status arrives in the ConfigExit exception.
    EnvGuard veldra("VELDRA", nullptr);
    Loaded none;
    ::testing::internal::CaptureStdout();
    try {
      none.config = loadConfig(nullptr);
    } catch (const ConfigExit &e) {
      none.status = e.status;
    }
    none.out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(none.status, 69);
    EXPECT_EQ(none.out, "Could not find Config-file\n");
  }
}

// A path given by the caller is not searched for. Failing to open it gives a null config, status
// -1 and a message on stderr, where a failed search ends with status 69 and writes to stdout.
TEST_F(ConfigTest, UnopenableFileGivesNull) {
  ::testing::internal::CaptureStderr();
  Loaded l = loadFile(dir.path("absent.cfg"));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(l.config);
  EXPECT_EQ(l.status, -1);
  EXPECT_THAT(err, HasSubstr("Can't open config file"));
}

TEST_F(ConfigTest, EmptyConfigurationIsCompleted) {
  // The temporary directory is taken from TEMP when the configuration sets none, so the test pins
  // it; the stored path gains a trailing slash.
  EnvGuard temp("TEMP", dir.path().c_str());
  Loaded l = load("");
  ASSERT_TRUE(l.config) << l.out;
  const CfgSystem &c = *l.config;
  EXPECT_STREQ(c.sysop, "SysOp");
  EXPECT_STREQ(c.name, "");
  EXPECT_STREQ(c.origin, "");
  EXPECT_STREQ(c.fileDescription, "files.bbs");
  EXPECT_STREQ(c.tossingExt, "tos");
  EXPECT_EQ(c.tempDir.str(), dir.path() + "/");
  // Mode 0 looks up without creating, so a result here shows that loading itself added the robot.
  CfgRobot *areafix = findOrAddRobot(l.config, "areafix", 0);
  ASSERT_TRUE(areafix);
  char *names = StrArray2String(areafix->names.get());
  EXPECT_STREQ(names, "AreaFix AreaMgr qtx");
  std::free(names);
  EXPECT_EQ(areafix->areasRef, &l.config->echoAreas);
  EXPECT_EQ(areafix->forwardRequestTimeout, 7);
  EXPECT_TRUE(c.links.empty());
}

// Link real already covers 2:1/2, and the domain in the address line does not prevent the match.
// Just 2:1/1 therefore gets a virtual link, appended after the configured ones.
TEST_F(ConfigTest, VirtualLinksForOwnAddressesWithoutALink) {
  setVirtualLinkPassword("virtual");
  Loaded l = load("address 2:1/1\naddress 2:1/2@fidonet\nlink real\naka 2:1/2\n");
  ASSERT_TRUE(l.config) << l.out;
  ASSERT_EQ(l.config->links.size(), 2u);
  const CfgLink &v = *l.config->links[1];
  EXPECT_STREQ(v.name, "Our virtual link for aka: 2:1/1");
  EXPECT_EQ(v.ourAka, &l.config->addr[0]);
  EXPECT_STREQ(v.sessionPwd, "virtual");
  EXPECT_STREQ(v.filefix.pwd, "virtual");
  EXPECT_EQ(v.export_, 0);
  EXPECT_EQ(v.filefix.autoCreate, 1);
  // The newline keeps this check on the password and away from the words "virtual link" in the
  // link's name.
  EXPECT_THAT(l.out, Not(HasSubstr("virtual\n")));

  // The password is process-wide state that outlives a load, so it has to be reset. Without one
  // the virtual link is still made, with a null password.
  setVirtualLinkPassword(nullptr);
  Loaded bare = load("address 2:1/1\n");
  ASSERT_TRUE(bare.config);
  EXPECT_FALSE(bare.config->links[0]->defaultPwd);
}

// The cut applies to the packet password alone: "twelvechars12" becomes "twelvech" there but stays
// whole as the default password. It also applies to a value given directly by pktpwd.
TEST_F(ConfigTest, PacketPasswordsAreCutToEight) {
  Loaded l = load("address 2:1/1\nlink a\npassword twelvechars12\nlink b\npktpwd 123456789\n");
  ASSERT_TRUE(l.config) << l.out;
  EXPECT_STREQ(l.config->links[0]->defaultPwd, "twelvechars12");
  EXPECT_STREQ(l.config->links[0]->pktPwd, "twelvech");
  EXPECT_STREQ(l.config->links[1]->pktPwd, "12345678");
}

// The first readonly rule clears import for both links of A.X. The second, with its "!" and a mask
// matched in any case, gives it back to 2:1/3. The writeonly rule on file area F takes effect for
// program 14 but not for program 1.
TEST_F(ConfigTest, AccessRulesApplyOnlyForTossingPrograms) {
  const std::string text =
      "address 2:1/1\nlink a\naka 2:1/2\nlink b\naka 2:1/3\n"
      "echoarea A.X /m/ax 2:1/2 2:1/3\nfilearea F /f/f 2:1/2\n"
      "readonly 2:1/* A.*\nreadonly 2:1/3 !a.*\nwriteonly * F\n";
  Loaded converter = load(text);
  ASSERT_TRUE(converter.config) << converter.out;
  EXPECT_EQ(converter.config->echoAreas[0].downlinks[0].import, 1);

  // The rules are applied during loading, so the program has to be set before the load.
  setCurrentProgram(1);
  Loaded tosser = load(text);
  ASSERT_TRUE(tosser.config) << tosser.out;
  EXPECT_EQ(tosser.config->echoAreas[0].downlinks[0].import, 0);
  EXPECT_EQ(tosser.config->echoAreas[0].downlinks[1].import, 1);  // the later "!" rule grants
  EXPECT_EQ(tosser.config->fileAreas[0].downlinks[0].export_, 1);

  setCurrentProgram(14);
  Loaded both = load(text);
  ASSERT_TRUE(both.config);
  EXPECT_EQ(both.config->fileAreas[0].downlinks[0].export_, 0);
}

TEST_F(ConfigTest, IncludedFileReadTwiceEndsWithSeventyEight) {
  // Without a handler the failure ends the process instead of throwing, which the death test
  // observes in its child process.
  setConfigExitHandler(nullptr);
  dir.write("inc", "sysop x\n");
  std::string path = dir.write("config", "include " + dir.path("inc") + "\ninclude " + dir.path("inc") + "\n");
  EXPECT_EXIT(
      {
        loadConfig(path.c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(78), "");
}

TEST(StringPointers, PackIntoOneBlock) {
  const char *texts[] = {"one", nullptr, "three"};
  char **table = packStringPointers(texts, 3);
  ASSERT_TRUE(table);
  EXPECT_STREQ(table[0], "one");
  EXPECT_STREQ(table[1], "");
  EXPECT_STREQ(table[2], "three");
  // Table and texts share one allocation, so a single free releases both. A null text was packed
  // as "", and a count of zero gives null with nothing to free.
  std::free(table);
  EXPECT_EQ(packStringPointers(texts, 0), nullptr);
}

TEST_F(ConfigTest, FixtureDumpMatches) {
  const std::string data = VELDRA_TEST_DATA;
  EnvGuard temp("TEMP", (data + "/full/tmp").c_str());
  Loaded l = loadFile(data + "/full/config");
  ASSERT_TRUE(l.config) << l.out;
  // The data directory differs between machines, so it is replaced by a fixed marker before the
  // comparison.
  std::string dump = replaceAll(dumpConfig(l.config), data, "@DATA@");
  std::string expected = slurp(data + "/full.dump");
  EXPECT_EQ(dump, expected);
  // On a mismatch the new dump is written out so that it can be compared with the expected file.
  if (dump != expected) std::ofstream(dir.path("full.dump")) << dump;
}
