// The emulated OS/2 machine: video, keyboard and mouse services on the in-memory host, and
// the kernel calls on the real file system, locks against a second process.
#include "hostemu/os2/os2.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "ferronlib/tests/lockholder.h"
#include "testsupport/tempdirtest.h"
#include "hostemu/memhost.h"

using namespace os2;

namespace {

// Drives the emulated OS/2 calls the way a program would and checks the results on the in-memory
// host or in a temporary directory. Each test starts from a reset host and machine. Input is
// scripted first and then taken by the keyboard and mouse calls, while video output reaches the
// memhost readers only once a call has flushed the cell buffer. File tests use real descriptors,
// and the lock test needs a second holder to compete with.
class Os2Test : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Installs the in-memory host, so the calls that follow reach it and not a terminal.
    memhost_reset(80, 25);
    os2_reset_machine();
  }
  // A failed ASSERT leaves only this helper; the calling test runs on.
  void make(const std::string &name, size_t size) {
    int fd = open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string bytes(size, 'x');
    ASSERT_EQ(static_cast<ssize_t>(size), write(fd, bytes.data(), size));
    close(fd);
  }
};

// Other tests call this just to open the screen, and ignore the result.
VioModeInfo mode() {
  VioModeInfo m{};
  // The service checks the length the caller offers, so it must be set before the call.
  m.length = sizeof m;
  EXPECT_EQ(VioGetMode(&m, 0), NO_ERROR);
  return m;
}

TEST_F(Os2Test, ModeFollowsTheHostAndCallsCheckTheirHandleAndRecord) {
  memhost_reset(132, 50);
  VioModeInfo m = mode();
  EXPECT_EQ(m.cols, 132);
  EXPECT_EQ(m.rows, 50);
  memhost_reset(300, 300);  // more than a text mode holds
  m = mode();
  EXPECT_EQ(m.cols, 255);
  EXPECT_EQ(m.rows, 255);

  VioModeInfo short_record{};
  // Four bytes end before cols and rows, so the record is too short to be filled.
  short_record.length = 4;
  EXPECT_EQ(VioGetMode(&short_record, 0), ERROR_VIO_INVALID_LENGTH);
  EXPECT_EQ(VioSetCurPos(0, 0, 7), ERROR_VIO_INVALID_HANDLE);
  // Rows count from 0, so on this screen of 255 rows the last valid one is 254.
  EXPECT_EQ(VioSetCurPos(255, 0, 0), ERROR_VIO_ROW);
  KbdInfo kbd{};
  // Two bytes short of the 10 that KbdSetStatus insists on.
  kbd.length = 8;
  EXPECT_EQ(KbdSetStatus(&kbd, 0), ERROR_KBD_INVALID_LENGTH);
  kbd.length = sizeof kbd;
  kbd.mask = KEYBOARD_BINARY_MODE;
  EXPECT_EQ(KbdSetStatus(&kbd, 0), NO_ERROR);
}

TEST_F(Os2Test, CellWritesRunIntoTheNextRowAndStopAtTheEnd) {
  mode();
  const uint8_t cells[] = {'a', 0x1E, 'b', 0x4F, 'c', 0x70};
  // Column 79 is the last of the row: 'a' lands there, 'b' and 'c' at columns 0 and 1 of row 4.
  EXPECT_EQ(VioWrtCellStr(cells, sizeof cells, 3, 79, 0), NO_ERROR);
  EXPECT_EQ(VioWrtCellStr(cells, sizeof cells, 24, 78, 0), NO_ERROR);  // 'c' lies off the screen
  uint8_t attr = 0x17;
  // The length decides, not the NUL: only "hel" is written.
  EXPECT_EQ(VioWrtCharStrAtt("hello", 3, 10, 5, &attr, 0), NO_ERROR);
  EXPECT_EQ(VioSetCurPos(1, 2, 0), NO_ERROR);  // shows the buffer
  EXPECT_EQ(memhost_char(3, 79), 'a');
  EXPECT_EQ(memhost_attr(3, 79), 0x1E);
  EXPECT_EQ(memhost_char(4, 0), 'b');
  EXPECT_EQ(memhost_attr(4, 1), 0x70);
  // The first cell behind 'c' still has the attribute of the blank screen.
  EXPECT_EQ(memhost_attr(4, 2), 0x07);
  EXPECT_EQ(memhost_row_text(24, 78), "ab");
  EXPECT_EQ(memhost_row_text(10, 5, 4), "hel ");
  EXPECT_EQ(memhost_attr(10, 5), 0x17);
  EXPECT_EQ(memhost_cursor().row, 1);
  EXPECT_EQ(memhost_cursor().col, 2);

  // Room for four cells, one more than the read can find.
  uint8_t back[8] = {};
  uint16_t bytes = sizeof back;
  EXPECT_EQ(VioReadCellStr(back, &bytes, 24, 77, 0), NO_ERROR);
  EXPECT_EQ(bytes, 6);  // three cells are left before the end of the screen
  // The first pair is the blank at column 77, so 'a' from column 78 starts at byte 2 and the
  // attribute of 'b' is byte 5.
  EXPECT_EQ(back[2], 'a');
  EXPECT_EQ(back[5], 0x4F);
}

