// The string toolkit: bounded copies, edits, compares, tokens, and the StrArray block.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ferronlib/strext.h"

namespace {

// A buffer whose bytes past what a function may write are marked, to catch overruns.
struct Guarded {
  // Sixteen bytes hold an initial text of at most 15 characters and its terminator. Test data
  // should not rely on 'X', which is the mark for an untouched byte.
  char buf[16];
  explicit Guarded(const char *init) {
    std::memset(buf, 'X', sizeof buf);
    std::memcpy(buf, init, std::strlen(init) + 1);
  }
  // The bytes from position i on still carry the mark.
  bool untouchedFrom(size_t i) const {
    // Zero bytes count as touched too, so a stray terminator past the bound is caught as well as a
    // stray character.
    for (; i < sizeof buf; ++i)
      if (buf[i] != 'X') return false;
    return true;
  }
};

// The size includes the terminator: "abcdef" with size 4 writes 'a', 'b', 'c' and a zero into
// bytes 0 to 3, and byte 4 must still carry the mark. Size 1 leaves room for the terminator only,
// and a null source gives an empty string.
TEST(BoundedCopy, StrnzcpyCopiesAtMostSizeMinusOne) {
  struct Case {
    const char *src;
    size_t size;
    const char *want;
  } cases[] = {
      {"abcdef", 4, "abc"}, {"abcdef", 1, ""}, {"abc", 4, "abc"}, {"ab", 10, "ab"}, {nullptr, 5, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.src ? c.src : "(null)") + " size " + std::to_string(c.size));
    Guarded g("");
    EXPECT_EQ(g.buf, strnzcpy(g.buf, c.src, c.size));
    EXPECT_STREQ(c.want, g.buf);
    // Checked from the size, not from the end of the text, so filling the rest of the bound is
    // allowed and writing past it is not.
    EXPECT_TRUE(g.untouchedFrom(c.size));
  }
  EXPECT_EQ(nullptr, strnzcpy(nullptr, "abc", 4));
  // The source need not be terminated within the bound.
  const char raw[3] = {'a', 'b', 'c'};
  // A strlen over raw would run past its end. With size 4 only three characters may be read.
  char dst[4];
  EXPECT_STREQ("abc", strnzcpy(dst, raw, sizeof dst));
}

// The bound covers the new characters and the terminator, not the text already there. "ab" plus
// "cdef" with size 3 gains "cd" and a zero in bytes 2 to 4, so the mark must hold from 2 + 3 = 5.
TEST(BoundedCopy, AppendBoundedCountsOnlyTheAppendedPart) {
  struct Case {
    const char *src;
    size_t size;
    const char *want;
  } cases[] = {
      {"cdef", 3, "abcd"}, {"cdef", 1, "ab"}, {"cd", 8, "abcd"}, {"", 4, "ab"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.src) + " size " + std::to_string(c.size));
    Guarded g("ab");
    // The result points at the old end of the text, where the appended part begins.
    EXPECT_EQ(g.buf + 2, appendBounded(g.buf, c.src, c.size));
    EXPECT_STREQ(c.want, g.buf);
    EXPECT_TRUE(g.untouchedFrom(2 + c.size));
  }
  Guarded g("ab");
  // With a null source nothing is appended and the result is the start of the buffer, not its end.
  EXPECT_EQ(g.buf, appendBounded(g.buf, nullptr, 4));
  EXPECT_STREQ("ab", g.buf);
  EXPECT_EQ(nullptr, appendBounded(nullptr, "x", 4));
}

