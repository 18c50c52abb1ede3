// Text windows: saved cells, frames, shadows, titles, clipping and the entry field.
#include <cstring>
#include <string>

#include "korvo/core/switches.h"
#include "korvo/ui/tests/fixture.h"

namespace {

using WindowTest = UiTest;
INSTANTIATE_TEST_SUITE_P(Builds, WindowTest, BOTH_BUILDS, build_name);

// Frame characters of code page 437: double lines here, single lines in the next row.
const uint8_t DTL = 0xC9, DTR = 0xBB, DBL = 0xC8, DBR = 0xBC, DH = 0xCD, DV = 0xBA;
const uint8_t STL = 0xDA, SH = 0xC4;
// The count comes first. The cast is needed because the frame characters lie above 0x7F, where
// char may be signed.
std::string str(int n, uint8_t c) { return std::string(static_cast<size_t>(n), static_cast<char>(c)); }

TEST_P(WindowTest, ShadowedWindowDrawsFrameAndShadowAndCloseRestoresBoth) {
  paint_pattern();
  std::vector<uint16_t> before = snapshot();
  WindowRecord *w = win_open(10, 5, 29, 12, WIN_SHADOW, 0x1F, 0x17);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(win_current(), w);
  EXPECT_EQ(char_at(5, 10), DTL);
  EXPECT_EQ(char_at(5, 29), DTR);
  EXPECT_EQ(char_at(12, 10), DBL);
  EXPECT_EQ(char_at(12, 29), DBR);
  EXPECT_EQ(char_at(5, 11), DH);
  EXPECT_EQ(char_at(8, 10), DV);
  EXPECT_EQ(attr_at(5, 10), 0x1F);
  // The frame takes columns 10 and 29, which leaves the 18 columns from 11 to 28 for text.
  EXPECT_EQ(screen(8, 11, 18), std::string(18, ' '));
  EXPECT_EQ(attr_at(8, 11), 0x17);
  // The shadow: two columns on the right from the second row, one row below from the
  // third column; the characters stay, dimmed.
  auto pattern_char = [](int r, int c) { return static_cast<char>('A' + (r * 7 + c) % 26); };
  for (int r = 6; r <= 13; ++r) {
    for (int c : {30, 31}) {
      EXPECT_EQ(char_at(r, c), pattern_char(r, c)) << r << "," << c;
      EXPECT_EQ(attr_at(r, c), 0x08) << r << "," << c;
    }
  }
  // The window ends on row 12, so row 13 holds the lower shadow, from column 10 + 2 to column 29 +
  // 2.
  for (int c = 12; c <= 31; ++c) EXPECT_EQ(attr_at(13, c), 0x08) << c;
  EXPECT_NE(attr_at(5, 30), 0x08);  // the first row has no shadow beside it
  EXPECT_NE(attr_at(13, 11), 0x08);
  win_close(w);
  // A saved area that left out the shadow would leave dimmed cells behind and fail here.
  EXPECT_EQ(snapshot(), before);
}

// The alternate form of a colour toggles the foreground's intensity, in both directions,
// for text, fields and single characters alike.
TEST_P(WindowTest, AlternateColourTogglesTheIntensity) {
  // The flag flips bit 0x08 of the attribute: 0x17 becomes 0x1F, 0x1F becomes 0x17 and 0x70
  // becomes 0x78.
  win_open(0, 0, 79, 24, WIN_NO_FRAME, 0x07, 0x07);
  win_put_text(0, 0, 0x17 | WIN_ALT_COLOUR, "a");
  // The field covers columns 1 to 3 though its text has one letter, so column 3 shows the colour
  // of the padding.
  win_put_field(1, 0, 3, 0x1F | WIN_ALT_COLOUR, "b");
  win_put_text(4, 0, 0x17, "c");
  // win_put_char takes no position and writes at the window's cursor, which this sets.
  win_goto(5, 0);
  win_put_char('d', 0x70 | WIN_ALT_COLOUR);
  EXPECT_EQ(attr_at(0, 0), 0x1F);
  EXPECT_EQ(attr_at(0, 1), 0x17);
  EXPECT_EQ(attr_at(0, 3), 0x17);
  EXPECT_EQ(attr_at(0, 4), 0x17);
  EXPECT_EQ(attr_at(0, 5), 0x78);
  EXPECT_EQ(screen(0, 0, 6), "ab  cd");
  win_close(nullptr);
}

TEST_P(WindowTest, WithoutShadowsTheWindowSavesOnlyItsOwnArea) {
  paint_pattern();
  std::vector<uint16_t> before = snapshot();
  set_switch("Shadows", 0);
  WindowRecord *w = win_open(10, 5, 29, 12, WIN_SHADOW, 0x1F, 0x17);
  // The flag is dropped from the record itself, so closing does not count on shadow cells either.
  EXPECT_EQ(w->flags & WIN_SHADOW, 0);
  std::vector<uint16_t> open = snapshot();
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c)
      if (r > 12 || c > 29 || r < 5 || c < 10) {
        // Snapshots are stored row by row, hence r * 80 + c. ASSERT stops at the first wrong cell
        // instead of reporting hundreds.
        ASSERT_EQ(open[r * 80 + c], before[r * 80 + c]) << r << "," << c;
      }
  win_close(w);
  EXPECT_EQ(snapshot(), before);
}

