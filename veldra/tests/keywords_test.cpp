// The keyword table's invariants and the dispatcher: prefixes, case, rejected and
// unknown keywords, the reported lines, and the fatal context errors.
#include <gmock/gmock.h>

#include <cstring>
#include <set>

#include "testsupport/casename.h"
#include "veldra/tests/harness.h"

using ::testing::HasSubstr;
using ::testing::Not;

// Checks the keyword table directly, then drives the dispatcher through whole loads of small
// texts. load writes the text to a file named config and runs the loader on it; a test then looks
// at the returned record, or at the exit status and captured output when a fatal error came back
// as an exception. That path depends on the exit handler the fixture installs before a test and
// removes afterwards. The last test takes the handler away itself, so there the process really
// ends, in a child.
TEST(KeywordTable, HoldsEveryIdOnceInByteOrder) {
  const CfgTokenRow *rows = configKeywordRows();
  std::set<int> ids;
  int count = 0;
  for (; rows[count].name; ++count) {
    ids.insert(rows[count].id);
    for (const char *c = rows[count].name; *c; ++c) EXPECT_FALSE(*c >= 'A' && *c <= 'Z') << rows[count].name;
    if (count > 0) {
      // The strict comparison rules out duplicate names as well as wrong order.
      EXPECT_LT(std::strcmp(rows[count - 1].name, rows[count].name), 0) << rows[count].name;
    }
  }
  EXPECT_EQ(count, 272);
  // 272 distinct ids with 0 as the lowest and 271 as the highest leave no gap. Adding a keyword
  // therefore moves both counts and the upper bound together.
  ASSERT_EQ(ids.size(), 272u);
  EXPECT_EQ(*ids.begin(), 0);
  EXPECT_EQ(*ids.rbegin(), 271);

  CfgTokenTable table;
  ::testing::internal::CaptureStderr();
  initTokenTable(&table, rows);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(table.sorted, 1);
}

TEST_F(ConfigTest, RejectedKeywordsAreUnrecognized) {
  static const char *const rejected[] = {"fileareaslog", "filenewareaslog", "longnamelist", "filearclist",
                                         "filepasslist", "filedupelist",    "filemaxdupeage", "filefileumask",
                                         "filedirumask", "filelocalpwd",    "setconsoletitle"};
  std::string text;
  // All the words go into one load, so the test also shows that an unrecognized line does not stop
  // the reading: the load fails only after the later lines have been reported too.
  for (const char *word : rejected) text += std::string(word) + " x\n";
  Loaded l = load(text);
  EXPECT_EQ(l.status, 78);
  for (const char *word : rejected) {
    if (std::strcmp(word, "filelocalpwd") == 0) continue;  // shown without its value
    EXPECT_THAT(l.out, HasSubstr(std::string("unrecognized: ") + word + " x\n"));
  }
  EXPECT_THAT(l.out, Not(HasSubstr("error 1 in:")));
  EXPECT_THAT(l.out, HasSubstr("Please correct above error(s) first!"));
}

struct DispatchCase {
  const char *text;
  const char *expectedOut;  // a part of standard output, or "" for a clean load
  int status;               // -1 loaded
};

