// The DOS platform layer: console opening, cells, cursor, the event ring and input
// collection with its click timing, drives and directories.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "korvo/platform/dos/tests/fixture.h"

namespace {

using ConsoleTest = PlatformTest;

// Each con_next_event waits for an event, so the script must hold at least n of them. The codes
// come back in order, and full records are appended to records when it is given.
std::vector<int> take_events(int n, std::vector<EventRecord> *records = nullptr) {
  std::vector<int> codes;
  for (int i = 0; i < n; ++i) {
    EventRecord ev{};
    codes.push_back(con_next_event(&ev));
    if (records) records->push_back(ev);
  }
  return codes;
}

TEST_F(ConsoleTest, OpenTakesTheScreenSizeAndDecidesOnTheMouse) {
  struct {
    const char *name;
    bool driver;
    int buttons;
    uint8_t options;
    bool mouse;
  } cases[] = {
      {"driver with two buttons", true, 2, 0, true},
      {"no driver", false, 2, 0, false},
      {"driver without buttons", true, 0, 0, false},
      {"mouse switched off", true, 2, CONSOLE_NO_MOUSE, false},
  };
  for (const auto &c : cases) {
    // Every case starts from a fresh machine of unusual size, so 100 and 37 can only have come
    // from con_open.
    fresh(100, 37);
    dos_machine().mouse = c.driver;
    dos_machine().mouse_buttons = c.buttons;
    console_info.options = c.options;
    con_open();
    EXPECT_EQ(console_info.cols, 100) << c.name;
    EXPECT_EQ(console_info.rows, 37) << c.name;
    // The driver counts as enabled even with no buttons, because con_open resets it before looking
    // at their number. With CONSOLE_NO_MOUSE it is never touched.
    EXPECT_EQ(memhost_mouse_enabled(), c.driver && !(c.options & CONSOLE_NO_MOUSE)) << c.name;
    if (c.mouse) memhost_mouse(1, 7, 3);
    // In the cases without a mouse this key must be the very first event, which shows that no
    // mouse code was queued.
    memhost_key('k', 0x25);
    int x = -1, y = -1;
    con_pointer_pos(&x, &y);
    EXPECT_EQ(x, c.mouse ? 7 : 0) << c.name;
    EXPECT_EQ(y, c.mouse ? 3 : 0) << c.name;
    // The pointer read took the press; input collection then sees the button down.
    if (c.mouse) {
      EXPECT_EQ(take_events(1)[0], MOUSE_LEFT_DOWN) << c.name;
    }
    EXPECT_EQ(take_events(1)[0], 'k') << c.name;
    con_close();
  }
}

TEST_F(ConsoleTest, MultitaskerTest) {
  con_open();
  EXPECT_EQ(con_multitasker(), 0);
  // DESQview is looked for only in con_open, so the change becomes visible after the second open.
  dos_machine().desqview = true;
  con_open();
  EXPECT_EQ(con_multitasker(), 1);
}

TEST_F(ConsoleTest, CellsTextAndAttributes) {
  con_open();
  // Attribute 1Eh is background 1 with foreground 14; the length -1 writes the whole text, while 3
  // cuts "World" to "Wor".
  con_set_attr(0x1E);
  con_write_text("Hello", 2, 3, -1);
  con_write_text("World", 3, 3, 3);
  uint32_t cells[3] = {0x004F0041, 0x00700042, 0x00070043};
  con_write_cells(cells, 3, 24, 78);  // the third cell lies off the screen
  con_write_cells(cells, 0, 0, 0);
  con_goto(0, 0);  // flush through a cursor call
  EXPECT_EQ(memhost_row_text(2, 3, 5), "Hello");
  EXPECT_EQ(memhost_attr(2, 3), 0x1E);
  EXPECT_EQ(memhost_row_text(3, 3, 4), "Wor ");
  EXPECT_EQ(memhost_char(24, 78), 'A');
  EXPECT_EQ(memhost_attr(24, 78), 0x4F);
  EXPECT_EQ(memhost_attr(24, 79), 0x70);
  // Neither write moved the cursor.
  int row = -1, col = -1;
  con_where(&row, &col);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 0);