TEST_F(Os2Test, ScrollingMovesClearsAndKeepsToTheScreen) {
  mode();
  uint8_t attr = 0x07;
  // Row r is filled with ten copies of its own digit, so a moved row can be told by its text.
  for (uint16_t r = 0; r < 4; ++r) VioWrtCharStrAtt(std::string(10, '0' + r).c_str(), 10, r, 0, &attr, 0);
  const uint8_t blank[] = {' ', 0x1F};
  // Only columns 2 to 4 of rows 0 to 3 move up by one. Row 0 keeps its zeros around "111", and row
  // 3 gets three blank cells.
  EXPECT_EQ(VioScrollUp(0, 2, 3, 4, 1, blank, 0), NO_ERROR);
  // Scrolling changes the cell buffer only; setting the cursor brings it to the host.
  VioSetCurPos(0, 0, 0);
  EXPECT_EQ(memhost_row_text(0, 0, 6), "001110");
  EXPECT_EQ(memhost_row_text(3, 0, 6), "33   3");
  EXPECT_EQ(memhost_attr(3, 2), 0x1F);
  // Columns 0 and 1 move down by two: rows 0 and 1 become blank and row 2 takes the "00" of row 0.
  EXPECT_EQ(VioScrollDn(0, 0, 3, 1, 2, blank, 0), NO_ERROR);
  VioSetCurPos(0, 0, 0);
  EXPECT_EQ(memhost_row_text(0, 0, 2), "  ");
  EXPECT_EQ(memhost_row_text(2, 0, 2), "00");
  // 0xFFFF clears; a rectangle beyond the screen is cut at its edges.
  EXPECT_EQ(VioScrollUp(0, 0, 0xFFFF, 0xFFFF, 0xFFFF, blank, 0), NO_ERROR);
  VioSetCurPos(0, 0, 0);
  EXPECT_EQ(memhost_row_text(24), std::string(80, ' '));
  EXPECT_EQ(memhost_attr(24, 79), 0x1F);
}

TEST_F(Os2Test, CursorShapeIsTheSystemsUntilSetAndHidesWithMinusOne) {
  // Values other than the default 14 and 15 show that the shape is read from the machine.
  os2_machine().cursor_start = 12;
  os2_machine().cursor_end = 13;
  VioCursorInfo c{};
  EXPECT_EQ(VioGetCurType(&c, 0), NO_ERROR);
  EXPECT_EQ(c.start, 12);
  EXPECT_EQ(c.end, 13);
  c.start = 2;
  c.end = 7;
  // The lines stay set in the record while the cursor is hidden, so clearing this field is enough
  // to show it again.
  c.hidden = VIO_CURSOR_HIDDEN;
  VioSetCurType(&c, 0);
  EXPECT_FALSE(memhost_cursor().visible);
  c.hidden = 0;
  VioSetCurType(&c, 0);
  EXPECT_TRUE(memhost_cursor().visible);
  EXPECT_EQ(memhost_cursor().start, 2);
  EXPECT_EQ(memhost_cursor().end, 7);
}

