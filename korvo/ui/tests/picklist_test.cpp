// Pick lists (placement, scrolling, type-ahead, mouse) and menus (bar, pull-down, mouse).
#include <cstdio>
#include <string>

#include "korvo/ui/tests/fixture.h"

namespace {

using PickTest = UiTest;
INSTANTIATE_TEST_SUITE_P(Builds, PickTest, BOTH_BUILDS, build_name);
using MenuTest = UiTest;
INSTANTIATE_TEST_SUITE_P(Builds, MenuTest, BOTH_BUILDS, build_name);

// Lines with a blank mark column; kept alive for the list's run.
struct Lines {
  // ptr points into these strings, so text must not change after fix(), and a copied Lines would
  // still point into the original.
  std::vector<std::string> text;
  std::vector<char *> ptr;
  explicit Lines(std::vector<std::string> t) : text(std::move(t)) { fix(); }
  // Numbers start at 0, so the text of a line names the index that pick_list returns for it. With
  // n = 0 the list is just the closing null.
  explicit Lines(int n) {
    for (int i = 0; i < n; ++i) {
      char buf[32];
      std::snprintf(buf, sizeof buf, " line %02d", i);
      text.emplace_back(buf);
    }
    fix();
  }
  // Runs once text is complete, because a growing vector may move its strings and leave earlier
  // pointers stale. The null entry marks the end of the list.
  void fix() {
    for (auto &s : text) ptr.push_back(s.data());
    ptr.push_back(nullptr);
  }
  char **get() { return ptr.data(); }
};

// pick_list(10, 5, 30, 14): window 9,4 to 33,15; rows 5 to 14, columns 10 to 31.
int run_pick(Lines &lines, int start, int type = 0, const char *title = "Areas") {
  // The tests use type 1 for type-ahead with a shown prefix and type 2 for jumps by first
  // character.
  return pick_list(10, 5, 30, 14, lines.get(), start, type, title);
}

std::string row_text(int row) { return screen(row, 10, 22); }
// Filling up to the full 22 columns makes a comparison fail on leftovers to the right of the text
// as well.
std::string padded(const std::string &s) {
  std::string p = s;
  p.resize(22, ' ');
  return p;
}

// Keys and checkpoints are queued first; pick_list then works through them in order, so a
// checkpoint sees the list as the keys before it left it.
TEST_P(PickTest, ShortListShowsBlankRowsAndStopsAtItsEnd) {
  paint_pattern();
  std::vector<uint16_t> before = snapshot();
  Lines lines({" one", " two", " three"});
  memhost_checkpoint([] {
    EXPECT_EQ(row_text(5), padded(" one"));
    EXPECT_EQ(attr_at(5, 10), 0x70);
    EXPECT_EQ(attr_at(6, 10), 0x07);
    for (int r = 8; r <= 14; ++r) EXPECT_EQ(row_text(r), padded("")) << r;
    EXPECT_EQ(char_at(4, 9), 0xC9);
    EXPECT_EQ(char_at(15, 33), 0xBC);
    EXPECT_EQ(attr_at(4, 9), 0x0F);
    EXPECT_EQ(attr_at(16, 20), 0x08);  // shadow
  });
  // Two Downs reach the last line, on row 7; the other two must change nothing, so row 8 stays in
  // the normal colour.
  for (int i = 0; i < 4; ++i) memhost_keycode(0x5000);
  memhost_checkpoint([] {
    EXPECT_EQ(attr_at(7, 10), 0x70);
    EXPECT_EQ(attr_at(5, 10), 0x07);
    EXPECT_EQ(attr_at(8, 10), 0x07);
  });
  memhost_keycode(13);
  EXPECT_EQ(run_pick(lines, 0), 2);
  // Closing the list has to bring back the cells under the window and under its shadow.
  EXPECT_EQ(snapshot(), before);
}

TEST_P(PickTest, StartNearTheEndKeepsThePageFull) {
  Lines lines(50);
  memhost_checkpoint([] {
    for (int r = 0; r < 10; ++r) {
      char want[32];
      std::snprintf(want, sizeof want, " line %02d", 40 + r);
      EXPECT_EQ(row_text(5 + r), padded(want)) << r;
    }
    EXPECT_EQ(attr_at(10, 10), 0x70);
  });
  memhost_keycode(13);
  EXPECT_EQ(run_pick(lines, 45), 45);
}

TEST_P(PickTest, MovingScrollsByLinesAndPages) {
  struct {
    const char *name;
    std::vector<int> keys;
    int result;
    int top;  // the line on the first row when the choice is made
  } cases[] = {
      {"down past the page", std::vector<int>(12, 0x5000), 12, 3},
      {"end then up past the top", {0x4F00, 0x4800, 0x4800, 0x4800, 0x4800, 0x4800, 0x4800,
                                    0x4800, 0x4800, 0x4800, 0x4800}, 39, 39},
      {"page down", {0x5100}, 9, 9},
      {"page down twice and up", {0x5100, 0x5100, 0x4900}, 9, 9},
      {"page down at the end", {0x4F00, 0x5100}, 49, 40},
      {"page up at the start", {0x4900}, 0, 0},
      {"end and home", {0x4F00, 0x4700}, 0, 0},
      {"up at the first line", {0x4800}, 0, 0},
      {"right chooses", {0x5000}, 1, 0},
  };
  for (const auto &c : cases) {
    fresh(80, 25);
    Lines lines(50);
    for (int k : c.keys) memhost_keycode(k);
    int top = c.top;
    // The checkpoint runs inside run_pick() below, while c is still alive, so holding it by
    // reference is enough.
    memhost_checkpoint([top, &c] {
      char want[32];
      std::snprintf(want, sizeof want, " line %02d", top);
      EXPECT_EQ(row_text(5), padded(want)) << c.name;
      std::snprintf(want, sizeof want, " line %02d", top + 9);
      EXPECT_EQ(row_text(14), padded(want)) << c.name;
      EXPECT_EQ(attr_at(5 + c.result - top, 10), 0x70) << c.name;
    });
    // Right makes the choice in the last case alone. The first case also ends with Down, but its
    // result is 12, so it gets Enter.
    memhost_keycode(c.keys.back() == 0x5000 && c.result == 1 ? 0x4D00 : 13);
    EXPECT_EQ(run_pick(lines, 0), c.result) << c.name;
  }
}

TEST_P(PickTest, CancelKeysAndRightClick) {
  for (int key : {27, 0x2D00}) {
    fresh(80, 25);
    Lines lines(5);
    memhost_keycode(key);
    EXPECT_EQ(run_pick(lines, 2), -1) << key;
  }
  Lines lines(5);
  right_click(70, 20);  // anywhere
  EXPECT_EQ(run_pick(lines, 2), -1);
}

// Enter, Right, Down and a click on the first row must all leave the empty list open. Had one of
// them chosen something, the call would have returned before Esc with another result.
TEST_P(PickTest, EmptyListOffersNothingToChoose) {
  Lines lines(0);
  memhost_keycode(13);
  memhost_keycode(0x4D00);
  memhost_keycode(0x5000);
  click(12, 5);
  memhost_checkpoint([] { EXPECT_EQ(row_text(5), padded("")); });
  memhost_keycode(27);
  EXPECT_EQ(run_pick(lines, 0), -1);
}

TEST_P(PickTest, MouseHighlightsChoosesAndScrolls) {
  Lines lines(20);
  click(5, 7);    // left of the list: nothing
  // Row 7 is two below the first list row, hence index 2.
  click(12, 7);   // line 2
  EXPECT_EQ(run_pick(lines, 0), 2);

  fresh(80, 25);
  Lines more(20);
  press(12, 8);  // highlights line 3 without choosing it
  // Column 40 lies outside the list, so the release chooses nothing and the highlight stays for
  // Enter to take.
  release(40, 8);
  check_after_mouse([] { EXPECT_EQ(attr_at(8, 10), 0x70); });
  memhost_keycode(13);
  EXPECT_EQ(run_pick(more, 0), 3);

  // Holding below the last row scrolls down like Down.
  fresh(80, 25);
  Lines long_list(20);
  // Row 15 is the bottom frame, just below the last list row. The press moves the highlight from 9
  // to 10; two repeats on DOS make it 12, one on OS/2 makes it 11.
  press(12, 15);
  memhost_advance(60);
  memhost_hold();
  memhost_hold();
  release(12, 15);
  memhost_keycode(13);
  // down, held, held: the highlight passes the last row twice more than its first step.
  // OS/2 repeats the held code every two hundredths, not on every poll: once here.
  int chosen = run_pick(long_list, 9);
  EXPECT_EQ(chosen, os2() ? 11 : 12);

  fresh(80, 25);
  Lines few({" a", " b"});
  click(12, 9);  // a blank row past the end
  click(12, 15);  // the frame below the rows: like Down
  memhost_keycode(13);
  EXPECT_EQ(run_pick(few, 0), 1);
}

// Matching ignores case and skips the blank mark column. From "other" at index 4, "ne" finds
// "nebula" on row 10. Adding "t" rules that out, and the search goes round to "Netmail" at index
// 1. Backspace shortens the prefix but does not move the highlight, so Enter returns 1.
TEST_P(PickTest, TypeAheadSearchesFromTheHighlightAndShowsThePrefix) {
  WindowRecord *main = win_open(0, 0, 79, 24, WIN_NO_FRAME, 0x07, 0x07);
  Lines lines({" apple", " Netmail", " banana", " NEWS", " other", " nebula"});
  memhost_text("ne");
  memhost_checkpoint([] {
    EXPECT_EQ(screen(0, 0, 11), ">>Areas:NE ");
    EXPECT_EQ(attr_at(10, 10), 0x70);  // nebula, after the highlighted "other"
  });
  memhost_text("t");
  memhost_checkpoint([] { EXPECT_EQ(attr_at(6, 10), 0x70); });  // wrapped to Netmail
  memhost_keycode(8);
  memhost_checkpoint([] { EXPECT_EQ(screen(0, 0, 11), ">>Areas:NE "); });
  memhost_keycode(13);
  EXPECT_EQ(run_pick(lines, 4, 1), 1);
  // The list opens its own window and must make the caller's window current again.
  EXPECT_EQ(win_current(), main);
  win_close(main);

  fresh(80, 25);
  main = win_open(0, 0, 79, 24, WIN_NO_FRAME, 0x07, 0x07);
  Lines again({" apple", " Netmail", " banana"});
  memhost_text("b");
  memhost_keycode(0x3B00);  // another key clears the prefix
  memhost_checkpoint([] { EXPECT_EQ(screen(0, 0, 10), ">>Areas:  "); });
  // With the old prefix still in place this would search for "ba" and stay on "banana"; a fresh
  // "a" goes round to "apple", index 0.
  memhost_text("a");
  memhost_keycode(13);
  EXPECT_EQ(run_pick(again, 0, 1), 0);
  win_close(main);
}

char **rescanned_lines = nullptr;
// The hook is a plain function without arguments, so the new list reaches it through a global.
char **rescan() { return rescanned_lines; }

TEST_P(PickTest, StarRescansThroughTheAreaChooser) {
  WindowRecord *main = win_open(0, 0, 79, 24, WIN_NO_FRAME, 0x07, 0x07);
  Lines lines({" old"});
  Lines fresh_lines({" new one", " new two"});
  rescanned_lines = fresh_lines.get();
  set_pick_rescan(rescan);
  memhost_text("*");
  memhost_checkpoint([] { EXPECT_EQ(row_text(5), padded(" new one")); });
  // The old list has a single line, so a result of 1 can come only from the replaced one.
  memhost_keycode(0x5000);
  memhost_keycode(13);
  EXPECT_EQ(run_pick(lines, 0, 1), 1);
  // The hook is global and would otherwise stay set for later tests, pointing at lines that are
  // gone.
  set_pick_rescan(nullptr);
  win_close(main);
}

// These lines have no mark column: the first character itself is compared. The search starts after
// the highlight, so "a" goes from "Apple" to "avocado" on row 7 and the next "a" goes round to row
// 5.
TEST_P(PickTest, JumpByFirstCharacterAndTitleOnTheFrame) {
  Lines lines({"Apple", "Berry", "avocado", "Cherry"});
  memhost_text("a");
  memhost_checkpoint([] { EXPECT_EQ(attr_at(7, 10), 0x70); });
  memhost_text("a");
  memhost_checkpoint([] { EXPECT_EQ(attr_at(5, 10), 0x70); });
  memhost_text("c");
  memhost_keycode(13);
  EXPECT_EQ(run_pick(lines, 0, 2), 3);

  fresh(80, 25);
  Lines titled({" x"});
  // The window spans columns 9 to 33, with its middle at 21; five letters start two columns before
  // it.
  memhost_checkpoint([] { EXPECT_EQ(screen(4, 21 - 2, 5), "Areas"); });
  memhost_keycode(13);
  EXPECT_EQ(pick_list(10, 5, 30, 14, titled.get(), 0, 9, "Areas"), 0);
}

// A bar of three items in a framed window, the middle one with a pull-down.
int called = 0;
void count_call() { ++called; }

// The records point at members of the same object, so a Menus must stay where it was built and not
// be copied.
struct Menus {
  // The last two numbers are the item's row and column in the text area. An item with MENU_RETURNS
  // ends the menu with its number; "Run" calls its function instead.
  MenuItem pull_items[3] = {{21, MENU_RETURNS, nullptr, nullptr, "Cut", 'C', 0, 0},
                            {22, MENU_RETURNS, nullptr, nullptr, "Copy", 'O', 1, 0},
                            {23, 0, count_call, nullptr, "Run", 'R', 2, 0}};
  MenuRecord pull{10, 2, 25, 6, MENU_PULLDOWN, 0, 2, 1, 12, -1, 3, pull_items};
  MenuItem bar_items[3] = {{1, MENU_RETURNS, nullptr, nullptr, "File", 'F', 0, 0},
                           {2, 0, nullptr, &pull, "Edit", 'E', 0, 10},
                           {3, MENU_RETURNS, nullptr, nullptr, "Help", 'H', 0, 20}};
  // The 1 and the 8 give a field of eight cells with one blank before the text. "Help" at text
  // column 20 therefore covers screen columns 21 to 28.
  MenuRecord bar{0, 0, 40, 2, MENU_BAR, 0, 0, 1, 8, -1, 3, bar_items};
};

// A pull-down opens with its first item highlighted: Right, Down, Down, Enter moves to "Edit",
// opens it, goes to "Copy" and returns 22. In the last case Up goes round to "Run" and Enter calls
// it. Esc in a pull-down closes just that, so the single Esc left ending everything shows the call
// had already led back to the bar.
TEST_P(MenuTest, BarAndPullDownFromTheKeyboard) {
  struct {
    const char *name;
    std::vector<int> keys;
    int result;
    int calls;
  } cases[] = {
      {"enter on the first", {13}, 1, 0},
      {"left wraps", {0x4B00, 13}, 3, 0},
      {"right round", {0x4D00, 0x4D00, 0x4D00, 13}, 1, 0},
      {"up does nothing in a bar", {0x4800, 13}, 1, 0},
      {"esc", {27}, 0, 0},
      {"down opens the pull-down", {0x4D00, 0x5000, 0x5000, 13}, 22, 0},
      {"enter opens it too", {0x4D00, 13, 13}, 21, 0},
      {"up wraps in the pull-down", {0x4D00, 0x5000, 0x4800, 0x4800, 13}, 22, 0},
      {"right leaves it for the bar", {0x4D00, 0x5000, 0x4D00, 13}, 3, 0},
      {"left leaves it for the bar", {0x4D00, 0x5000, 0x4B00, 13}, 1, 0},
      {"esc closes only the pull-down", {0x4D00, 0x5000, 27, 0x4D00, 13}, 3, 0},
      {"a function item", {0x4D00, 0x5000, 0x4800, 13, 27}, 0, 1},
  };
  for (const auto &c : cases) {
    fresh(80, 25);
    paint_pattern();
    std::vector<uint16_t> before = snapshot();
    called = 0;
    Menus m;
    for (int k : c.keys) memhost_keycode(k);
    EventRecord ev{};
    EXPECT_EQ(menu_run(&m.bar, &ev, 0), c.result) << c.name;
    EXPECT_EQ(called, c.calls) << c.name;
    EXPECT_EQ(snapshot(), before) << c.name;
    // No key may be left over, which would mean the menu ended too early.
    EXPECT_EQ(memhost_script_left(), 0u) << c.name;
    if (c.result > 0) {
      EXPECT_EQ(ev.kind, EVENT_KEY) << c.name;
      // The choosing key is used up: the caller gets a key event with code 0.
      EXPECT_EQ(ev.code, 0) << c.name;
    }
  }
}

TEST_P(MenuTest, ItemsAreDrawnInTheirFieldsWithTheSelection) {
  Menus m;
  memhost_checkpoint([] {
    EXPECT_EQ(screen(1, 1, 30), " File      Edit      Help     ");
    EXPECT_EQ(attr_at(1, 1), 0x70);
    // The highlight fills the whole field, not just the letters of "File".
    EXPECT_EQ(attr_at(1, 8), 0x70);
    EXPECT_EQ(attr_at(1, 11), 0x07);
    EXPECT_EQ(char_at(0, 0), 0xC9);
  });
  memhost_keycode(27);
  EventRecord ev{};
  (void)m;
  menu_run(&m.bar, &ev, 0);
}

TEST_P(MenuTest, MouseOnTheBarAndThePullDown) {
  // Press and release on "Help" (zone 21..28 of row 1).
  Menus m;
  click(22, 1);
  EventRecord ev{};
  EXPECT_EQ(menu_run(&m.bar, &ev, 0), 3);

  // A press on "Edit" opens its pull-down; a click on "Copy" chooses it.
  fresh(80, 25);
  Menus n;
  press(12, 1);
  release(12, 1);
  // The pull-down's frame is on row 2 and its items start on row 3, so "Copy" is on row 4.
  click(12, 4);
  EXPECT_EQ(menu_run(&n.bar, &ev, 0), 22);

  // A release outside every zone ends the menu with nothing chosen.
  fresh(80, 25);
  Menus o;
  click(60, 20);
  EXPECT_EQ(menu_run(&o.bar, &ev, 0), 0);

  // The event that opened the menu picks its first item.
  fresh(80, 25);
  Menus p;
  memhost_keycode(13);
  // Column 22 on row 1 lies in the field of "Help", so the menu starts there and Enter returns 3
  // instead of 1.
  EventRecord opening{22, 1, EVENT_MOUSE, MOUSE_LEFT_CLICK, 0};
  EXPECT_EQ(menu_run(&p.bar, &opening, 0), 3);
}

TEST_P(MenuTest, DrawOnlyAndFixedLines) {
  WindowRecord *main = win_open(0, 0, 79, 24, WIN_NO_FRAME, 0x07, 0x07);
  MenuItem items[2] = {{7, MENU_RETURNS, nullptr, nullptr, "Quit", 'Q', 0, 0},
                       {8, MENU_RETURNS, nullptr, nullptr, "Help", 'H', 0, 40}};
  MenuRecord line{0, 0, 79, 0, 0, WIN_NO_FRAME | 0x20, 0, 0, 6, -1, 2, items};
  EventRecord ev{};
  // With the last argument 1 the items are drawn and the call returns at once.
  EXPECT_EQ(menu_run(&line, &ev, 1), 0);  // no events: a dry script would throw
  EXPECT_EQ(screen(0, 40, 6), "Help  ");
  EXPECT_EQ(attr_at(0, 40), 0x07);
  // Left goes round in a bar but ends this kind of menu with nothing chosen.
  memhost_keycode(0x4B00);
  EXPECT_EQ(menu_run(&line, &ev, 0), 0);
  menu_colours(0x1F, 0x17, 0x4E);
  memhost_checkpoint([] { EXPECT_EQ(attr_at(0, 0), 0x4E); });
  memhost_keycode(13);
  EXPECT_EQ(menu_run(&line, &ev, 0), 7);
  // Once the choice is made the item goes back to the normal colour and the line stays on the
  // screen.
  EXPECT_EQ(attr_at(0, 0), 0x17);
  // The colours are global, so the values the other tests expect are put back.
  menu_colours(0x0F, 0x07, 0x70);
  win_close(main);
}

}  // namespace
