// Both builds' platform layers on one suite: console opening, cells, cursor, the event ring
// and input collection with its click timing, drives and directories, and the utility
// library's scans and locks. Where the builds differ the case says how.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ferronlib/filesize.h"
#include "ferronlib/locking.h"
#include "ferronlib/tests/lockholder.h"
#include "hostemu/dos/dos.h"
#include "hostemu/memhost.h"
#include "hostemu/os2/os2.h"
#include "korvo/platform/tests/builds.h"
#include "testsupport/scratch.h"

namespace {

using ConsoleTest = BuildTest;
INSTANTIATE_TEST_SUITE_P(Builds, ConsoleTest, BOTH_BUILDS, build_name);

std::vector<int> take_events(int n, std::vector<EventRecord> *records = nullptr) {
  std::vector<int> codes;
  for (int i = 0; i < n; ++i) {
    EventRecord ev{};
    codes.push_back(con_next_event(&ev));
    if (records) records->push_back(ev);
  }
  return codes;
}

std::vector<int> codes_until_esc() {
  std::vector<int> codes;
  for (int code = 0; (code = con_next_key()) != 27;) codes.push_back(code);
  return codes;
}

void set_mouse(bool os2, bool driver, int buttons) {
  if (os2) {
    os2_machine().mouse = driver;
  } else {
    dos_machine().mouse = driver;
    dos_machine().mouse_buttons = buttons;
  }
}

TEST_P(ConsoleTest, OpenTakesTheScreenSizeAndDecidesOnTheMouse) {
  struct {
    const char *name;
    bool driver;
    int buttons;
    uint8_t options;
    bool dos_mouse, os2_mouse;  // OS/2 asks the driver for no button count
  } cases[] = {
      {"driver with two buttons", true, 2, 0, true, true},
      {"no driver", false, 2, 0, false, false},
      {"driver without buttons", true, 0, 0, false, true},
      {"mouse switched off", true, 2, CONSOLE_NO_MOUSE, false, false},
  };
  for (const auto &c : cases) {
    fresh(100, 37);
    set_mouse(os2(), c.driver, c.buttons);
    console_info.options = c.options;
    bool mouse = os2() ? c.os2_mouse : c.dos_mouse;
    con_open();
    EXPECT_EQ(console_info.cols, 100) << c.name;
    EXPECT_EQ(console_info.rows, 37) << c.name;
    EXPECT_EQ(memhost_mouse_enabled(), c.driver && !(c.options & CONSOLE_NO_MOUSE)) << c.name;
    if (mouse) memhost_mouse(1, 7, 3);
    memhost_key('k', 0x25);
    int x = -1, y = -1;
    con_pointer_pos(&x, &y);
    // Without a mouse the DOS build reports 0, 0 and the OS/2 build leaves the outputs.
    int unset = os2() ? -1 : 0;
    EXPECT_EQ(x, mouse ? 7 : unset) << c.name;
    EXPECT_EQ(y, mouse ? 3 : unset) << c.name;
    // The pointer read took the press; input collection then sees the button down. The
    // OS/2 pass behind the pointer read also queued its drag code and the key.
    std::vector<int> expected;
    if (mouse) expected = os2() ? std::vector<int>{MOUSE_LEFT_DOWN, MOUSE_DRAG} : std::vector<int>{MOUSE_LEFT_DOWN};
    expected.push_back('k');
    EXPECT_EQ(take_events(static_cast<int>(expected.size())), expected) << c.name;
    con_close();
  }
}

TEST_P(ConsoleTest, OpenWithAMouseShowsItOnDosOnly) {
  con_open();
  int x = -1, y = -1;
  con_pointer_pos(&x, &y);
  if (os2()) {
    EXPECT_FALSE(os2_pointer_drawn());
    EXPECT_EQ(x, 39);  // the pointer's cell until the first mouse event
    EXPECT_EQ(y, 12);
    con_show_pointer();
    EXPECT_TRUE(os2_pointer_drawn());
    con_hide_pointer();
    EXPECT_FALSE(os2_pointer_drawn());
  } else {
    EXPECT_TRUE(dos_pointer_shown());
    EXPECT_EQ(x, 0);  // read from the driver at once
    EXPECT_EQ(y, 0);
    con_hide_pointer();
    EXPECT_FALSE(dos_pointer_shown());
    con_show_pointer();
    EXPECT_TRUE(dos_pointer_shown());
  }
}

TEST_P(ConsoleTest, MultitaskerTest) {
  con_open();
  EXPECT_EQ(con_multitasker(), 0);
  dos_machine().desqview = true;
  con_open();
  EXPECT_EQ(con_multitasker(), os2() ? 0 : 1);
}

TEST_P(ConsoleTest, CellsTextAndAttributes) {
  con_open();
  con_set_attr(0x1E);
  con_write_text("Hello", 2, 3, -1);
  con_write_text("World", 3, 3, 3);
  con_write_text("zz", 4, 3, 0);  // length 0 writes nothing
  uint32_t cells[3] = {0x004F0041, 0x00700042, 0x00070043};
  con_write_cells(cells, 3, 24, 78);  // the third cell lies off the screen
  con_write_cells(cells, 0, 0, 0);
  con_goto(0, 0);  // flush through a cursor call
  EXPECT_EQ(memhost_row_text(2, 3, 5), "Hello");
  EXPECT_EQ(memhost_attr(2, 3), 0x1E);
  EXPECT_EQ(memhost_row_text(3, 3, 4), "Wor ");
  EXPECT_EQ(memhost_row_text(4, 3, 2), "  ");
  EXPECT_EQ(memhost_char(24, 78), 'A');
  EXPECT_EQ(memhost_attr(24, 78), 0x4F);
  EXPECT_EQ(memhost_attr(24, 79), 0x70);
  // Neither write moved the cursor.
  int row = -1, col = -1;
  con_where(&row, &col);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 0);

