// The string helpers: case-insensitive compares with exact results, unsigned bytes and
// no locale folding; words, %VAR%, "~" and the small trims.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "korvo/core/strutil.h"

namespace {

// Runs the string helpers over tables of inputs and expected results, including empty, over-long
// and non-ASCII text. Helpers that edit in place get a writable copy, and results on the heap are
// freed by the test. The search tests share one stored pattern, which search_set_pattern()
// replaces and the match functions then use. Locale and environment belong to the whole process,
// so the tests that depend on them set them first.
int sign(int v) { return (v > 0) - (v < 0); }

// The bytes count as unsigned and only ASCII is folded: "\xc4" against "\xe4" gives 196 - 228 =
// -32. "[" against "a" gives 91 - 97 = -6, which shows folding to lower case; upper case would
// give 91 - 65 = 26.
TEST(ReaderStrings, CiStrcmpReturnsTheLowerCasedDifference) {
  struct {
    const char *a, *b;
    int want;
  } cases[] = {
      {"abc", "ABD", 'c' - 'd'}, {"", "", 0},        {"", "a", -97},
      {"a", "", 97},             {"ECHO", "echo", 0}, {"\xc4", "\xe4", 0xc4 - 0xe4},
      {"\xff", "a", 0xff - 'a'}, {"[", "a", '[' - 'a'},
  };
  for (const auto &c : cases) EXPECT_EQ(c.want, ci_strcmp(c.a, c.b)) << c.a << " / " << c.b;
}

// Unlike ci_strcmp(), the result here is just -1, 0 or 1: at the ninth character NUL meets '1', a
// difference of -49, and -1 is expected.
TEST(ReaderStrings, CiStrncmpAndCharcmp) {
  struct {
    const char *a, *b;
    size_t n;
    int want;
  } cases[] = {
      {"ECHOAREA", "echoarea1", 8, 0}, {"ECHOAREA", "echoarea1", 9, -1},
      {"x", "y", 0, 0},                {"abc", "ABC", 10, 0},
      {"abd", "ABC", 3, 1},            {"\x80", "\x7f", 1, 1},
      {"\xe9", "\xc9", 1, 1},  // no folding beyond ASCII
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.want, ci_strncmp(c.a, c.b, c.n)) << c.a << " / " << c.b << " " << c.n;
  EXPECT_EQ(0, ci_charcmp("x", "y", 0));
  EXPECT_EQ(0, ci_charcmp("Q", "qz", 2));
  // Only the sign is compared, so the size of ci_charcmp()'s result is left open.
  EXPECT_EQ(sign('a' - 'b'), sign(ci_charcmp("A", "b", 1)));
}

TEST(ReaderStrings, FoldingTouchesOnlyAsciiLettersWhateverTheLocale) {
  std::setlocale(LC_ALL, "C.UTF-8");
  std::string text = "Ab\xc4\xe4\xff[z";
  downcase_str(text.data());
  EXPECT_EQ("ab\xc4\xe4\xff[z", text);
  upcase_str(text.data());
  EXPECT_EQ("AB\xc4\xe4\xff[Z", text);
  // Back to the "C" locale, as the setting would otherwise carry over into later tests.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(nullptr, downcase_str(nullptr));
}

// Both search functions must agree on each case. "AAB" in "aaab" is found at 1 only if the search
// starts again one character after the partial match at 0.
TEST(ReaderStrings, SubstringSearches) {
  const char *dos = "DOS/386";
  struct {
    const char *hay, *needle;
    int at;  // -1: not found
  } cases[] = {
      {dos, "dos", 0}, {dos, "LNX", -1}, {dos, "386", 4}, {dos, "S/3", 2},
      {dos, "DOS/3866", -1}, {"aaab", "AAB", 1}, {"x\xe4y", "\xc4", -1}, {"abc", "", 0},
  };
  for (const auto &c : cases) {
    for (char *(*search)(const char *, const char *) : {ci_strstr, find_substr_ci}) {
      const char *hit = search(c.hay, c.needle);
      EXPECT_EQ(c.at, hit ? hit - c.hay : -1) << c.hay << " / " << c.needle;
    }
  }
}

// Of 300 characters 255 are kept: a line of 255 matches and one of 254 does not, which pins the
// limit from both sides.
TEST(ReaderStrings, SearchPatternIsCutTo255Characters) {
  search_set_pattern("needle");
  EXPECT_NE(nullptr, search_match_line("a NEEDLE in it"));
  EXPECT_EQ(nullptr, search_match_line("a needl"));
  const std::string long_pattern(300, 'q');
  search_set_pattern(long_pattern.c_str());
  EXPECT_NE(nullptr, search_match_line(std::string(255, 'Q').c_str()));
  EXPECT_EQ(nullptr, search_match_line(std::string(254, 'Q').c_str()));
}

// The byte test sees what the line test sees, and never across a NUL or past the range.
TEST(ReaderStrings, SearchPatternInLinesAndInByteRanges) {
  struct {
    const char *name, *pattern;
    // Texts with a NUL inside are built with an explicit length; from a plain literal the string
    // would end at the NUL.
    std::string bytes;
    size_t length;  // of bytes tested
    bool line, range;
  } cases[] = {
      {"both cases of the first letter", "tOpIc", "a Topic here", 12, true, true},
      {"upper case before lower", "ab", "AxaB", 4, true, true},
      {"a first letter without case", "2:50", "at 2:5020/1", 11, true, true},
      {"at the very end", "end", "the end", 7, true, true},
      {"cut by the range's end", "end", "the end", 6, true, false},
      {"never across a NUL", "ab", std::string("xa\0b", 4), 4, false, false},
      {"after a NUL", "ab", std::string("x\0ab", 4), 4, false, true},
      {"missing", "needle", "haystack", 8, false, false},
      {"empty pattern", "", "anything", 8, true, true},
  };
  for (const auto &c : cases) {
    search_set_pattern(c.pattern);
    // The line test reads up to the first NUL and knows nothing of length, so "the end" cut to 6
    // bytes still matches here but not in the range test.
    EXPECT_EQ(search_match_line(c.bytes.c_str()) != nullptr, c.line) << c.name;
    EXPECT_EQ(search_match_bytes(c.bytes.data(), c.length), c.range) << c.name;
  }
  search_set_pattern("x");
  EXPECT_FALSE(search_match_bytes("", 0));
}

TEST(ReaderStrings, DupCompareCallbackAndDelete) {
  char *copy = dup_str("Text");
  EXPECT_STREQ("Text", copy);
  std::free(copy);
  EXPECT_EQ(0, compare_ci_cb("Net", "NET"));
  EXPECT_GT(compare_ci_cb("b", "A"), 0);
  // Positions count from 1: deleting 2 from "abc" leaves "ac". Position 0 and positions past the
  // end change nothing.
  struct {
    const char *text;
    int position;
    const char *want;
  } cases[] = {{"abc", 2, "ac"}, {"abc", 1, "bc"}, {"abc", 3, "ab"},
               {"abc", 4, "abc"}, {"abc", 0, "abc"}, {"", 1, ""}};
  for (const auto &c : cases) {
    std::string text = c.text;
    delete_char_at(text.data(), c.position);
    EXPECT_STREQ(c.want, text.c_str()) << c.text << " at " << c.position;
  }
}

// The words point into copy, which the split writes to, so they are copied out before it goes
// away. The array has one slot more than MAX_WORDS for the null pointer after the last word.
std::vector<std::string> words_of(const char *text, int n) {
  std::string copy = text;
  char *words[MAX_WORDS + 1];
  const int count = split_words(copy.data(), words, n);
  std::vector<std::string> out;
  for (int i = 0; i < count; i++) out.emplace_back(words[i]);
  EXPECT_EQ(words[count], nullptr);
  return out;
}

// Blanks, tabs, line ends and commas separate words, ";" ends the list, and words beyond n are
// dropped.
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
  char *words[2];
  // A null text still has to leave a terminated, empty word list.
  EXPECT_EQ(split_line(nullptr, words, 1), 0);
  EXPECT_EQ(words[0], nullptr);
}

// Names match in either case and an unset variable gives nothing. A "%" that opens no valid name
// stays as it is: in "%a-b%KORVO_T%" the "-" rules out the first name, so the second "%" can open
// KORVO_T. A name of 81 characters is left alone.
TEST(ExpandEnvVars, Table) {
  setenv("KORVO_T", "value", 1);
  unsetenv("KORVO_UNSET");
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

// The "~" is replaced only at the start and only when a slash, a backslash or the end follows; the
// separator stays as written.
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
  unsetenv("HOME");
  // Without HOME the path comes back unchanged, but still as a heap copy to be freed.
  char *out = tilde_path("~/x");
  EXPECT_STREQ(out, "~/x");
  std::free(out);
}

// The helpers write into their argument, hence arrays and not literals. One slash is cut per call:
// "dir//" becomes "dir/".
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
