// The template processor on real template files: tokens against the new and the
// answered message, the @ commands per compose mode, placing the message's own text,
// month and weekday lists, line limits, and the edited tear and origin of echomail.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "korvo/core/datetext.h"
#include "korvo/core/version.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/template.h"
#include "korvo/msg/tests/msgdrv_fixture.h"
#include "korvo/msg/tests/utczone.h"

namespace {

time_t fixed_clock() { return 1797885000; }  // Mon 2026-12-21 20:30:00 UTC

std::string quoted_for;

// Stands in for the quoting of replies: marks each line and remembers the author.
TextLine *test_requote(TextLine *first, const char *author) {
  // An empty quoted_for after a run means that nothing was quoted.
  quoted_for = author;
  for (TextLine *l = first; l; l = l->next) {
    // The new text is built before the old one is freed, since it is made from it. The replacement
    // is allocated the same way because the line owns its text.
    const std::string text = std::string(" > ") + l->text;
    std::free(l->text);
    l->text = checked_strdup(text.c_str());
  }
  return first;
}

class TemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_reader_clock(fixed_clock);
    requote_hook = test_requote;
    quoted_for.clear();
    std::free(reader_version);
    reader_version = checked_strdup("korvo/test 6.3");
    use_area(AREA_NETMAIL);
    reply = new_record("Joe User", "Joe Random", "Re: Hello");
    reply->origin = {2, 5020, 52, 0, nullptr, ADDR_FTN};
    reply->destination = {1, 2, 3, 0, nullptr, ADDR_FTN};
    original = new_record("Joe Random", "Ann Other", "Hello");
    // The addresses mirror those of the reply: what wrote the original is what the reply goes to.
    // Swapped origin and destination tokens would therefore show.
    original->origin = {1, 2, 3, 0, nullptr, ADDR_FTN};
    original->destination = {2, 5020, 52, 0, nullptr, ADDR_FTN};
    original->written = 1709647629;  // Tue 2024-03-05 14:07:09 UTC
  }
  void TearDown() override {
    release_message(reply);
    release_message(original);
    requote_hook = nullptr;
    teardown_area();
    set_reader_clock(nullptr);
  }
  void use_area(uint8_t flags) {
    // Tests may call this again for another kind of area; reply and original are untouched. The
    // template path is set anew after setup_area.
    setup_area(BASE_MSG, flags, dir.path());
    reader_settings->word[SET_TEMPLATE] = checked_strdup(dir.file("korvo.tpl").c_str());
  }
  void write_template(const std::string &text) { spit(dir.file("korvo.tpl"), text); }
  std::vector<std::string> run(int mode, const MsgRec *answered) {
    apply_template(reply, answered, 0, mode);
    return lines_of(reply);
  }
  MsgFixtureDir dir;
  // Expected times are written in UTC, for example 14:07 for the original, so this member lives as
  // long as the test.
  UtcZone utc;
  MsgRec *reply = nullptr;
  MsgRec *original = nullptr;
};

using Lines = std::vector<std::string>;

// Tokens ending in "ms" take the original's date and those ending in "no" the current one: yms is
// 24, yno is 26. Without an original, tokens that need it expand to nothing, while oeh still gives
// the area's tag.
TEST_F(TemplateTest, EveryTokenExpandsAgainstTheMessageAndTheOriginal) {
  struct Case {
    const char *token, *with, *without;
  } cases[] = {
      {"yms", "24", ""}, {"yno", "26", "26"}, {"mms", "Mar", ""}, {"mno", "Dec", "Dec"},
      {"dms", "05", ""}, {"dno", "21", "21"}, {"wms", "Tue", ""}, {"wno", "Mon", "Mon"},
      {"tnm", "14:07", ""}, {"tnn", "20:30", "20:30"},
      {"tam", "Tue Mar 05 2024 14:07:09", ""},
      {"tan", "Mon Dec 21 2026 20:30:00", "Mon Dec 21 2026 20:30:00"},
      {"ofn", "Joe Random", ""}, {"off", "Joe", ""}, {"otn", "Ann Other", ""},
      {"otf", "Ann", ""}, {"osu", "Hello", ""}, {"ooa", "1:2/3", ""}, {"oda", "2:5020/52", ""},
      {"fna", "Joe User", "Joe User"}, {"ffn", "Joe", "Joe"}, {"fad", "2:5020/52", "2:5020/52"},
      {"tna", "Joe Random", "Joe Random"}, {"tfn", "Joe", "Joe"}, {"tad", "1:2/3", "1:2/3"},
      {"sub", "Re: Hello", "Re: Hello"}, {"una", "Joe User", "Joe User"}, {"ufn", "Joe", "Joe"},
      {"uad", "2:5020/52", "2:5020/52"}, {"ceh", "TEST.AREA", "TEST.AREA"},
      {"oeh", "TEST.AREA", "TEST.AREA"}, {"ims", "2024-03-05", ""},
      {"ino", "2026-12-21", "2026-12-21"}, {"cms", "2024", ""}, {"cno", "2026", "2026"},
  };
  std::string file;
  // Each token stands in brackets on its own line, so an empty expansion still leaves "[]" and
  // line i belongs to case i.
  for (const Case &c : cases) file += std::string("[%") + c.token + "]\n";
  write_template(file);
  for (const bool answered : {true, false}) {
    free_lines(reply->first_line);
    reply->first_line = nullptr;
    const Lines got = run(COMPOSE_NEW, answered ? original : nullptr);
    // This has to stop the test on a mismatch, because the loop uses the line index to reach into
    // cases.
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i], std::string("[") + (answered ? cases[i].with : cases[i].without) + "]\n")
          << cases[i].token << (answered ? " with" : " without") << " the original";
  }
  for (const TextLine *l = reply->first_line; l; l = l->next) EXPECT_TRUE(l->flags & LINE_TEMPLATE);
}