TEST_F(Os2Test, KeysComeInTheFormsOfTheOs2Keyboard) {
  struct {
    const char *name;
    uint8_t ch, scan;
    uint8_t status;
  } cases[] = {
      {"grey Up", 0xE0, 0x48, KBD_FINAL | KBD_EXTENDED},
      {"keypad Up", 0x00, 0x48, KBD_FINAL},
      {"letter", 'a', 0x1E, KBD_FINAL},
      {"code page character E0h", 0xE0, 0x00, KBD_FINAL},
  };
  // All keys are queued before the first read, so this also checks that they come out in order.
  for (const auto &c : cases) memhost_key(c.ch, c.scan);
  for (const auto &c : cases) {
    KbdKeyInfo peek{};
    EXPECT_EQ(KbdPeek(&peek, 0), NO_ERROR);
    // The peek cannot know which key waits, so the extended bit is missing even for grey Up.
    EXPECT_EQ(peek.status, KBD_FINAL) << c.name;
    KbdKeyInfo key{};
    EXPECT_EQ(KbdCharIn(&key, IO_WAIT, 0), NO_ERROR);
    EXPECT_EQ(key.ch, c.ch) << c.name;
    EXPECT_EQ(key.scan, c.scan) << c.name;
    // E0h counts as extended only together with a scan code; alone it is an ordinary character.
    EXPECT_EQ(key.status, c.status) << c.name;
    EXPECT_NE(key.time, 0u) << c.name;
  }
  KbdKeyInfo none{};
  KbdPeek(&none, 0);
  // With the script used up no key waits, and the peek hands back a cleared record.
  EXPECT_EQ(none.status & KBD_FINAL, 0);
  EXPECT_EQ(KbdCharIn(&none, IO_NOWAIT, 0), NO_ERROR);
  EXPECT_EQ(none.status, 0);
  // Records no terminal makes come first, as the keyboard sent them.
  memhost_key('z', 0x2C);
  // Injected after 'z' was scripted and still read before it.
  os2_kbd_inject(0xE0, 0x00, KBD_FINAL | KBD_EXTENDED);
  KbdKeyInfo key{};
  KbdPeek(&key, 0);
  EXPECT_EQ(key.ch, 0xE0);
  KbdCharIn(&key, IO_WAIT, 0);
  EXPECT_EQ(key.scan, 0);
  KbdCharIn(&key, IO_WAIT, 0);
  EXPECT_EQ(key.ch, 'z');
  // A waiting read on an empty script throws, where a real keyboard would block.
  EXPECT_THROW(KbdCharIn(&key, IO_WAIT, 0), MemHostDry);
}

TEST_F(Os2Test, MouseStatesBecomeOneEventPerChange) {
  uint16_t h = 0;
  // Without a mouse the open fails before a handle is given out.
  os2_machine().mouse = false;
  EXPECT_EQ(MouOpen(nullptr, &h), ERROR_MOUSE_NO_DEVICE);
  os2_machine().mouse = true;
  ASSERT_EQ(MouOpen(nullptr, &h), NO_ERROR);
  EXPECT_TRUE(memhost_mouse_enabled());
  const uint16_t nowait = MOU_NOWAIT;
  MouEventInfo ev{};
  // The mask is 0 after opening, so this move gives no event, yet it is remembered as the last
  // state. The first step below is therefore a move from 5,5 to 6,5.
  memhost_mouse(0, 5, 5);
  EXPECT_EQ(MouReadEventQue(&ev, &nowait, h), NO_ERROR);
  EXPECT_EQ(ev.time, 0u);  // no events until the mask lets them in
  uint16_t all = MOUSE_ALL_EVENTS;
  MouSetEventMask(&all, h);
  struct {
    int buttons, x, y;
    bool event;
    uint16_t status;
  } steps[] = {
      {0, 6, 5, true, MOUSE_MOTION},
      {1, 6, 5, true, MOUSE_BN1_DOWN},
      {1, 8, 7, true, MOUSE_MOTION_WITH_BN1_DOWN},
      {3, 8, 7, true, MOUSE_BN1_DOWN | MOUSE_BN2_DOWN},
      {3, 8, 7, false, 0},  // nothing changed
      {0, 8, 7, true, 0},   // both released in place
      {2, 9, 7, true, MOUSE_MOTION_WITH_BN2_DOWN},
      {0, 200, 90, true, MOUSE_MOTION},  // kept on the screen
  };
  // Each step is one mouse state, and each read without waiting takes one poll, so steps and reads
  // stay paired.
  for (const auto &s : steps) memhost_mouse(s.buttons, s.x, s.y);
  int i = 0;
  for (const auto &s : steps) {
    SCOPED_TRACE(i++);
    ev = MouEventInfo{};
    EXPECT_EQ(MouReadEventQue(&ev, &nowait, h), NO_ERROR);
    // The time tells an event from an empty queue. The status cannot, since a release in place is
    // an event with status 0.
    EXPECT_EQ(ev.time != 0, s.event);
    EXPECT_EQ(ev.status, s.status);
    if (s.event) {
      // Column 200 is held at 79, the last one of the screen.
      EXPECT_EQ(ev.col, std::min(s.x, 79));
    }
  }
  // Row 90 of the last step was held at 24.
  EXPECT_EQ(ev.row, 24);
  EXPECT_EQ(MouDrawPtr(h), NO_ERROR);
  EXPECT_TRUE(os2_pointer_drawn());
  // The pointer stands at row 24, column 79, outside this rectangle, so it stays drawn.
  NoPtrRect away{0, 0, 2, 2};
  MouRemovePtr(&away, h);
  EXPECT_TRUE(os2_pointer_drawn());
  NoPtrRect screen{0, 0, 24, 79};
  MouRemovePtr(&screen, h);
  EXPECT_FALSE(os2_pointer_drawn());
  EXPECT_EQ(MouClose(h), NO_ERROR);
  EXPECT_FALSE(memhost_mouse_enabled());
  // Closing makes the old handle invalid for every mouse call that checks it.
  EXPECT_EQ(MouDrawPtr(h), ERROR_MOUSE_INVALID_HANDLE);
}

