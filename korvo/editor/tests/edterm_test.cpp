// The editor on a real terminal under tmux: typing past the margin, moving a block and
// saving; and long pasted texts that must arrive as text with their line ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/scratch.h"
#include "testsupport/tmux.h"

namespace {

class EditorTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tmux::available()) GTEST_SKIP() << "tmux is missing";
    dir_ = scratch_.path();
  }
  // Starts the editor on a file holding text; true once its screen shows.
  bool start(const std::string &text) {
    std::ofstream(dir_ + "/in.txt", std::ios::binary) << text;
    const std::string command = "env TERM=tmux-256color LANG=C.UTF-8 '" + std::string(EDPROG_BIN) +
                                "' '" + dir_ + "/in.txt' '" + dir_ + "/out.txt'";
    if (tmux_.run("new-session -d -s t -x 80 -y 25 \"" + command + "\"") != 0) return false;
    return tmux_.wait_for("Editor test");
  }
  void keys(const std::string &names) { tmux_.run("send-keys -t t " + names); }
  // Typed as it stands (the text holds no single quote).
  void literal(const std::string &text) { tmux_.run("send-keys -t t -l '" + text + "'"); }
  // Pasted from a tmux buffer: plain, line feeds sent as carriage returns as tmux does by
  // default; or bracketed, with the line ends left as they are in the text.
  void paste(const std::string &text, bool bracketed) {
    const std::string file = dir_ + "/paste.txt";
    std::ofstream(file, std::ios::binary) << text;
    tmux_.run("load-buffer -b p '" + file + "' \\; paste-buffer -b p -t t" +
              (bracketed ? " -p -r" : ""));
  }
  // The saved text once the editor has ended.
  std::string result() {
    EXPECT_TRUE(tmux_.wait_gone(1500)) << tmux_.capture(false);
    std::ifstream in(dir_ + "/out.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    std::stringstream s(tmux_.capture(false));
    for (std::string line; std::getline(s, line);) out.push_back(line);
    return out;
  }

  Tmux tmux_;
  TempDir scratch_{"edterm-"};
  std::string dir_;
};

const std::string paragraph =
    "This paragraph is typed at the end of the text and runs well past the right margin of "
    "the screen, so that the editor has to wrap it onto the next rows while the words keep "
    "coming, one after another, until it ends.";

TEST_F(EditorTerminal, TypeWrapMoveABlockAndSave) {
  ASSERT_TRUE(start("First line\nSecond line\nThird line\n")) << tmux_.capture(false);
  keys("C-End End Enter");
  literal(paragraph);
  ASSERT_TRUE(tmux_.wait_for("until it ends.", 250)) << tmux_.capture(false);
  // Ctrl-End showed the last line on the first text row (screen row 6); the paragraph
  // follows on three rows, broken at blanks (the terminal drops the blank that ends each
  // row) and never past the margin.
  const std::vector<std::string> screen = rows();
  ASSERT_GT(screen.size(), 9u);
  EXPECT_EQ(screen[6], "Third line");
  std::string shown;
  for (size_t r = 7; r < 10; ++r) {
    EXPECT_LE(screen[r].size(), 78u) << screen[r];
    shown += (shown.empty() ? "" : " ") + screen[r];
  }
  EXPECT_EQ(shown, paragraph) << tmux_.capture(false);
  // Mark the first two lines, cut them, and paste them after the paragraph.
  keys("C-Home M-a Down M-a M-c C-End M-p");
  ASSERT_TRUE(tmux_.wait_for("Second line")) << tmux_.capture(false);
  keys("M-s");
  EXPECT_EQ(result(), "Third line\n" + paragraph + "\n" + "First line\nSecond line\n");
}

std::string long_text() {
  std::string text;
  for (int i = 1; i <= 60; ++i)
    text += "Pasted line " + std::to_string(i) + " with some words to make it long enough.\n";
  return text;  // about 3,500 characters, far more than the terminal's key queue holds
}

TEST_F(EditorTerminal, APlainPasteArrivesWhole) {
  ASSERT_TRUE(start("")) << tmux_.capture(false);
  paste(long_text(), false);
  keys("M-s");
  EXPECT_EQ(result(), long_text() + "\n");
}

TEST_F(EditorTerminal, ABracketedPasteIsTextNotCommands) {
  ASSERT_TRUE(start("")) << tmux_.capture(false);
  // An escape sequence, Ctrl-Y (delete line) and Ctrl-K inside the text do nothing.
  const std::string text = "first \x1b[Aline\x19\n" + long_text() + "last\x0b line\r\n";
  paste(text, true);
  keys("M-s");
  EXPECT_EQ(result(), "first [Aline\n" + long_text() + "last line\n\n");
}

}  // namespace
