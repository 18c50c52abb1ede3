// Both builds on a real terminal under tmux, on a scratch copy of the demo tree: the start-up
// window, the scan's counts in the picker, each base type opened and left, the exit
// status; a resize while the picker is open; a SIGTERM that leaves the terminal as it was;
// bytes in a message that a terminal would act on; the searches and the personal mail
// scans. (The key-code display: keycodes_test.)
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "korvo/config/tests/cfgfixture.h"
#include "korvo/core/platwords.h"
#include "korvo/reader/tests/demoterm.h"
#include "korvo/reader/tests/readerfix.h"
#include "testsupport/casename.h"
#include "testsupport/files.h"
#include "testsupport/tmux.h"

namespace {

class KorvoTerminal : public DemoTerminal {};

INSTANTIATE_TEST_SUITE_P(Programs, KorvoTerminal, READER_PROGRAMS);

// A little-endian number of n bytes at an offset of a file, read apart from the reader's
// own code; -1 when the file is shorter.
long stored(const std::string &path, size_t offset, int n) {
  const std::string bytes = slurp(path);
  if (bytes.size() < offset + static_cast<size_t>(n)) return -1;
  long value = 0;
  for (int i = n - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[offset + static_cast<size_t>(i)]);
  return value;
}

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

// A person reading the demo tree: forward with Space and Right, a reply chain there and
// back, a jump, a file uudecoded from a message, a system command; then a few moves in the
// other base types. Each base's lastread file holds where the reading stopped.
TEST_P(KorvoTerminal, ReadingTheDemoTree) {
  const std::string original = tmux.dir() + "/original.txt";
  std::string out;
  ASSERT_EQ(run_capture("printf 'Hello from the demo point!\\nThis file travelled uuencoded.\\n' > '" +
                            original + "'", out), 0);
  ASSERT_TRUE(tmux.start(command()));
  ASSERT_TRUE(to_picker()) << tmux.capture();
  // The status bar's counter, "│   17 of 32 │".
  auto at = [&](const std::string &counter) { return tmux.wait_for(" " + counter + " │"); };
  tmux.send("demo", true);
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for("Subj : Hello\n")) << tmux.capture();
  ASSERT_TRUE(at("1 of 32")) << tmux.capture();
  tmux.send("Space");  // a short text: nothing to page
  tmux.send("Right");
  ASSERT_TRUE(at("2 of 32")) << tmux.capture();
  tmux.send("Right");
  ASSERT_TRUE(tmux.wait_for("Subj : The long one")) << tmux.capture();
  EXPECT_FALSE(tmux.capture().find("Line 30 of the long") != std::string::npos);
  tmux.send("Space");
  ASSERT_TRUE(tmux.wait_for("Line 30 of the long")) << tmux.capture();
  tmux.send("Right");
  ASSERT_TRUE(tmux.wait_for("Subj : A small file, uuencoded")) << tmux.capture();
  tmux.send("C-d");
  ASSERT_TRUE(tmux.wait_for("Enter filename")) << tmux.capture();
  EXPECT_NE(line_with("hello.txt"), "") << tmux.capture();
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_text_gone("Enter filename")) << tmux.capture();
  // The reply chain from the first message and back.
  tmux.send("Home");
  ASSERT_TRUE(tmux.wait_for("Subj : Hello\n")) << tmux.capture();
  tmux.send("C-Right");
  ASSERT_TRUE(tmux.wait_for("Subj : Re: Hello")) << tmux.capture();
  ASSERT_TRUE(at("2 of 32")) << tmux.capture();
  tmux.send("C-Left");
  ASSERT_TRUE(tmux.wait_for("Subj : Hello\n")) << tmux.capture();
  tmux.send("M-g");
  ASSERT_TRUE(tmux.wait_for(" Jump to Message ")) << tmux.capture();
  tmux.send("17", true);
  tmux.send("Enter");
  ASSERT_TRUE(at("17 of 32")) << tmux.capture();
  // One system command, its status reported.
  tmux.send("!", true);
  ASSERT_TRUE(tmux.wait_for(GetParam().words->command_prompt)) << tmux.capture();
  tmux.send("exit 3", true);
  tmux.send("Enter");
  char returned[64];
  std::snprintf(returned, sizeof returned, GetParam().words->command_returned, 3);
  ASSERT_TRUE(tmux.wait_for(returned)) << tmux.capture();
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_text_gone(returned)) << tmux.capture();
  ASSERT_TRUE(at("17 of 32")) << tmux.capture();
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for(">>Pick New Area:")) << tmux.capture();

  struct Visit {
    const char *typed, *subject, *counter;
  } visits[] = {
      {"netmail", "Subj : Welcome to the demo point", "3 of 4"},
      {"hudson", "Subj : Welcome to board three", "3 of 4"},
      {"jam", "Subj : JAM base news", "2 of 5"},  // after Hudson: the JAM echo
  };
  for (const Visit &v : visits) {
    tmux.send(v.typed, true);
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for(v.subject)) << v.typed << "\n" << tmux.capture();
    const int moves = v.counter[0] - '1';
    for (int i = 0; i < moves; ++i) tmux.send("Right");
    ASSERT_TRUE(at(v.counter)) << v.typed << "\n" << tmux.capture();
    tmux.send("Escape");
    ASSERT_TRUE(tmux.wait_for(">>Pick New Area:")) << tmux.capture();
  }
  leave_reader();
  EXPECT_EQ(tmux.wait_exit(), 0) << tmux.capture();

  EXPECT_EQ(run_capture("cmp '" + original + "' '" + tree + "/hello.txt'", out), 0) << out;
  struct Lastread {
    const char *what, *file;
    size_t offset;
    int bytes;
    long expected;
  } lastreads[] = {
      {"Squish: the first user's message id", "squish/demo.sql", 0, 4, 17},
      {"*.MSG: the message stood on", "msg/netmail/lastread", 0, 2, 3},
      {"*.MSG: the highest read", "msg/netmail/lastread", 2, 2, 3},
      {"Hudson: board 3 of the first user", "hudson/lastread.bbs", 4, 2, 3},
      // The reader keeps a JAM area's lastread as it does a Squish one's, beside the base.
      {"JAM: the first user's message number", "jam/jamecho.sql", 0, 4, 2},
  };
  for (const Lastread &l : lastreads) EXPECT_EQ(stored(tree + "/" + l.file, l.offset, l.bytes), l.expected) << l.what;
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
  // sender, subject and text, C1 bytes in its text, attempts to set the terminal's title,
  // write its clipboard, change its modes and reset it.
  std::string out;
  ASSERT_EQ(run_capture("printf '\\006\\000\\000\\000' > '" + tree + "/squish/demo.sql'", out), 0);
  ASSERT_TRUE(tmux.start(command()));
  // A clipboard write would land in one of tmux's paste buffers.
  ASSERT_EQ(tmux.run("set -s set-clipboard on"), 0);
  ASSERT_TRUE(to_picker()) << tmux.capture();
  const std::string modes = "#{pane_title}|#{alternate_on}#{cursor_flag}#{insert_flag}#{keypad_flag}"
                            "#{keypad_cursor_flag}#{mouse_any_flag}#{mouse_sgr_flag}#{origin_flag}#{wrap_flag}";
  const std::string before = tmux.display(modes);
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
  EXPECT_NE(screen.find("Clipboard and modes: ←]52;c;cHduZWQ=• ←[?1049l←[?25h←[4h←[?1000l←c."), std::string::npos)
      << screen;
  EXPECT_EQ(tmux.display(modes), before);
  EXPECT_EQ(tmux.run("list-buffers > '" + tmux.dir() + "/buffers'"), 0);
  EXPECT_EQ(slurp(tmux.dir() + "/buffers"), "");
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for(">>Pick New Area:"));
  leave_reader();
  EXPECT_EQ(tmux.wait_exit(), 0);
}

