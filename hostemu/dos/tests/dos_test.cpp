// The emulated PC: interrupt services on the in-memory host, and the C-runtime services on
// the real file system.
#include "hostemu/dos/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "hostemu/memhost.h"
#include "testsupport/scratch.h"

namespace {

// The emulated machine and the in-memory host are shared by the whole process. Both are reset
// before each test, so settings such as a missing mouse or a monochrome mode do not carry over
// into the next one.
class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memhost_reset(80, 25);
    dos_reset_machine();
  }
  // Registers not given start at zero, flags included, so a carry seen in the result was set by
  // the call itself.
  DosRegs call(int number, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    DosRegs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    dos_int(number, r);
    return r;
  }
};

TEST_F(DosTest, VideoModeAndFontFollowTheHost) {
  memhost_reset(132, 50);
  DosRegs r = call(0x10, 0x0F00);
  EXPECT_EQ(reg_lo(r.ax), 3);
  EXPECT_EQ(reg_hi(r.ax), 132);
  r = call(0x10, 0x1130, 0x0100);
  EXPECT_EQ(reg_lo(r.dx), 49);

  // The mode call must come first: it stores the width of 255 that the font call divides into the
  // segment. 65536 / 255 allows 257 rows, so the cap of 256 decides, and DL holds 255, the last
  // row.
  memhost_reset(300, 300);  // wider than a BIOS column count can say
  r = call(0x10, 0x0F00);
  EXPECT_EQ(reg_hi(r.ax), 255);
  r = call(0x10, 0x1130, 0x0100);
  EXPECT_EQ(reg_lo(r.dx) + 1, 256);

  // Without an answer DX keeps the zero it was passed.
  dos_machine().font_query = false;
  r = call(0x10, 0x1130, 0x0100);
  EXPECT_EQ(reg_lo(r.dx), 0);
  // Monochrome mode is fixed at 80 columns, whatever the host's size.
  dos_machine().video_mode = 7;
  r = call(0x10, 0x0F00);
  EXPECT_EQ(reg_lo(r.ax), 7);
  EXPECT_EQ(reg_hi(r.ax), 80);
}

TEST_F(DosTest, ShadowBufferAnswersOnlyUnderAMultitasker) {
  DosRegs r{};
  r.ax = 0xFE00;
  r.es = 0xB800;
  dos_int(0x10, r);
  EXPECT_EQ(r.es, 0xB800);
  // The segment maps to memory only once it is configured as the shadow buffer.
  EXPECT_EQ(dos_segment(0x2000), nullptr);
  dos_machine().shadow_segment = 0x2000;
  dos_int(0x10, r);
  EXPECT_EQ(r.es, 0x2000);
  ASSERT_NE(dos_segment(0x2000), nullptr);
  // What the multitasker shows is its shadow buffer.
  dos_segment(0x2000)[0] = 0x1E41;
  // A different cell goes into colour memory, so the check shows which of the two buffers was
  // presented.
  dos_segment(0xB800)[0] = 0x0742;
  dos_flush();
  EXPECT_EQ(memhost_char(0, 0), 'A');
  EXPECT_EQ(memhost_attr(0, 0), 0x1E);
}

TEST_F(DosTest, VideoMemoryAndCursorReachTheHostOnFlush) {
  // At 80 columns, cell 81 is row 1, column 1. The low byte is the character, the high byte the
  // attribute.
  dos_segment(0xB800)[81] = 0x4FC9;
  // Both cursor calls flush, which is why the cell arrives without a dos_flush here. DX = 0102h
  // means row 1, column 2.
  call(0x10, 0x0100, 0, 0x0607);
  call(0x10, 0x0200, 0, 0, 0x0102);
  EXPECT_EQ(memhost_char(1, 1), 0xC9);
  EXPECT_EQ(memhost_attr(1, 1), 0x4F);
  MemCursor c = memhost_cursor();
  EXPECT_EQ(c.row, 1);
  EXPECT_EQ(c.col, 2);
  EXPECT_TRUE(c.visible);
  // Bit 20h in the start line hides the cursor, yet the shape reads back unchanged.
  call(0x10, 0x0100, 0, 0x2007);
  EXPECT_FALSE(memhost_cursor().visible);
  DosRegs r = call(0x10, 0x0300);
  EXPECT_EQ(r.cx, 0x2007);
  EXPECT_EQ(r.dx, 0x0102);
}

TEST_F(DosTest, KeyboardBios) {
  memhost_key(0, 0x48);
  memhost_key('a', 0x1E);
  // The test only looks at the queue; the key stays there for the read that follows.
  EXPECT_TRUE(dos_kbhit());
  DosRegs r = call(0x16, 0x0000);
  EXPECT_EQ(r.ax, 0x4800);
  r = call(0x16, 0x0000);
  EXPECT_EQ(r.ax, 0x1E61);
  EXPECT_FALSE(dos_kbhit());
  // A grey key: the old read gives its keypad twin, the extended read keeps the E0h.
  memhost_key(0xE0, 0x48);
  memhost_key(0xE0, 0x48);
  memhost_key(0xE0, 0x00);  // the code page's character E0h stays itself
  // The scan code lands in AH and the character in AL. Function 00h clears an E0h character only
  // when the scan code is not zero, so 48h/E0h becomes 4800h while 00h/E0h stays 00E0h.
  EXPECT_EQ(call(0x16, 0x0000).ax, 0x4800);
  EXPECT_EQ(call(0x16, 0x1000).ax, 0x48E0);
  EXPECT_EQ(call(0x16, 0x0000).ax, 0x00E0);
}