// One character at most is removed or added: "//" becomes "/", and "dir/" does not get a second
// slash. An empty string stays empty even for ensureLastChar, so an unset directory does not turn
// into "/".
TEST(InPlaceEdit, LastCharacter) {
  struct Case {
    char *(*fn)(char *, char);
    const char *in;
    const char *want;
  } cases[] = {
      {chopLastChar, "dir/", "dir"},   {chopLastChar, "dir", "dir"},    {chopLastChar, "//", "/"},
      {chopLastChar, "", ""},          {ensureLastChar, "dir", "dir/"}, {ensureLastChar, "dir/", "dir/"},
      {ensureLastChar, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    Guarded g(c.in);
    EXPECT_EQ(g.buf, c.fn(g.buf, '/'));
    EXPECT_STREQ(c.want, g.buf);
  }
  EXPECT_EQ(nullptr, chopLastChar(nullptr, '/'));
  EXPECT_EQ(nullptr, ensureLastChar(nullptr, '/'));
}

TEST(InPlaceEdit, MoveStringHandlesOverlapBothWays) {
  char left[] = "xxabc";
  // moveString returns its second argument, the source, and not the destination as strcpy does.
  // That also explains the null cases below: a null source gives null, a null destination gives
  // the source back.
  EXPECT_EQ(left + 2, moveString(left, left + 2));
  EXPECT_STREQ("abc", left);

  char right[8] = "abc";
  // The text moves up by two into its own tail. A plain forward copy would overwrite 'c' and the
  // terminator before reading them.
  moveString(right + 2, right);
  EXPECT_STREQ("ababc", right);

  char keep[] = "keep";
  EXPECT_EQ(nullptr, moveString(keep, nullptr));
  EXPECT_STREQ("keep", keep);
  EXPECT_STREQ("abc", moveString(nullptr, "abc"));
}

// The second argument is a set of single characters in any order, not a prefix or suffix. An empty
// or null set trims nothing.
TEST(InPlaceEdit, Trims) {
  struct Case {
    char *(*fn)(char *, const char *);
    const char *in;
    const char *set;
    const char *want;
  } cases[] = {
      {trimLeft, " \t ab ", " \t", "ab "},  {trimLeft, "   ", " ", ""},     {trimLeft, " ab", "", " ab"},
      {trimLeft, " ab", nullptr, " ab"},    {trimLeft, "ab", " ", "ab"},    {trimRight, " ab \t ", " \t", " ab"},
      {trimRight, "   ", " ", ""},          {trimRight, "ab ", "", "ab "},  {trimRight, "ab ", nullptr, "ab "},
      {trimRight, "", " ", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("\"") + c.in + "\" set " + (c.set ? c.set : "(null)"));
    Guarded g(c.in);
    // Even trimLeft returns the start of the buffer: it shifts the text down and does not return a
    // pointer into the middle, so the result may be passed to free when the buffer came from the
    // heap.
    EXPECT_EQ(g.buf, c.fn(g.buf, c.set));
    EXPECT_STREQ(c.want, g.buf);
  }
  EXPECT_EQ(nullptr, trimLeft(nullptr, " "));
  EXPECT_EQ(nullptr, trimRight(nullptr, " "));

  // A string of set characters only: nothing before its first character is touched.
  char buf[] = "  ";
  EXPECT_STREQ("", trimRight(buf + 1, " "));
  EXPECT_EQ(' ', buf[0]);
}

TEST(InPlaceEdit, CaseChangesFoldAsciiLettersOnly) {
  // '@', '[', '`' and '{' are the direct neighbours of the two letter ranges, so a range that is
  // off by one changes them. The high bytes would change under a case table for a Latin character
  // set.
  char up[] = "aZz@[`{\xe0\xe9\xc9";
  EXPECT_STREQ("AZZ@[`{\xe0\xe9\xc9", upcaseString(up));
  char down[] = "AzZ@[`{\xc0\xc9\xe9";
  EXPECT_STREQ("azz@[`{\xc0\xc9\xe9", downcaseString(down));
  EXPECT_EQ(nullptr, upcaseString(nullptr));
  EXPECT_EQ(nullptr, downcaseString(nullptr));
}

// Refusal and a real zero both give 0, so a caller cannot tell them apart. The prefix selects the
// base: "017" is 15, and "08" is refused because 8 is no octal digit. The whole text must be a
// number, so "12a" and "12 " fail. 2147483647 is the last value taken; one more is refused, not
// wrapped.
TEST(ParseUnsigned, TakesCNotationAndRefusesTheRest) {
  struct Case {
    const char *text;
    int want;
  } cases[] = {
      {"123", 123},   {"0x1F", 31},         {"0X1f", 31},          {"017", 15},
      {"+5", 5},      {"0", 0},             {"-5", 0},             {"12a", 0},
      {"12 ", 0},     {"", 0},              {"0x", 0},             {"2147483647", INT_MAX},
      {"08", 0},      {"2147483648", 0},    {"99999999999999999999", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.want, parseUnsigned(c.text));
  }
  EXPECT_EQ(0, parseUnsigned(nullptr));
}

// Fields count from 1 and runs of delimiters count as one: in "  a  bb" the first field is at
// offset 2, the second at 5. A count of 0 or less, a missing field and an empty delimiter set all
// give null.
TEST(Search, NthField) {
  const char *text = "  a  bb";
  struct Case {
    const char *str;
    const char *delims;
    int n;
    int want;  // offset into str, -1 for null
  } cases[] = {
      {text, " ", 1, 2},       {text, " ", 2, 5},         {text, " ", 3, -1},     {text, " ", 0, -1},
      {text, " ", -1, -1},     {"a,b;c", ",;", 3, 4},     {",,,", ",", 1, -1},    {"", " ", 1, -1},
      {text, "", 1, -1},       {nullptr, " ", 1, -1},     {text, nullptr, 1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.str ? c.str : "(null)") + " n " + std::to_string(c.n));
    char *r = nthField(c.str, c.delims, c.n);
    // The result points into the original text and is not cut at the next delimiter.
    if (c.want < 0)
      EXPECT_EQ(nullptr, r);
    else
      EXPECT_EQ(c.str + c.want, r);
  }
}