// A text search (Alt-F) for a word that stands in one message shows that message from the
// word's line; the user's mail in the current area (p) and the personal mail scan across
// areas (Alt-P) show messages to the demo user.
TEST_P(KorvoTerminal, SearchesAndPersonalMail) {
  ASSERT_TRUE(tmux.start(command()));
  ASSERT_TRUE(to_picker()) << tmux.capture();
  struct Step {
    const char *keys;
    bool literal;
    std::vector<std::string> shown;
  } steps[] = {
      {"demo", true, {}},
      {"Enter", false, {"Subj : Hello"}},
      {"M-f", false, {"Keyword Search (message header and text)"}},
      {"PROMISED", true, {}},
      // The fourth message, drawn from the line that holds the word.
      {"Enter", false, {"Subj : A small file, uuencoded", "4 of 32", "Here is the small file I promised, uuencoded:"}},
      // From there p finds message 7 of the area, to the demo user.
      {"p", false, {"Subj : A question for the demo sysop", "7 of 32", "Demo Sysop, how do you like the new point?"}},
      {"Escape", false, {">>Pick New Area:"}},
      {"netmail", true, {}},
      {"Enter", false, {"1 of 4"}},
      // Alt-P from the first message of Netmail: its third is to the demo user.
      {"M-p", false, {"3 of 4", "Subj : Re: Welcome to the demo point", "To   : Demo Sysop"}},
      {"Escape", false, {">>Pick New Area:"}},
  };
  for (const Step &step : steps) {
    tmux.send(step.keys, step.literal);
    for (const std::string &text : step.shown) ASSERT_TRUE(tmux.wait_for(text)) << step.keys << "\n" << tmux.capture();
  }
  leave_reader();
  EXPECT_EQ(tmux.wait_exit(), 0) << tmux.capture();
}

}  // namespace
