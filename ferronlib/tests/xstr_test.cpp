// Growing heap strings: growth through the holder, and xscatprintf's 1024-character limit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ferronlib/xstr.h"

namespace {

// Growing by n reserves n characters plus a terminator and returns the place where the new text
// goes. For a new string that is its start, for an old one its terminator.
TEST(GrowString, NewAndGrownBlocks) {
  char *s = nullptr;
  char *at = growString(&s, 3);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(s, at);
  EXPECT_STREQ("", s);
  std::memcpy(at, "abc", 4);  // the caller may write n characters and a NUL

  // The block may move, so s is read again after the call; the result is the old terminator at
  // offset 3.
  at = growString(&s, 2);
  EXPECT_EQ(s + 3, at);
  EXPECT_EQ('\0', *at);
  std::memcpy(at, "de", 3);
  EXPECT_STREQ("abcde", s);
  std::free(s);
}

TEST(GrowString, AppendAndAssign) {
  char *s = nullptr;
  char *at = appendString(&s, "abc");
  EXPECT_EQ(s, at);  // the whole string when it was new
  at = appendString(&s, "de");
  EXPECT_EQ(s + 3, at);
  EXPECT_STREQ("abcde", s);
  // A null text appends nothing and returns the start of the string, not its end.
  EXPECT_EQ(s, appendString(&s, nullptr));
  EXPECT_STREQ("abcde", s);

  at = appendStrings(&s, "-", "", "fg", "h", static_cast<const char *>(nullptr));
  EXPECT_EQ(s + 5, at);
  EXPECT_STREQ("abcde-fgh", s);
  // A list with no texts grows by zero and returns the terminator, here at 5 + 4 = 9.
  at = appendStrings(&s, static_cast<const char *>(nullptr));
  EXPECT_EQ(s + 9, at);
  EXPECT_STREQ("abcde-fgh", s);

  EXPECT_STREQ("new", assignString(&s, "new"));
  EXPECT_STREQ("new", s);
  // Assigning null frees "new" and clears the holder, so nothing is left to free.
  EXPECT_EQ(nullptr, assignString(&s, nullptr));
  EXPECT_EQ(nullptr, s);

  char *fresh = nullptr;
  at = appendStrings(&fresh, "x", "y", static_cast<const char *>(nullptr));
  EXPECT_EQ(fresh, at);
  EXPECT_STREQ("xy", fresh);
  std::free(fresh);
}

TEST(Xscatprintf, AppendsFormattedText) {
  char *s = nullptr;
  EXPECT_EQ(5, xscatprintf(&s, "%s=%d", "ab", 42));
  EXPECT_EQ(3, xscatprintf(&s, "%c%02d", ';', 7));
  EXPECT_STREQ("ab=42;07", s);
  EXPECT_EQ(0, xscatprintf(&s, "%s", ""));
  EXPECT_STREQ("ab=42;07", s);
  // A null format returns -1 before the holder's string is touched.
  const char *noFormat = nullptr;
  EXPECT_EQ(-1, xscatprintf(&s, noFormat, 0));
  EXPECT_STREQ("ab=42;07", s);
  std::free(s);
}

TEST(Xscatprintf, ExactlyTheLimitSucceeds) {
  char *s = nullptr;
  appendString(&s, "head:");
  const std::string full(1024, 'x');
  EXPECT_EQ(1024, xscatprintf(&s, "%s", full.c_str()));
  EXPECT_EQ("head:" + full, std::string(s));
  // the limit is per call, not for the whole string
  EXPECT_EQ(1024, xscatprintf(&s, "%1024d", 1));
  // The 5 characters of "head:" and two appends of 1024 make 2053.
  EXPECT_EQ(5u + 2048u, std::strlen(s));
  std::free(s);
}

TEST(XscatprintfDeathTest, OneCharacterMoreAborts) {
  const std::string over(1025, 'y');
  // The abort happens in a child process, and the pattern is matched against its standard error.
  EXPECT_DEATH(
      {
        char *s = nullptr;
        xscatprintf(&s, "%s", over.c_str());
      },
      "^sprintf buffer overflow at xscatprintf\\.\nused 1025 bytes instead of 1024\n"
      "format leading to this was : %s\nplease tell the developers\n$");
  // The field of 5000 and two brackets make 5002: the message reports the full length, not what
  // fitted the buffer.
  EXPECT_DEATH(
      {
        char *s = nullptr;
        xscatprintf(&s, "[%5000d]", 1);
      },
      "used 5002 bytes instead of 1024\nformat leading to this was : \\[%5000d\\]\n");
}

}  // namespace
