// The configuration line engine: words, %VAR%, conditions, includes and line reading.
#include "korvo/cfgfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "korvo/loadcfg.h"
#include "korvo/records.h"
#include "korvo/tests/cfgfixture.h"

namespace {

// split_words cuts its text in place, so it is given a private copy, and the words are copied out
// before that copy goes away. The array has one slot more than MAX_WORDS because a null follows
// the last word; the check on words[count] holds the splitter to that.
std::vector<std::string> words_of(const char *text, int n) {
  std::string copy = text;
  char *words[MAX_WORDS + 1];
  const int count = split_words(copy.data(), words, n);
  std::vector<std::string> out;
  for (int i = 0; i < count; i++) out.emplace_back(words[i]);
  EXPECT_EQ(words[count], nullptr);
  return out;
}

// n caps the result: "a b c d" with 2 gives a and b, and the rest is dropped. Runs of blanks and
// commas make no empty words, a semicolon ends the line, and an unclosed quote runs to the end of
// the text.
TEST(SplitWords, Table) {
  struct Case {
    const char *text;
    int n;
    std::vector<std::string> expected;
  } cases[] = {
      {"a, b", 5, {"a", "b"}},
      {"\"a b\" c", 5, {"a b", "c"}},
      {"\"a b\"c d", 5, {"a b", "d"}},  // the character after the quote is overwritten
      {"one two ; three", 5, {"one", "two"}},
      {"x\ty\r\nz", 5, {"x", "y", "z"}},
      {"a b c d", 2, {"a", "b"}},
      {"\"open quote", 5, {"open quote"}},
      {"\"end\"", 5, {"end"}},
      {"", 5, {}},
      {"  ,, ", 5, {}},
  };
  for (const Case &c : cases) EXPECT_EQ(words_of(c.text, c.n), c.expected) << c.text;
  // Two slots are enough for a limit of 1: one word and the null behind it. A null line counts 0
  // words and still has to store that null.
  char *words[2];
  EXPECT_EQ(split_line(nullptr, words, 1), 0);
  EXPECT_EQ(words[0], nullptr);
}

// Names are found whatever their case, and an unset variable expands to nothing. In
// "%a-b%KORVO_T%" the '-' cannot belong to a name, so the first percent sign stays as text and the
// one after b opens KORVO_T, which gives "%a-bvalue".
TEST(ExpandEnvVars, Table) {
  setenv("KORVO_T", "value", 1);
  unsetenv("KORVO_UNSET");
  // An 81-character name stays in the text with both percent signs, unlike an unset name of
  // ordinary length, which vanishes.
  const std::string long_name(81, 'A');
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"x %KORVO_T% y", "x value y"},
      {"%korvo_t%", "value"},
      {"[%KORVO_UNSET%]", "[]"},
      {"100%% sure", "100% sure"},
      {"a % b", "a % b"},
      {"end %", "end %"},
      {"%KORVO_T", "%KORVO_T"},
      {"%" + long_name + "%", "%" + long_name + "%"},
      {"%a-b%KORVO_T%", "%a-bvalue"},
  };
  for (const Case &c : cases) {
    char *out = expand_env_vars(c.text.c_str());
    EXPECT_EQ(out, c.expected) << c.text;
    std::free(out);
  }
}

// KORVO_TERM holds "ANSI" and still equals "ansi", so values compare without case. KORVO_NONE,
// which the test does not set, counts as equal to the empty text after its '='. A null word is
// false.
TEST(EvalIfCondition, Table) {
  setenv("KORVO_TERM", "ANSI", 1);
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

// Origin serves as the probe: whichever branch ran leaves its word in SET_ORIGIN, and the last one
// read wins.
class Conditions : public ::testing::Test {
 protected:
  void SetUp() override { fresh_configuration(); }
  void TearDown() override { free_configuration(); }
  // An unset origin comes back as an empty string, so a table row can say that no branch ran.
  std::string origin_after(const std::string &text) {
    parse_config_text(dir_, text);
    const char *o = reader_settings->word[SET_ORIGIN];
    return o ? o : "";
  }
  ScratchDir dir_;
};

// A skipped block hides everything nested in it, even the inner Else. Once a branch has been taken
// the later ones are skipped though their condition is true, which is why the fifth row gives y
// and not z.
TEST_F(Conditions, BranchesAndNesting) {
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
    // SetUp prepares only the first row. Without a fresh start here, an origin left by one row
    // could satisfy the next.
    fresh_configuration();
    EXPECT_EQ(origin_after(c.text), c.expected) << c.text;
    EXPECT_EQ(open_condition_line(), 0) << c.text;
  }
}

// Capturing has to start before the parse, since the messages are printed while the lines are
// read. The unknown keyword is reported in lower case.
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

TEST(TextLineReader, PiecesLineEndsAndEndOfText) {
  ScratchDir dir;
  const std::string long_line(600, 'x');
  // The literal is split after \x1A because a hex escape takes every hex digit that follows and
  // would swallow the "af" of "after".
  const std::string name =
      dir.write("t.txt", "one\r\ntwo\n" + long_line + "\nlast\x1A" "after\n");
  std::FILE *file = std::fopen(name.c_str(), "r");
  ASSERT_NE(file, nullptr);
  TextLineReader reader(file);
  std::vector<std::string> lines;
  std::string line;
  while (reader.next(line)) lines.push_back(line);
  std::fclose(file);
  // A piece holds at most 511 characters, so the 600 x's arrive as 511 without a line end and 89
  // with one. The \x1A byte ends the text, so "after" is not delivered.
  const std::vector<std::string> expected = {"one\n", "two\n", std::string(511, 'x'),
                                             std::string(89, 'x') + "\n", "last"};
  EXPECT_EQ(lines, expected);
}

TEST(HomePaths, OnlyALoneTildeComponent) {
  setenv("HOME", "/home/jo", 1);
  struct Case {
    const char *path, *expected;
  } cases[] = {{"~/mail", "/home/jo/mail"}, {"~\\mail", "/home/jo\\mail"}, {"~", "/home/jo"},
               {"~user/x", "~user/x"},      {"a/~/b", "a/~/b"}};
  for (const Case &c : cases) {
    char *out = tilde_path(c.path);
    EXPECT_STREQ(out, c.expected);
    std::free(out);
  }
  // Without HOME the path comes back unchanged, but still as a heap copy that the caller frees.
  unsetenv("HOME");
  char *out = tilde_path("~/x");
  EXPECT_STREQ(out, "~/x");
  std::free(out);
}

// The helpers edit their argument, hence arrays and not literals. cut_trailing_slash takes one
// slash per call: "dir//" becomes "dir/".
TEST(SmallHelpers, TrimStripCut) {
  char a[] = "  \"quoted\"  ";
  EXPECT_STREQ(strip_quotes_blanks(a), "quoted");
  char b[] = "dir\\";
  cut_trailing_slash(b);
  EXPECT_STREQ(b, "dir");
  char c[] = "dir//";
  cut_trailing_slash(c);
  EXPECT_STREQ(c, "dir/");
  char d[] = "text \t\r\n";
  trim_right(d);
  EXPECT_STREQ(d, "text");
}

}  // namespace
