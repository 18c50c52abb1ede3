// The reader's screens on the in-memory host: a configuration loaded from a scratch
// directory (a copy of the demo tree, or files a test writes), the screen laid out, and
// helpers to read rows and to open areas.
#pragma once
#include <string>

#include "korvo/config/tests/cfgfixture.h"
#include "korvo/core/records.h"
#include "korvo/ui/tests/fixture.h"

// The demo tree that the build generates (build/demo/korvo).
std::string demo_tree();

class ReaderTest : public UiTest {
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
  std::string row(int r, int col = 0, int count = -1);

  ScratchDir dir;

 private:
  void load();
  std::string old_cwd_;
};