class DispatchCases : public ConfigTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchCases, LoadsOrReports) {
  const DispatchCase &c = GetParam();
  Loaded l = load(c.text);
  EXPECT_EQ(l.status, c.status) << l.out;
  // An empty string is part of any output, so clean loads skip this check and rest on the status
  // alone.
  if (*c.expectedOut) {
    EXPECT_THAT(l.out, HasSubstr(c.expectedOut));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DispatchCases,
    ::testing::Values(
        DispatchCase{"SysOp \"Joe\"\nLOCATION Here\n", "", -1},
        DispatchCase{"areafixfoo x\n", "\"config\", line 1: unrecognized: areafixfoo x\n", 78},
        DispatchCase{"nosuchkeyword 1\n", "unrecognized: nosuchkeyword 1", 78},
        DispatchCase{"echoarea A /m/a\n", "The main address must be defined before any areas!", 78},
        DispatchCase{"pktpwd x\n", "You must define a link first before you use pktpwd!", 78},
        DispatchCase{"helpfile x\n", "Keyword helpfile must appear inside robot section!", 78},
        DispatchCase{"annto x\n", "You must define a AnnAreaTag first before you use annto!", 78},
        DispatchCase{"diffupdate x\n", "You must define a nodelist first before you use diffupdate!", 78},
        DispatchCase{"link\n", "A name after link is missing!", 78},
        DispatchCase{"syslogfacility local0\n", "syslogfacility: Syslogging is not supported on your platform!", 78},
        DispatchCase{"keeptrsmail maybe\n", "error 2 in: keeptrsmail maybe", 78},
        DispatchCase{"logowner anybody\n", "", -1},
        DispatchCase{"sendmailcmd a\nsendmailcmd b\n", "sendMailCmd redefinition!", 78},
        DispatchCase{"kludgeareanetmail echomail\nkludgeareanetmail ignore\n", "kludgeAreaNetmail redefinition", 78}),
    NamedBy<&DispatchCase::text>());

// The prefix picks the robot: AreaFixFwdMask reaches only areafix and filefixname only filefix,
// while the bare fwddenymask fills both.
TEST_F(ConfigTest, PrefixSelectsOneRobotSubRecord) {
  Loaded l = load(
      "address 2:1/1\nlink a\naka 2:1/2\nAreaFixFwdMask one two\nfwddenymask x\nfilefixname Tick\n"
      "name Sys\nareafixinbound " +
      dir.path() + "\nexcludepassthroughcarbon\n");
  ASSERT_TRUE(l.config) << l.out;
  const CfgLink &link = *l.config->links[0];
  EXPECT_EQ(link.areafix.fwdMask, (CfgWords{"one", "two"}));
  EXPECT_TRUE(link.filefix.fwdMask.empty());
  EXPECT_EQ(link.areafix.fwdDenyMask, CfgWords{"x"});
  EXPECT_EQ(link.filefix.fwdDenyMask, CfgWords{"x"});
  EXPECT_STREQ(link.filefix.name, "Tick");
  EXPECT_FALSE(link.areafix.name);
  EXPECT_STREQ(l.config->name, "Sys");
  // On a keyword that belongs to no robot the prefix changes nothing: areafixinbound sets the
  // inbound directory of the system, with a separator added.
  EXPECT_EQ(l.config->inbound.str(), dir.path() + "/");
  EXPECT_EQ(l.config->excludePassthroughCarbon, 1);
}

TEST_F(ConfigTest, EchoedLinesNeverShowPasswords) {
  // Both keywords are misspelled, so hiding the value cannot depend on the word being found in the
  // table.
  Loaded l = load("sesionpwd s3cret\nareafixpasword hunter2\n");
  EXPECT_EQ(l.status, 78);
  EXPECT_THAT(l.out, HasSubstr("unrecognized: sesionpwd ***"));
  EXPECT_THAT(l.out, Not(HasSubstr("s3cret")));
  EXPECT_THAT(l.out, Not(HasSubstr("hunter2")));
}

TEST_F(ConfigTest, VariablesAreExpandedBeforeTheKeywordIsFound) {
  Loaded l = load("set KW=sysop\n[KW] Someone\n");
  ASSERT_TRUE(l.config) << l.out;
  EXPECT_STREQ(l.config->sysop, "Someone");
}

TEST_F(ConfigTest, RealExitStatusIsSeventyEight) {
  // With the throwing handler still set, the load would unwind into the test instead of ending the
  // child process that EXPECT_EXIT watches.
  setConfigExitHandler(nullptr);
  std::string path = dir.write("config", "echoarea A /m/a\n");
  EXPECT_EXIT(loadConfig(path.c_str()), ::testing::ExitedWithCode(78), "");
}