  uint32_t back[4];
  con_read_cells(back, 4, 2, 2);
  EXPECT_EQ(back[0], 0x00070020u);
  EXPECT_EQ(back[1], 0x001E0048u);
  con_read_cells(back, 4, 24, 78);  // what lies off the screen reads as a grey blank
  EXPECT_EQ(back[0], 0x004F0041u);
  EXPECT_EQ(back[3], 0x00070020u);

  con_set_attr(0x70);
  con_clear_rect(3, 2, 5, 2);
  con_goto(2, 6);
  con_clear_eol();
  con_goto(0, 0);
  EXPECT_EQ(memhost_row_text(2, 3, 5), "     ");
  EXPECT_EQ(memhost_attr(2, 3), 0x70);
  EXPECT_EQ(memhost_attr(2, 79), 0x70);
  EXPECT_EQ(memhost_attr(2, 2), 0x07);

  // A text longer than the row is cut at the edge by the DOS build and runs on into the
  // next rows on OS/2; a length past the NUL stops there in both.
  con_set_attr(0x07);
  std::string wide(300, 'w');
  con_write_text(wide.c_str(), 15, 70, -1);
  con_write_text("ab", 17, 0, 50);
  con_goto(0, 0);
  EXPECT_EQ(memhost_row_text(15, 70), std::string(10, 'w'));
  EXPECT_EQ(memhost_char(16, 0), os2() ? 'w' : ' ');
  EXPECT_EQ(memhost_row_text(17, 0, 3), os2() ? "abw" : "ab ");

  con_write_text("top", 10, 0, -1);
  con_write_text("bottom", 11, 0, -1);
  con_scroll_rect(0, 10, 9, 11, 1, 1);
  con_goto(0, 0);
  EXPECT_EQ(memhost_row_text(10, 0, 6), "bottom");
  con_scroll_rect(0, 10, 9, 11, 1, 0);
  con_goto(0, 0);
  EXPECT_EQ(memhost_row_text(11, 0, 6), "bottom");
  EXPECT_EQ(memhost_row_text(10, 0, 6), "      ");
  // Scrolling by 0 lines does nothing on DOS and clears on OS/2.
  con_scroll_rect(0, 11, 9, 11, 0, 1);
  con_goto(0, 0);
  EXPECT_EQ(memhost_row_text(11, 0, 6), os2() ? "      " : "bottom");
}