TEST_P(WindowTest, UnsavedWindowLeavesItsDrawingBehind) {
  paint_pattern();
  WindowRecord *w = win_open(0, 0, 9, 3, WIN_NO_SAVE, 0x1F, 0x17);
  // Nothing is saved, so win_close has nothing to put back and the frame and text remain.
  EXPECT_EQ(w->saved, nullptr);
  win_put_text(0, 0, 0x17, "kept");
  std::vector<uint16_t> drawn = snapshot();
  win_close(w);
  EXPECT_EQ(snapshot(), drawn);
  // The frame takes row 0 and column 0, so text position 0,0 is screen cell 1,1.
  EXPECT_EQ(screen(1, 1, 4), "kept");
}

// Closing the current window does not fall back to the one below, though outer is still open.
// Until win_select() names a window, the drawing calls return 0 or do nothing.
TEST_P(WindowTest, ClosingTheCurrentWindowLeavesNoCurrentWindow) {
  WindowRecord *outer = win_open(0, 0, 79, 24, WIN_NO_FRAME, 0x07, 0x07);
  WindowRecord *inner = win_open(5, 5, 20, 10, 0, 0x07, 0x07);
  std::vector<uint16_t> before_close = snapshot();
  win_close(nullptr);  // the current one: inner
  EXPECT_EQ(win_current(), nullptr);
  // Drawing now does nothing instead of touching the freed window.
  EXPECT_EQ(win_put_text(0, 0, 0x07, "x"), 0);
  EXPECT_EQ(win_title("t", 0x07), 0);
  EXPECT_EQ(win_inner_width(), 0);
  win_fill(0, 0, 5, 5, 0x70);
  EXPECT_EQ(win_select(outer), outer);
  win_put_text(0, 0, 0x07, "outer");
  EXPECT_EQ(screen(0, 0, 5), "outer");
  (void)inner;
  (void)before_close;
  win_close(outer);
  EXPECT_EQ(win_current(), nullptr);
}

// The first win_open uses the setting up: main leaves the pattern standing, while next already
// clears its area. Window numbers start again at 1 because fresh() resets the window library.
TEST_P(WindowTest, OneShotNoClearKeepsWhatTheFirstWindowFinds) {
  paint_pattern();
  std::vector<uint16_t> before = snapshot();
  win_no_clear = 1;
  WindowRecord *main = win_open(0, 0, 79, 24, WIN_NO_FRAME, 0x07, 0x07);
  EXPECT_EQ(snapshot(), before);
  WindowRecord *next = win_open(0, 0, 9, 9, WIN_NO_FRAME, 0x07, 0x07);
  EXPECT_EQ(screen(3, 0, 10), std::string(10, ' '));
  EXPECT_EQ(main->id, 1);
  EXPECT_EQ(next->id, 2);
  win_close(next);
  win_close(main);
}

