// The case-insensitive helpers: exact results, unsigned bytes, no locale folding.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "korvo/strutil.h"

namespace {

// Reduces a difference to -1, 0 or 1 where only its direction is to be compared.
int sign(int v) { return (v > 0) - (v < 0); }

// The first differing bytes decide, so "abc" against "ABD" gives 'c' - 'd', which is -1. '[' lies
// between the capitals and the small letters: against "a" it gives 91 - 97 = -6, while folding to
// capitals would give a positive result.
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

// With 8 characters the two words are equal; the ninth compares the end of one with '1' and gives
// -1. A count beyond both ends is harmless, since the comparison stops at the terminator.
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
  EXPECT_EQ(sign('a' - 'b'), sign(ci_charcmp("A", "b", 1)));
}

TEST(ReaderStrings, FoldingTouchesOnlyAsciiLettersWhateverTheLocale) {
  std::setlocale(LC_ALL, "C.UTF-8");
  std::string text = "Ab\xc4\xe4\xff[z";
  downcase_str(text.data());
  EXPECT_EQ("ab\xc4\xe4\xff[z", text);
  upcase_str(text.data());
  EXPECT_EQ("AB\xc4\xe4\xff[Z", text);
  // The locale belongs to the whole process, so it is set back for the tests that follow.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(nullptr, downcase_str(nullptr));
}

// Both searches must agree on every row. "AAB" in "aaab" is found at 1 only if the search restarts
// one character on after its partial match at 0. An empty needle is found at 0.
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

// The pattern is kept between calls. Of 300 letters 255 remain: a line of 255 matches and one of
// 254 does not, which pins the cut from both sides.
TEST(ReaderStrings, SearchPatternIsCutTo255Characters) {
  search_set_pattern("needle");
  EXPECT_NE(nullptr, search_match_line("a NEEDLE in it"));
  EXPECT_EQ(nullptr, search_match_line("a needl"));
  const std::string long_pattern(300, 'q');
  search_set_pattern(long_pattern.c_str());
  EXPECT_NE(nullptr, search_match_line(std::string(255, 'Q').c_str()));
  EXPECT_EQ(nullptr, search_match_line(std::string(254, 'Q').c_str()));
}

TEST(ReaderStrings, DupCompareCallbackAndDelete) {
  char *copy = dup_str("Text");
  EXPECT_STREQ("Text", copy);
  std::free(copy);
  // The callback is given the strings themselves, not the addresses of pointers to them.
  EXPECT_EQ(0, compare_ci_cb("Net", "NET"));
  EXPECT_GT(compare_ci_cb("b", "A"), 0);
  // Positions outside the text change nothing: 0, 4 in "abc", and 1 in an empty string.
  struct {
    const char *text;
    int position;
    const char *want;
  } cases[] = {{"abc", 2, "ac"}, {"abc", 1, "bc"}, {"abc", 3, "ab"},
               {"abc", 4, "abc"}, {"abc", 0, "abc"}, {"", 1, ""}};
  for (const auto &c : cases) {
    std::string text = c.text;
    delete_char_at(text.data(), c.position);
    // The std::string keeps its old size after the removal, so the result is compared as a C
    // string up to its terminator.
    EXPECT_STREQ(c.want, text.c_str()) << c.text << " at " << c.position;
  }
}

}  // namespace