TEST_P(ConsoleTest, CursorPlacementAndPutChar) {
  con_open();
  con_goto(5, 17);
  int row, col;
  con_where(&row, &col);
  con_goto(0, 0);
  con_goto(row, col);
  EXPECT_EQ(memhost_cursor().row, 5);
  EXPECT_EQ(memhost_cursor().col, 17);

  // DOS moves the cursor on, to the next row at the edge; OS/2 leaves it, so a second
  // character lands in the same cell.
  con_goto(3, 79);
  con_put_char('z');
  con_put_char('y');
  con_where(&row, &col);
  con_goto(row, col);
  if (os2()) {
    EXPECT_EQ(memhost_char(3, 79), 'y');
    EXPECT_EQ(row, 3);
    EXPECT_EQ(col, 79);
  } else {
    EXPECT_EQ(memhost_char(3, 79), 'z');
    EXPECT_EQ(memhost_char(4, 0), 'y');
    EXPECT_EQ(memhost_cursor().row, 4);
    EXPECT_EQ(memhost_cursor().col, 1);
  }
}

TEST_P(ConsoleTest, CursorShapeComesFromCurStartAndCurEnd) {
  struct {
    const char *name;
    int cur_start, cur_end;
    int dos_start, dos_end;
    int os2_start, os2_end;  // the system's shape unless both lines are set
  } cases[] = {
      {"the build's defaults", -1, -1, 6, 7, 14, 15},
      {"both set", 2, 7, 2, 7, 2, 7},
      {"start 0", 0, 7, 0, 7, 14, 15},
      {"end 0", 3, 0, 3, 0, 14, 15},
  };
  for (const auto &c : cases) {
    fresh(80, 25);
    if (c.cur_start >= 0) {
      console_info.cur_start = c.cur_start;
      console_info.cur_end = c.cur_end;
    }
    con_open();
    con_show_cursor(1);
    EXPECT_TRUE(memhost_cursor().visible) << c.name;
    EXPECT_EQ(memhost_cursor().start, os2() ? c.os2_start : c.dos_start) << c.name;
    EXPECT_EQ(memhost_cursor().end, os2() ? c.os2_end : c.dos_end) << c.name;
    con_show_cursor(0);
    EXPECT_FALSE(memhost_cursor().visible) << c.name;
  }
}

TEST_P(ConsoleTest, MouseClicksHoldsAndDrags) {
  using V = std::vector<int>;
  struct {
    const char *name;
    int second, hundredths;  // the clock when the button goes down
    int hold;                // hundredths it stays down
    int holds, step;         // mouse polls that see no change, and hundredths between them
    bool right;
    V dos, os2;
  } cases[] = {
      {"quick left click", 10, 0, 20, 2, 0, false, {251, 249, 253}, {251, 255, 249, 253, 255}},
      // DOS repeats the held code on every pass, OS/2 every two hundredths.
      {"left held past the deadline", 10, 0, 60, 2, 0, false, {251, 252, 252, 249},
       {251, 255, 252, 249, 255}},
      {"left held, polls a hundredth apart", 10, 0, 60, 4, 1, false, {251, 252, 252, 252, 252, 249},
       {251, 255, 252, 252, 249, 255}},
      {"quick right click", 10, 0, 49, 2, 0, true, {250, 248, 254}, {250, 255, 248, 254, 255}},
      {"right held", 10, 0, 51, 2, 0, true, {250, 247, 247, 248}, {250, 255, 247, 248, 255}},
      // DOS counts hundredths within the minute: the deadline lies beyond them, so the
      // press is never held and always a click. The OS/2 clock runs on.
      {"press in the last half second", 59, 70, 80, 2, 0, false, {251, 249, 253},
       {251, 255, 252, 249, 255}},
  };
  for (const auto &c : cases) {
    fresh(80, 25);
    con_open();
    memhost_set_time(12, 0, c.second, c.hundredths);
    int b = c.right ? 2 : 1;
    memhost_mouse(b, 4, 4);
    memhost_advance(c.hold);
    for (int i = 0; i < c.holds; ++i) {
      memhost_hold();
      if (c.step) memhost_advance(c.step);
    }
    memhost_mouse(0, 4, 4);
    memhost_key(27, 1);
    EXPECT_EQ(codes_until_esc(), os2() ? c.os2 : c.dos) << c.name;
  }
}

