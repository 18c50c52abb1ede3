// The configuration line engine: conditions and includes.
#include "korvo/config/cfgfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "korvo/config/loadcfg.h"
#include "korvo/config/tests/cfgfixture.h"
#include "korvo/core/platwords.h"
#include "korvo/core/records.h"

namespace {

// Checks conditions and includes, first through eval_if_condition alone and then with whole texts.
// The Conditions tests use Origin as a probe: a line in force replaces the value before it, so the
// final setting tells which branches ran. Messages are read from captured standard output. The
// settings and the chosen platform words are process-wide, so they are set up again or put back
// around the tests.
TEST(EvalIfCondition, Table) {
  setenv("KORVO_TERM", "ANSI", 1);
  // NAME=value compares without regard to case, so ansi equals the ANSI set above. A variable that
  // is not set equals the empty value, which makes KORVO_NONE= true.
  struct Case {
    const char *word;
    int expected;
  } cases[] = {
      {"DOS", 1},  {"386", 1},   {"dos/386", 1}, {"OS2", 0},          {"OS/2", 0},
      {"LINUX", 0}, {"linux", 0}, {"1", 1},      {"0", 0},            {"S", 1},
      {"KORVO_TERM=ansi", 1},     {"KORVO_TERM=vt100", 0},            {"KORVO_NONE=", 1},
      {nullptr, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(eval_if_condition(c.word, 1), c.expected) << c.word;
}

TEST(EvalIfCondition, WordsOfTheChosenBuild) {
  use_platform_words(&korvo2_words);
  EXPECT_EQ(eval_if_condition("OS2", 1), 1);
  EXPECT_EQ(eval_if_condition("os/2", 1), 1);
  EXPECT_EQ(eval_if_condition("DOS", 1), 0);
  EXPECT_EQ(eval_if_condition("LINUX", 1), 0);
  // The choice of words is global; without this line later tests in the same process would still
  // see OS2 as true.
  use_platform_words(&korvo_words);
  EXPECT_EQ(eval_if_condition("DOS", 1), 1);
}

class Conditions : public ::testing::Test {
 protected:
  void SetUp() override { fresh_configuration(); }
  void TearDown() override { free_configuration(); }
  std::string origin_after(const std::string &text) {
    parse_config_text(dir_, text);
    const char *o = reader_settings->word[SET_ORIGIN];
    // An unset origin comes back as empty text, so an expected "" means that no Origin line was in
    // force.
    return o ? o : "";
  }
  TempDir dir_;
};

TEST_F(Conditions, BranchesAndNesting) {
  // The first true branch wins: in the fifth row y is kept and the true Elseif after it is
  // skipped. An If inside a false branch stays off whatever its own condition says, and an inner
  // Endif returns to the state of the outer block, as in the row that ends with kept.
  struct Case {
    const char *text;
    const char *expected;
  } cases[] = {
      {"If DOS\nOrigin a\nElse\nOrigin b\nEndif\n", "a"},
      {"If OS2\nOrigin a\nElse\nOrigin b\nEndif\n", "b"},
      {"If 0\nOrigin a\nElif 1\nOrigin b\nElse\nOrigin c\nEndif\n", "b"},
      {"If 1\nOrigin a\nElif 1\nOrigin b\nEndif\n", "a"},
      {"If 0\nElif 0\nOrigin x\nElif 1\nOrigin y\nElseif 1\nOrigin z\nEndif\n", "y"},
      {"If 0\nIf 1\nOrigin in\nElse\nOrigin else\nEndif\nOrigin outer\nEndif\n", ""},
      {"If 1\nIf 0\nOrigin a\nEndif\nOrigin b\nEndif\nOrigin c\n", "c"},
      {"If 1\nIf 0\nEndif\nOrigin kept\nEndif\n", "kept"},
      {"If 0\nElse\nIf 1\nOrigin nested\nEndif\nEndif\n", "nested"},
      // Only the first word counts: TERM = ansi tests the word TERM.
      {"If KORVO_TERM = ansi\nOrigin on\nEndif\n", ""},
  };
  for (const Case &c : cases) {
    // Without a fresh start, the origin of the row before would show up in rows that expect none.
    fresh_configuration();
    EXPECT_EQ(origin_after(c.text), c.expected) << c.text;
    EXPECT_EQ(open_condition_line(), 0) << c.text;
  }
}

TEST_F(Conditions, MessagesGoToStandardOutput) {
  testing::internal::CaptureStdout();
  parse_config_text(dir_, "Else\nEndif\nElif 1\nIf\nEndif\nFrobnicate now\nIf 1\n");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\r\aLine 1: ELSE without preceding IF keyword found.\n"), std::string::npos);
  EXPECT_NE(out.find("\r\aLine 2: ENDIF without preceding IF found.\n"), std::string::npos);
  EXPECT_NE(out.find("\r\aLine 3: ELSEIF without preceding IF keyword found.\n"),
            std::string::npos);
  EXPECT_NE(out.find("\r\aLine 4: Syntax error in IF/ELIF condition.\n"), std::string::npos);
  EXPECT_NE(out.find("\r\aLine 6: Unknown configuration keyword: 'frobnicate'\n"),
            std::string::npos);
  EXPECT_EQ(open_condition_line(), 7);
}

TEST_F(Conditions, IncludeKeepsItsOwnLineNumbersAndRefusesLoops) {
  dir_.write("inner.cfg", "Origin inner\nnonsense\n");
  // The Quote line stands after the refused Include, to show that the rest of the file is still
  // read.
  dir_.write("self.cfg", "Include " + dir_.path() + "/self.cfg\nQuote >>\n");
  testing::internal::CaptureStdout();
  parse_config_text(dir_, "Include " + dir_.path() + "/inner.cfg\nbad\nInclude " +
                              dir_.path() + "/self.cfg\nInclude " + dir_.path() + "/none.cfg\n");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_STREQ(reader_settings->word[SET_ORIGIN], "inner");
  EXPECT_NE(out.find("Line 2: Unknown configuration keyword: 'nonsense'"), std::string::npos);
  EXPECT_NE(out.find("Line 2: Unknown configuration keyword: 'bad'"), std::string::npos);
  EXPECT_NE(out.find("Line 1: Recursive Include of '" + dir_.path() + "/self.cfg' ignored."),
            std::string::npos);
  EXPECT_STREQ(reader_settings->word[SET_QUOTE], ">>");
}

}  // namespace
