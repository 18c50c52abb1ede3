// Both builds of the reader on a real terminal under tmux, each on a scratch copy of the
// demo tree: the fixture of the whole-program tests.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "korvo/config/tests/cfgfixture.h"
#include "korvo/core/platwords.h"
#include "korvo/reader/tests/readerfix.h"
#include "testsupport/tmux.h"

struct Program {
  const char *name;  // in build/bin
  const PlatformWords *words;
};
inline const Program programs[] = {{"korvo", &korvo_words}, {"korvo2e", &korvo2_words}};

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