TEST_P(ConsoleTest, DragGivesCellsAndMovingWithoutAButtonGivesNothing) {
  con_open();
  memhost_mouse(0, 10, 10);
  memhost_mouse(0, 11, 10);
  memhost_mouse(1, 11, 10);
  memhost_mouse(1, 12, 11);
  memhost_mouse(1, 13, 11);
  memhost_mouse(0, 13, 11);
  memhost_key(27, 1);
  struct Event {
    int code, x, y;
    bool operator==(const Event &) const = default;
  };
  std::vector<Event> expected =
      os2() ? std::vector<Event>{{251, 11, 10}, {255, 11, 10}, {255, 12, 11}, {255, 13, 11},
                                 {249, 13, 11}, {253, 13, 11}, {255, 13, 11}, {27, 0, 0}}
            : std::vector<Event>{{251, 11, 10}, {255, 12, 11}, {255, 13, 11},
                                 {249, 13, 11}, {253, 13, 11}, {27, 0, 0}};
  std::vector<EventRecord> ev;
  take_events(static_cast<int>(expected.size()), &ev);
  std::vector<Event> got;
  for (const EventRecord &e : ev) got.push_back({e.code, e.x, e.y});
  EXPECT_EQ(got, expected);
  EXPECT_EQ(ev.front().kind, EVENT_MOUSE);
  EXPECT_EQ(ev.back().kind, EVENT_KEY);
  EXPECT_EQ(ev.back().zone, 0);
}

TEST_P(ConsoleTest, RingHoldsOneEventLessThanItsSlotsAndKeepsTheKeyboardWaiting) {
  con_open();
  const int usable = build().ring - 1;  // 99 in korvo, 24 in korvo2e
  for (int i = 0; i < usable; ++i) con_queue_event(0x100 + i, 0, 0, EVENT_KEY);
  con_queue_event(0x999, 0, 0, EVENT_KEY);  // dropped
  memhost_key('k', 0x25);
  EXPECT_EQ(con_event_pending(), 1);
  EXPECT_EQ(memhost_script_left(), 1u);  // no room: the key stays in the keyboard
  std::vector<int> codes = take_events(usable);
  EXPECT_EQ(codes.front(), 0x100);
  EXPECT_EQ(codes.back(), 0x100 + usable - 1);
  EXPECT_EQ(con_next_key(), 'k');

  con_queue_event(1, 0, 0, EVENT_KEY);
  con_queue_event(2, 0, 0, EVENT_KEY);
  con_flush_events();
  EXPECT_EQ(con_event_pending(), 0);
}

TEST_P(ConsoleTest, KeysAndScreenChanges) {
  con_open();
  memhost_key(0, 0x2D);  // Alt-X
  memhost_key(0, 0x48);
  memhost_key('a', 0x1E);
  memhost_resize(100, 30);
  memhost_key(13, 0x1C);
  EXPECT_EQ(con_read_key(), 0x2D00);
  std::vector<EventRecord> ev;
  EXPECT_EQ(take_events(4, &ev), (std::vector<int>{0x4800, 'a', 0, 13}));
  EXPECT_EQ(ev[2].kind, EVENT_SCREEN);
  // The reader reopens the console on a screen change and then sees the new size.
  con_close();
  con_open();
  EXPECT_EQ(console_info.cols, 100);
  EXPECT_EQ(console_info.rows, 30);
}

TEST_P(ConsoleTest, AGreyKeyGivesTheCodeOfItsKeypadTwin) {
  con_open();
  for (uint8_t scan : {0x48, 0x4B, 0x53, 0x47, 0x73}) {
    memhost_key(0xE0, scan);  // the grey block
    memhost_key(0x00, scan);  // the keypad
    EXPECT_EQ(con_read_key(), scan << 8) << int{scan};
    EXPECT_EQ(con_read_key(), scan << 8) << int{scan};
  }
  memhost_key(0xE0, 0x00);  // a character of the code page, no key
  EXPECT_EQ(con_next_key(), 0xE0);
}