// Matches may overlap: the last "aa" in "aaa" is at 1. An empty search text is found at the
// terminator by the last-match search and at 0 by the other. A null one gives null in the first
// and the start of the string in the second. '[' and '{' differ by the same bit as 'A' and 'a', so
// folding by that bit alone would wrongly match them.
TEST(Search, Substrings) {
  struct Case {
    char *(*fn)(const char *, const char *);
    const char *str;
    const char *sub;
    int want;  // offset into str, -1 for null
  } cases[] = {
      {findLastSubstring, "abcabc", "bc", 4},
      {findLastSubstring, "aaa", "aa", 1},
      {findLastSubstring, "abc", "x", -1},
      {findLastSubstring, "abc", "", 3},
      {findLastSubstring, "abc", nullptr, -1},
      {findSubstringNoCase, "Hello World", "WORLD", 6},
      {findSubstringNoCase, "xxABab", "ab", 2},
      {findSubstringNoCase, "ab", "abc", -1},
      {findSubstringNoCase, "abc", "", 0},
      {findSubstringNoCase, "", "", 0},
      {findSubstringNoCase, "", "a", -1},
      {findSubstringNoCase, "abc", nullptr, 0},
      {findSubstringNoCase, "\xc9t\xe9", "\xe9", 2},
      {findSubstringNoCase, "\xc9", "\xe9", -1},
      {findSubstringNoCase, "[", "{", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.str) + " / " + (c.sub ? c.sub : "(null)"));
    char *r = c.fn(c.str, c.sub);
    if (c.want < 0)
      EXPECT_EQ(nullptr, r);
    else
      EXPECT_EQ(c.str + c.want, r);
  }
  EXPECT_EQ(nullptr, findLastSubstring(nullptr, "a"));
  EXPECT_EQ(nullptr, findSubstringNoCase(nullptr, "a"));
}

// The compares promise only a negative, zero or positive result, so the table checks the sign and
// not the amount.
int sign(int v) { return (v > 0) - (v < 0); }
// The unbounded compares in the shape of the bounded ones, to share one table.
int cs(const char *a, const char *b, size_t) { return compareNullSafe(a, b); }
int ci(const char *a, const char *b, size_t) { return compareNullSafeNoCase(a, b); }