// A line with a command letter appears only in its mode, and case does not matter: @Q and @q both
// belong to quoting. An unknown letter such as @x is dropped and its text kept, "@@" stays as it
// is, and a bare "@q" gives an empty line when quoting. COMPOSE_OTHER_AREA is a flag on top of a
// mode, so there both the @a and the @Q lines appear.
TEST_F(TemplateTest, CommandsFollowTheMode) {
  write_template(
      "; a comment\n"
      "@aIn another area\n@FForwarded\n@lFollow-up\n@nNew\n@QQuoting %ofn\n@rRedirected\n"
      "@xAny other letter\n@@ stays\n@q\nHi %tfn\n");
  struct Case {
    const char *name;
    int mode;
    Lines want;
  } cases[] = {
      {"quote", COMPOSE_QUOTE, {"Quoting Joe Random\n", "Any other letter\n", "@@ stays\n", "\n", "Hi Joe\n"}},
      {"reply", COMPOSE_NO_TEXT, {"Any other letter\n", "@@ stays\n", "Hi Joe\n"}},
      {"other area", COMPOSE_OTHER_AREA | COMPOSE_QUOTE,
       {"In another area\n", "Quoting Joe Random\n", "Any other letter\n", "@@ stays\n", "\n", "Hi Joe\n"}},
      {"follow-up", COMPOSE_FOLLOW_UP, {"Follow-up\n", "Any other letter\n", "@@ stays\n", "Hi Joe\n"}},
      {"new", COMPOSE_NEW, {"New\n", "Any other letter\n", "@@ stays\n", "Hi Joe\n"}},
      {"forward", COMPOSE_FORWARD, {"Forwarded\n", "Any other letter\n", "@@ stays\n", "Hi Joe\n"}},
      {"redirect", COMPOSE_REDIRECT, {"Redirected\n", "Any other letter\n", "@@ stays\n", "Hi Joe\n"}},
  };
  for (const Case &c : cases) {
    free_lines(reply->first_line);
    reply->first_line = nullptr;
    EXPECT_EQ(run(c.mode, original), c.want) << c.name;
  }
}

// A second @m adds nothing, and without any @m the text is put after the template. The quoted
// author is the sender of the original; with no original it is the reply's own sender, Joe User.
TEST_F(TemplateTest, TheMessageTextIsPlacedOnceAndQuotedForTheOriginalsAuthor) {
  struct Case {
    const char *name;
    const char *file;  // null: no template file at all
    int mode;
    bool answered;
    Lines want;
    const char *author;
  } cases[] = {
      {"@m quoting", "Hello\n@m\nBye\n@m\n", COMPOSE_QUOTE, true,
       {"Hello\n", " > line one\n", " > line two\n", "Bye\n"}, "Joe Random"},
      {"@m without quoting", "Hello\n@m\nBye\n", COMPOSE_FORWARD, true,
       {"Hello\n", "line one\n", "line two\n", "Bye\n"}, ""},
      {"no @m: the text follows", "Hello\n", COMPOSE_QUOTE, true,
       {"Hello\n", " > line one\n", " > line two\n"}, "Joe Random"},
      {"no template: only quoting", nullptr, COMPOSE_QUOTE, false,
       {" > line one\n", " > line two\n"}, "Joe User"},
      {"no template, no quote", nullptr, COMPOSE_FORWARD, true, {"line one\n", "line two\n"}, ""},
  };
  for (const Case &c : cases) {
    if (c.file) write_template(c.file);
    else std::remove(dir.file("korvo.tpl").c_str());
    free_lines(reply->first_line);
    reply->first_line = nullptr;
    set_lines(reply, {"line one\n", "line two\n"});
    // Cleared per case, or an author from an earlier quoting case would still be there when the
    // next one does not quote.
    quoted_for.clear();
    EXPECT_EQ(run(c.mode, c.answered ? original : nullptr), c.want) << c.name;
    EXPECT_EQ(quoted_for, c.author) << c.name;
    // The list stays linked both ways.
    for (const TextLine *l = reply->first_line; l && l->next; l = l->next) EXPECT_EQ(l->next->previous, l);
  }
}

