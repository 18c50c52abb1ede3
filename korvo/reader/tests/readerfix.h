// The reader's screen tests: the in-memory PC of the window-library tests with a scratch
// directory as the current one, fresh settings, and messages built from lines.
#pragma once
#include <string>
#include <vector>

#include "korvo/config/tests/cfgfixture.h"
#include "korvo/core/msgrec.h"
#include "korvo/ui/tests/fixture.h"

class ReaderScreenTest : public UiTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The file's bytes, or "<missing>".
  std::string file(const std::string &name) const;
  TempDir dir;
  std::string start_dir;
};

// A new record (freed with release_message) whose text lines are the given ones.
MsgRec *message_with(const std::vector<std::string> &lines);
// True when a row of the screen holds the text.
bool screen_holds(const std::string &text);
// The screen's rows, for failure messages.
std::string screen_dump();
