// The reader screens' test fixture.
#include "korvo/reader/tests/reader_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "korvo/config/loadcfg.h"
#include "korvo/core/datetext.h"
#include "korvo/core/groups.h"
#include "korvo/core/switches.h"
#include "korvo/core/version.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/nodelist.h"
#include "korvo/ui/events.h"
#include "korvo/reader/display.h"
#include "korvo/reader/help.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "zbase/zbase.h"

namespace {

// 14:30:00 on 10 February 2026, local time: the time the status line shows.
time_t fixed_clock() {
  struct tm t {};
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 1 mean February 2026.
  t.tm_year = 126;
  t.tm_mon = 1;
  t.tm_mday = 10;
  t.tm_hour = 14;
  t.tm_min = 30;
  // A negative value lets mktime work out whether daylight saving time applies.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

}  // namespace

std::string demo_tree() { return FTN_BIN_DIR "/../demo/korvo"; }

void ReaderTest::SetUp() {
  UiTest::SetUp();
  char cwd[4096];
  // load() moves into the scratch directory, so the starting directory is kept for TearDown to
  // return to.
  old_cwd_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
  set_reader_clock(fixed_clock);
  ZbapiInfo info{};
  ZbapiStartup(&info);
  if (!reader_version) reader_version = make_reader_version();
  reader_state = READER_STAY;
  reader_exit_status = 0;
}

// The message and the current area are let go while the configuration they belong to is still
// loaded; free_configuration comes after them. A test that loaded nothing has no reader_switches,
// hence the check.
void ReaderTest::TearDown() {
  current_msg = discard_message(current_msg);
  if (reader_switches) leave_current_area();
  close_screen();
  help_close();
  free_configuration();
  reset_colours_and_flags();
  set_reader_clock(nullptr);
  // What a whole run installs for the screen goes again.
  load_screen_hooks = {nullptr, nullptr};
  set_alloc_failure_hook(nullptr);
  reader_dialogs = headless_dialogs;
  lookup_screen = headless_lookup_screen;
  set_key_filter(nullptr);
  ZbapiShutdown();
  if (chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_cwd_;
  UiTest::TearDown();
}

// Expects korvo.cfg to be in the scratch directory already, and moves there so that relative paths
// in it resolve. The previous configuration is freed first, which lets one test load several in
// turn.
void ReaderTest::load() {
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  free_configuration();
  reset_colours_and_flags();
  testing::internal::CaptureStdout();
  load_configuration("korvo.cfg", nullptr);
  testing::internal::GetCapturedStdout();
}

void ReaderTest::load_demo(const std::string &extra) {
  std::string out;
  ASSERT_EQ(run_capture("cp -a '" + demo_tree() + "/.' '" + dir.path() + "/'", out), 0)
      << "the demo tree is missing: build the target korvo_demo_tree";
  if (!extra.empty()) {
    // The text stands between single quotes in a shell command, so it must not contain one itself.
    // The %s format keeps its backslashes and percent signs as they are, and no newline is added.
    std::string cmd = "printf '%s' '" + extra + "' >> '" + dir.path() + "/korvo.cfg'";
    ASSERT_EQ(run_capture(cmd, out), 0);
  }
  load();
}

void ReaderTest::load_config_text(const std::string &text) {
  dir.write("korvo.cfg", text);
  load();
}

// Can be called again within a test: the old screen is closed first, and the layout is made only
// once the new size has been accepted.
void ReaderTest::screen_up(int cols, int rows) {
  close_screen();
  fresh(cols, rows);
  ASSERT_TRUE(check_screen_size());
  setup_reader_layout();
}

int ReaderTest::area_index(const std::string &tag) {
  for (int i = 0; i < reader_switches->word[SW_AREA_COUNT]; ++i)
    if (area_table[i].tag && tag == area_table[i].tag) return i;
  // The failure is recorded but the test goes on, with index 0 standing in for the missing area.
  ADD_FAILURE() << "no area " << tag;
  return 0;
}

// Positions in area_view differ from indexes in area_table, because separator lines take up places
// and a group filter can leave areas out.
int ReaderTest::view_line(int index) {
  for (int i = 0; i < reader_switches->word[SW_VIEW_LENGTH]; ++i)
    if (area_view[i] == index) return i;
  return -1;
}

AreaRec *ReaderTest::open_tagged(const std::string &tag) {
  const int index = area_index(tag);
  // open_area needs both positions of the area, its view line and its table index. The line is -1
  // if the current view does not show the area.
  open_area(0, view_line(index), index);
  apply_area_identity();
  return current_area();
}

std::string ReaderTest::row(int r, int col, int count) { return screen(r, col, count); }