// Null sorts before every string, and two nulls are equal. A count limits the compare: "abcX" and
// "abcY" are equal for 3 and differ at 4, and a count of 0 makes everything equal. "ECHOAREA"
// against "echoarea1" is equal for 8, but the ninth step compares the terminator with '1' and
// gives less.
TEST(Compare, NullSafeCompares) {
  const char *same = "same";
  struct Case {
    const char *name;
    int (*fn)(const char *, const char *, size_t);
    const char *a;
    const char *b;
    // Used only by the N forms; the rows for cs and ci put 0 here and their wrappers drop it.
    size_t n;
    int want;  // sign
  } cases[] = {
      {"cs", cs, nullptr, nullptr, 0, 0},
      {"cs", cs, nullptr, "a", 0, -1},
      {"cs", cs, "a", nullptr, 0, 1},
      {"cs", cs, same, same, 0, 0},
      {"cs", cs, "abc", "ABC", 0, 1},
      {"cs", cs, "\xe9", "a", 0, 1},
      {"csN", compareNullSafeN, nullptr, "a", 3, -1},
      {"csN", compareNullSafeN, "abcX", "abcY", 3, 0},
      {"csN", compareNullSafeN, "abcX", "abcY", 4, -1},
      {"ci", ci, nullptr, nullptr, 0, 0},
      {"ci", ci, nullptr, "a", 0, -1},
      {"ci", ci, "a", nullptr, 0, 1},
      {"ci", ci, "ECHO", "echo", 0, 0},
      {"ci", ci, "abc", "ABD", 0, -1},
      {"ci", ci, "", "a", 0, -1},
      {"ci", ci, "ab", "A", 0, 1},
      // '_' lies between the two cases of the letters: folding to lower case decides
      {"ci", ci, "_", "A", 0, -1},
      // bytes above 127 neither fold nor turn negative
      {"ci", ci, "\xe9", "\xc9", 0, 1},
      {"ci", ci, "\xe9", "z", 0, 1},
      {"ciN", compareNullSafeNoCaseN, "ECHOAREA", "echoarea1", 8, 0},
      {"ciN", compareNullSafeNoCaseN, "ECHOAREA", "echoarea1", 9, -1},
      {"ciN", compareNullSafeNoCaseN, "abc", "xyz", 0, 0},
      {"ciN", compareNullSafeNoCaseN, "ab", "AB", 5, 0},
      {"ciN", compareNullSafeNoCaseN, "a", nullptr, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + (c.a ? c.a : "(null)") + " / " + (c.b ? c.b : "(null)"));
    EXPECT_EQ(c.want, sign(c.fn(c.a, c.b, c.n)));
  }
}

TEST(Tokens, NextTokenSkipsTheRunAfterEachToken) {
  // A writable array is needed, because nextToken ends each token by writing into the text.
  char text[] = "a,,b";
  char *cursor = text;
  EXPECT_STREQ("a", nextToken(&cursor, ","));
  // Both commas are skipped at once, so the cursor lands on 'b' at index 3 and no empty token
  // comes between.
  EXPECT_EQ(text + 3, cursor);
  EXPECT_STREQ("b", nextToken(&cursor, ","));
  // A token that runs to the end of the text sets the cursor to null, and a null cursor makes
  // further calls return null.
  EXPECT_EQ(nullptr, cursor);
  EXPECT_EQ(nullptr, nextToken(&cursor, ","));

  // A delimiter right at the cursor gives an empty token; trailing ones end the text.
  char lead[] = ",a, ,";
  cursor = lead;
  EXPECT_STREQ("", nextToken(&cursor, ","));
  // The delimiters may change between calls. Here the run ", ," after the token is skipped, which
  // brings the cursor to the terminator.
  EXPECT_STREQ("a", nextToken(&cursor, ", "));
  // So the end has two forms: a null cursor after an undelimited last token, and a cursor at an
  // empty string after trailing delimiters. Both make the next call return null.
  ASSERT_NE(nullptr, cursor);
  EXPECT_STREQ("", cursor);
  EXPECT_EQ(nullptr, nextToken(&cursor, ","));

  char other[] = "x";
  cursor = other;
  // Null arguments return null and leave the cursor where it was.
  EXPECT_EQ(nullptr, nextToken(nullptr, ","));
  EXPECT_EQ(nullptr, nextToken(&cursor, nullptr));
  EXPECT_EQ(other, cursor);
}

