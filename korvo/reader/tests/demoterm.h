// Both programs on a real terminal under tmux over a scratch copy of the demo tree, for
// the whole-program tests: a suite derives from DemoTerminal and is instantiated over
// reader_programs (INSTANTIATE_TEST_SUITE_P with READER_PROGRAMS).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "korvo/core/platwords.h"
#include "testsupport/casename.h"
#include "testsupport/tmux.h"

struct ReaderProgram {
  const char *name;  // in build/bin
  const PlatformWords *words;
};
extern const ReaderProgram reader_programs[2];
#define READER_PROGRAMS ::testing::ValuesIn(reader_programs), NamedBy<&ReaderProgram::name>()

class DemoTerminal : public ::testing::TestWithParam<ReaderProgram> {
 protected:
  // Skips without tmux; copies the demo tree into tmux's scratch directory.
  void SetUp() override;
  // The program's file, and the command line that runs it with args in the tree.
  std::string program() const;
  std::string command(const std::string &args = "") const;
  // The banner of the status bar: "korvo/dpmi-djgpp".
  std::string banner() const;
  // Past the start-up window to the area picker.
  bool to_picker();
  // From the area picker into an area by the text of its line, until shown is on screen.
  bool enter_area(const char *typed, const char *shown);
  // The screen line that holds the text, "" when none.
  std::string line_with(const std::string &text);
  // From the area picker out of the program, answering its question.
  void leave_reader();

  Tmux tmux;
  std::string tree;
};
