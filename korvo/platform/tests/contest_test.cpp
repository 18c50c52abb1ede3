// The console test program: in the in-memory host, and once on a real terminal under tmux.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <vector>

#include "hostemu/memhost.h"
#include "korvo/platform/tests/builds.h"
#include "korvo/platform/tests/contest_app.h"
#include "testsupport/tmux.h"

namespace {

using ContestTest = BuildTest;
INSTANTIATE_TEST_SUITE_P(Builds, ContestTest, BOTH_BUILDS, build_name);

TEST_P(ContestTest, DrawsFrameAndColoursAndEchoesEvents) {
  bool checked = false;
  memhost_key(0, 0x2D);
  memhost_mouse(1, 5, 6);
  memhost_mouse(0, 5, 6);
  memhost_key('z', 0x2C);  // the checkpoint comes at the next wait, after all is shown
  memhost_checkpoint([&, os2 = os2()] {
    EXPECT_EQ(memhost_char(0, 0), 0xC9) << memhost_dump();
    EXPECT_EQ(memhost_char(0, 51), 0xBB);
    EXPECT_EQ(memhost_char(6, 0), 0xC8);
    EXPECT_EQ(memhost_char(3, 0), 0xBA);
    EXPECT_EQ(memhost_row_text(0, 2, 14), " Console test ");
    for (int c = 0; c < 16; ++c) {
      EXPECT_EQ(memhost_attr(3, 2 + c * 3) & 0x0F, c) << c;
      EXPECT_EQ(memhost_attr(4, 2 + c * 3) >> 4, c) << c;
    }
    // The log ends on the last row; OS/2 adds its drag codes to the click.
    std::vector<std::string> log =
        os2 ? std::vector<std::string>{"key 0x2D00", "mouse 251 at 5,6", "mouse 255 at 5,6",
                                       "mouse 249 at 5,6", "mouse 253 at 5,6",
                                       "mouse 255 at 5,6", "key 0x007A"}
            : std::vector<std::string>{"key 0x2D00", "mouse 251 at 5,6", "mouse 249 at 5,6",
                                       "mouse 253 at 5,6", "key 0x007A"};
    int row = 25 - static_cast<int>(log.size());
    for (const std::string &line : log)
      EXPECT_EQ(memhost_row_text(row++, 2, static_cast<int>(line.size())), line)
          << memhost_dump();
    checked = true;
  });
  memhost_key(27, 1);
  EXPECT_EQ(contest_run(), 0);
  EXPECT_TRUE(checked);
  EXPECT_EQ(memhost_script_left(), 0u);
  EXPECT_GE(memhost_counts().closes, 1);
}

TEST_P(ContestTest, RedrawsAfterAScreenChange) {
  memhost_resize(90, 30);
  memhost_key(27, 1);
  EXPECT_EQ(contest_run(), 0);
  EXPECT_EQ(memhost_cols(), 90);
  EXPECT_EQ(memhost_rows(), 30);
  EXPECT_EQ(memhost_row_text(7, 2, 14), "screen 90x30  ");
  EXPECT_EQ(memhost_row_text(28, 2, 13), "screen change");
}

// The program on the terminal, with the layer of the build under test.
using ContestTerminal = BuildTest;
INSTANTIATE_TEST_SUITE_P(Builds, ContestTerminal, BOTH_BUILDS, build_name);

std::string contest_command(bool os2) {
  return std::string("env TERM=tmux-256color LANG=C.UTF-8 '") + CONTEST_BIN + "'" +
         (os2 ? " os2" : "");
}

TEST_P(ContestTerminal, RunsUnderTmux) {
  if (!Tmux::available()) GTEST_SKIP() << "tmux is missing";
  Tmux tmux;
  ASSERT_EQ(tmux.run("new-session -d -s t -x 80 -y 25 \"" + contest_command(os2()) + "\""), 0);
  ASSERT_TRUE(tmux.wait_for("Console test")) << tmux.capture(false);
  std::string screen = tmux.capture(false);
  // Box drawing arrives as its Unicode glyphs.
  EXPECT_NE(screen.find("\xe2\x95\x94\xe2\x95\x90 Console test"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90"), std::string::npos) << screen;
  // Cells holding ESC, CSI and BEL are drawn as glyphs, never sent as commands.
  EXPECT_NE(screen.find("\xe2\x86\x90\xc2\xa2\xe2\x80\xa2"), std::string::npos) << screen;
  // CGA blue (1) is the terminal's blue (4), and a bright background stays a background.
  std::string coloured = tmux.capture(true);
  EXPECT_NE(coloured.find("\x1b[34m\x1b[40mf1"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\x1b[104mb9"), std::string::npos) << coloured;

  // A click as the terminal reports it (SGR press and release at column 6, row 7).
  tmux.run("send-keys -t t -l \"$(printf '\\033[<0;6;7M\\033[<0;6;7m')\"");
  EXPECT_TRUE(tmux.wait_for("mouse 253 at 5,6")) << tmux.capture(false);
  if (os2()) {
    EXPECT_TRUE(tmux.wait_for("mouse 255 at 5,6")) << tmux.capture(false);
  }
  tmux.run("send-keys -t t M-x");
  EXPECT_TRUE(tmux.wait_for("key 0x2D00")) << tmux.capture(false);
  tmux.run("send-keys -t t F1 C-Right BSpace");
  EXPECT_TRUE(tmux.wait_for("key 0x0008")) << tmux.capture(false);
  screen = tmux.capture(false);
  EXPECT_NE(screen.find("key 0x3B00"), std::string::npos) << screen;
  EXPECT_NE(screen.find("key 0x7400"), std::string::npos) << screen;
  tmux.run("resize-window -t t -x 100 -y 30");
  EXPECT_TRUE(tmux.wait_for("screen 100x30")) << tmux.capture(false);
  EXPECT_TRUE(tmux.wait_for("screen change")) << tmux.capture(false);
  tmux.run("send-keys -t t Escape");
  for (int i = 0; i < 100 && tmux.alive(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(tmux.alive());
}

// A fatal signal still gives the terminal back: main screen, mouse reporting off.
TEST_P(ContestTerminal, TerminalIsRestoredOnSigterm) {
  if (!Tmux::available()) GTEST_SKIP() << "tmux is missing";
  Tmux tmux;
  ASSERT_EQ(tmux.run("new-session -d -s t -x 80 -y 25 \\; set-option -g remain-on-exit on "
                     "\\; respawn-pane -k -t t \"" + contest_command(os2()) + "\""),
            0);
  ASSERT_TRUE(tmux.wait_for("Console test")) << tmux.capture(false);
  EXPECT_EQ(tmux.display("#{alternate_on} #{mouse_any_flag}"), "1 1");
  std::string pid = tmux.display("#{pane_pid}");
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(kill(std::stoi(pid), SIGTERM), 0);
  for (int i = 0; i < 100 && tmux.display("#{pane_dead}") != "1"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(tmux.display("#{pane_dead}"), "1");
  EXPECT_EQ(tmux.display("#{alternate_on} #{mouse_any_flag}"), "0 0");
}

}  // namespace