TEST_P(ConsoleTest, WaitingGivesTheProcessorAway) {
  struct {
    const char *name;
    bool mouse;
    long long sleep_ms;  // what one sleep of the OS/2 build lasts
  } cases[] = {{"with a mouse", true, 1}, {"without a mouse", false, 50}};
  for (const auto &c : cases) {
    fresh(80, 25);
    set_mouse(os2(), c.mouse, 2);
    con_open();
    EventRecord ev{};
    EXPECT_THROW(con_next_event(&ev), MemHostDry) << c.name;
    MemHostCounts n = memhost_counts();
    // DOS releases its time slice, a wait for input; OS/2 sleeps between its polls.
    if (os2()) {
      EXPECT_GT(n.sleeps, 0) << c.name;
      EXPECT_EQ(n.slept_ms, n.sleeps * c.sleep_ms) << c.name;
    } else {
      EXPECT_EQ(n.sleeps, 0) << c.name;
    }
  }
}

TEST_P(ConsoleTest, PauseSleepsOnlyOnOs2) {
  con_open();
  EXPECT_EQ(con_pause(500), 0);
  EXPECT_EQ(memhost_counts().slept_ms, os2() ? 500 : 0);
}

TEST_P(ConsoleTest, OneDriveCAndDirectories) {
  EXPECT_EQ(drive_current(), 2);
  // DOS selects each drive in turn, OS/2 reads the drive map: both leave the current one.
  char *drives = drive_list();
  ASSERT_NE(drives, nullptr);
  EXPECT_STREQ(drives, "C");
  std::free(drives);
  EXPECT_EQ(drive_current(), 2);
  drive_select(0);
  EXPECT_EQ(drive_current(), 2);
  drive_select(2);
  EXPECT_EQ(drive_current(), 2);

  char saved[PATH_MAX];
  ASSERT_EQ(cwd_query(saved, sizeof saved), 0);
  TempDir scratch("korvo-plat-");
  const std::string &dir = scratch.path();
  std::string odd = dir + "/ab:c";  // a colon inside a Linux name is no drive
  mkdir(odd.c_str(), 0777);
  // The current directory comes with its drive on OS/2, so that it can be handed back.
  const std::string drive = os2() ? "C:" : "";
  EXPECT_EQ(change_dir(("c:" + dir).c_str()), 0);  // a drive letter in lower case
  char now[PATH_MAX];
  cwd_query(now, sizeof now);
  EXPECT_EQ(std::string(now), drive + dir);
  EXPECT_EQ(change_dir("ab:c"), 0);
  cwd_query(now, sizeof now);
  EXPECT_EQ(std::string(now), drive + odd);
  EXPECT_EQ(change_dir(saved), 0);
  cwd_query(now, sizeof now);
  EXPECT_STREQ(now, saved);
  EXPECT_NE(change_dir((dir + "/missing").c_str()), 0);
  EXPECT_NE(cwd_query(now, 2), 0);

  FindRecord rec{};
  ASSERT_EQ(list_dir_first((dir + "/*.*").c_str(), 0x10, &rec), 0);
  std::vector<std::string> names{rec.name};
  while (list_dir_next(&rec) == 0) names.push_back(rec.name);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "ab:c"}));
  EXPECT_EQ(rec.attribute & 0x10, 0x10);
  errno = 0;
  EXPECT_EQ(list_dir_first((dir + "/*.*").c_str(), 0, &rec), -1);
  EXPECT_STREQ(rec.name, "ab:c");  // nothing found: the record is left as it was
  if (os2()) {
    EXPECT_EQ(errno, 1);
  }
}

TEST_P(ConsoleTest, TableCarriesEveryOperationAndTheBuildsWords) {
  const PlatformOps *ops = platform_ops();
  ASSERT_EQ(ops, build().ops);
  auto *slots = reinterpret_cast<void *const *>(&ops->con_open);
  size_t count = (sizeof(PlatformOps) - offsetof(PlatformOps, con_open)) / sizeof(void *);
  EXPECT_EQ(count, 37u);
  for (size_t i = 0; i < count; ++i) EXPECT_NE(slots[i], nullptr) << i;
  EXPECT_EQ(con_set_feature("pseudographics", 1), 0);
  char text[64];
  std::snprintf(text, sizeof text, platform_words().command_returned, 1);
  EXPECT_STREQ(text, os2() ? "OS/2 command returned 1" : "DOS command returned 1");
}

