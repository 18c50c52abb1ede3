// A fresh emulated machine of the build under test on the in-memory host for each
// window-library test, drawn through a recording platform table that checks every screen
// write: inside a paint bracket, and with the mouse pointer hidden when the write covers it.
// Every suite runs once per build (INSTANTIATE_TEST_SUITE_P with BOTH_BUILDS).
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hostemu/memhost.h"
#include "korvo/core/records.h"
#include "korvo/platform/tests/builds.h"
#include "korvo/ui/ui.h"
#include "korvo/ui/uiplat.h"

struct PlatformWatch {
  int paint_depth = 0;
  int hide_depth = 0;
  int pointer_x = -1, pointer_y = -1;  // where the test says the pointer stands
  int unbracketed = 0;                 // writes outside begin/end paint
  int under_pointer = 0;               // writes over the pointer while it was shown
  int hides = 0;
  int pauses = 0;
  std::vector<int> pause_ms;
};
extern PlatformWatch watch;

class UiTest : public BuildTest {
 protected:
  void SetUp() override { fresh(80, 25); }
  void TearDown() override {
    EXPECT_EQ(watch.unbracketed, 0) << "screen writes outside a paint bracket";
    EXPECT_EQ(watch.under_pointer, 0) << "screen writes under a shown pointer";
    EXPECT_EQ(watch.paint_depth, 0);
    EXPECT_EQ(watch.hide_depth, 0);
    for (int i = 0; i < MACRO_SLOTS; ++i) key_macros[i] = nullptr;
    ui_platform = nullptr;
    BuildTest::TearDown();
  }
  void fresh(int cols, int rows) const;
  // What a quick click gives: DOS 251, 249, 253; OS/2 puts a drag code after the press and
  // after the click.
  std::vector<int> click_codes() const {
    return os2() ? std::vector<int>{251, 255, 249, 253, 255} : std::vector<int>{251, 249, 253};
  }
};
// Screen contents after a flush of the emulated screen to the host.
std::string screen(int row, int col, int count);
uint8_t attr_at(int row, int col);
uint8_t char_at(int row, int col);
MemCursor cursor();
// The screen as a string of cells (character | attribute << 8), for before/after checks.
std::vector<uint16_t> snapshot();
// Fills the screen with a pattern of characters and attributes.
void paint_pattern();
// Scripted mouse actions at a cell: a quick click, a press, a release.
void click(int x, int y);
void press(int x, int y);
void release(int x, int y);
void right_click(int x, int y);
// A look at the screen once the program has handled the mouse steps before it: a
// checkpoint right after a mouse step would run within the same input pass.
void check_after_mouse(std::function<void()> check);
