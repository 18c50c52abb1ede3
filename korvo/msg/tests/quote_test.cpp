// Quoting a reply: the prefix from the author's initials, the quoted-line tests, the
// trailer lines made harmless, and quoted paragraphs joined and wrapped again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "korvo/core/records.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/quote.h"

namespace {

using Lines = std::vector<std::string>;
using Switches = std::vector<std::pair<int, int>>;

class Quote : public ::testing::Test {
 protected:
  void SetUp() override { alloc_settings(); }
  void TearDown() override { free_settings(); }

  // Sets what a case needs and first clears the three switches, so that one case's switches do not
  // carry over to the next.
  void use(const char *quote, int margin, const Switches &switches) {
    std::free(reader_settings->word[SET_QUOTE]);
    reader_settings->word[SET_QUOTE] = checked_strdup(quote);
    reader_switches->word[SW_QUOTE_MARGIN] = margin;
    for (int w : {SW_HARD_QUOTE, SW_QQUOTES, SW_SOTEOT}) reader_switches->word[w] = 0;
    for (auto [w, v] : switches) reader_switches->word[w] = v;
  }

  // The lines quoted for the author; a null entry stands for a line without text.
  static Lines requote(const std::vector<const char *> &lines, const char *author) {
    TextLine *first = nullptr, *last = nullptr;
    for (const char *text : lines) {
      // With last still null, the first call starts the list.
      last = add_line_after(last, text ? text : "");
      // The line is made with an empty text and then stripped of it, because a null text is a
      // state of its own that quoting must accept.
      if (!text) {
        std::free(last->text);
        last->text = nullptr;
      }
      if (!first) first = last;
    }
    // The head of the list must survive quoting, since callers keep their pointer to it; the loop
    // and the free below rely on that.
    EXPECT_EQ(requote_text(first, author), first);
    Lines out;
    for (TextLine *l = first; l; l = l->next) {
      out.emplace_back(l->text);
      // Lines that are blank after quoting must not carry the quoted flag, and the others must.
      EXPECT_EQ((l->flags & LINE_QUOTED) != 0, std::string(l->text) != "\n") << l->text;
      EXPECT_EQ(l->flags & (LINE_BLOCK | LINE_CONTROL), 0) << l->text;
    }
    free_lines(first);
    return out;
  }
};

TEST_F(Quote, PrefixFromTheInitials) {
  struct Case {
    // The ampersand stands for all initials, ^ for the first and * for the second. An initial is
    // the first letter in a word, whatever comes before it, and keeps its case: "(bob) -x Smith"
    // gives "bxS". One ampersand is replaced, the next stays as text. Without an author the
    // placeholders vanish.
    const char *name, *author, *quote, *expected;
  } cases[] = {
      {"ampersand", "John Smith", " &> ", " JS> Hello\n"},
      {"first and second initial", "John Smith", " ^*> ", " JS> Hello\n"},
      {"the default", "John Smith", " > ", " > Hello\n"},
      {"no second initial: the star goes", "Cher", " ^*> ", " C> Hello\n"},
      {"words not starting with a letter", "(bob) -x Smith", " &> ", " bxS> Hello\n"},
      {"white space around the name", "  John \t ", " &> ", " J> Hello\n"},
      {"only the first ampersand", "John Smith", "&&>", "JS&>Hello\n"},
      {"at most ten initials", "a b c d e f g h i j k l", "&> ", "abcdefghij> Hello\n"},
      {"no author", nullptr, " ^&*> ", " > Hello\n"},
  };
  for (const Case &c : cases) {
    use(c.quote, 79, {});
    EXPECT_EQ(requote({"Hello\n"}, c.author), Lines{c.expected}) << c.name;
  }
}

TEST_F(Quote, QuotedLineTests) {
  // A line counts as quoted when a > follows at most 12 characters, and some characters, such as <
  // or an underscore, rule it out when they come before the mark.
  struct Case {
    const char *text;
    int quoted;
  } prefixes[] = {
      {"JS> text", 1},       {">first", 1},          {"J-S> text", 1},   {"@a:b- > x", 1},
      {"abcdefghijkl> x", 1},  // 12 characters before the mark
      {"abcdefghijklm> x", 0},  // 13
      {"ab<c> x", 0},        {"a_b> x", 0},          {"no mark", 0},     {"", 0},
  };
  for (const Case &c : prefixes) EXPECT_EQ(is_quote_prefix(c.text), c.quoted) << c.text;
  EXPECT_EQ(is_quote_prefix(nullptr), 0);

  TextLine a{}, b{};
  // Two prefixes are the same when they match without regard to case, including leading blanks,
  // the number of marks and the character after the mark. That is why "JS>one" and "JS>two"
  // differ: o and t are compared.
  struct Pair {
    const char *a, *b;
    int same;
  } pairs[] = {
      {"JS> one\n", "js> two\n", 1},   {"JS> one\n", "JS>> two\n", 0},
      {"JS> one\n", "XY> two\n", 0},   {"JS> one\n", "plain\n", 0},
      {" JS> one\n", "JS> two\n", 0},  {"JS>one\n", "JS>two\n", 0},  // the character after counts
  };
  for (const Pair &p : pairs) {
    a.text = const_cast<char *>(p.a);
    b.text = const_cast<char *>(p.b);
    EXPECT_EQ(same_quote_prefix(&a, &b), p.same) << p.a << " / " << p.b;
  }

  // A line is blank if nothing but white space follows its last mark. In "JS> hello  >" that mark
  // is the 12th character, so the line counts as blank; one more blank makes it the 13th, and
  // hello is text. This limit is one tighter than that of is_quote_prefix.
  struct Blank {
    const char *text;
    int blank;
  } blanks[] = {
      {nullptr, 1}, {"", 1}, {"\n", 1}, {" \t\r\n", 1}, {" JS>  \n", 1},
      {" JS> x\n", 0}, {"x\n", 0},
      // Only a mark among the first 12 characters ends the prefix.
      {"JS> hello  >\n", 1}, {"JS> hello   >\n", 0},
  };
  for (const Blank &c : blanks) {
    a.text = const_cast<char *>(c.text);
    EXPECT_EQ(is_blank_line(&a), c.blank) << (c.text ? c.text : "(null)");
  }
  EXPECT_EQ(is_blank_line(nullptr), 1);
}

TEST_F(Quote, KludgesAndTrailerLines) {
  // Trailer lines are altered by a character so that a reply does not seem to contain control or
  // routing lines of its own. Leading white space goes as well, which is why the origin line loses
  // its blank unless SW_HARD_QUOTE is set.
  struct Case {
    const char *name, *text, *expected;
    Switches switches;
  } cases[] = {
      {"control line", "\1MSGID: 1:2/3 abcd\n", "@MSGID: 1:2/3 abcd\n", {}},
      {"origin", " * Origin: Home (1:2/3)\n", "+ Origin: Home (1:2/3)\n", {}},
      {"origin, hard quote keeps the blank", " * Origin: x\n", " + Origin: x\n", {{SW_HARD_QUOTE, 1}}},
      {"tear line", "--- Korvo\n", "-+- Korvo\n", {}},
      {"a rule of dashes is no tear line", "-----\n", "-----\n", {}},
      {"seen-by", "SEEN-BY: 5020/52\n", "SEEN+BY: 5020/52\n", {}},
      {"SOTEOT keeps the trailer", "--- Korvo\n", "--- Korvo\n", {{SW_SOTEOT, 1}}},
      {"leading white space goes", " \t  text\n", "text\n", {}},
      {"a line of white space stays", "  \t\n", "  \t\n", {}},
      {"hard quote keeps it", "   text\n", "   text\n", {{SW_HARD_QUOTE, 1}}},
  };
  for (const Case &c : cases) {
    use(" > ", 79, c.switches);
    // The function takes over the heap string and returns the one to free, so the argument must
    // not be used afterwards.
    char *out = strip_quoted_kludges(checked_strdup(c.text));
    EXPECT_STREQ(out, c.expected) << c.name;
    std::free(out);
  }
}

TEST_F(Quote, LineRules) {
  // Blank lines between the trailer lines keep them apart. Without them, both get the prefix " JS>
  // " and are joined into one paragraph, as a later case shows. A last line without a line feed is
  // given one.
  struct Case {
    const char *name;
    Switches switches;
    std::vector<const char *> in;
    Lines out;
  } cases[] = {
      {"blank lines stay blank, an empty line gets its line feed",
       {},
       {"one\n", "   \n", "\n", "", nullptr, "two\n"},
       {" JS> one\n", "\n", "\n", "\n", "\n", " JS> two\n"}},
      {"a quoted line gets a second mark with QQuotes",
       {{SW_QQUOTES, 1}},
       {" XY> hello\n", "plain\n"},
       {" XY>> hello\n", " JS> plain\n"}},
      {"and stays as it was without",
       {},
       {" XY> hello\n", "plain\n"},
       {" XY> hello\n", " JS> plain\n"}},
      {"the last line gets no blank in front",
       {{SW_QQUOTES, 1}},
       {"plain\n", " XY> last"},
       {" JS> plain\n", "XY>> last\n"}},
      {"trailer lines inside the quote",
       {},
       {"\1MSGID: 1:2/3 abcd\n", "\n", "--- Korvo\n", "\n", " * Origin: Home (1:2/3)\n", "\n"},
       {" JS> @MSGID: 1:2/3 abcd\n", "\n", " JS> -+- Korvo\n", "\n", " JS> + Origin: Home (1:2/3)\n",
        "\n"}},
      {"consecutive lines of one prefix make one paragraph",
       {},
       {"--- Korvo\n", " * Origin: Home (1:2/3)\n", "\n"},
       {" JS> -+- Korvo + Origin: Home (1:2/3)\n", "\n"}},
      {"13 characters before the mark are no quote",
       {},
       {"abcdefghijklm> x\n", "\n"},
       {" JS> abcdefghijklm> x\n", "\n"}},
      {"hard quote keeps the indent",
       {{SW_HARD_QUOTE, 1}},
       {"   indented\n", "\n"},
       {" JS>    indented\n", "\n"}},
  };
  for (const Case &c : cases) {
    // The wide margin of 79 keeps these short lines from being wrapped, so the cases show the
    // rules for single lines.
    use(" &> ", 79, c.switches);
    EXPECT_EQ(requote(c.in, "John Smith"), c.out) << c.name;
  }
}

TEST_F(Quote, ParagraphsAreJoinedAndWrappedAgain) {
  // Lines of one prefix are joined and broken again at the margin, and each new line gets the
  // prefix. A break keeps the blank before it, hence "jumps \n". An input line without a line feed
  // is a soft wrap, so the paragraph goes on into the next one. The prefix takes five of the 24
  // columns, so "wrapped on reading." is split once more.
  struct Case {
    const char *name;
    int margin;
    Switches switches;
    std::vector<const char *> in;
    Lines out;
  } cases[] = {
      {"a quoted paragraph re-wrapped with its prefix; a blank quoted line ends it",
       30,
       {},
       {" JS> The quick brown fox jumps\n", " JS> over the lazy dog and\n", " JS> runs away.\n",
        " JS>\n", " JS> Next one.\n", "\n"},
       {" JS> The quick brown fox jumps \n", " JS> over the lazy dog and \n", " JS> runs away.\n",
        " JS>\n", " JS> Next one.\n", "\n"}},
      {"different prefixes stay apart",
       30,
       {},
       {" JS> one\n", " XY> two\n", "\n"},
       {" JS> one\n", " XY> two\n", "\n"}},
      {"a soft-wrapped paragraph quoted and wrapped at the quote margin",
       24,
       {},
       {"This is a long ", "paragraph that was ", "wrapped on reading.\n", "\n"},
       {" JS> This is a long \n", " JS> paragraph that was \n", " JS> wrapped on \n", " JS> reading.\n",
        "\n"}},
      {"a long hard line with HardQuote",
       24,
       {{SW_HARD_QUOTE, 1}},
       {"This is a long line that goes on\n", "\n"},
       {" JS> This is a long \n", " JS> line that goes on\n", "\n"}},
  };
  for (const Case &c : cases) {
    // The margin comes from the case here, since where the lines break depends on it.
    use(" &> ", c.margin, c.switches);
    EXPECT_EQ(requote(c.in, "John Smith"), c.out) << c.name;
  }
}

}  // namespace