// A month list counts only with twelve names; a thirteenth is ignored, and eleven leave "Mar" and
// "Dec" in place. Weekdays start at Sunday, so Tuesday is the third name, "Di". The second case
// also shows that lists do not carry over from one run to the next.
TEST_F(TemplateTest, MonthAndWeekdayListsNeedEveryName) {
  struct Case {
    const char *name, *file, *want;
  } cases[] = {
      {"twelve months and seven days",
       "@o Jan Feb Mär Apr Mai Jun Jul Aug Sep Okt Nov Dez Extra\n@w So Mo Di Mi Do Fr Sa\n%wms %dms %mms\n",
       "Di 05 Mär\n"},
      {"eleven months keep the built-in ones",
       "@o Jan Feb Mär Apr Mai Jun Jul Aug Sep Okt Nov\n%mms %mno\n", "Mar Dec\n"},
      {"tabs and blanks both separate", "@w\tSo Mo\tDi  Mi Do Fr Sa\n%wno\n", "Mo\n"},
  };
  for (const Case &c : cases) {
    write_template(c.file);
    free_lines(reply->first_line);
    reply->first_line = nullptr;
    EXPECT_EQ(run(COMPOSE_NO_TEXT, original), Lines{c.want}) << c.name;
  }
}

TEST_F(TemplateTest, LinesAreReadUpTo249CharactersAndTheLastEndsItsLine) {
  const std::string long_line(300, 'x');
  write_template(long_line + "\nlast@");
  // The 300 characters split into 249 + 51. Only the second piece reaches the line's end, so the
  // first has no newline. The last line has none in the file but gets one.
  Lines want{std::string(249, 'x'), std::string(51, 'x') + "\n", "last@\n"};
  EXPECT_EQ(run(COMPOSE_NEW, nullptr), want);

  free_lines(reply->first_line);
  reply->first_line = nullptr;
  write_template("text\n@");  // a lone "@" at the very end is text
  EXPECT_EQ(run(COMPOSE_NEW, nullptr), (Lines{"text\n", "@\n"}));
}

// An empty line separates the text from the tear or origin line, unless the text already ends in
// one. Forwarding adds neither, and SW_TEAR_LINES at 0 overrules the wish to edit the tear line.
TEST_F(TemplateTest, EchomailGetsTheTearAndOriginLinesToEdit) {
  use_area(AREA_ECHO);
  // "@N" is replaced by the recipient's name, which gives "Origin to Joe Random".
  reader_settings->word[SET_ORIGIN] = checked_strdup("Origin to @N");
  struct Case {
    const char *name, *file;
    int mode;
    std::vector<std::pair<int, int>> switches;
    Lines want;
  } cases[] = {
      {"both", "Hi\n", COMPOSE_NEW, {{SW_EDIT_TEAR_LINES, 1}, {SW_EDIT_ORIGIN_LINES, 1}},
       {"Hi\n", "\n", "--- korvo/test 6.3\n", " * Origin: Origin to Joe Random (2:5020/52)\n"}},
      {"text ending in an empty line", "Hi\n\n", COMPOSE_NEW, {{SW_EDIT_TEAR_LINES, 1}},
       {"Hi\n", "\n", "--- korvo/test 6.3\n"}},
      {"origin only", "Hi\n", COMPOSE_NEW, {{SW_EDIT_ORIGIN_LINES, 1}},
       {"Hi\n", "\n", " * Origin: Origin to Joe Random (2:5020/52)\n"}},
      {"not while forwarding", "Hi\n", COMPOSE_FORWARD, {{SW_EDIT_TEAR_LINES, 1}, {SW_EDIT_ORIGIN_LINES, 1}},
       {"Hi\n"}},
      {"no tear lines at all", "Hi\n", COMPOSE_NEW, {{SW_EDIT_TEAR_LINES, 1}, {SW_TEAR_LINES, 0}}, {"Hi\n"}},
      {"not asked for", "Hi\n", COMPOSE_NEW, {}, {"Hi\n"}},
  };
  for (const Case &c : cases) {
    // Editing starts switched off and the lines themselves switched on; the case's own pairs come
    // after that and win.
    for (int w : {SW_EDIT_TEAR_LINES, SW_EDIT_ORIGIN_LINES}) reader_switches->word[w] = 0;
    reader_switches->word[SW_TEAR_LINES] = reader_switches->word[SW_ORIGIN_LINES] = 1;
    for (auto [w, v] : c.switches) reader_switches->word[w] = v;
    write_template(c.file);
    free_lines(reply->first_line);
    reply->first_line = nullptr;
    EXPECT_EQ(run(c.mode, original), c.want) << c.name;
  }
}

}  // namespace