TEST_F(Os2Test, SleepLetsTheClockRunAndTheDateComesWithIt) {
  memhost_set_date(2024, 3, 9);  // a Saturday
  // 150 ms after 23:59:59.90 is 00:00:00.05, so the sleep crosses midnight into Sunday, March 10.
  memhost_set_time(23, 59, 59, 90);
  int presents = memhost_counts().presents;
  EXPECT_EQ(DosSleep(150), NO_ERROR);
  // DosSleep flushes the screen before it sleeps, which shows as at least one more present.
  EXPECT_GT(memhost_counts().presents, presents);
  DateTime t{};
  EXPECT_EQ(DosGetDateTime(&t), NO_ERROR);
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 3);
  EXPECT_EQ(t.day, 10);
  EXPECT_EQ(t.weekday, 0);
  EXPECT_EQ(t.hours, 0);
  EXPECT_EQ(t.hundredths, 5);
}

// Expects the first entry already in buf, as DosFindFirst leaves it, and runs the search to its
// end. A slash marks entries with the directory bit 10h.
std::string names(uint32_t handle, FindBuf *buf) {
  std::string out;
  uint32_t count = 1;
  do {
    out += buf->name;
    out += (buf->attributes & 0x10) ? "/ " : " ";
  } while (DosFindNext(handle, buf, sizeof *buf, &count) == NO_ERROR && count == 1);
  return out;
}