// The expected corners follow x1 = cols / 2 - width / 2 - 1 and x2 = x1 + width, and the same for
// rows. Width 20 gives 40 - 10 - 1 = 29 to 49, which is 21 columns, as both ends count. Width 80
// gives -1 to 79 and is cut to 0. Width 100 gives -11 to 89 and is cut on both sides.
TEST_P(WindowTest, CentringFollowsTheScreenSize) {
  struct {
    int cols, rows, width, height;
    int x1, y1, x2, y2;
  } cases[] = {
      {80, 25, 20, 7, 29, 8, 49, 15},
      {80, 25, 21, 8, 29, 7, 50, 15},
      {80, 25, 80, 25, 0, 0, 79, 24},   // as wide as the screen: from column 0
      {80, 25, 100, 30, 0, 0, 79, 24},  // wider: cut at the edges
  };
  for (const auto &c : cases) {
    fresh(c.cols, c.rows);
    WindowRecord *w = win_open_centred(c.width, c.height, 0, 0x07, 0x07);
    EXPECT_EQ(w->x1, c.x1) << c.width;
    EXPECT_EQ(w->y1, c.y1) << c.width;
    EXPECT_EQ(w->x2, c.x2) << c.width;
    EXPECT_EQ(w->y2, c.y2) << c.width;
    win_close(w);
  }
}

TEST_P(WindowTest, NegativeCornersAreClampedAndAShadowAtTheScreenEdgeIsHarmless) {
  paint_pattern();
  std::vector<uint16_t> before = snapshot();
  // The window fills the whole screen, so its shadow would fall entirely outside it.
  WindowRecord *w = win_open(-5, -3, 79, 24, WIN_SHADOW, 0x07, 0x07);
  EXPECT_EQ(w->x1, 0);
  EXPECT_EQ(w->y1, 0);
  // The far corner lies before the near one and is pulled up to it, which leaves a single cell
  // with no room for an inset frame.
  WindowRecord *tiny = win_open(70, 20, 60, 10, WIN_SHADOW | WIN_INSET, 0x07, 0x07);
  EXPECT_EQ(tiny->x2, 70);
  EXPECT_EQ(tiny->y2, 20);
  // The window opened last closes first, so each puts back the cells it found.
  win_close(tiny);
  win_close(w);
  EXPECT_EQ(snapshot(), before);
}

TEST_P(WindowTest, TextIsCutAtTheRightEdgeOfTheTextArea) {
  WindowRecord *w = win_open(10, 2, 51, 10, 0, 0x07, 0x1E);  // text area 40 columns
  // This is the number of the last text column, not a count: 40 columns give 39.
  EXPECT_EQ(win_inner_width(), 39);
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('0' + i % 10);
  win_put_text(0, 0, 0x1E, hundred.c_str());
  EXPECT_EQ(screen(3, 11, 40), hundred.substr(0, 40));
  EXPECT_EQ(char_at(3, 51), DV);  // the frame stays
  // Text column 38 is screen column 49, so two letters fit before the frame at 51.
  win_put_text(38, 1, 0x1E, "abc");
  EXPECT_EQ(screen(4, 49, 3), std::string("ab") + str(1, DV));
  // Nothing for a negative position, a null text or a row outside the text area.
  std::vector<uint16_t> drawn = snapshot();
  win_put_text(-1, 2, 0x1E, "neg");
  win_put_text(0, -1, 0x1E, "neg");
  win_put_text(0, 2, 0x1E, nullptr);
  // The text area has rows 0 to 6, on screen rows 3 to 9; row 7 would be the bottom frame.
  win_put_text(0, 7, 0x1E, "frame row");
  win_put_text(0, 6, 0x1E, "");
  EXPECT_EQ(snapshot(), drawn);
  win_put_text(0, 6, 0x1E, "last");
  EXPECT_EQ(screen(9, 11, 4), "last");
  win_close(w);

  // A frameless window may use its last row and column.
  w = win_open(0, 0, 9, 1, WIN_NO_FRAME, 0x07, 0x07);
  EXPECT_EQ(win_inner_width(), 9);
  // From column 5 five cells are left in the window, so the second exclamation mark would land in
  // column 10 and is dropped.
  win_put_text(5, 1, 0x07, "edge!!");
  EXPECT_EQ(screen(1, 5, 6), "edge! ");
  win_close(w);
}

