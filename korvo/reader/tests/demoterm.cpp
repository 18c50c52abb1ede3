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
