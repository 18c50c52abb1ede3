// Both builds on a real terminal under tmux, on a scratch copy of the demo tree: the start-up
// window, the scan's counts in the picker, each base type opened and left, the exit
// status; a resize while the picker is open; a SIGTERM that leaves the terminal as it was;
// bytes in a message that a terminal would act on. (The key-code display: keycodes_test.)
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "korvo/config/tests/cfgfixture.h"
#include "korvo/core/platwords.h"
#include "korvo/reader/tests/readerfix.h"
#include "testsupport/casename.h"
#include "testsupport/tmux.h"

namespace {

struct Program {
  const char *name;  // in build/bin
  const PlatformWords *words;
};
const Program programs[] = {{"korvo", &korvo_words}, {"korvo2e", &korvo2_words}};

class KorvoTerminal : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    if (!Tmux::available()) GTEST_SKIP() << "tmux is missing";
    tree = tmux.dir() + "/demo";
    std::string out;
    ASSERT_EQ(run_capture("cp -a '" + demo_tree() + "' '" + tree + "'", out), 0)
        << "the demo tree is missing: build the target korvo_demo_tree";
  }
  // The program's file, and the command line that runs it with args in the tree.
  std::string program() const { return std::string(FTN_BIN_DIR "/") + GetParam().name; }
  std::string command(const std::string &args = "") {
    return "cd '" + tree + "' && env TERM=tmux-256color LANG=C.UTF-8 '" + program() + "' " + args;
  }
  // The banner of the status bar: "korvo/dpmi-djgpp".
  std::string banner() const {
    return std::string(GetParam().words->program) + GetParam().words->banner_platform;
  }
  bool to_picker() {
    if (!tmux.wait_for("Press a key to continue")) return false;
    tmux.send("Enter");
    return tmux.wait_for(">>Pick New Area:");
  }
  // The screen line that holds the text, "" when none.
  std::string line_with(const std::string &text) {
    const std::string screen = tmux.capture();
    const size_t at = screen.find(text);
    if (at == std::string::npos) return "";
    const size_t start = screen.rfind('\n', at) + 1;
    return screen.substr(start, screen.find('\n', at) - start);
  }
  void leave_reader() {
    tmux.send("Escape");
    ASSERT_TRUE(tmux.wait_for(GetParam().words->exit_question)) << tmux.capture();
    tmux.send("Enter");
  }

  Tmux tmux;
  std::string tree;
};

INSTANTIATE_TEST_SUITE_P(Programs, KorvoTerminal, ::testing::ValuesIn(programs), NamedBy<&Program::name>());

// Code points of a UTF-8 text: the screen's columns.
size_t columns(const std::string &text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

TEST_P(KorvoTerminal, DemoTreeFromStartToExit) {
  ASSERT_TRUE(tmux.start(command()));
  ASSERT_TRUE(to_picker()) << tmux.capture();
  // The start-up scan has counted every area: messages, new ones, last read.
  struct Count {
    const char *area, *counts;
  } counts[] = {{"Netmail", "4     3     1"},     {"Demo echo", "32    32     0"},
                {"JAM echo", "5     5     0"},    {"JAM local", "2     2     0"},
                {"Hudson board", "4     4     0"}, {"Local notes", "0     0     0"}};
  for (const Count &c : counts)
    EXPECT_NE(line_with(c.area).find(c.counts), std::string::npos) << c.area << "\n" << tmux.capture();

  struct Visit {
    const char *typed, *subject, *counter;
  } visits[] = {
      {"netmail", "Subj : Welcome to the demo point", "1 of 4"},  // *.MSG
      {"jam", "Subj : Shopping list", "1 of 2"},                  // JAM, from Netmail on
      {"demo", "Subj : Hello", "1 of 32"},                        // Squish
      {"hudson", "Subj : Welcome to board three", "1 of 4"},      // Hudson
      {"jam", "Subj : JAM base news", "1 of 5"},                  // JAM again, from Hudson on
  };
  for (const Visit &v : visits) {
    tmux.send(v.typed, true);
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for(v.subject)) << v.typed << "\n" << tmux.capture();
    EXPECT_NE(line_with(banner()).find(v.counter), std::string::npos) << tmux.capture();
    tmux.send("Escape");
    ASSERT_TRUE(tmux.wait_for(">>Pick New Area:")) << tmux.capture();
  }
  // The empty *.MSG area says so, and Esc goes back from it.
  tmux.send("local", true);
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for("There are no messages stored in this area")) << tmux.capture();
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_text_gone("There are no messages stored in this area")) << tmux.capture();
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for(">>Pick New Area:")) << tmux.capture();

  leave_reader();
  EXPECT_EQ(tmux.wait_exit(), 0) << tmux.capture();
  EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
  // Where the user stood was saved on leaving each area.
  std::string out;
  EXPECT_EQ(run_capture("od -An -tx1 '" + tree + "/squish/demo.sql'", out), 0);
  EXPECT_EQ(out, " 01 00 00 00\n");
}

