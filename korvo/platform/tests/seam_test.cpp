// The platform seam: every con_* name calls the installed table with its own arguments and
// hands its result back; nothing installed is a clear stop, not a crash.
#include "korvo/platform/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What the latest fake call received. Nothing clears it between calls, so each check must follow
// its own call directly.
struct Calls {
  std::string last;
  int row = 0, col = 0;
  const char *text = nullptr;
};
Calls calls;

// The fixed 11 matches neither argument of the call, so seeing it proves the result was passed
// back.
int fake_goto(int row, int col) {
  calls.last = "con_goto";
  calls.row = row;
  calls.col = col;
  return 11;
}
// Keeps the pointer itself and returns length, so the result also checks the fourth argument.
int fake_write_text(const char *text, int row, int col, int length) {
  calls.last = "con_write_text";
  calls.text = text;
  calls.row = row;
  calls.col = col;
  return length;
}
int fake_set_feature(const char *name, int value) {
  calls.last = name;
  return value + 1;
}
char *fake_drive_list() {
  calls.last = "drive_list";
  return nullptr;
}

TEST(PlatformSeam, NamesCallTheInstalledTable) {
  // Entries not set below stay null, so the test may call only the four it fills in.
  PlatformOps fake{};
  fake.name = "fake";
  fake.con_goto = fake_goto;
  fake.con_write_text = fake_write_text;
  fake.con_set_feature = fake_set_feature;
  fake.drive_list = fake_drive_list;
  set_platform_ops(&fake);
  EXPECT_EQ(platform_ops(), &fake);

  EXPECT_EQ(con_goto(3, 40), 11);
  EXPECT_EQ(calls.last, "con_goto");
  EXPECT_EQ(calls.row, 3);
  EXPECT_EQ(calls.col, 40);

  const char *text = "hello";
  EXPECT_EQ(con_write_text(text, 7, 2, 5), 5);
  EXPECT_EQ(calls.last, "con_write_text");
  // Compares addresses, not characters: the same pointer must arrive.
  EXPECT_EQ(calls.text, text);
  EXPECT_EQ(calls.row, 7);
  EXPECT_EQ(calls.col, 2);

  EXPECT_EQ(con_set_feature("highascii", 1), 2);
  EXPECT_EQ(calls.last, "highascii");
  EXPECT_EQ(drive_list(), nullptr);
  EXPECT_EQ(calls.last, "drive_list");
  // The table is a local variable, so it is uninstalled before it goes out of scope.
  set_platform_ops(nullptr);
}

TEST(PlatformSeamDeathTest, NothingInstalledStopsWithAMessage) {
  set_platform_ops(nullptr);
  // The call runs in a child process, whose error output must contain this text.
  EXPECT_DEATH(con_clear_eol(), "no platform layer installed");
}

}  // namespace