TEST_F(DosTest, MouseDriverPresenceAndOneReportPerRead) {
  dos_machine().mouse = false;
  // With no mouse configured, the reset returns before it enables the host's mouse.
  DosRegs r = call(0x33, 0);
  EXPECT_EQ(r.ax, 0);
  EXPECT_FALSE(memhost_mouse_enabled());

  dos_machine().mouse = true;
  dos_machine().mouse_buttons = 3;
  r = call(0x33, 0);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 3);
  EXPECT_TRUE(memhost_mouse_enabled());
  // Press and release are queued together, and each read takes one report, so a quick click is not
  // lost. Positions come back in units of 8 per cell: column 10 gives 80, row 5 gives 40.
  memhost_mouse(1, 10, 5);
  memhost_mouse(0, 10, 5);
  r = call(0x33, 3);
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 80);
  EXPECT_EQ(r.dx, 40);
  r = call(0x33, 3);
  EXPECT_EQ(r.bx, 0);
  memhost_mouse(0, 500, 500);  // beyond the screen: the driver keeps to it
  // The position is held to the 80 by 25 text mode, so the last cell is column 79, row 24.
  r = call(0x33, 3);
  EXPECT_EQ(r.cx, 79 * 8);
  EXPECT_EQ(r.dx, 24 * 8);
}

TEST_F(DosTest, DosAndMultiplexServices) {
  // The right register values are not enough: the machine must also be set to have DESQview.
  DosRegs r = call(0x21, 0x2B01, 0, 0x4445, 0x5351);
  EXPECT_EQ(reg_lo(r.ax), 0xFF);
  dos_machine().desqview = true;
  r = call(0x21, 0x2B01, 0, 0x4445, 0x5351);
  EXPECT_NE(reg_lo(r.ax), 0xFF);
  r = call(0x21, 0x2B01, 0, 0x1234, 0x5678);  // a set-date call, not the test
  EXPECT_EQ(reg_lo(r.ax), 0xFF);

  r = call(0x2F, 0x1000);
  EXPECT_EQ(reg_lo(r.ax), 0xFF);
  dos_machine().share = false;
  r = call(0x2F, 0x1000);
  EXPECT_EQ(reg_lo(r.ax), 0x00);

  // Asking for FFFFh paragraphs fails on purpose, and BX then tells the largest free block: 9000h
  // paragraphs of 16 bytes, 576 KB.
  r = call(0x21, 0x4800, 0xFFFF);
  EXPECT_TRUE(r.flags & DOS_CARRY);
  EXPECT_GT(r.bx, 0);

  memhost_set_time(9, 41, 7, 35);
  DosTime t{};
  dos_gettime(&t);
  EXPECT_EQ(t.hour, 9);
  EXPECT_EQ(t.minute, 41);
  EXPECT_EQ(t.second, 7);
  EXPECT_EQ(t.hundredths, 35);
}

TEST_F(DosTest, TimeSliceReleaseWaitsForInputAndFailsWhenNoneIsScripted) {
  memhost_key('x', 0x2D);
  int presents = memhost_counts().presents;
  // Releasing the slice presents the screen first and then waits for input, leaving the key in the
  // queue.
  call(0x2F, 0x1680);
  EXPECT_GT(memhost_counts().presents, presents);
  // Taking the only key leaves the next wait with nothing scripted, and the host's exception
  // passes out through dos_int.
  memHost.read_key();
  EXPECT_THROW(call(0x2F, 0x1680), MemHostDry);
}