TEST_P(WindowTest, FieldsRunsAndFormattedText) {
  WindowRecord *w = win_open(0, 0, 40, 10, 0, 0x07, 0x07);
  win_put_text(0, 0, 0x07, "xxxxxxxxxxxx");
  // A field writes exactly its width: five letters of the eight, with the x after them untouched.
  win_put_field(0, 0, 5, 0x70, "abcdefgh");
  EXPECT_EQ(screen(1, 1, 7), "abcdexx");
  win_put_field(0, 0, 6, 0x70, "ab");
  EXPECT_EQ(screen(1, 1, 7), "ab    x");
  // Column 6 is the last blank of the padding, so the field's colour must reach it too.
  EXPECT_EQ(attr_at(1, 6), 0x70);
  std::vector<uint16_t> drawn = snapshot();
  // A width or count of zero must draw nothing, not even one cell.
  win_put_field(0, 0, 0, 0x70, "ab");
  win_put_run(0, 0, 0, '*', 0x70);
  EXPECT_EQ(snapshot(), drawn);
  win_put_run(2, 1, 3, '*', 0x4F);
  EXPECT_EQ(screen(2, 3, 3), "***");
  EXPECT_EQ(attr_at(2, 3), 0x4F);
  // The result is the number of characters formatted, here the five of "n=007".
  EXPECT_EQ(win_printf(1, 2, 0x07, "%s=%03d", "n", 7), 5);
  EXPECT_EQ(screen(3, 2, 5), "n=007");
  std::string long_arg(400, 'q');
  // Formatted text is cut to 255 characters and the result counts what is left of the 400. The
  // window then shows the 39 that fit its text area.
  EXPECT_EQ(win_printf(0, 3, 0x07, "%s", long_arg.c_str()), 255);
  EXPECT_EQ(screen(4, 1, 39), std::string(39, 'q'));
  win_close(w);
}