  // Reading starts one column before the text: column 2 is still a blank with attribute 07h, and
  // column 3 holds the 'H' (48h) with 1Eh.
  uint32_t back[4];
  con_read_cells(back, 4, 2, 2);
  EXPECT_EQ(back[0], 0x00070020u);
  EXPECT_EQ(back[1], 0x001E0048u);

  // The rectangle covers columns 3 to 5 and the clear to end of line columns 6 to 79, both in the
  // current attribute. Column 2 lies outside and must keep 07h.
  con_set_attr(0x70);
  con_clear_rect(3, 2, 5, 2);
  con_goto(2, 6);
  con_clear_eol();
  con_goto(0, 0);
  EXPECT_EQ(memhost_row_text(2, 3, 5), "     ");
  EXPECT_EQ(memhost_attr(2, 3), 0x70);
  EXPECT_EQ(memhost_attr(2, 79), 0x70);
  EXPECT_EQ(memhost_attr(2, 2), 0x07);

  // A text longer than the row is cut at the edge; a length past the NUL stops there.
  con_set_attr(0x07);
  // 300 characters are more than one chunk of 256, yet from column 70 only ten fit. Row 16 is
  // checked as well, since an unclipped write would run on into it.
  std::string wide(300, 'w');
  con_write_text(wide.c_str(), 15, 70, -1);
  con_write_text("ab", 17, 0, 50);
  con_goto(0, 0);
  EXPECT_EQ(memhost_row_text(15, 70), std::string(10, 'w'));
  EXPECT_EQ(memhost_char(16, 0), ' ');
  EXPECT_EQ(memhost_row_text(17, 0, 3), "ab ");

  con_write_text("top", 10, 0, -1);
  con_write_text("bottom", 11, 0, -1);
  // One line up moves row 11 to row 10; the scroll down afterwards brings it back and leaves row
  // 10 blank.
  con_scroll_rect(0, 10, 9, 11, 1, 1);
  con_goto(0, 0);
  EXPECT_EQ(memhost_row_text(10, 0, 6), "bottom");
  con_scroll_rect(0, 10, 9, 11, 1, 0);
  con_goto(0, 0);
  EXPECT_EQ(memhost_row_text(11, 0, 6), "bottom");
  EXPECT_EQ(memhost_row_text(10, 0, 6), "      ");
}

TEST_F(ConsoleTest, CursorPlacementAndShape) {
  con_open();
  con_goto(5, 17);
  int row, col;
  // What con_where reports must lead con_goto back to the same cell, which would fail if row and
  // column were swapped in one of them.
  con_where(&row, &col);
  con_goto(0, 0);
  con_goto(row, col);
  EXPECT_EQ(memhost_cursor().row, 5);
  EXPECT_EQ(memhost_cursor().col, 17);

  // A character put in the last column moves the cursor to the start of the next row.
  con_goto(3, 79);
  con_put_char('z');
  EXPECT_EQ(memhost_char(3, 79), 'z');
  EXPECT_EQ(memhost_cursor().row, 4);
  EXPECT_EQ(memhost_cursor().col, 0);

  // con_show_cursor takes the shape from console_info at each call, so the fields are set first.
  console_info.cur_start = 0;
  console_info.cur_end = 7;
  con_show_cursor(1);
  EXPECT_TRUE(memhost_cursor().visible);
  EXPECT_EQ(memhost_cursor().start, 0);
  EXPECT_EQ(memhost_cursor().end, 7);
  con_show_cursor(0);
  EXPECT_FALSE(memhost_cursor().visible);
}