TEST_F(DosTest, ZeroLengthWriteCutsTheFileAtItsPosition) {
  TempDir dir;
  dir.write("f", std::string(100, 'x'));
  int fd = open((dir.path() + "/f").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  lseek(fd, 40, SEEK_SET);
  // BX carries the host's file descriptor and CX = 0 asks for the cut at offset 40.
  DosRegs r = call(0x21, 0x4000, static_cast<uint16_t>(fd), 0);
  EXPECT_FALSE(r.flags & DOS_CARRY);
  struct stat st {};
  fstat(fd, &st);
  EXPECT_EQ(st.st_size, 40);
  close(fd);
  // The descriptor is closed now, so finding its position fails and carry is set.
  r = call(0x21, 0x4000, static_cast<uint16_t>(fd), 0);
  EXPECT_TRUE(r.flags & DOS_CARRY);
}

// Joins the names found, each followed by a space and directories by a slash first. A search that
// finds nothing gives an empty string. One record serves the whole loop because it holds the state
// of the search.
std::string scan(const std::string &pattern, unsigned attrib) {
  DosFind f;
  std::string names;
  for (int rc = dos_findfirst(pattern.c_str(), attrib, &f); rc == 0; rc = dos_findnext(&f)) {
    names += f.name;
    names += (f.attrib & 0x10) ? "/ " : " ";
  }
  return names;
}

TEST_F(DosTest, FindFollowsDosRules) {
  TempDir dir;
  dir.write("B.MSG", std::string(3, 'x'));
  dir.write("a.msg", std::string(5, 'x'));
  dir.write("README", std::string(1, 'x'));
  dir.write(".hidden", std::string(1, 'x'));
  mkdir((dir.path() + "/sub").c_str(), 0777);
  const std::string d = dir.path();
  // Attribute 0 finds plain files, 10h adds directories with the two dot entries, and 12h adds the
  // hidden name as well. Byte order puts capitals first, so README comes before a.msg.
  struct {
    std::string pattern;
    unsigned attrib;
    std::string names;
  } cases[] = {
      {d + "/*.msg", 0, "B.MSG a.msg "},
      {d + "/*.MSG", 0, "B.MSG a.msg "},
      {d + "/?.m?g", 0, "B.MSG a.msg "},
      {d + "/*.*", 0, "B.MSG README a.msg "},
      {d + "/*.*", 0x10, "./ ../ B.MSG README a.msg sub/ "},
      {d + "/*.*", 0x12, "./ ../ .hidden B.MSG README a.msg sub/ "},
      {d + "/readme.*", 0, "README "},
      {"C:" + d + "\\A.MSG", 0, "a.msg "},
      {d + "/none.*", 0x16, ""},
      {d + "/missing/*.*", 0x16, ""},
  };
  for (const auto &c : cases) EXPECT_EQ(scan(c.pattern, c.attrib), c.names) << c.pattern;

  DosFind f;
  ASSERT_EQ(dos_findfirst((d + "/a.msg").c_str(), 0, &f), 0);
  EXPECT_EQ(f.size, 5u);
  EXPECT_EQ(f.attrib & 0x20, 0x20);
  // The year sits in the top seven bits, counted from 1980. The file was just written, so the
  // check relies on the system clock.
  EXPECT_GE(f.wr_date >> 9, 2026 - 1980);
  EXPECT_EQ(dos_findnext(&f), -1);
  EXPECT_STREQ(f.name, "a.msg");  // the end leaves the entry as it was
  // A failed first search returns before the record's fields are filled.
  ASSERT_NE(dos_findfirst((d + "/nothing").c_str(), 0, &f), 0);
  EXPECT_STREQ(f.name, "a.msg");
}

TEST_F(DosTest, OneDriveAndTheCurrentDirectory) {
  unsigned drive = 0, total = 0;
  dos_getdrive(&drive);
  EXPECT_EQ(drive, 3u);
  // Selecting A: is accepted without effect. DOS counts drives from 0, so its answer 2 for C:
  // becomes 3 here.
  dos_setdrive(1, &total);
  dos_getdrive(&drive);
  EXPECT_EQ(drive, 3u);
  EXPECT_EQ(total, 26u);

  // The current directory belongs to the whole process, so it is saved here and restored at the
  // end.
  char saved[PATH_MAX];
  ASSERT_NE(dos_getcwd(saved, sizeof saved), nullptr);
  TempDir dir;
  mkdir((dir.path() + "/sub").c_str(), 0777);
  // Drive letter and backslash are translated to a host path before the change.
  EXPECT_EQ(dos_chdir(("c:" + dir.path() + "\\sub").c_str()), 0);
  char now[PATH_MAX];
  ASSERT_NE(dos_getcwd(now, sizeof now), nullptr);
  EXPECT_EQ(std::string(now), dir.path() + "/sub");
  EXPECT_NE(dos_chdir("no-such-dir"), 0);
  EXPECT_EQ(dos_chdir(saved), 0);
}

TEST_F(DosTest, CommandProcessorRunsWithTheTerminalHandedOver) {
  // This call opens the host, and an open host is what makes dos_system pass dos_flush along.
  call(0x10, 0x0F00);  // the program has its screen open
  setenv("COMSPEC", "/bin/sh", 1);
  EXPECT_EQ(dos_system("exit 3"), 3);
  EXPECT_EQ(dos_system("true"), 0);
  // The shell sends the signal to itself, so it has no exit code to return.
  EXPECT_EQ(dos_system("kill -TERM $$"), -1);  // a child ended by a signal is no success
  // All three commands so far suspended and resumed the host, the killed one included.
  MemHostCounts n = memhost_counts();
  EXPECT_EQ(n.suspends, 3);
  EXPECT_EQ(n.resumes, 3);
  // Each argument stays one argument: the command is not split again.
  EXPECT_EQ(dos_system("test \"$0\" = /bin/sh"), 0);
  // A command processor that cannot be started gives -1, not an exit code.
  setenv("COMSPEC", "/nonexistent/shell", 1);
  EXPECT_EQ(dos_system("true"), -1);
  unsetenv("COMSPEC");
}

}  // namespace