TEST_P(KorvoTerminal, AResizeWhileThePickerIsOpen) {
  ASSERT_TRUE(tmux.start(command()));
  ASSERT_TRUE(to_picker()) << tmux.capture();
  tmux.send("Down Down");  // BAD_MSGS, DUPES, Netmail
  ASSERT_TRUE(tmux.wait_for(">>Pick New Area:"));
  tmux.run("resize-window -t t -x 132 -y 40");
  // The frame is drawn anew across the wider screen, the headings at its right end.
  ASSERT_TRUE(tmux.wait_for("Msgs═══New══Last══╗")) << tmux.capture();
  std::string frame;
  for (int i = 0; i < 100 && columns(frame) != 132; ++i) frame = line_with("EchoID");
  EXPECT_EQ(columns(frame), 132u) << tmux.capture();
  tmux.send("Enter");  // the same line is still highlighted
  ASSERT_TRUE(tmux.wait_for("Subj : Welcome to the demo point")) << tmux.capture();
  // The main menu in the last 28 columns of the wider screen.
  const std::string top = line_with("Scan   List   Setup  Quit");
  EXPECT_EQ(columns(top.substr(0, top.find("Scan"))), 132u - 27) << tmux.capture();
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for(">>Pick New Area:"));
  leave_reader();
  EXPECT_EQ(tmux.wait_exit(), 0) << tmux.capture();
}

// Each of the signals that end the reader gives the terminal back as it was found.
TEST_P(KorvoTerminal, FatalSignalsGiveTheTerminalBack) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    Tmux pane;
    // The inner shell leaves the reader's process id behind and becomes the reader.
    const std::string script = "cd '" + tree + "' && stty -a > before && sh -c 'echo $$ > korvo.pid; exec env "
                               "TERM=tmux-256color LANG=C.UTF-8 " + program() + "'; stty -a > after";
    ASSERT_TRUE(pane.start(script));
    ASSERT_TRUE(pane.wait_for("Press a key to continue")) << pane.capture();
    pane.send("Enter");
    ASSERT_TRUE(pane.wait_for(">>Pick New Area:")) << pane.capture();
    EXPECT_EQ(pane.display("#{alternate_on} #{mouse_any_flag}"), "1 1");
    std::string pid;
    ASSERT_EQ(run_capture("cat '" + tree + "/korvo.pid'", pid), 0);
    ASSERT_EQ(kill(std::atoi(pid.c_str()), sig), 0);
    ASSERT_EQ(pane.wait_exit(), 0) << pane.capture();  // the script's own status
    std::string before, after;
    run_capture("cat '" + tree + "/before'", before);
    run_capture("cat '" + tree + "/after'", after);
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, after);
    EXPECT_EQ(pane.display("#{alternate_on} #{cursor_flag} #{mouse_any_flag}"), "0 1 0");
  }
}

TEST_P(KorvoTerminal, BytesOfAMessageNeverActOnTheTerminal) {
  // The Squish echo opens at its sixth message: escape sequences, a bell and DEL in its
  // sender, subject and text, C1 bytes in its text, and an attempt to set the terminal's
  // title.
  std::string out;
  ASSERT_EQ(run_capture("printf '\\006\\000\\000\\000' > '" + tree + "/squish/demo.sql'", out), 0);
  ASSERT_TRUE(tmux.start(command()));
  ASSERT_TRUE(to_picker()) << tmux.capture();
  const std::string title = tmux.display("#{pane_title}");
  tmux.send("demo", true);
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for("6 of 32")) << tmux.capture();
  const std::string screen = tmux.capture();
  EXPECT_NE(screen.find("Odd ←[7mSender"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Subj : Control bytes ←]0;pwned• here"), std::string::npos) << screen;
  EXPECT_NE(screen.find("ESC and CSI: ←[2J←[31m red?"), std::string::npos) << screen;
  EXPECT_NE(screen.find("red? ¢5n, a bell • and a DEL ⌂."), std::string::npos) << screen;
  // 0x80 to 0x9F of the PC character set (0x8D, a soft carriage return, is dropped).
  EXPECT_NE(screen.find("High bytes: ÇüéâäàåçêëèïîÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ."), std::string::npos) << screen;
  EXPECT_EQ(tmux.display("#{pane_title}"), title);
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for(">>Pick New Area:"));
  leave_reader();
  EXPECT_EQ(tmux.wait_exit(), 0);
}

}  // namespace