TEST_F(Os2Test, SearchesShareTheSystemHandleOrHaveTheirOwn) {
  make("B.MSG", 3);
  make("a.msg", 5);
  make("README", 1);
  mkdir(path("sub").c_str(), 0777);
  FindBuf buf{};
  uint32_t count = 1, sys = HDIR_SYSTEM;
  // "*.*" also matches README, which has no dot, and the attribute 10h lets directories in.
  ASSERT_EQ(DosFindFirst((dir_ + "/*.*").c_str(), &sys, 0x10, &buf, sizeof buf, &count,
                         FIL_STANDARD), NO_ERROR);
  EXPECT_EQ(sys, HDIR_SYSTEM);
  EXPECT_EQ(count, 1u);
  // Names come in byte order, so the capitals B and R stand before the small a and s.
  EXPECT_EQ(names(sys, &buf), "./ ../ B.MSG README a.msg sub/ ");
  EXPECT_EQ(DosFindClose(sys), NO_ERROR);

  uint32_t one = HDIR_CREATE, two = HDIR_CREATE;
  FindBuf a{}, b{};
  // A drive letter, a backslash and a pattern in capitals find the same files as the Linux form
  // below.
  ASSERT_EQ(DosFindFirst(("C:" + dir_ + "\\*.MSG").c_str(), &one, 0, &a, sizeof a, &count,
                         FIL_STANDARD), NO_ERROR);
  ASSERT_EQ(DosFindFirst((dir_ + "/*.msg").c_str(), &two, 0, &b, sizeof b, &count,
                         FIL_STANDARD), NO_ERROR);
  EXPECT_NE(one, two);
  EXPECT_NE(one, HDIR_SYSTEM);
  EXPECT_EQ(a.size, 3u);
  EXPECT_EQ(a.name_length, 5);
  // The packed date holds the years since 1980 in its top seven bits, so 2024 gives 44.
  EXPECT_GE(a.write_date >> 9, 2024 - 1980);
  EXPECT_EQ(DosFindNext(one, &a, sizeof a, &count), NO_ERROR);
  EXPECT_STREQ(a.name, "a.msg");
  EXPECT_STREQ(b.name, "B.MSG");  // the other search has not moved
  // Only two files match, so the next call runs out and sets count to 0.
  EXPECT_EQ(DosFindNext(one, &a, sizeof a, &count), ERROR_NO_MORE_FILES);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(DosFindClose(one), NO_ERROR);
  EXPECT_EQ(DosFindClose(one), ERROR_INVALID_HANDLE);
  // The search that ran out left 0 here, and a count of 0 would be refused before the handle is
  // looked at.
  count = 1;
  EXPECT_EQ(DosFindNext(one, &a, sizeof a, &count), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosFindClose(two), NO_ERROR);

  uint32_t fresh = HDIR_CREATE;
  count = 1;
  EXPECT_EQ(DosFindFirst((dir_ + "/*.txt").c_str(), &fresh, 0, &a, sizeof a, &count,
                         FIL_STANDARD), ERROR_NO_MORE_FILES);
  // The variable still says HDIR_CREATE, so the next calls can use it unchanged.
  EXPECT_EQ(fresh, HDIR_CREATE);  // no handle for a search that found nothing
  count = 1;
  EXPECT_EQ(DosFindFirst((dir_ + "/none/*.*").c_str(), &fresh, 0, &a, sizeof a, &count,
                         FIL_STANDARD), ERROR_PATH_NOT_FOUND);
  count = 1;
  EXPECT_EQ(DosFindFirst((dir_ + "/*.*").c_str(), &fresh, 0, &a, sizeof a, &count, 2),
            ERROR_INVALID_LEVEL);
}

TEST_F(Os2Test, OneDriveCAndTheCurrentDirectoryWithoutDriveOrLeadingSeparator) {
  EXPECT_EQ(DosSetDefaultDisk(3), NO_ERROR);
  EXPECT_EQ(DosSetDefaultDisk(4), ERROR_INVALID_DRIVE);
  uint32_t drive = 0, map = 0;
  EXPECT_EQ(DosQueryCurrentDisk(&drive, &map), NO_ERROR);
  EXPECT_EQ(drive, 3u);
  EXPECT_EQ(map, 0x4u);

  char saved[PATH_MAX];
  // The directory belongs to the whole process, so it is saved here and put back at the end for
  // the tests that follow.
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  mkdir(path("sub").c_str(), 0777);
  EXPECT_EQ(DosSetCurrentDir(("c:" + dir_ + "\\sub").c_str()), NO_ERROR);
  char buf[PATH_MAX];
  uint32_t length = sizeof buf;
  EXPECT_EQ(DosQueryCurrentDir(0, buf, &length), NO_ERROR);
  // The leading slash is gone, but the separators inside stay Linux slashes.
  EXPECT_EQ(std::string(buf), dir_.substr(1) + "/sub");
  // One byte less for the leading slash, four more for "/sub" and one for the NUL.
  EXPECT_EQ(length, dir_.size() + 4);
  uint32_t tight = 3;
  EXPECT_EQ(DosQueryCurrentDir(0, buf, &tight), ERROR_BUFFER_OVERFLOW);
  // The refused call reports the length a big enough buffer needs.
  EXPECT_EQ(tight, length);
  EXPECT_EQ(DosQueryCurrentDir(4, buf, &length), ERROR_INVALID_DRIVE);
  EXPECT_EQ(DosSetCurrentDir("no-such-dir"), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(DosSetCurrentDir(saved), NO_ERROR);
}

// Counts real time, since lock time-outs do not run on the host's fake clock.
long long elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               since)
      .count();
}