// Traced for the held left button: pressed at 1000, so the deadline is 1050; at 1060 the two hold
// passes give 252 twice, and the release gives 249 without a click. The right button is tried at
// 49 and 51 hundredths, one on either side of the limit.
TEST_F(ConsoleTest, MouseClicksHoldsAndDrags) {
  struct {
    const char *name;
    int second, hundredths;  // the clock when the button goes down
    int hold;                // hundredths it stays down
    bool right;
    std::vector<int> codes;
  } cases[] = {
      {"quick left click", 10, 0, 20, false, {251, 249, 253}},
      {"left held past the deadline", 10, 0, 60, false, {251, 252, 252, 249}},
      {"quick right click", 10, 0, 49, true, {250, 248, 254}},
      {"right held", 10, 0, 51, true, {250, 247, 247, 248}},
      // The deadline lies beyond the hundredths of the minute: never held, always a click.
      {"press in the last half second", 59, 70, 80, false, {251, 249, 253}},
  };
  for (const auto &c : cases) {
    fresh(80, 25);
    con_open();
    memhost_set_time(12, 0, c.second, c.hundredths);
    int b = c.right ? 2 : 1;
    memhost_mouse(b, 4, 4);
    memhost_advance(c.hold);
    memhost_hold();
    memhost_hold();
    memhost_mouse(0, 4, 4);
    memhost_key(27, 1);
    std::vector<int> codes;
    // Key 27 marks the end of the script; no mouse code has that value.
    for (int code = 0; (code = con_next_key()) != 27;) codes.push_back(code);
    EXPECT_EQ(codes, c.codes) << c.name;
  }
}

// The two moves with no button down queue nothing. The press gives 251, each move with the button
// down 255, and the release 249. The click 253 still follows, because only the time since the
// press decides it, not the distance moved.
TEST_F(ConsoleTest, DragGivesCellsAndMovingWithoutAButtonGivesNothing) {
  con_open();
  memhost_mouse(0, 10, 10);
  memhost_mouse(0, 11, 10);
  memhost_mouse(1, 11, 10);
  memhost_mouse(1, 12, 11);
  memhost_mouse(1, 13, 11);
  memhost_mouse(0, 13, 11);
  memhost_key(27, 1);
  std::vector<EventRecord> ev;
  std::vector<int> codes = take_events(6, &ev);
  EXPECT_EQ(codes, (std::vector<int>{251, 255, 255, 249, 253, 27}));
  EXPECT_EQ(ev[0].x, 11);
  EXPECT_EQ(ev[1].x, 12);
  EXPECT_EQ(ev[1].y, 11);
  EXPECT_EQ(ev[2].x, 13);
  EXPECT_EQ(ev[0].kind, EVENT_MOUSE);
  EXPECT_EQ(ev[5].kind, EVENT_KEY);
  EXPECT_EQ(ev[5].x, 0);
  EXPECT_EQ(ev[5].zone, 0);
}

TEST_F(ConsoleTest, RingHoldsNinetyNineAndKeepsTheKeyboardWaiting) {
  con_open();
  // Of the ring's 100 slots one stays free, so 99 events fill it and the next is lost without an
  // error.
  for (int i = 0; i < 99; ++i) con_queue_event(0x100 + i, 0, 0, EVENT_KEY);
  con_queue_event(0x999, 0, 0, EVENT_KEY);  // dropped
  memhost_key('k', 0x25);
  // This call polls too, and so would have fetched the key had there been room.
  EXPECT_EQ(con_event_pending(), 1);
  EXPECT_EQ(memhost_script_left(), 1u);  // no room: the key stays in the keyboard
  std::vector<int> codes = take_events(99);
  EXPECT_EQ(codes.front(), 0x100);
  EXPECT_EQ(codes.back(), 0x100 + 98);
  EXPECT_EQ(con_next_key(), 'k');

  con_queue_event(1, 0, 0, EVENT_KEY);
  con_queue_event(2, 0, 0, EVENT_KEY);
  con_flush_events();
  EXPECT_EQ(con_event_pending(), 0);
}

