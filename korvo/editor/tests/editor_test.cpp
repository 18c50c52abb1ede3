// The editor on the in-memory host: typing with the wrap, every command on its key, blocks,
// the clipboard and undelete, quoted paragraphs, the screen, key bindings and the exits.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "korvo/editor/tests/edfixture.h"
#include "korvo/core/groups.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/core/records.h"
#include "korvo/core/xalloc.h"

namespace {

std::vector<int> typed(const std::string &text) {
  // Going through unsigned char keeps characters above 127 from turning into negative key codes.
  std::vector<int> codes;
  for (unsigned char c : text) codes.push_back(c);
  return codes;
}

// Lets a case write command keys and typed text as one script, such as {K_INS} + typed("XY"). The
// left side is taken by value, so neither operand changes.
std::vector<int> operator+(std::vector<int> a, const std::vector<int> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each line ends in a line feed and so is a paragraph of its own; the wrap does not pull words
// from one into another, and line numbers stay predictable.
std::vector<std::string> numbered(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back("line " + std::to_string(i) + "\n");
  return lines;
}

// Somewhere on the screen, as a look from a checkpoint.
bool shows(const std::string &text) {
  // Rows are searched one at a time, so a text that runs over from one row to the next is not
  // found.
  for (int r = 0; r < console_info.rows; ++r)
    if (screen(r, 0, console_info.cols).find(text) != std::string::npos) return true;
  return false;
}

std::string repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// One row of a command table: the text before, the keys (Alt-S is added by edit_with), the text
// after, and the line and column where the cursor must stand when the edit ends.
struct CommandCase {
  const char *name;
  std::vector<std::string> lines;
  std::vector<int> keys;
  std::vector<std::string> out;
  int line, column;
  int right = 0x7fff;  // Right: the margin is one less than the screen's width at most
};

class EditorCommands : public EditorTest {
 protected:
  void run(const std::vector<CommandCase> &cases) {
    for (const auto &c : cases) {
      // An earlier case may have left deleted or cut lines behind, which Ctrl-U or Alt-P would
      // bring into this one.
      ed_reset_buffers();
      sw(SW_RIGHT) = c.right;
      // The margin is derived from Right, so it has to be computed again after each change of the
      // switch and before the editor starts.
      EdSetMargins();
      msg = message(c.lines);
      EXPECT_EQ(edit_with(msg, c.keys), 1) << c.name;
      EXPECT_EQ(lines_of(msg), c.out) << c.name;
      // ed keeps the cursor after EdMainLoop returns, so the position can be read here, while the
      // message still exists.
      EXPECT_EQ(ed.line_number, c.line) << c.name;
      EXPECT_EQ(ed.column, c.column) << c.name;
      EXPECT_TRUE(chain_consistent(msg->first_line)) << c.name;
      release_message(msg);
      // TearDown releases msg when it is not null, so the pointer is cleared after the release to
      // avoid freeing the message twice.
      msg = nullptr;
      if (win_current()) editor_hooks.close_screen();
    }
  }
};

TEST_P(EditorCommands, TypingWrapsAtTheMargin) {
  run({
      {"a sentence past the margin", {}, typed("the quick brown fox jumps over the lazy dog"),
       {"the quick brown fox ", "jumps over the lazy ", "dog\n"}, 3, 4, 20},
      {"a word longer than the margin", {}, typed("abcdefghijklmnopqrstuvwxyz"),
       {"abcdefghi", "jklmnopqr", "stuvwxyz\n"}, 3, 9, 10},
      {"typed into a paragraph, the rest moves on", {"aaa bbb ", "ccc ddd\n"}, typed("xx "),
       {"xx aaa ", "bbb ccc ", "ddd\n"}, 1, 4, 10},
      {"the full screen width", {}, typed(repeat("word ", 20)),
       {repeat("word ", 15), repeat("word ", 5) + "\n"}, 2, 26},
      {"overwrite mode", {"abcdef\n"}, std::vector<int>{K_INS} + typed("XY"), {"XYcdef\n"}, 1, 3},
      {"overwrite on the line feed inserts", {"ab\n"},
       std::vector<int>{K_INS, K_END} + typed("cd"), {"abcd\n"}, 1, 5},
      {"enter in typed text ends the paragraph", {}, typed("one\rtwo"), {"one\n", "two\n"}, 2, 4},
      {"a typed line feed is no text", {"ab\n"}, typed("x\ny"), {"xyab\n"}, 1, 3},
  });
}

// Joining two lines puts a blank between their words, so "abc" and "def" become "abc def" with the
// cursor on that blank. Ctrl-K has two effects: it removes an empty line but elsewhere deletes up
// to the line feed. Enter inside a soft line, one without a line feed, ends both halves with one.
// What Ctrl-Y leaves on the last line depends on SW_TOLVAN; DeletingTheLastLineWithoutTolvanGoesUp
// covers the other setting.
TEST_P(EditorCommands, EditingOnTheirKeys) {
  const std::vector<std::string> abc = {"abc\n", "def\n"};
  run({
      {"backspace deletes left of the cursor", {"abcd\n"}, {K_RIGHT, K_RIGHT, K_BACKSPACE},
       {"acd\n"}, 1, 2},
      {"DEL is backspace too", {"abcd\n"}, {K_RIGHT, K_DEL_CHAR}, {"bcd\n"}, 1, 1},
      {"backspace on the first column of the text does nothing", abc, {K_BACKSPACE}, abc, 1, 1},
      {"backspace on the first column joins the lines", abc, {K_DOWN, K_BACKSPACE},
       {"abc def\n"}, 1, 4},
      {"backspace under an empty line removes it", {"\n", "abc\n"}, {K_DOWN, K_BACKSPACE},
       {"abc\n"}, 1, 1},
      {"alt-k deletes to the end, keeping the line feed", {"abcdef\n"},
       {K_RIGHT, K_RIGHT, K_ALT_K}, {"ab\n"}, 1, 3},
      {"enter splits the line", {"abcdef\n"}, {K_RIGHT, K_RIGHT, K_RIGHT, K_ENTER},
       {"abc\n", "def\n"}, 2, 1},
      {"enter on a quoted soft line gives both parts a line end", {"> abc def"},
       {K_RIGHT, K_RIGHT, K_RIGHT, K_RIGHT, K_RIGHT, K_ENTER}, {"> abc\n", " def\n"}, 2, 1},
      {"ctrl-k on an empty line deletes it", {"a\n", "\n", "b\n"}, {K_DOWN, K_CTRL_K},
       {"a\n", "b\n"}, 2, 1},
      {"ctrl-k elsewhere deletes to the end", {"abc\n"}, {K_RIGHT, K_CTRL_K}, {"a\n"}, 1, 2},
      {"alt-d deletes the line", {"a\n", "b\n", "c\n"}, {K_DOWN, K_ALT_D}, {"a\n", "c\n"}, 2, 1},
      {"ctrl-y on the last line leaves an empty one (Tolvan)", {"a\n", "b\n"},
       {K_DOWN, K_CTRL_Y}, {"a\n", "\n"}, 2, 1},
      {"the only line deleted leaves an empty one", {"abc\n"}, {K_ALT_D}, {"\n"}, 1, 1},
      {"ctrl-u puts the deleted line back", {"a\n", "b\n"}, {K_ALT_D, K_CTRL_U},
       {"a\n", "b\n"}, 1, 1},
      {"del deletes at the cursor", {"abc\n"}, {K_DEL}, {"bc\n"}, 1, 1},
      {"del on an empty line removes it", {"\n", "a\n"}, {K_DEL}, {"a\n"}, 1, 1},
      {"del on the empty last line does nothing", {"a\n", "\n"}, {K_DOWN, K_DEL},
       {"a\n", "\n"}, 2, 1},
      {"del on the line feed joins the next line", {"ab\n", "cd\n"}, {K_END, K_DEL},
       {"ab cd\n"}, 1, 3},
      {"ctrl-t deletes the word and the blanks after it", {"one two three\n"}, {K_CTRL_T},
       {"two three\n"}, 1, 1},
      {"ctrl-t in the last word takes the line end too", {"one\n", "two\n"},
       {K_RIGHT, K_CTRL_T}, {"o two\n"}, 1, 2},
      {"alt-l deletes quoted and empty lines down to the last", {"> a\n", "\n", "> b\n", "mine\n", "> c\n"},
       {K_ALT_L}, {"mine\n", "> c\n"}, 1, 1},
      {"alt-l keeps the last line", {"> a\n"}, {K_ALT_L}, {"> a\n"}, 1, 1},
  });
}

TEST_P(EditorCommands, MovingOnTheirKeys) {
  const std::vector<std::string> fifty = numbered(50);
  const std::vector<std::string> words = {"one two\n", "three\n"};
  run({
      {"left on the first column goes to the end of the line above", {"abc\n", "de\n"},
       {K_DOWN, K_LEFT}, {"abc\n", "de\n"}, 1, 4},
      {"right on the line feed goes to the next line", {"ab\n", "cd\n"}, {K_END, K_RIGHT},
       {"ab\n", "cd\n"}, 2, 1},
      {"right moves one column", {"ab\n"}, {K_RIGHT}, {"ab\n"}, 1, 2},
      {"ctrl-right to the next word", words, {K_CTRL_RIGHT}, words, 1, 5},
      {"ctrl-right over the line end", words, {K_CTRL_RIGHT, K_CTRL_RIGHT}, words, 2, 1},
      {"ctrl-left to the start of the word", words, {K_END, K_CTRL_LEFT}, words, 1, 5},
      {"ctrl-left back over the line end", words, {K_DOWN, K_CTRL_LEFT}, words, 1, 5},
      {"up keeps the column", {"abcdef\n", "abcdef\n"}, {K_DOWN, K_END, K_UP},
       {"abcdef\n", "abcdef\n"}, 1, 7},
      {"down to a shorter line goes to its end", {"abcdef\n", "ab\n"}, {K_END, K_DOWN},
       {"abcdef\n", "ab\n"}, 2, 3},
      {"end and home", {"abc\n"}, {K_END}, {"abc\n"}, 1, 4},
      {"home", {"abc\n"}, {K_END, K_HOME}, {"abc\n"}, 1, 1},
      {"pgdn moves by the text rows less one", fifty, {K_PGDN}, fifty, 18, 1},
      {"pgup comes back", fifty, {K_PGDN, K_PGDN, K_PGUP}, fifty, 18, 1},
      {"pgup stops at the first line", fifty, {K_DOWN, K_PGUP}, fifty, 1, 1},
      {"ctrl-pgdn to the last text row", fifty, {K_CTRL_PGDN}, fifty, 18, 1},
      {"ctrl-pgup to the first text row", fifty, {K_PGDN, K_DOWN, K_DOWN, K_CTRL_PGUP}, fifty,
       18, 1},
      {"ctrl-end to the last line", fifty, {K_CTRL_END}, fifty, 50, 1},
      {"ctrl-home to the first line", fifty, {K_CTRL_END, K_CTRL_HOME}, fifty, 1, 1},
      {"down past the last row scrolls", fifty, std::vector<int>(20, K_DOWN), fifty, 21, 1},
  });
}

TEST_P(EditorTest, DeletingTheLastLineWithoutTolvanGoesUp) {
  // With the switch off, the last line goes away altogether and the cursor moves to the line
  // above, instead of an empty line being left in its place.
  sw(SW_TOLVAN) = 0;
  msg = message({"a\n", "b\n"});
  edit(msg, {K_DOWN, K_CTRL_Y});
  EXPECT_EQ(lines_of(msg), (std::vector<std::string>{"a\n"}));
  EXPECT_EQ(ed.line_number, 1);
}

TEST_P(EditorTest, TabStops) {
  struct {
    int tab_size;
    int from_column;
    // From column 5 with stops every 8 columns, 4 blanks reach column 9. From column 8 that stop
    // is one column away and is passed over, so 9 blanks lead to column 17. A tab size of 0 gives
    // 2 blanks.
    int blanks;
  } cases[] = {{8, 1, 8}, {8, 5, 4}, {8, 8, 9}, {4, 1, 4}, {0, 1, 2}};
  for (const auto &c : cases) {
    sw(SW_TAB_SIZE) = c.tab_size;
    // from_column - 1 characters before the line feed make End stop exactly on from_column.
    msg = message({std::string(static_cast<size_t>(c.from_column - 1), 'x') + "\n"});
    std::vector<int> codes{K_END, K_TAB};
    edit_with(msg, codes);
    EXPECT_EQ(lines_of(msg)[0], std::string(static_cast<size_t>(c.from_column - 1), 'x') +
                                    std::string(static_cast<size_t>(c.blanks), ' ') + "\n")
        << c.tab_size << " from " << c.from_column;
    release_message(msg);
    msg = nullptr;
    // Each round starts a new edit, so the window of the last one is closed first; the same step
    // stands between edits throughout these tests.
    editor_hooks.close_screen();
  }
}

TEST_P(EditorTest, BlockMove) {
  msg = message(numbered(6));
  // Mark lines 2 and 3, cut them, go two lines down and paste them after line 5.
  edit(msg, {K_DOWN, K_ALT_A, K_DOWN, K_ALT_A, K_ALT_C, K_DOWN, K_DOWN, K_ALT_P});
  EXPECT_EQ(lines_of(msg), (std::vector<std::string>{"line 1\n", "line 4\n", "line 5\n",
                                                      "line 2\n", "line 3\n", "line 6\n"}));
  // The mark must not come back with the pasted lines, or they would still count as a block.
  for (const TextLine *l = msg->first_line; l; l = l->next) EXPECT_FALSE(l->flags & LINE_BLOCK);
  EXPECT_TRUE(chain_consistent(msg->first_line));
}

TEST_P(EditorTest, BlockCopyThroughTheClipboard) {
  msg = message(numbered(4));
  // Cut lines 2 and 3 and paste them back after line 1, then a second copy at the end.
  edit(msg, {K_DOWN, K_ALT_A, K_DOWN, K_ALT_A, K_ALT_C, K_ALT_P, K_CTRL_END, K_ALT_P});
  EXPECT_EQ(lines_of(msg), (std::vector<std::string>{"line 1\n", "line 2\n", "line 3\n",
                                                      "line 4\n", "line 2\n", "line 3\n"}));
  // A block that begins the text leaves the line after it current.
  editor_hooks.close_screen();
  release_message(msg);
  msg = message(numbered(3));
  edit(msg, {K_ALT_A, K_ALT_C, K_ALT_P});
  EXPECT_EQ(lines_of(msg), (std::vector<std::string>{"line 2\n", "line 1\n", "line 3\n"}));
  // The clipboard outlives the edit: the next one pastes it again.
  editor_hooks.close_screen();
  // A second message in its own variable: TearDown releases msg, so this one is released by the
  // test.
  MsgRec *next = message({"other\n"});
  edit(next, {K_ALT_P});
  EXPECT_EQ(lines_of(next), (std::vector<std::string>{"other\n", "line 1\n"}));
  release_message(next);
}

TEST_P(EditorTest, MarkingShowsAndExtendsTheBlock) {
  msg = message(numbered(6));
  // The block grows upwards too; alt-u clears it.
  keys({K_DOWN, K_DOWN, K_DOWN, K_ALT_A, K_UP, K_UP, K_ALT_A});
  memhost_checkpoint([] {
    EXPECT_EQ(attr_at(6, 0), 0x07);
    EXPECT_EQ(attr_at(7, 0), 0x70) << memhost_dump();  // MainBlock
    EXPECT_EQ(attr_at(8, 0), 0x70);
    EXPECT_EQ(attr_at(9, 0), 0x70);
    EXPECT_EQ(attr_at(10, 0), 0x07);
  });
  edit(msg, {K_DOWN, K_DOWN, K_DOWN, K_ALT_U, K_ALT_A});
  int marked = 0;
  for (const TextLine *l = msg->first_line; l; l = l->next) marked += (l->flags & LINE_BLOCK) != 0;
  EXPECT_EQ(marked, 1);  // line 5 alone, after alt-u
}

TEST_P(EditorTest, CutWithoutABlockAndPasteWithoutAClipboardDoNothing) {
  msg = message(numbered(3));
  // Both commands run with nothing to work on, and Alt-C once more on another line. The clipboard
  // must stay null, not become an empty list.
  edit(msg, {K_ALT_C, K_ALT_P, K_DOWN, K_ALT_C});
  EXPECT_EQ(lines_of(msg), numbered(3));
  EXPECT_EQ(ed_clipboard, nullptr);
}

TEST_P(EditorTest, CutOfTheWholeTextLeavesOneEmptyLine) {
  msg = message(numbered(2));
  // The editor needs a current line, so when the cut takes the whole chain a line holding just a
  // line feed takes its place.
  edit(msg, {K_ALT_A, K_DOWN, K_ALT_A, K_ALT_C});
  EXPECT_EQ(lines_of(msg), (std::vector<std::string>{"\n"}));
}

TEST_P(EditorTest, UndeleteKeepsTheLast51Lines) {
  std::vector<std::string> lines = numbered(60);
  // One line more than the number of deletions, so that each Alt-D has a following line to move
  // to.
  lines.push_back("end\n");
  msg = message(lines);
  std::vector<int> codes(60, K_ALT_D);
  codes.insert(codes.end(), 60, K_CTRL_U);
  edit_with(msg, codes);
  std::vector<std::string> expected(lines.begin() + 9, lines.end());
  EXPECT_EQ(lines_of(msg), expected);
  EXPECT_TRUE(chain_consistent(msg->first_line));
}

TEST_P(EditorTest, QuotedParagraphRewrapsWithItsPrefix) {
  sw(SW_RIGHT) = 20;
  EdSetMargins();
  msg = message({"JS> aaa bbb ccc ", "JS> ddd eee fff ggg\n"});
  // A word typed into the first line pushes the words on, each line keeping "JS> ".
  edit_with(msg, std::vector<int>{K_CTRL_RIGHT} + typed("xxxxx "));
  EXPECT_EQ(lines_of(msg), (std::vector<std::string>{"JS> xxxxx aaa bbb ", "JS> ccc ddd eee fff ",
                                                      "JS> ggg\n"}));
  // Deleting a word pulls them back under the prefix.
  editor_hooks.close_screen();
  // Ctrl-Right steps over the prefix to the first word, so Ctrl-T removes "xxxxx " and leaves "JS>
  // " alone. The room then takes in "ccc ddd ", which fills the line to 20 characters with the
  // blank on the margin.
  edit(msg, {K_CTRL_RIGHT, K_CTRL_T});
  EXPECT_EQ(lines_of(msg), (std::vector<std::string>{"JS> aaa bbb ccc ddd ", "JS> eee fff ggg\n"}));
}

// A quoted line whose first word is longer than the margin (an address after the prefix)
// used to repeat itself without end as soon as the wrap saw it.
TEST_P(EditorTest, LongQuotedWordDoesNotWrapForEver) {
  const std::string url = "http://example.org/" + std::string(120, 'u');
  msg = message({"JS> " + url + "\n"});
  // End stops at the margin, inside the long word.
  edit_with(msg, std::vector<int>{K_END} + typed("!"));
  const std::vector<std::string> lines = lines_of(msg);
  // The bounds show that the word was cut and that the wrap came to an end after a few lines.
  ASSERT_GE(lines.size(), 2u);
  ASSERT_LE(lines.size(), 3u);
  std::string joined;
  for (const std::string &l : lines) {
    EXPECT_EQ(l.substr(0, 4), "JS> ") << l;
    EXPECT_LT(l.size(), 80u) << l;
    joined += l.substr(4);
  }
  // End stops on column 79, which is offset 78. Less the 4 characters of the prefix, that leaves
  // 74 characters of the word before the "!". With the prefixes taken off, the joined lines must
  // give the word back without a gap or a repeat.
  EXPECT_EQ(joined, url.substr(0, 74) + "!" + url.substr(74) + "\n");
}

// One character at the start of a paragraph of full lines pushes a word through every
// line of it; the wrap ends with the paragraph and leaves what follows alone.
TEST_P(EditorTest, TypingRewrapsToTheParagraphsEnd) {
  // 12 times 6 characters and 7 more make 79, the margin itself. Such a line is left whole as its
  // last blank is on the margin's column, but a single further character makes it overflow.
  const std::string full = repeat("aaaaa ", 12) + "bbbbbb ";  // the blank on the margin
  std::vector<std::string> lines(30, full);
  lines.push_back("end\n");
  const std::string too_long = repeat("tail ", 20) + "\n";  // left as it came
  lines.push_back(too_long);
  msg = message(lines);
  edit(msg, {'x'});
  const std::vector<std::string> out = lines_of(msg);
  ASSERT_EQ(out.size(), 32u);
  // With the "x" in front the last word would end on the margin's column, so "bbbbbb " moves on.
  // Each following line takes it in at the front and hands its own last word to the next, until
  // the short "end" line has room for it.
  EXPECT_EQ(out[0], "x" + repeat("aaaaa ", 12));
  for (int i = 1; i < 30; ++i) EXPECT_EQ(out[i], "bbbbbb " + repeat("aaaaa ", 12)) << i;
  EXPECT_EQ(out[30], "bbbbbb end\n");
  EXPECT_EQ(out[31], too_long);
}

// Lines cut at a wider margin come back from the clipboard wrapped to this one.
TEST_P(EditorTest, PastedLinesFitTheMargin) {
  // Put straight into the clipboard, as if cut in an earlier edit on a wider screen. TearDown
  // frees it through ed_reset_buffers.
  ed_clipboard = add_line_after(nullptr, (repeat("wide ", 30) + "\n").c_str());
  sw(SW_RIGHT) = 30;
  EdSetMargins();
  msg = message({"first\n"});
  edit(msg, {K_ALT_P});
  const std::vector<std::string> out = lines_of(msg);
  // 30 words at six to a line make five lines, and "first" stands above them.
  ASSERT_EQ(out.size(), 6u);
  // Six words to a line, the last blank on the margin's column.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(out[i], repeat("wide ", 6)) << i;
  // This line is 31 characters with its line feed, more than the margin, yet it stays whole: after
  // the blank on the margin's column only the line feed follows, and there is no word to move on.
  EXPECT_EQ(out[5], repeat("wide ", 6) + "\n");
}

TEST_P(EditorTest, LinesLongerThanAnyBufferStayWhole) {
  // Blanks cannot be cut, so the line keeps its length; moving through it and typing
  // into it loses nothing.
  const std::string blanks(600, ' ');
  // This line has blanks where it could be cut. It stays whole because the typing happens in the
  // line above, whose line feed stops the wrap before it gets here.
  const std::string kludge = "\1PATH: " + repeat("2:5020/1 ", 60) + "\n";
  msg = message({"x" + blanks + "\n", kludge, "last\n"});
  edit(msg, {K_DOWN, K_DOWN, K_UP, K_UP, 'y', K_DOWN, K_UP});
  const std::vector<std::string> lines = lines_of(msg);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "yx" + blanks + "\n");
  EXPECT_EQ(lines[1], kludge);
  // A long word typed into is wrapped, every character kept.
  ed_reset_buffers();
  editor_hooks.close_screen();
  release_message(msg);
  const std::string word(300, 'w');
  msg = message({word + "\n"});
  edit(msg, {'z'});
  std::string all;
  // The word has no quote prefix, so the pieces joined as they are must give the typed text.
  for (const std::string &l : lines_of(msg)) all += l;
  EXPECT_EQ(all, "z" + word + "\n");
}

TEST_P(EditorTest, AnEmptyMessageStartsWithOneLine) {
  // No lines leave first_line null, so the line found after the edit was made by the editor.
  msg = message({});
  keys({K_HOME});
  memhost_checkpoint([] {
    // The first text row is screen row 6, directly below the five header rows and the divider's
    // row.
    EXPECT_EQ(cursor().row, 6);
    EXPECT_EQ(cursor().col, 0);
    EXPECT_TRUE(cursor().visible);
  });
  EXPECT_EQ(edit(msg, {}), 1);
  EXPECT_EQ(lines_of(msg), (std::vector<std::string>{"\n"}));
}

TEST_P(EditorTest, TextRowsStatusBarAndInsertMark) {
  struct {
    int stat_bar;
    // With the status bar the text ends on screen row 23, which is text row 18; without it the
    // text also takes row 24, text row 19. The 40 lines are more than either needs, so the last
    // row is filled.
    int last_screen_row;
  } cases[] = {{1, 23}, {0, 24}};
  for (const auto &c : cases) {
    sw(SW_STAT_BAR) = c.stat_bar;
    msg = message(numbered(40));
    keys({K_DOWN, K_RIGHT, K_RIGHT});
    memhost_checkpoint([&] {
      EXPECT_EQ(text_row(1), "line 1");
      EXPECT_EQ(screen(c.last_screen_row, 0, 8), c.stat_bar ? "line 18 " : "line 19 ");
      EXPECT_EQ(screen(5, 75, 3), "ins");
      if (c.stat_bar) {
        EXPECT_EQ(char_at(24, 47), 0xB3);
        // X is the column after two steps right, Y the line number after one step down; both count
        // from 1.
        EXPECT_EQ(screen(24, 48, 15), " X: 003  Y: 002") << memhost_dump();
        EXPECT_EQ(attr_at(24, 48), 0x70);
      }
    });
    edit(msg, {});
    // On the way out the mark becomes the divider again.
    EXPECT_EQ(char_at(5, 75), 0xC4);
    release_message(msg);
    msg = nullptr;
    editor_hooks.close_screen();
  }
}

TEST_P(EditorTest, InsertModeLastsFromOneEditToTheNext) {
  msg = message({"abc\n"});
  keys({K_INS});
  memhost_checkpoint([] { EXPECT_EQ(char_at(5, 75), 0xC4); });
  // The cursor starts on column 1 in each edit, so "Y" replaces the "X" of the first. Had insert
  // mode come back, the text would read "YXbc".
  edit(msg, {'X'});
  editor_hooks.close_screen();
  edit(msg, {'Y'});
  EXPECT_EQ(lines_of(msg), (std::vector<std::string>{"Ybc\n"}));
  EXPECT_EQ(ed_insert_mode, 0);
}

TEST_P(EditorTest, AWidthChangeRewrapsAndKeepsTheCursorOnItsCharacter) {
  const std::string para = repeat("abcd ", 30);  // 150 characters of words
  msg = message({para.substr(0, 75), para.substr(75) + "\n"});
  sw(SW_RIGHT) = 0x7fff;
  EdSetMargins();
  // The cursor stands on line 2, column 1: the 'a' of the 16th word.
  keys({K_DOWN});
  memhost_resize(40, 25);
  // Keys are read ahead with the screen change: the look comes after the second one.
  keys({K_NOTHING, K_NOTHING});
  memhost_checkpoint([] {
    EXPECT_EQ(console_info.cols, 40);
    // The margin follows the new width, 40 - 1, although Right is left at its large value.
    EXPECT_EQ(reader_switches->word[SW_EDIT_MARGIN], 39);
    // Seven words to a line now: the 16th word begins the third line's second word.
    EXPECT_EQ(screen(24, 8, 15), " X: 006  Y: 003") << memhost_dump();
  });
  edit(msg, {'Q'});
  std::string all;
  for (const std::string &l : lines_of(msg)) {
    EXPECT_LT(l.size(), 41u) << l;
    all += l;
  }
  // The "Q" must stand in front of the 16th word, at offset 75, where the cursor was before the
  // lines were wrapped again.
  EXPECT_EQ(all, para.substr(0, 75) + "Q" + para.substr(75) + "\n");
}

TEST_P(EditorTest, ChopQuoteTrimsTheQuotedTail) {
  // Trimming takes both the ChopQuote switch and the flag given to EdMainLoop; the last two cases
  // turn off one of them each. The others fix where it stops: at the user's last own line, at a
  // template tail, which is kept while the quotes before it go, and not at all when the own text
  // is just the first line.
  struct {
    const char *name;
    std::vector<std::string> lines;
    int template_line;  // index of a line marked as untouched template, -1 none
    int chop_switch, chop_flag;
    std::vector<std::string> out;
  } cases[] = {
      {"quoted and empty lines after the user's text go",
       {"Hello\n", "\n", "my answer\n", "> quoted\n", "> more\n", "\n"}, -1, 1, 1,
       {"Hello\n", "\n", "my answer\n"}},
      {"up to an untouched template tail",
       {"Hello\n", "my answer\n", "> quoted\n", "\n", "-- signature\n"}, 4, 1, 1,
       {"Hello\n", "my answer\n", "-- signature\n"}},
      {"the user's own last line stays", {"Hello\n", "> quoted\n", "my last line\n"}, -1, 1, 1,
       {"Hello\n", "> quoted\n", "my last line\n"}},
      {"text only on the first line: nothing trimmed", {"Hello\n", "> quoted\n"}, -1, 1, 1,
       {"Hello\n", "> quoted\n"}},
      {"ChopQuote off", {"Hello\n", "mine\n", "> quoted\n"}, -1, 0, 1,
       {"Hello\n", "mine\n", "> quoted\n"}},
      {"not for this kind of message", {"Hello\n", "mine\n", "> quoted\n"}, -1, 1, 0,
       {"Hello\n", "mine\n", "> quoted\n"}},
  };
  for (const auto &c : cases) {
    sw(SW_CHOP_QUOTE) = c.chop_switch;
    msg = message(c.lines);
    TextLine *l = msg->first_line;
    // New lines carry no flags, so the template mark is put on here by index; -1 matches no line.
    for (int i = 0; l; l = l->next, ++i)
      if (i == c.template_line) l->flags |= LINE_TEMPLATE;
    edit(msg, {}, c.chop_flag);
    EXPECT_EQ(lines_of(msg), c.out) << c.name;
    EXPECT_TRUE(chain_consistent(msg->first_line)) << c.name;
    release_message(msg);
    msg = nullptr;
    editor_hooks.close_screen();
  }
}

TEST_P(EditorTest, EditCrOnlyShowsLineEndsDuringTheEdit) {
  sw(SW_EDIT_CR_ONLY) = 1;
  sw(SW_SHOW_CR) = 0;
  msg = message({"abc\n"});
  keys({K_HOME});
  // Column 3 is the cell right after "abc", where the line end is drawn although SW_SHOW_CR is
  // off.
  memhost_checkpoint([] { EXPECT_EQ(char_at(6, 3), 0x14) << memhost_dump(); });
  edit(msg, {});
  // The editor may turn the switch on for its own drawing but must hand it back as it found it.
  EXPECT_EQ(sw(SW_SHOW_CR), 0);
}

// EdMainLoop is called directly, because edit would add an Alt-S that nobody reads after Esc, and
// TearDown checks that the script is used up.
TEST_P(EditorTest, AbortAsksAndSaveDoesNot) {
  msg = message({"abc\n"});
  keys({K_ESC});
  memhost_checkpoint([] { EXPECT_TRUE(shows("Cancel?")) << memhost_dump(); });
  // Tab moves from Yes to No. If the edit ended here after all, the keys that follow would be left
  // over.
  keys({K_TAB, K_ENTER});         // No: the edit goes on
  keys({K_ESC, K_ENTER});         // Yes
  EXPECT_EQ(EdMainLoop(msg, 0), -1);
  EXPECT_FALSE(cursor().visible);
  sw(SW_CONFIRM) = 0;  // without Confirm, Esc ends at once
  editor_hooks.close_screen();
  keys({K_ESC});
  EXPECT_EQ(EdMainLoop(msg, 0), -1);
}

TEST_P(EditorTest, KeyBindingsByName) {
  EXPECT_STREQ(editor_command_name(0), "backspace");
  // The names have the indices 0 to 39; the first index past them gives null, which is how a
  // caller finds the end.
  EXPECT_STREQ(editor_command_name(26), "null");
  EXPECT_STREQ(editor_command_name(39), "zap");
  EXPECT_EQ(editor_command_name(40), nullptr);
  EXPECT_STREQ(editor_key_name(K_CTRL_Y), "delline");
  EXPECT_STREQ(editor_key_name(K_DEL_CHAR), "backspace");
  EXPECT_EQ(editor_key_name(K_ALT_R), nullptr);  // a handler without a name
  EXPECT_EQ(editor_key_name('a'), nullptr);
  bind_editor_key(K_F1, "delline");
  EXPECT_STREQ(editor_key_name(K_F1), "delline");  // not del, not deleol
  // An unknown name leaves the key with the command it had.
  bind_editor_key(K_F1, "no such command");
  EXPECT_STREQ(editor_key_name(K_F1), "delline");
  bind_editor_key(K_F1, "quit");
  msg = message({"abc\n"});
  memhost_keycode(K_F1);
  // F1 alone ends the loop with the result of a save, which shows that a new binding reaches the
  // dispatch and not just the name lookup.
  EXPECT_EQ(EdMainLoop(msg, 0), 1);
  // A character bound to a command is no longer typed.
  bind_editor_key('q', "null");
  editor_hooks.close_screen();
  // The "q" runs the bound command and leaves no character, while the unbound "w" is still typed,
  // so "wabc" is left.
  edit(msg, {'q', 'w'});
  EXPECT_EQ(lines_of(msg), (std::vector<std::string>{"wabc\n"}));
}

TEST_P(EditorTest, EditKeyLinesApplyInOrder) {
  record_editor_key(0x3B00, "quit");
  record_editor_key(0x3C00, "null");
  // The same key as in the line before: the later one wins.
  record_editor_key(0x3C00, "abort");
  record_editor_key(K_ENTER, "tab");
  apply_editor_key_bindings();
  EXPECT_STREQ(editor_key_name(0x3B00), "quit");
  EXPECT_STREQ(editor_key_name(0x3C00), "abort");
  EXPECT_STREQ(editor_key_name(K_ENTER), "tab");
  EXPECT_STREQ(editor_key_name(K_ALT_S), "quit");
  // Applying again after the recorded lines are gone brings the default back for Enter and leaves
  // F1 unbound, so applying starts from the defaults, not from the bindings in force.
  reset_ui_config();
  apply_editor_key_bindings();
  EXPECT_STREQ(editor_key_name(K_ENTER), "newline");
  EXPECT_EQ(editor_key_name(0x3B00), nullptr);
}

// Services of the reader that a command reaches, watched through the hooks.
struct Calls {
  std::vector<std::string> seen;
  TextLine *exported = nullptr;
};
// At namespace level so that the hook lambdas, which capture nothing, can write to it; each test
// case clears it first.
Calls calls;

// Joins the texts of the whole chain from l on. A null text is not allowed here.
std::string first_texts(const TextLine *l) {
  std::string out;
  for (; l; l = l->next) out += l->text;
  return out;
}

TEST_P(EditorTest, ExportOffersWhatThereIs) {
  calls = Calls{};
  editor_hooks.export_message = [](MsgRec *m, TextLine *lines) {
    // The hook gets either a message or a chain of lines; a null message means the lines were
    // chosen.
    calls.seen.push_back(m ? "message" : "lines:" + first_texts(lines));
  };
  struct {
    const char *name;
    std::vector<int> keys;  // before alt-w
    int answer;             // key in the box: 0 for no box
    std::string what;
    const char *buttons;
  } cases[] = {
      {"nothing to choose: the message", {}, 0, "message", nullptr},
      {"a block", {K_DOWN, K_ALT_A}, K_ENTER, "lines:line 2\n", "Block"},
      {"a block, then the message", {K_ALT_A}, K_TAB, "message", "Block"},
      {"a clipboard", {K_ALT_A, K_ALT_C, K_ALT_P}, K_ENTER, "lines:line 1\n", "Clipboard"},
      {"clipboard and block: the block", {K_ALT_A, K_ALT_C, K_ALT_P, K_ALT_A}, K_RIGHT,
       "lines:line 2\n", "Clipboard"},
  };
  for (const auto &c : cases) {
    calls = Calls{};
    // A clipboard left by the case before would add a button to the box and change which one the
    // answer presses.
    ed_reset_buffers();
    msg = message(numbered(3));
    for (int k : c.keys) memhost_keycode(k);
    memhost_keycode(K_ALT_W);
    if (c.answer) {
      const char *expected = c.buttons;
      // The lambda runs later, inside EdMainLoop, so it takes the pointer by value; the string it
      // points to is a literal and outlives the loop.
      memhost_checkpoint([expected] {
        EXPECT_TRUE(shows("Export what?")) << memhost_dump();
        EXPECT_TRUE(shows(expected)) << memhost_dump();
      });
      if (c.answer == K_RIGHT) keys({K_RIGHT});
      memhost_keycode(c.answer == K_RIGHT ? K_ENTER : c.answer);
      if (c.answer == K_TAB) keys({K_ENTER});
    }
    memhost_keycode(K_ALT_S);
    EdMainLoop(msg, 0);
    EXPECT_EQ(calls.seen, (std::vector<std::string>{c.what})) << c.name;
    release_message(msg);
    msg = nullptr;
    editor_hooks.close_screen();
  }
}

// The hooks are the defaults from SetUp. Each of them must show a message that one Enter closes,
// leave the text alone and let the edit go on to its normal save.
TEST_P(EditorTest, CommandsThatReachOutSaySoUntilThereIsAService) {
  struct {
    int key;
    const char *text;
  } cases[] = {
      {K_ALT_I, "Importing a text file is not available yet."},
      {K_ALT_W, "Exporting text is not available yet."},
      {K_ALT_E, "Editing the header is not available yet."},
      {K_ALT_T, "The setup menu is not available yet."},
      {K_ALT_O, "Running a command is not available in this build."},
      {K_ALT_1, "Running a command is not available in this build."},
      {K_CTRL_D, "UUdecode is not available yet."},
  };
  for (const auto &c : cases) {
    msg = message({"abc\n"});
    const std::string text = c.text;
    memhost_keycode(c.key);
    memhost_checkpoint([text] { EXPECT_TRUE(shows(text)) << memhost_dump(); });
    keys({K_ENTER, K_ALT_S});
    EXPECT_EQ(EdMainLoop(msg, 0), 1) << text;
    EXPECT_EQ(lines_of(msg), (std::vector<std::string>{"abc\n"}));
    release_message(msg);
    msg = nullptr;
    editor_hooks.close_screen();
  }
}

TEST_P(EditorTest, ImportGoesToTheServiceAtTheCurrentLine) {
  // The hook gets the current line and links its lines in behind it, without drawing anything. The
  // look at screen row 7, the second text row, shows that the editor redraws after the import.
  editor_hooks.import_text_file = [](TextLine *line) {
    TextLine *l = add_line_after(line, "imported one\n");
    add_line_after(l, "imported two\n");
  };
  msg = message({"first\n", "second\n"});
  keys({K_ALT_I, K_DOWN});
  memhost_checkpoint([] { EXPECT_EQ(screen(7, 0, 12), "imported one") << memhost_dump(); });
  edit(msg, {});
  EXPECT_EQ(lines_of(msg), (std::vector<std::string>{"first\n", "imported one\n",
                                                      "imported two\n", "second\n"}));
}

TEST_P(EditorTest, HeaderEditingOnACopy) {
  // Static, because the hook lambdas capture nothing and still have to count the rounds and give
  // back the answer set by the test.
  static int loops;
  static int answer;
  loops = 0;
  editor_hooks.clone_msg_record = [](const MsgRec *m) {
    // The copy has a header but no lines. The text found after the edit therefore has to be the
    // message's own, with just the header fields taken over.
    MsgRec *copy = static_cast<MsgRec *>(checked_calloc(1, sizeof(MsgRec)));
    copy->from = checked_strdup(m->from);
    copy->to = checked_strdup(m->to);
    copy->subject = checked_strdup(m->subject);
    return copy;
  };
  editor_hooks.header_entry_loop = [](MsgRec *m) {
    ++loops;
    std::free(m->subject);
    m->subject = checked_strdup("Changed");
    return answer;
  };
  // Accepted: the message takes the new header, its text stays.
  answer = 0;
  msg = message({"text\n"});
  edit(msg, {K_ALT_E});
  EXPECT_STREQ(msg->subject, "Changed");
  EXPECT_STREQ(msg->from, "Joe Sender");
  EXPECT_EQ(lines_of(msg), (std::vector<std::string>{"text\n"}));
  EXPECT_EQ(loops, 1);
  // Esc and "Cancel?..." answered Yes: the header stays as it was.
  editor_hooks.close_screen();
  release_message(msg);
  msg = message({"text\n"});
  answer = 27;
  loops = 0;
  memhost_keycode(K_ALT_E);
  memhost_checkpoint([] { EXPECT_TRUE(shows("Cancel?...")) << memhost_dump(); });
  // The header editor returns Esc each time. No in the first box starts it again, which makes two
  // rounds; Yes in the second drops the copy, so the changed subject does not reach the message.
  keys({K_TAB, K_ENTER, K_ENTER, K_ALT_S});  // No: the header editor again; then Yes
  EdMainLoop(msg, 0);
  EXPECT_STREQ(msg->subject, "A subject");
  EXPECT_EQ(loops, 2);
}

TEST_P(EditorTest, ByteCountShowsSizeAndQuoteRatio) {
  msg = message({"> ab\n", "cd\n"});
  memhost_keycode(K_ALT_B);
  memhost_checkpoint([] {
    // Line feeds count: 5 characters in the quoted line and 3 in the other make 8, and 5 * 100 / 8
    // is 62.5, cut to 62.
    EXPECT_TRUE(shows("Message size is 8 characters (quote ratio: 62%)")) << memhost_dump();
    EXPECT_TRUE(shows(" Message Size "));
  });
  keys({K_ENTER});
  edit(msg, {});
  // A text without characters has a ratio of 0, not a division by zero.
  editor_hooks.close_screen();
  release_message(msg);
  // One line with an empty text, not a message without lines: the editor would give that one a
  // line feed and so a size of 1.
  msg = message({""});
  memhost_keycode(K_ALT_B);
  memhost_checkpoint([] {
    EXPECT_TRUE(shows("Message size is 0 characters (quote ratio: 0%)")) << memhost_dump();
  });
  keys({K_ENTER});
  edit(msg, {});
}

TEST_P(EditorTest, SystemCommandAndShell) {
  static std::vector<std::string> runs;
  runs.clear();
  editor_hooks.run_command = [](const char *command, const char *intro) {
    // A null command asks for a shell. It is recorded under a name of its own, as a std::string
    // cannot be built from null.
    runs.push_back(std::string(command ? command : "<shell>") + "|" + (intro ? intro : ""));
    return command ? 3 : 0;
  };
  msg = message({"abc\n"});
  memhost_keycode(K_ALT_1);
  memhost_checkpoint([this] {
    EXPECT_TRUE(shows(os2() ? "Enter OS/2 command to execute:" : "Enter DOS command to execute:"))
        << memhost_dump();
  });
  memhost_text("exit 3");
  keys({K_ENTER});
  memhost_checkpoint([this] {
    // The value returned by the hook shows up in a box, which the next Enter closes.
    EXPECT_TRUE(shows(os2() ? "OS/2 command returned 3" : "DOS command returned 3")) << memhost_dump();
  });
  keys({K_ENTER});
  memhost_checkpoint([this] { EXPECT_EQ(text_row(1), "abc") << memhost_dump(); });
  // Only the command has a result box: after the shell the script goes straight on with an editor
  // key.
  keys({K_ALT_O, K_HOME});
  memhost_checkpoint([this] { EXPECT_EQ(text_row(1), "abc") << memhost_dump(); });
  edit(msg, {});
  const std::string name = os2() ? "Korvo/2" : "Korvo/386";
  EXPECT_EQ(runs, (std::vector<std::string>{
                      "exit 3|", "<shell>|\nEnter the command \"EXIT\" to return to " + name + ".\n"}));
}

// The flip shows in the line's colour until the line is drawn again, which tests its text.
TEST_P(EditorTest, ToggleQuoteShowsTheOtherColour) {
  msg = message({"plain line\n", "> quoted line\n"});
  // Moving down must not redraw the first line, or its flipped colour would be gone before the
  // look.
  keys({K_ALT_Q, K_DOWN, K_ALT_Q});
  memhost_checkpoint([] {
    EXPECT_EQ(attr_at(6, 0), 0x0F) << memhost_dump();  // MainQuote
    EXPECT_EQ(attr_at(7, 0), 0x07);                     // MainNorm
  });
  keys({K_CTRL_HOME});  // drawn again: each line as its text says
  memhost_checkpoint([] {
    EXPECT_EQ(attr_at(6, 0), 0x07);
    EXPECT_EQ(attr_at(7, 0), 0x0F);
  });
  edit(msg, {});
}

TEST_P(EditorTest, SetupRunsTheReadersMenuAndRedraws) {
  static int runs;
  runs = 0;
  editor_hooks.setup_menu = [] {
    ++runs;
    reader_switches->word[SW_STAT_BAR] = 0;  // the user turned the status bar off
  };
  msg = message(numbered(30));
  // The menu hook takes no key itself. The unbound key lets the loop go round once more before the
  // look.
  keys({K_ALT_T, K_NOTHING});
  memhost_checkpoint([] { EXPECT_EQ(screen(24, 0, 7), "line 19") << memhost_dump(); });
  edit(msg, {});
  EXPECT_EQ(runs, 1);
}

TEST_P(EditorTest, UnnamedKeys) {
  static int help_topic;
  static int uudecodes;
  // -1 is no topic the test expects, so a help key that does not reach the hook is noticed.
  help_topic = -1;
  uudecodes = 0;
  editor_hooks.help_show = [](int topic) { help_topic = topic; };
  editor_hooks.uudecode = [](MsgRec *) { ++uudecodes; };
  msg = message({"\n"});
  edit(msg, {K_ALT_R, K_ALT_R, K_ALT_H, K_CTRL_D});
  // SetUp starts the mode at 0 and each Alt-R moves it on by one.
  EXPECT_EQ(view_filter_mode, 2);
  EXPECT_EQ(help_topic, 1);
  EXPECT_EQ(uudecodes, 1);
  // With the rot mode on, typed characters go through the display's rot_char.
  const RotCharFn saved = rot_char_hook;
  rot_char_hook = [](unsigned char c, int mode) {
    // Letters move 13 places round the alphabet: "h" is 7, 7 + 13 = 20 gives "u", and "o" is 14,
    // 27 % 26 = 1 gives "b". So "hello" is stored as "uryyb".
    return static_cast<unsigned char>(mode == 1 && c >= 'a' && c <= 'z' ? 'a' + (c - 'a' + 13) % 26 : c);
  };
  view_filter_mode = 1;
  editor_hooks.close_screen();
  edit_with(msg, typed("hello"));
  // The hook is global and SetUp does not reset it here, so the saved one is put back before the
  // result is checked.
  rot_char_hook = saved;
  view_filter_mode = 0;
  EXPECT_EQ(lines_of(msg), (std::vector<std::string>{"uryyb\n"}));
}

}  // namespace

// The editor runs over each build's console layer.
INSTANTIATE_TEST_SUITE_P(Builds, EditorTest, BOTH_BUILDS, build_name);
// EditorCommands is a suite of its own, so its tests need their own instantiation to run over both
// builds.
INSTANTIATE_TEST_SUITE_P(Builds, EditorCommands, BOTH_BUILDS, build_name);