// ---- the utility library's directory scan, locks and file sizes in each build ----

class UtilityFormsTest : public BuildTest {
 protected:
  void SetUp() override {
    BuildTest::SetUp();
    dir_ = scratch_.path();
  }
  std::string make(const std::string &name, size_t size) {
    std::string p = dir_ + "/" + name;
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string bytes(size, 'x');
    EXPECT_EQ(static_cast<ssize_t>(size), write(fd, bytes.data(), size));
    close(fd);
    return p;
  }
  TempDir scratch_{"korvo-forms-"};
  std::string dir_;
};
INSTANTIATE_TEST_SUITE_P(Builds, UtilityFormsTest, BOTH_BUILDS, build_name);

long long elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               since)
      .count();
}

TEST_P(UtilityFormsTest, ScansRunSideBySide) {
  make("1.msg", 10);
  make("2.MSG", 20);
  make("notes.txt", 1);
  EXPECT_EQ(fileSystemOps(), build().files ? build().files : &linuxFileSystem);
  DirScan *a = dirScanFirstFile((dir_ + "/*.msg").c_str());
  DirScan *b = dirScanFirstFile(("C:" + dir_ + "\\*.MSG").c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::vector<std::string> first{a->name}, second{b->name};
  while (dirScanNext(a) == 0) first.push_back(a->name);
  EXPECT_EQ(dirScanNext(a), -1);
  while (dirScanNext(b) == 0) second.push_back(b->name);
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  EXPECT_EQ(first, (std::vector<std::string>{"1.msg", "2.MSG"}));
  EXPECT_EQ(second, first);
  dirScanClose(a);
  dirScanClose(b);
  EXPECT_EQ(dirScanFirst((dir_ + "/*.pkt").c_str(), 0), nullptr);
  EXPECT_EQ(dirScanNext(nullptr), -1);
  dirScanClose(nullptr);
}

TEST_P(UtilityFormsTest, LocksAndSizes) {
  std::string file = make("base.sqd", 100);
  int fd = open(file.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  {
    // Zero seconds: DOS retries until the holder lets go, OS/2 tries once.
    LockHolder holder(file, 0, 1, 300);
    ASSERT_TRUE(holder.locked());
    auto start = std::chrono::steady_clock::now();
    int rc = lockRegionTimed(fd, 0, 1, 0);
    if (os2()) {
      EXPECT_NE(rc, 0);
      EXPECT_LT(elapsed_ms(start), 200);
    } else {
      EXPECT_EQ(rc, 0);
      EXPECT_GE(elapsed_ms(start), 250);
      EXPECT_EQ(unlockRegion(fd, 0, 1), 0);
    }
  }
  {
    LockHolder holder(file, 0, 1);
    ASSERT_TRUE(holder.locked());
    auto start = std::chrono::steady_clock::now();
    EXPECT_NE(lockRegionTimed(fd, 0, 1, 1), 0);
    EXPECT_GE(elapsed_ms(start), 1000);
    EXPECT_NE(lockRegion(fd, 0, 50), 0);
    EXPECT_EQ(lockRegion(fd, 1, 10), 0);
    EXPECT_EQ(unlockRegion(fd, 1, 10), 0);
  }
  EXPECT_EQ(lockRegionRetry(fd, 0, 1), 0);
  EXPECT_EQ(unlockRegion(fd, 0, 1), 0);
  // A failure no waiting mends ends the waiting forms at once.
  EXPECT_EQ(lockRegionRetry(-1, 0, 1), -1);
  EXPECT_NE(lockRegionTimed(fd, 0, 0, 5), 0);

  ASSERT_EQ(lseek(fd, 50, SEEK_SET), 50);
  EXPECT_EQ(resizeOpenFile(fd, 10), 0);
  struct stat st {};
  fstat(fd, &st);
  EXPECT_EQ(st.st_size, 10);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 50);
  EXPECT_NE(resizeOpenFile(fd, -1), 0);
  close(fd);
  EXPECT_NE(resizeOpenFile(fd, 10), 0);
}

}  // namespace
