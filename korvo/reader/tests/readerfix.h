// The reader's screen tests: the in-memory PC of the window-library tests with a scratch
// directory as the current one and fresh settings (ReaderScreenTest), or with a whole
// configuration loaded there, a copy of the demo tree or files a test writes, and the
// reader's screen laid out (ReaderTest); messages built from lines.
#pragma once
#include <string>
#include <vector>

#include "korvo/config/tests/cfgfixture.h"
#include "korvo/core/msgrec.h"
#include "korvo/core/records.h"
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

// The demo tree that the build generates (build/demo/korvo).
std::string demo_tree();

class ReaderTest : public ReaderScreenTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Copies the demo tree into the scratch directory and loads its korvo.cfg, with the
  // extra configuration lines appended.
  void load_demo(const std::string &extra = "");
  // Writes korvo.cfg into the scratch directory and loads it.
  void load_config_text(const std::string &text);
  // The screen of cols x rows with the reader's layout, as check_screen_size leaves it.
  void screen_up(int cols = 80, int rows = 25);
  // The index of the area with this tag (the test fails without one).
  int area_index(const std::string &tag);
  // The line of area_view that holds the area, -1 when none.
  int view_line(int index);
  // Opens the area as the area loop does.
  AreaRec *open_tagged(const std::string &tag);
  // A row of the screen as text (code page 437 bytes).
  std::string row(int r, int col = 0, int count = -1) { return screen(r, col, count); }

 private:
  void load();
};

// A new record (freed with release_message) whose text lines are the given ones.
MsgRec *message_with(const std::vector<std::string> &lines);
// True when a row of the screen holds the text.
bool screen_holds(const std::string &text);
// The screen's rows, for failure messages.
std::string screen_dump();