TEST_F(ConsoleTest, KeysAndScreenChanges) {
  con_open();
  memhost_key(0, 0x2D);  // Alt-X
  memhost_key(0, 0x48);
  memhost_key('a', 0x1E);
  memhost_resize(100, 30);
  memhost_key(13, 0x1C);
  // con_read_key goes straight to the BIOS, past the ring. A key without a character returns its
  // scan code in the high byte: 2Dh gives 0x2D00.
  EXPECT_EQ(con_read_key(), 0x2D00);
  std::vector<EventRecord> ev;
  // The resize shows up as code 0 in its place between the keys; only its kind tells it from a
  // key.
  EXPECT_EQ(take_events(4, &ev), (std::vector<int>{0x4800, 'a', 0, 13}));
  EXPECT_EQ(ev[2].kind, EVENT_SCREEN);
  // The reader reopens the console on a screen change and then sees the new size.
  con_close();
  con_open();
  EXPECT_EQ(console_info.cols, 100);
  EXPECT_EQ(console_info.rows, 30);
}

TEST_F(ConsoleTest, WaitingOnADryScriptFailsInsteadOfHanging) {
  con_open();
  EventRecord ev{};
  // The wait has no exit of its own, so the test host throws once its script has run out.
  EXPECT_THROW(con_next_event(&ev), MemHostDry);
}

TEST_F(ConsoleTest, OneDriveCAndDirectories) {
  EXPECT_EQ(drive_current(), 2);
  char *drives = drive_list();
  ASSERT_NE(drives, nullptr);
  EXPECT_STREQ(drives, "C");
  std::free(drives);
  // Drive A does not exist, so selecting it leaves C, number 2, current; drive_list relies on the
  // same behaviour.
  drive_select(0);
  EXPECT_EQ(drive_current(), 2);
  drive_select(2);
  EXPECT_EQ(drive_current(), 2);

  char saved[PATH_MAX];
  ASSERT_EQ(cwd_query(saved, sizeof saved), 0);
  char tmpl[] = "/tmp/korvo-plat-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string odd = dir + "/ab:c";  // a colon inside a Linux name is no drive
  mkdir(odd.c_str(), 0777);
  EXPECT_EQ(change_dir(("c:" + dir).c_str()), 0);
  char now[PATH_MAX];
  cwd_query(now, sizeof now);
  EXPECT_EQ(std::string(now), dir);
  EXPECT_EQ(change_dir("ab:c"), 0);
  cwd_query(now, sizeof now);
  EXPECT_EQ(std::string(now), odd);
  EXPECT_EQ(change_dir(saved), 0);
  cwd_query(now, sizeof now);
  EXPECT_STREQ(now, saved);
  EXPECT_NE(change_dir((dir + "/missing").c_str()), 0);

  FindRecord rec{};
  // Attribute 10h lets directories into the result. With 0 the search further down finds nothing,
  // as the directory holds no plain file.
  ASSERT_EQ(list_dir_first((dir + "/*.*").c_str(), 0x10, &rec), 0);
  std::vector<std::string> names{rec.name};
  while (list_dir_next(&rec) == 0) names.push_back(rec.name);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "ab:c"}));
  EXPECT_EQ(rec.attribute & 0x10, 0x10);
  EXPECT_EQ(list_dir_first((dir + "/*.*").c_str(), 0, &rec), -1);
  EXPECT_STREQ(rec.name, "ab:c");  // nothing found: the record is left as it was
  rmdir(odd.c_str());
  rmdir(dir.c_str());
}

TEST_F(ConsoleTest, TableCarriesEveryOperation) {
  const PlatformOps *ops = platform_ops();
  ASSERT_EQ(ops, dos_platform());
  auto *slots = reinterpret_cast<void *const *>(&ops->con_open);
  size_t count = (sizeof(PlatformOps) - offsetof(PlatformOps, con_open)) / sizeof(void *);
  EXPECT_EQ(count, 36u);
  for (size_t i = 0; i < count; ++i) EXPECT_NE(slots[i], nullptr) << i;
  // Neither operation does anything on DOS: the feature is accepted and ignored, and the pause
  // returns without waiting.
  EXPECT_EQ(con_set_feature("pseudographics", 1), 0);
  EXPECT_EQ(con_pause(500), 0);
}

}  // namespace