TEST_P(WindowTest, CentredTextAndTitles) {
  WindowRecord *w = win_open(10, 5, 49, 12, 0, 0x1F, 0x17);
  win_put_centred(0, 0x17, "middle");
  // column (x2 - x1 + 1) / 2 - length / 2 - inset of the text area
  EXPECT_EQ(screen(6, 10 + 1 + 20 - 3 - 1, 6), "middle");
  std::string wide(60, 'w');
  win_put_centred(1, 0x17, wide.c_str());
  // Text wider than the window starts at its first text column instead of a negative one, and is
  // cut at the right.
  EXPECT_EQ(screen(7, 11, 38), std::string(38, 'w'));

  win_title("A long title", 0x4E);
  // Titles are centred over the whole window: half of 40 less half of 12 gives column 14, on
  // screen 24.
  EXPECT_EQ(screen(5, 10 + 20 - 6, 12), "A long title");
  EXPECT_EQ(attr_at(5, 24), 0x4E);
  win_title("Short", 0x4E);
  // The old title is erased with frame line before the new one is written.
  EXPECT_EQ(screen(5, 10, 40), str(1, DTL) + str(17, DH) + "Short" + str(16, DH) + str(1, DTR));
  EXPECT_EQ(attr_at(5, 11), 0x1F);
  // A null title is replaced by a fixed text of 27 characters, which the window record keeps as
  // its title as well.
  win_title(nullptr, 0x4E);
  EXPECT_EQ(screen(5, 10 + 20 - 13, 27), "<-- null pointer passed -->");
  EXPECT_STREQ(w->title, "<-- null pointer passed -->");
  win_close(w);

  // An inset frame: the frame two columns and one row in, the title on its row.
  paint_pattern();
  std::vector<uint16_t> before = snapshot();
  w = win_open(10, 5, 39, 12, WIN_INSET | WIN_SINGLE, 0x1F, 0x17);
  EXPECT_EQ(char_at(6, 12), STL);
  EXPECT_EQ(char_at(6, 13), SH);
  EXPECT_EQ(char_at(5, 10), ' ');
  // The frame runs from column 12 to 37, so the text area has 24 columns, 13 to 36, the last one
  // numbered 23.
  EXPECT_EQ(win_inner_width(), 23);
  win_put_text(0, 0, 0x17, "in");
  EXPECT_EQ(screen(7, 13, 2), "in");
  win_title("T", 0x4E);
  EXPECT_EQ(char_at(6, 10 + 15), 'T');
  int x = 0, y = 0;
  // Takes a screen column and row, in that order; cell 13,7 is the first one of the inset text
  // area.
  win_to_local(13, 7, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  win_close(w);
  EXPECT_EQ(snapshot(), before);
}

TEST_P(WindowTest, ATitleWiderThanTheWindowStaysInsideIt) {
  paint_pattern();
  std::vector<uint16_t> before = snapshot();
  WindowRecord *w = win_open(30, 5, 39, 8, 0, 0x1F, 0x17);
  // Centring these 34 characters over ten columns would start at 30 + 5 - 17 = 18, far left of the
  // window.
  win_title("a title much wider than the window", 0x4E);
  // Column 29 is the last one before the window. A title spilling over it would survive win_close,
  // which puts back only saved cells, and would also fail the last comparison.
  EXPECT_EQ(char_at(5, 29), before[5 * 80 + 29] & 0xFF);
  win_close(w);
  EXPECT_EQ(snapshot(), before);
}

TEST_P(WindowTest, FillClearScrollAndBoxes) {
  WindowRecord *w = win_open(0, 0, 21, 8, 0, 0x07, 0x1E);
  win_put_text(0, 0, 0x1E, "row0");
  win_put_text(0, 1, 0x1E, "row1");
  win_put_text(0, 2, 0x1E, "row2");
  // A last argument of 1 moves the rows up, 0 moves them down. The row that becomes free is
  // blanked in the window's text colour.
  win_scroll(0, 0, 19, 2, 1);
  EXPECT_EQ(screen(1, 1, 4), "row1");
  EXPECT_EQ(screen(2, 1, 4), "row2");
  EXPECT_EQ(screen(3, 1, 4), "    ");
  EXPECT_EQ(attr_at(3, 1), 0x1E);
  // Negative corners count as 0, so all three rows take part: "row1" comes down from the first row
  // to the second.
  win_scroll(-3, -3, 19, 2, 0);
  EXPECT_EQ(screen(1, 1, 4), "    ");
  EXPECT_EQ(screen(2, 1, 4), "row1");
  std::vector<uint16_t> drawn = snapshot();
  // The right edge lies before the left one, so nothing may move.
  win_scroll(5, 0, 4, 2, 1);
  EXPECT_EQ(snapshot(), drawn);

  // Text position 2,3 is screen column 3, row 4; the far corner stops at column 20, row 7, short
  // of the frame.
  win_fill(2, 3, 100, 100, 0x4F);  // clipped to the text area
  EXPECT_EQ(attr_at(4, 3), 0x4F);
  EXPECT_EQ(attr_at(7, 20), 0x4F);
  EXPECT_EQ(char_at(8, 20), DH);
  EXPECT_EQ(char_at(4, 21), DV);
  win_clear_line(1, 0x2F);
  EXPECT_EQ(screen(2, 1, 20), std::string(20, ' '));
  EXPECT_EQ(attr_at(2, 20), 0x2F);

  // A last argument of 4 draws double lines, 0 single ones. Text corners 1,1 and 6,4 land on
  // screen columns 2 and 7, rows 2 and 5.
  win_box(1, 1, 6, 4, 0x1A, 4);
  EXPECT_EQ(char_at(2, 2), DTL);
  EXPECT_EQ(char_at(5, 7), DBR);
  win_box(8, 1, 12, 4, 0x1A, 0);
  EXPECT_EQ(char_at(2, 9), STL);
  drawn = snapshot();
  // Unlike a fill, a box that does not fit is left out altogether instead of being cut.
  win_box(1, 1, 25, 4, 0x1A, 0);  // past the right edge
  win_box(-1, 1, 5, 4, 0x1A, 0);
  EXPECT_EQ(snapshot(), drawn);
  win_close(w);
}

TEST_P(WindowTest, PointerIsHiddenOnlyWhenDrawingTouchesIt) {
  // Column 15, row 6 lies on the window's first text row, since the frame takes row 5.
  watch.pointer_x = 15;
  watch.pointer_y = 6;
  WindowRecord *w = win_open(10, 5, 29, 12, WIN_SHADOW, 0x1F, 0x17);
  // Counted from here because opening the window over the pointer may hide it as well.
  int hides = watch.hides;
  win_put_text(0, 3, 0x17, "elsewhere");
  EXPECT_EQ(watch.hides, hides);
  // These 17 characters run from column 11 to 27 and so cross column 15; one write must cost one
  // hide.
  win_put_text(0, 0, 0x17, "under the pointer");
  EXPECT_EQ(watch.hides, hides + 1);
  win_close(w);
  // TearDown checks that no write covered the shown pointer and all were bracketed.
  EXPECT_TRUE(pointer_in_rect(15, 6, 15, 6));
  EXPECT_FALSE(pointer_in_rect(16, 6, 20, 6));
}

// Entry field: one case per behaviour, the keys typed, then the buffer, code and screen.
struct FieldCase {
  const char *name;
  const char *start;
  // The most characters the buffer may hold; the shading mark stands one cell to the right of it.
  int length;
  int position;
  // When set, the first character typed replaces the old text; a cursor key first keeps it.
  int clear_first;
  // The last key of a list is the one that ends the field.
  std::vector<int> keys;
  const char *text;
  int code;
  int end_position;
  // Null means the text padded with blanks is expected and the shading is off.
  const char *shown;  // the field's cells, length + 1 of them
};

TEST_P(WindowTest, EditFieldKeys) {
  const char S = '\xB1';
  // The first draw pads the text with blanks; redraws put the fill after the new end.
  std::string shade_after_abcd = std::string("abcd") + S + std::string(4, ' ') + S;
  // A character typed into a full field is not stored but ends the field and comes back as its
  // code. That test comes before clearing, so a full field keeps its text even with clear-first.
  FieldCase cases[] = {
      {"typing at the end", "abc", 8, 3, 0, {'d', 13}, "abcd", 13, 4, nullptr},
      {"insert at home", "abc", 8, 3, 0, {0x4700, 'x', 0x5000}, "xabc", 0x5000, 1, nullptr},
      {"end and left", "abc", 8, 0, 0, {0x4F00, 0x4B00, 'x', 27}, "abxc", 27, 3, nullptr},
      {"right stops at the end", "ab", 8, 0, 0, {0x4D00, 0x4D00, 0x4D00, 'z', 13}, "abz", 13, 3,
       nullptr},
      {"left stops at zero", "ab", 8, 1, 0, {0x4B00, 0x4B00, 'z', 13}, "zab", 13, 1, nullptr},
      {"del inside", "abc", 8, 0, 0, {0x5300, 13}, "bc", 13, 0, nullptr},
      {"del at the end", "abc", 8, 3, 0, {0x5300, 13}, "abc", 13, 3, nullptr},
      {"backspace at the end", "abc", 8, 3, 0, {8, 13}, "ab", 13, 2, nullptr},
      {"backspace inside", "abc", 8, 1, 0, {8, 13}, "bc", 13, 0, nullptr},
      {"backspace at zero", "abc", 8, 0, 0, {8, 13}, "abc", 13, 0, nullptr},
      {"alt-x empties", "abc", 8, 2, 0, {0x2D00, 'q', 13}, "q", 13, 1, nullptr},
      {"full field hands the key back", "abcde", 5, 2, 0, {'z'}, "abcde", 'z', 2, nullptr},
      {"clear-first replaces", "abc", 8, 3, 1, {'x', 13}, "x", 13, 1, nullptr},
      {"clear-first only for the first event", "abc", 8, 3, 1, {0x4B00, 'x', 13}, "abxc", 13, 3,
       nullptr},
      {"clear-first on a full field", "abcde", 5, 5, 1, {'z'}, "abcde", 'z', 5, nullptr},
      {"function key ends", "abc", 8, 3, 0, {0x3B00}, "abc", 0x3B00, 3, nullptr},
      {"position past the text is clamped", "ab", 8, 40, 0, {'c', 13}, "abc", 13, 3, nullptr},
      {"tab is typed", "", 8, 0, 0, {9, 13}, "\t", 13, 1, nullptr},
      {"shaded redraw", "abcde", 9, 5, 0, {8, 13}, "abcd", 13, 4, shade_after_abcd.c_str()},
  };
  for (const auto &c : cases) {
    fresh(80, 25);
    win_open(0, 0, 40, 5, 0, 0x07, 0x07);
    char buffer[64] = {};
    std::strcpy(buffer, c.start);
    for (int k : c.keys) memhost_keycode(k);
    int pos = c.position;
    EventRecord ev{};
    int shaded = c.shown != nullptr;
    // Field column 2, row 1 is screen column 3, row 2 inside the frame. pos goes in as the wanted
    // cursor position and comes back as the final one.
    int code = win_edit_field(2, 1, c.length, buffer, 0x1E, &pos, c.clear_first, shaded, 1, &ev);
    EXPECT_STREQ(buffer, c.text) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(ev.code, c.code) << c.name;
    EXPECT_EQ(ev.kind, EVENT_KEY) << c.name;
    EXPECT_EQ(pos, c.end_position) << c.name;
    std::string want = c.shown ? c.shown : std::string(c.text);
    // For the tab only the buffer is checked, not the cell it leaves on the screen.
    if (!c.shown && c.text[0] != '\t') {
      want.resize(static_cast<size_t>(c.length), ' ');
      EXPECT_EQ(screen(2, 3, c.length), want) << c.name;
    } else if (c.shown) {
      EXPECT_EQ(screen(2, 3, c.length + 1), want) << c.name;
    }
    // The cursor shows during editing alone and must be off again on return.
    EXPECT_FALSE(cursor().visible) << c.name;
    EXPECT_EQ(memhost_script_left(), 0u) << c.name;
    win_close(nullptr);
  }
}

TEST_P(WindowTest, EditFieldDrawsFirstAndEchoesAtTheCursor) {
  win_open(0, 0, 40, 5, 0, 0x07, 0x07);
  char buffer[16] = "hi";
  int pos = 2;
  memhost_checkpoint([] {
    // Six field cells and then the mark, at screen column 9. The cursor stands after the two
    // letters, at 3 + 2 = 5.
    EXPECT_EQ(screen(2, 3, 7), std::string("hi    ") + '\xB1');
    EXPECT_EQ(attr_at(2, 3), 0x1E);
    EXPECT_TRUE(cursor().visible);
    EXPECT_EQ(cursor().row, 2);
    EXPECT_EQ(cursor().col, 5);
  });
  memhost_text("!");
  memhost_checkpoint([] { EXPECT_EQ(cursor().col, 6); });
  memhost_keycode(13);
  // The event pointer may be null; the code still comes back as the result.
  EXPECT_EQ(win_edit_field(2, 1, 6, buffer, 0x1E, &pos, 0, 1, 1, nullptr), 13);
  EXPECT_STREQ(buffer, "hi!");
  EXPECT_EQ(screen(2, 3, 3), "hi!");
  EXPECT_EQ(attr_at(2, 5), 0x1E);
  win_close(nullptr);
}

TEST_P(WindowTest, EditFieldMouseAndScreenChanges) {
  win_open(0, 0, 40, 5, 0, 0x07, 0x07);
  char buffer[16] = "abc";
  int pos = 0;
  // A click on the field itself is ignored, a screen change too; a press elsewhere ends it.
  click(5, 2);
  // The size stays the same, yet it counts as a change. Editing goes on and the change is left in
  // screen_changed, checked below.
  memhost_resize(80, 25);
  memhost_text("x");
  // The press alone ends the field and its own event is handed back, so no release is queued.
  press(30, 4);
  EventRecord ev{};
  int code = win_edit_field(2, 1, 6, buffer, 0x1E, &pos, 0, 0, 0, &ev);
  EXPECT_EQ(code, MOUSE_LEFT_DOWN);
  EXPECT_EQ(ev.kind, EVENT_MOUSE);
  EXPECT_EQ(ev.x, 30);
  EXPECT_EQ(ev.y, 4);
  EXPECT_STREQ(buffer, "xabc");
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(screen_changed, 1);
  win_close(nullptr);
}

}  // namespace