// The result is the number of characters copied. " leading" gives 0 with a new empty string, while
// bad arguments also give 0 but leave the old pointer, so the count alone does not tell whether
// out was replaced.
TEST(Tokens, CopyUntilSeparator) {
  struct Case {
    const char *text;
    const char *want;
    int count;
  } cases[] = {
      {"dir /some/path", "dir", 3},
      {"wholetext", "wholetext", 9},
      {" leading", "", 0},
      {"a\tb", "a", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    char *out = strdup("previous");  // freed by the call; the leak checker watches
    EXPECT_EQ(c.count, copyUntilSeparator(c.text, " \t", &out));
    ASSERT_NE(nullptr, out);
    EXPECT_STREQ(c.want, out);
    std::free(out);
  }
  // Bad arguments touch nothing, not even the old string.
  char keep[] = "keep";
  // This points at an array on the stack, so freeing it would be an error; an unchanged pointer
  // shows that the call returned before it touched the old string.
  char *out = keep;
  EXPECT_EQ(0, copyUntilSeparator(nullptr, " ", &out));
  // An empty text counts as a bad argument, unlike a text that begins with a separator.
  EXPECT_EQ(0, copyUntilSeparator("", " ", &out));
  EXPECT_EQ(0, copyUntilSeparator("a b", nullptr, &out));
  EXPECT_EQ(keep, out);
  EXPECT_EQ(0, copyUntilSeparator("a b", " ", nullptr));
}

// The copy starts after the first blank and drops the last two characters whatever they are:
// "abc\r\n" gives "abc", but "bcd" gives "b" and "b c d" gives "b c". If two or fewer characters
// follow the blank, as in "a bc", nothing is left and the result is null.
TEST(Copies, TextAfterBlank) {
  struct Case {
    const char *text;
    const char *want;  // null for none
  } cases[] = {
      {"cmd abc\r\n", "abc"}, {"a bcd", "b"}, {"a b c d", "b c"}, {"a bc", nullptr},
      {"abc", nullptr},       {"a ", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    char *r = textAfterBlank(c.text);
    if (!c.want) {
      EXPECT_EQ(nullptr, r);
    } else {
      ASSERT_NE(nullptr, r);
      EXPECT_STREQ(c.want, r);
    }
    // The copy belongs to the caller; freeing null is allowed, so both kinds of row end here.
    std::free(r);
  }
  EXPECT_EQ(nullptr, textAfterBlank(nullptr));
}

TEST(Copies, DupAndReplace) {
  const char text[] = "text";
  char *copy = dupString(text);
  EXPECT_NE(text, copy);
  EXPECT_STREQ("text", copy);
  std::free(copy);
  EXPECT_EQ(nullptr, dupString(nullptr));

  char *holder = strdup("old");
  // 0 means replaced. The test keeps no pointer to "old" and frees only the final string, so
  // releasing the first one is up to replaceString.
  EXPECT_EQ(0, replaceString("new", &holder));
  EXPECT_STREQ("new", holder);
  // 1 means refused, and the holder keeps its string.
  EXPECT_EQ(1, replaceString(nullptr, &holder));
  EXPECT_STREQ("new", holder);
  EXPECT_EQ(1, replaceString("x", nullptr));
  std::free(holder);
}

std::vector<unsigned char> blockBytes(const StrArray *ss, size_t n) {
  // Views the block as raw bytes; the caller must ask for no more than the block holds.
  const auto *p = reinterpret_cast<const unsigned char *>(ss);
  return std::vector<unsigned char>(p, p + n);
}

TEST(StrArrayBlock, LayoutIsCountOffsetsStrings) {
  char text[] = " a,b\tc";
  // Three one-letter tokens give 22 bytes: 4 for the count, 3 * 4 for the offsets and 3 * 2 for
  // the strings with their terminators. The expected bytes are those of a little-endian machine.
  StrArray *ss = makeStrArray(text);
  ASSERT_NE(nullptr, ss);
  // count 3; offsets 12, 14, 16 from the offset table; then the strings
  const std::vector<unsigned char> want = {3, 0, 0, 0, 12, 0, 0, 0, 14, 0,   0,
                                           0, 16, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0};
  EXPECT_EQ(want, blockBytes(ss, want.size()));
  EXPECT_EQ(3, strArrayCount(ss));
  EXPECT_STREQ("c", strArrayItem(ss, 2));
  // the text was tokenised in place
  EXPECT_STREQ("a", text + 1);

  char *joined = StrArray2String(ss);
  // The original separators are gone; items are joined by one blank each.
  EXPECT_STREQ("a b c", joined);
  std::free(joined);

  StrArray *copy = copyStrArray(ss);
  ASSERT_NE(ss, copy);
  // Offsets, unlike pointers, do not depend on where the block lies, so a copy is the same byte
  // for byte.
  EXPECT_EQ(want, blockBytes(copy, want.size()));
  // Count, offsets and strings share one allocation, so one free releases it all.
  std::free(copy);
  std::free(ss);
}

TEST(StrArrayBlock, TokensAndLookups) {
  // Any mix of commas, blanks and tabs separates items, and none of it yields an empty item,
  // neither at the ends nor between tokens.
  char text[] = ",, one,,\t two\t\tThree ,,one ";
  StrArray *ss = makeStrArray(text);
  ASSERT_NE(nullptr, ss);
  ASSERT_EQ(4, strArrayCount(ss));
  const char *want[] = {"one", "two", "Three", "one"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(want[i], strArrayItem(ss, i));
  // The lookup ignores case and returns the first match, so index 0 wins over the same word at 3.
  // It compares whole items: "thre" does not find "Three".
  EXPECT_EQ(0, findInStrArray(ss, "ONE"));
  EXPECT_EQ(2, findInStrArray(ss, "three"));
  EXPECT_EQ(-1, findInStrArray(ss, "four"));
  EXPECT_EQ(-1, findInStrArray(ss, "thre"));
  char *joined = StrArray2String(ss);
  EXPECT_STREQ("one two Three one", joined);
  std::free(joined);
  std::free(ss);

  for (const char *none : {"", " ,\t, ", ",,,"}) {
    // A literal cannot be written to, so each text is copied first. Without a single token the
    // result is null and not a block of count 0.
    std::string buf(none);
    EXPECT_EQ(nullptr, makeStrArray(buf.data())) << '"' << none << '"';
  }
}

TEST(StrArrayBlock, EmptyBlock) {
  // A block of count 0 cannot come from makeStrArray but must not trip the others.
  auto *ss = static_cast<StrArray *>(std::calloc(1, 4));
  // With nothing to join the result is null, not an empty string, while the copy below is a real
  // block of count 0 that must be freed.
  EXPECT_EQ(nullptr, StrArray2String(ss));
  EXPECT_EQ(-1, findInStrArray(ss, "a"));
  StrArray *copy = copyStrArray(ss);
  EXPECT_EQ(0, strArrayCount(copy));
  std::free(copy);
  std::free(ss);
}

TEST(StrextDeathTest, ProgrammingErrorsStopTheProgram) {
  char buf[4] = "";
  char text[] = "a b";
  // Built in the parent for the checks that need a valid array. Each death statement runs in a
  // process of its own, so the parent's block stays intact and is freed once at the end.
  StrArray *ss = makeStrArray(text);
  // A size of 0 has no room even for the terminator, so it is a fatal error and not a quiet no-op.
  // The patterns accept any line number but fix the function name and the condition.
  EXPECT_DEATH(strnzcpy(buf, "a", 0), "strext:[0-9]+: strnzcpy: Assertion `len > 0' failed\\.");
  EXPECT_DEATH(appendBounded(buf, "a", 0), "strext:[0-9]+: appendBounded: Assertion `len > 0' failed\\.");
  EXPECT_DEATH(makeStrArray(nullptr), "strext:[0-9]+: makeStrArray: Assertion `token != NULL' failed\\.");
  EXPECT_DEATH(findInStrArray(nullptr, "a"),
               "strext:[0-9]+: findInStrArray: Assertion `ss != NULL && find != NULL' failed\\.");
  EXPECT_DEATH(findInStrArray(ss, nullptr),
               "strext:[0-9]+: findInStrArray: Assertion `ss != NULL && find != NULL' failed\\.");
  EXPECT_DEATH(copyStrArray(nullptr), "strext:[0-9]+: copyStrArray: Assertion `ss != NULL' failed\\.");
  EXPECT_DEATH(StrArray2String(nullptr), "strext:[0-9]+: StrArray2String: Assertion `ss != NULL' failed\\.");
  std::free(ss);
}

}  // namespace
