// The wildcard matcher: a table of the syntax's corners, a differential run
// against the C library's fnmatch on the syntax both share, the cost of many
// stars, and the null arguments.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "ferronlib/patmat.h"

namespace {

struct Case {
  const char *string;
  const char *pattern;
  int ignoreCase;
  int expected;
};

const Case kCases[] = {
    // ? # and the end of the pattern
    {"", "", 0, 1},
    {"a", "", 0, 0},
    {"abc", "ab", 0, 0},
    {"", "?", 0, 0},
    {"ab", "ab?", 0, 0},
    {"ab1", "ab#", 0, 1},
    {"abx", "ab#", 0, 0},
    {"ab", "ab#", 0, 0},
    // escapes are exact, also under ignoreCase
    {"ab#", "ab\\#", 0, 1},
    {"ab1", "ab\\#", 0, 0},
    {"a*", "a\\*", 0, 1},
    {"ab", "a\\*", 0, 0},
    {"fido", "\\Fido", 1, 0},
    {"Fido", "\\Fido", 1, 1},
    {"a\\", "a\\", 0, 1},  // a final backslash stands for itself
    {"a", "a\\", 0, 0},
    // case folding of ordinary characters, ASCII letters only
    {"fido.net", "FIDO.*", 1, 1},
    {"fido.net", "FIDO.*", 0, 0},
    {"\xe9", "\xc9", 1, 0},
    {"[", "[", 0, 1},
    // sets: exact members, first member literal, escapes, ranges, "-" at the end
    {"fido", "[F]ido", 1, 0},
    {"Fido", "[F]ido", 1, 1},
    {"A", "[a-z]", 1, 0},
    {"dx", "[!a-c]x", 0, 1},
    {"bx", "[!a-c]x", 0, 0},
    {"]x", "[]]x", 0, 1},
    {"a", "[!]x]", 0, 1},
    {"]", "[!]x]", 0, 0},
    {"x", "[!]x]", 0, 0},
    {"-x", "[a-]x", 0, 1},
    {"ax", "[a-]x", 0, 1},
    {"bx", "[a-]x", 0, 0},
    {"-", "[-a]", 0, 1},
    {"!", "[\\!a]", 0, 1},
    {"b", "[\\!a]", 0, 0},
    {"]", "[a\\]]", 0, 1},
    {"c", "[\\a-\\c]", 0, 1},
    {"b", "[c-a]", 0, 0},
    // ranges compare bytes as signed values
    {"\xe9", "[\xe0-\xef]", 0, 1},
    {"b", "[a-\xe9]", 0, 0},
    {"\x7f", "[\x7f-\x80]", 0, 0},
    {"A", "[\xff-a]", 0, 1},
    {"\xe9", "[\x80-\x7f]", 0, 1},
    // a set never matches the end of the string, even one whose range holds 0
    {"", "[!a]", 0, 0},
    {"", "[\xff-a]", 0, 0},
    {"a", "a[!b]", 0, 0},
    // an unclosed "[" is an ordinary character
    {"[ab", "[ab", 0, 1},
    {"[a]", "[a\\]", 0, 1},
    {"[]", "[]", 0, 1},
    {"[!]", "[!]", 0, 1},
    {"x[y", "*[y", 0, 1},
    // stars
    {"", "*", 0, 1},
    {"", "**", 0, 1},
    {"a.b.pkt", "*.pkt", 0, 1},
    {"a.b.pkt", "*.PKT", 1, 1},
    {"a.b.pkt", "*.PKT", 0, 0},
    {"abc", "a*", 0, 1},
    {"abc", "*c*", 0, 1},
    {"abc", "*d", 0, 0},
    {"abcd", "a*?d", 0, 1},
    {"ad", "a*?d", 0, 0},
    {"xFIDO", "*fido", 1, 1},
    {"xxb", "*[b]", 0, 1},
    {"x*", "*\\*", 0, 1},
    {"xy", "*\\*", 0, 0},
    {"ab12", "*#", 0, 1},
    {"ab1x", "*#", 0, 0},
    {"mississippi", "*s*s*ip*", 0, 1},
    {"mississippi", "*s*s*s*s*s*", 0, 0},
    {"2:5020/1", "*:*/*", 0, 1},
    {"2:5020/1.3", "*:*/*.*", 0, 1},
    {"2:5020/1", "*:*/*.*", 0, 0},
};

TEST(Xpatmat, Table) {
  for (const Case &c : kCases) {
    EXPECT_EQ(c.expected, xpatmat(c.string, c.pattern, c.ignoreCase))
        << "string \"" << c.string << "\" pattern \"" << c.pattern << "\" ignoreCase "
        << c.ignoreCase;
  }
}

// Stars, "?", and sets of lower-case letters without a leading "]" mean the
// same to both matchers, so every answer must agree.
std::string randomPattern(std::mt19937 &rng) {
  std::string p;
  for (int n = rng() % 7; n > 0; --n) {
    switch (rng() % 6) {
      case 0: p += '*'; break;
      case 1: p += '?'; break;
      case 2: {
        p += '[';
        if (rng() % 2) p += '!';
        for (int m = 1 + rng() % 2; m > 0; --m) {
          char lo = static_cast<char>('a' + rng() % 3);
          p += lo;
          if (rng() % 2) {
            p += '-';
            p += static_cast<char>(lo + rng() % 2);
          }
        }
        p += ']';
        break;
      }
      default: p += static_cast<char>('a' + rng() % 3); break;
    }
  }
  return p;
}

TEST(Xpatmat, AgreesWithFnmatchOnTheSharedSyntax) {
  std::mt19937 rng(1221);
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    for (int n = rng() % 10; n > 0; --n) s += static_cast<char>('a' + rng() % 3);
    const std::string p = randomPattern(rng);
    const int expected = fnmatch(p.c_str(), s.c_str(), 0) == 0 ? 1 : 0;
    ASSERT_EQ(expected, xpatmat(s.c_str(), p.c_str(), 0)) << "\"" << s << "\" \"" << p << "\"";
  }
}

TEST(Xpatmat, ManyStarsStayCheapOnLongStrings) {
  const std::string as(100000, 'a');
  EXPECT_EQ(0, xpatmat(as.c_str(), "*a*a*a*a*a*b", 0));
  EXPECT_EQ(0, xpatmat(as.c_str(), "*?*?*?*?*?*b", 1));
  EXPECT_EQ(1, xpatmat(as.c_str(), "*a*a*a*a*a*", 0));
  EXPECT_EQ(1, xpatmat((as + "b").c_str(), "*a*a*a*a*a*b", 0));
  EXPECT_EQ(0, xpatmat((as + "b").c_str(), "*A*[a]*?*#*a*B", 1));
}

TEST(Xpatmat, NullArgumentsAreLoggedAtLevelA) {
  const struct {
    const char *string, *pattern, *message;
  } cases[] = {
      {nullptr, "*", "xpatmat\\(\\): The string is NULL"},
      {"x", nullptr, "xpatmat\\(\\): The pattern is NULL"},
      {nullptr, nullptr, "xpatmat\\(\\): The string is NULL"},
  };
  for (const auto &c : cases) {
    testing::internal::CaptureStdout();
    const int r = xpatmat(c.string, c.pattern, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, r);
    EXPECT_TRUE(std::regex_match(out, std::regex(std::string("A \\d\\d:\\d\\d:\\d\\d   ") +
                                                 c.message + "\n")))
        << out;
  }
}

}  // namespace
