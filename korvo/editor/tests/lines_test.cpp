// Line lists: the quoted-line test, quote prefixes, the quote count, cut points and the
// word wrap with its cursor column, and the margins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "korvo/editor/lines.h"
#include "korvo/platform/platform.h"
#include "korvo/core/records.h"

namespace {

// Runs the editor's line functions on literal texts and compares the lines, flags, links and
// cursor columns that come out. chain builds a linked list from these plain values, the test calls
// a function on its head, and texts or expect_linked reads the list back before free_lines
// releases it from that same head. The head node therefore has to survive a wrap. Many tests are
// tables whose rows hold an input and its expected result, with the row's name or text shown on
// failure. The margin test works on global settings instead and clears or restores them at its
// end.
struct Line {
  std::string text;
  int flags = 0;
};

// The null in last starts the list on the first round; later rounds append after the node just
// made. An empty vector gives null. Flags are stored as the table gives them, not derived from the
// text, so a row that means a quoted line has to name the flag.
TextLine *chain(const std::vector<Line> &lines) {
  TextLine *first = nullptr, *last = nullptr;
  for (const Line &l : lines) {
    last = add_line_after(last, l.text.c_str());
    last->flags = l.flags;
    if (!first) first = last;
  }
  return first;
}

// A node without text shows as <null>, which keeps it apart from a line with empty text and avoids
// building a string from a null pointer.
std::vector<std::string> texts(const TextLine *first) {
  std::vector<std::string> out;
  for (const TextLine *l = first; l; l = l->next) out.push_back(l->text ? l->text : "<null>");
  return out;
}

// Every link agrees with its partner.
void expect_linked(const TextLine *first) {
  // On a null list ASSERT_NE leaves only this helper; the calling test goes on.
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->previous, nullptr);
  // Stops at the last node, whose back link the round before has already checked. A single line
  // needs no round.
  for (const TextLine *l = first; l->next; l = l->next) EXPECT_EQ(l->next->previous, l);
}

