/*
 * Runs the real programs in a tmux terminal, on a fresh copy of the demo tree for each test.
 * Nothing here starts a program: a test passes the string from command() to tmux itself, then
 * calls to_picker, enter_area and leave_reader in that order. Each of them waits for expected
 * text, so a key is not sent before its screen is up.
 */
#include "korvo/reader/tests/demoterm.h"

#include "korvo/reader/tests/readerfix.h"
#include "testsupport/files.h"

const ReaderProgram reader_programs[2] = {{"korvo", &korvo_words}, {"korvo2e", &korvo2_words}};

void DemoTerminal::SetUp() {
  if (!Tmux::available()) GTEST_SKIP() << "tmux is missing";
  tree = tmux.dir() + "/demo";
  std::string out;
  ASSERT_EQ(run_capture("cp -a '" + demo_tree() + "' '" + tree + "'", out), 0)
      << "the demo tree is missing: build the target korvo_demo_tree";
}

std::string DemoTerminal::program() const { return std::string(FTN_BIN_DIR "/") + GetParam().name; }

std::string DemoTerminal::command(const std::string &args) const {
  return "cd '" + tree + "' && env TERM=tmux-256color LANG=C.UTF-8 '" + program() + "' " + args;
}

std::string DemoTerminal::banner() const {
  return std::string(GetParam().words->program) + GetParam().words->banner_platform;
}

bool DemoTerminal::to_picker() {
  if (!tmux.wait_for("Press a key to continue")) return false;
  tmux.send("Enter");
  return tmux.wait_for(">>Pick New Area:");
}

bool DemoTerminal::enter_area(const char *typed, const char *shown) {
  tmux.send(typed, true);
  tmux.send("Enter");
  return tmux.wait_for(shown);
}

std::string DemoTerminal::line_with(const std::string &text) {
  const std::string screen = tmux.capture();
  const size_t at = screen.find(text);
  if (at == std::string::npos) return "";
  // On the top row rfind finds no newline, and npos + 1 wraps to 0, the start of the screen.
  const size_t start = screen.rfind('\n', at) + 1;
  return screen.substr(start, screen.find('\n', at) - start);
}

void DemoTerminal::leave_reader() {
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for(GetParam().words->exit_question)) << tmux.capture();
  tmux.send("Enter");
}