TEST_F(Os2Test, FileLocksWaitUpToTheirTimeOut) {
  make("base.jhr", 100);
  int fd = open(path("base.jhr").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const FileLock first{0, 1};
  {
    LockHolder holder(path("base.jhr"), 0, 1);
    ASSERT_TRUE(holder.locked());
    auto start = std::chrono::steady_clock::now();
    // A time-out of 0 means one try and no waiting, so the answer must come quickly.
    EXPECT_EQ(DosSetFileLocks(fd, nullptr, &first, 0, 0), ERROR_LOCK_VIOLATION);
    EXPECT_LT(elapsed_ms(start), 200);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(DosSetFileLocks(fd, nullptr, &first, 300, 0), ERROR_LOCK_VIOLATION);
    EXPECT_GE(elapsed_ms(start), 300);
    // Bytes 1 to 10 do not touch the held byte 0, so they can be locked at once.
    const FileLock other{1, 10};
    EXPECT_EQ(DosSetFileLocks(fd, nullptr, &other, 0, 0), NO_ERROR);
    EXPECT_EQ(DosSetFileLocks(fd, &other, nullptr, 0, 0), NO_ERROR);
  }
  {
    // This holder lets go by itself, well within the 5000 ms the call may wait.
    LockHolder holder(path("base.jhr"), 0, 1, 200);
    ASSERT_TRUE(holder.locked());
    EXPECT_EQ(DosSetFileLocks(fd, nullptr, &first, 5000, 0), NO_ERROR);  // let go meanwhile
    // The other side must now fail, which shows that the lock was really taken.
    LockHolder second(path("base.jhr"), 0, 1);
    EXPECT_FALSE(second.locked());
    EXPECT_EQ(DosSetFileLocks(fd, &first, nullptr, 0, 0), NO_ERROR);
  }
  // Linux itself reads a length of 0 as "to the end of the file", so the refusal has to be
  // checked.
  const FileLock empty{0, 0};
  EXPECT_EQ(DosSetFileLocks(fd, nullptr, &empty, 0, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosSetFileLocks(fd, nullptr, &first, 0, 1), ERROR_INVALID_PARAMETER);
  // A negative handle is refused before any locking, so the 1000 ms are not waited out.
  EXPECT_EQ(DosSetFileLocks(-1, nullptr, &first, 1000, 0), ERROR_INVALID_HANDLE);
  close(fd);
}

TEST_F(Os2Test, FileSizeLeavesThePosition) {
  make("idx", 100);
  int fd = open(path("idx").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // Position 50 lies beyond the new end at 10, so a call that moved it would be noticed.
  lseek(fd, 50, SEEK_SET);
  EXPECT_EQ(DosSetFileSize(fd, 10), NO_ERROR);
  struct stat st {};
  fstat(fd, &st);
  EXPECT_EQ(st.st_size, 10);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 50);
  EXPECT_EQ(DosSetFileSize(fd, -1), ERROR_INVALID_PARAMETER);
  close(fd);
  // The descriptor is closed by now, so the system's EBADF has to come back as an invalid handle.
  EXPECT_EQ(DosSetFileSize(fd, 10), ERROR_INVALID_HANDLE);
}

TEST_F(Os2Test, CommandProcessorRunsWithTheTerminalHandedOver) {
  // Names the shell that os2_system runs as the command processor.
  setenv("COMSPEC", "/bin/sh", 1);
  EXPECT_EQ(os2_system("exit 4"), 4);  // no screen yet: nothing to hand over
  EXPECT_EQ(memhost_counts().suspends, 0);
  // Opens the screen, so the next command has to suspend and resume the host once.
  mode();
  EXPECT_EQ(os2_system("exit 5"), 5);
  EXPECT_EQ(memhost_counts().suspends, 1);
  EXPECT_EQ(memhost_counts().resumes, 1);
  // After the release the program has no screen again, and the suspend count below stays at 1.
  os2_screen_release();
  EXPECT_EQ(memhost_counts().closes, 1);
  EXPECT_EQ(os2_system("true"), 0);
  EXPECT_EQ(memhost_counts().suspends, 1);
  // The environment outlives the test, so the variable is taken out again.
  unsetenv("COMSPEC");
}

}  // namespace