TEST(QuoteMarks, QuotedLineTest) {
  struct {
    const char *text;
    int quoted;
  } cases[] = {
      {"> text", 1},
      {"JS> text", 1},
      {" JS>> text", 1},
      {"0123456789abc> late", 1},   // the '>' is the 14th character
      {"0123456789abcd> late", 0},  // the 15th is too late
      {"a<b> x", 0},
      {"a=b> x", 0},
      {"a-b> x", 0},  // quoted on reading (is_quote_prefix allows '-'), not in the editor
      {"x.> y", 1},   // the other way round
      {"plain text", 0},
      {"", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(line_is_quoted(c.text), c.quoted) << c.text;
  EXPECT_EQ(line_is_quoted(nullptr), 0);
}

TEST(QuoteMarks, QuotePrefix) {
  struct {
    const char *text;
    const char *prefix;
  } cases[] = {
      {"JS> hello world", "JS> "},
      {">> deeper", ">> "},
      {" AB> CD> two levels", " AB> CD> "},
      {"JS>no blank", "JS>"},
      {"JS> \n", "JS>"},      // the blank would end the line: not part of the prefix
      {"JS>", "JS"},          // a '>' that ends the line ends the prefix before it
      {"<JS> x", ""},         // begins with '<'
      {"a<b> x", ""},         // the '>' after a '<' does not count
      {"ab> x<y> z", "ab> "},
      {"0123456789abcdef> too far", ""},
      {"plain text", ""},
      {"", ""},
  };
  for (const auto &c : cases) {
    const char *end = quote_skip(c.text);
    // quote_skip returns a pointer into the same text, so the distance is the prefix length, 4 for
    // "JS> ". A line without a prefix gives back its own start, distance 0.
    EXPECT_EQ(std::string(c.text, static_cast<size_t>(end - c.text)), c.prefix) << c.text;
  }
}

TEST(QuoteMarks, CountsAllCharactersAndTheQuotedOnes) {
  TextLine *first = chain({{"> a"}, {"b"}});
  // Start values that no count can give, so a result left unwritten shows up.
  long total = -1, quoted = -1;
  count_quote_chars(first, &total, &quoted);
  EXPECT_EQ(total, 4);
  // The quoted line counts whole, prefix and blank included. Both nodes have flags 0 here, so the
  // count has to go by the text and not by LINE_QUOTED.
  EXPECT_EQ(quoted, 3);
  count_quote_chars(first, nullptr, &quoted);  // either result may be left out
  count_quote_chars(first, &total, nullptr);
  free_lines(first);
  TextLine *control = chain({{"\1MSGID: 1:2/3 4\n"}, {"JS> q\n"}, {"\n"}});
  count_quote_chars(control, &total, &quoted);
  EXPECT_EQ(total, 16 + 6 + 1);  // control lines count too
  EXPECT_EQ(quoted, 6);
  free_lines(control);
  // An empty list must still write its zeros; otherwise 23 and 6 from the call before would
  // remain.
  count_quote_chars(nullptr, &total, &quoted);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(quoted, 0);
}

// The cut is the offset where the next line begins. In "abcd efghijk" with margin 10, offset 9
// lies inside the second word, so the cut goes back to that word's start at 5. One long word has
// no earlier start and is cut at 9, which keeps margin - 1 characters. Blanks at the margin stay
// on the upper line even when they run past it: the cut at 12 leaves three of them there.
TEST(WordWrap, CutPoint) {
  struct {
    const char *name;
    const char *text;
    int margin;
    int cut;  // offset, -1 for none
  } cases[] = {
      {"word at the margin starts the new line", "abcd efghijk", 10, 5},
      {"one long word is cut hard", "abcdefghijklmno", 10, 9},
      {"blank at the margin: the next word", "abcdefghi   jkl", 10, 12},
      {"blanks to the end: no cut", "abcdefghi      ", 10, -1},
      {"blanks to the line feed: no cut", "abcdefghi   \n", 10, -1},
      {"line feed at the margin", "abcdefghi\n", 10, -1},
      {"carriage return at the margin", "abcdefghi\rxyz", 10, -1},
      {"blank before the word at offset 1", " abcdefghijklm", 10, 1},
      {"margin 1 keeps one character", "abc", 1, 1},
      {"shorter than the margin", "abc", 10, -1},
      {"empty", "", 10, -1},
  };
  for (const auto &c : cases) {
    const char *p = find_wrap_point(c.text, c.margin);
    EXPECT_EQ(p ? static_cast<int>(p - c.text) : -1, c.cut) << c.name;
  }
  EXPECT_EQ(find_wrap_point(nullptr, 10), nullptr);
}

const int Q = LINE_QUOTED;

TEST(WordWrap, Reflows) {
  // 100 characters without a blank. Margin 40 allows 39 on a line and "JS> " takes 4 of them, so
  // the pieces are 35, 35 and 30 long.
  const std::string url = "https://example.org/" + std::string(80, 'x');
  struct {
    const char *name;
    std::vector<Line> in;
    int margin;
    std::vector<std::string> out;
    // 1 when the wrap altered the list, 0 when it left the lines as they were.
    int changed;
  } cases[] = {
      {"four letters and seven", {{"abcd efghijk"}}, 10, {"abcd ", "efghijk"}, 1},
      {"fifteen letters", {{"abcdefghijklmno"}}, 10, {"abcdefghi", "jklmno"}, 1},
      {"a paragraph keeps its line feed at its end",
       {{"one two three four five six seven\n"}}, 12,
       {"one two ", "three four ", "five six ", "seven\n"}, 1},
      {"overflow joins the next line of the paragraph",
       {{"aaa bbb cccc ddd"}, {"e\n"}}, 12, {"aaa bbb ", "cccc ddd e\n"}, 1},
      {"the blanks at the margin stay with the line",
       {{"aaa bbb ccc ddd"}, {"e\n"}}, 12, {"aaa bbb ccc ", "ddd e\n"}, 1},
      {"a short line takes whole words",
       {{"short "}, {"one two three four five\n"}}, 20,
       {"short one two three ", "four five\n"}, 1},
      {"the whole next line fits",
       {{"short "}, {"tail\n"}}, 20, {"short tail\n"}, 1},
      {"a joining blank between words",
       {{"short"}, {"tail\n"}}, 20, {"short tail\n"}, 1},
      {"a line feed never takes words",
       {{"short\n"}, {"next line\n"}}, 20, {"short\n", "next line\n"}, 0},
      {"the first word longer than the room stays",
       {{"short "}, {"averyveryverylongword\n"}}, 20, {"short ", "averyveryverylongword\n"}, 0},
      {"a line that fits is left alone", {{"abcdefghi\n"}}, 10, {"abcdefghi\n"}, 0},
      {"quoted line: the continuation repeats the prefix",
       {{"JS> one two three four five six\n", Q}}, 16,
       {"JS> one two ", "JS> three four ", "JS> five six\n"}, 1},
      {"quoted and unquoted lines are never joined",
       {{"JS> short", Q}, {"plain words here\n"}}, 30, {"JS> short", "plain words here\n"}, 0},
      {"an overflow never joins a line of the other kind",
       {{"plain words go on and on"}, {"JS> quoted\n", Q}}, 16,
       {"plain words go ", "on and on", "JS> quoted\n"}, 1},
      {"a quoted paragraph re-wraps with its prefix kept",
       {{"JS> aaa bbb ccc ddd", Q}, {"JS> eee fff\n", Q}}, 14,
       {"JS> aaa bbb ", "JS> ccc ddd ", "JS> eee fff\n"}, 1},
      {"a narrower quoted paragraph pulls back under the prefix",
       {{"JS> aaa ", Q}, {"JS> bbb ccc\n", Q}}, 20, {"JS> aaa bbb ccc\n"}, 1},
      {"a long word after a prefix is cut at the margin, not at the prefix",
       {{"JS> " + url + "\n", Q}}, 40,
       {"JS> " + url.substr(0, 35), "JS> " + url.substr(35, 35), "JS> " + url.substr(70) + "\n"},
       1},
      {"a prefix that leaves no room is not cut",
       {{"ABCDEFGH> wordwordword\n", Q}}, 10, {"ABCDEFGH> wordwordword\n"}, 0},
      {"the wrap ends with the paragraph",
       {{"aaa bbb ccc\n"}, {"a later line much longer than the margin\n"}}, 8,
       {"aaa bbb ", "ccc\n", "a later line much longer than the margin\n"}, 1},
  };
  for (const auto &c : cases) {
    TextLine *first = chain(c.in);
    EXPECT_EQ(wrap_lines(first, c.margin), c.changed) << c.name;
    EXPECT_EQ(texts(first), c.out) << c.name;
    // Splitting and joining add and drop nodes, so both link directions are checked on the result,
    // and the head must still have nothing before it.
    expect_linked(first);
    free_lines(first);
  }
}

// Only the first node gets its flag from the table; the flags of the added nodes must come from
// the wrap itself.
TEST(WordWrap, QuotedContinuationsAreMarkedQuoted) {
  TextLine *first = chain({{"JS> one two three four\n", Q}});
  wrap_lines(first, 12);
  for (const TextLine *l = first; l; l = l->next) EXPECT_TRUE(l->flags & LINE_QUOTED) << l->text;
  free_lines(first);
}

// A long quoted word used to be handed on with the same prefix, one identical line after
// another, until memory ran out. Every margin must end with lines that fit.
TEST(WordWrap, LongQuotedWordEndsAtEveryMargin) {
  const std::string text = "JS> " + std::string(300, 'w') + " tail\n";
  for (int margin = 1; margin < 60; ++margin) {
    TextLine *first = chain({{text, Q}});
    wrap_lines(first, margin);
    size_t total = 0, count = 0;
    for (const TextLine *l = first; l; l = l->next, ++count) total += std::strlen(l->text);
    // With one letter after each prefix, the 300 letters need about 300 lines, so 400 leaves room
    // for the narrowest useful margin.
    EXPECT_LT(count, 400u) << margin;
    // Each added line may cost at most one more four-character prefix. The text has 310
    // characters, so a result of ten lines must stay below 350.
    EXPECT_LT(total, text.size() + 4 * count) << margin;
    free_lines(first);
  }
}

// Columns count from 1 and line indexes from 0. Column 8 of "abcd efghijk" is offset 7; the cut at
// 5 leaves offset 2 in the new line, so column 3. After a quoted cut the repeated prefix is added:
// column 14 is offset 13, one past the cut at 12, and four prefix characters make it column 6.
// Words pulled up from the next line gain the length of the line they join: 6 + 6 is 12.
TEST(WordWrap, TheColumnFollowsItsCharacter) {
  struct {
    const char *name;
    std::vector<Line> in;
    int margin;
    int line_with_column, column_before;
    int line_after, column_after;
  } cases[] = {
      {"into the new line", {{"abcd efghijk"}}, 10, 0, 8, 1, 3},
      {"past the end moves too", {{"abcd efghijk"}}, 10, 0, 13, 1, 8},
      {"before the cut stays", {{"abcd efghijk"}}, 10, 0, 2, 0, 2},
      {"into the new quoted line after its prefix",
       {{"JS> one two three\n", Q}}, 12, 0, 14, 1, 6},
      {"joined in front of the column", {{"aaa bbb cccc ddd"}, {"e\n"}}, 12, 1, 2, 1, 11},
      {"pulled up with its word", {{"short "}, {"one two three four five\n"}}, 20, 1, 6, 0, 12},
      {"left behind in the rest", {{"short "}, {"one two three four five\n"}}, 20, 1, 20, 1, 6},
      {"a whole line pulled up", {{"short "}, {"tail\n"}}, 20, 1, 3, 0, 9},
  };
  for (const auto &c : cases) {
    TextLine *first = chain(c.in);
    TextLine *l = first;
    for (int i = 0; i < c.line_with_column; ++i) l = l->next;
    // l is not used after the wrap: its line may have been joined to the one above and be gone, so
    // the column is searched for from the head.
    l->column = c.column_before;
    wrap_lines(first, c.margin);
    int index = 0, set = 0;
    for (const TextLine *n = first; n; n = n->next, ++index) {
      // Column 0 means that the line does not hold the cursor.
      if (!n->column) continue;
      ++set;
      EXPECT_EQ(index, c.line_after) << c.name;
      EXPECT_EQ(n->column, c.column_after) << c.name;
    }
    // Exactly one line may hold a column. This catches both a lost cursor and a stale copy left in
    // the old line.
    EXPECT_EQ(set, 1) << c.name;
    free_lines(first);
  }
}

TEST(LineNodes, InsertBeforeAndAfter) {
  TextLine *b = line_insert_before(nullptr);
  EXPECT_EQ(b->text, nullptr);
  EXPECT_EQ(b->previous, nullptr);
  EXPECT_EQ(b->next, nullptr);
  TextLine *a = line_insert_before(b);
  TextLine *c = line_insert_after(b);
  // Inserting between two nodes has to change the links of both neighbours; the order is now a,
  // between, b, c.
  TextLine *between = line_insert_after(a);
  EXPECT_EQ(a->next, between);
  EXPECT_EQ(between->next, b);
  EXPECT_EQ(b->next, c);
  expect_linked(a);
  // The OR is 0 only when both fields are 0.
  EXPECT_EQ(c->flags | c->column, 0);
  free_lines(a);
}

// The two tests disagree on purpose about tab and line feed: a tab is a blank but does not count
// as a blank end, and a line feed is the reverse. Null and empty text count as ending in a blank.
TEST(Blanks, BlankAndEndsInBlank) {
  EXPECT_TRUE(is_blank(' '));
  EXPECT_TRUE(is_blank('\t'));
  EXPECT_FALSE(is_blank('\n'));
  EXPECT_TRUE(ends_in_blank(nullptr));
  EXPECT_TRUE(ends_in_blank(""));
  EXPECT_TRUE(ends_in_blank("a "));
  EXPECT_TRUE(ends_in_blank("a\n"));
  EXPECT_FALSE(ends_in_blank("a\t"));
  EXPECT_FALSE(ends_in_blank("a"));
}

// The edit margin is the smaller of Right and the screen width less one. The quote margin is the
// smaller of QuoteRight and the edit margin less the quote string's length: 60 - 3 gives 57.
// Neither goes below 1, as when 10 - 12 would be negative.
TEST(Margins, FromRightQuoteRightAndTheScreen) {
  struct {
    const char *name;
    int cols, right, quote_right;
    const char *quote;
    int edit, quote_margin;
  } cases[] = {
      {"defaults on 80 columns", 80, 0x7fff, 75, " > ", 79, 75},
      {"Right below the screen", 80, 60, 75, " > ", 60, 57},
      {"a wide screen", 132, 0x7fff, 75, ">", 131, 75},
      {"a long quote string", 80, 10, 75, "0123456789ab", 10, 1},
      {"no quote string", 80, 0x7fff, 200, nullptr, 79, 79},
      {"at least one", 1, 0x7fff, 75, " > ", 1, 1},
  };
  ReaderSwitches switches{};
  ReaderSettings settings{};
  reader_switches = &switches;
  reader_settings = &settings;
  const ConsoleInfo saved = console_info;
  for (const auto &c : cases) {
    console_info.cols = static_cast<uint16_t>(c.cols);
    switches.word[SW_RIGHT] = c.right;
    switches.word[SW_QUOTE_RIGHT] = c.quote_right;
    // The setting is a plain char pointer, so the literal needs the cast. It must be neither
    // written to nor freed.
    settings.word[SET_QUOTE] = const_cast<char *>(c.quote);
    EdSetMargins();
    EXPECT_EQ(switches.word[SW_EDIT_MARGIN], c.edit) << c.name;
    EXPECT_EQ(switches.word[SW_QUOTE_MARGIN], c.quote_margin) << c.name;
  }
  console_info = saved;
  // Both globals point at locals of this test and would dangle after it returns.
  reader_switches = nullptr;
  reader_settings = nullptr;
}

}  // namespace
