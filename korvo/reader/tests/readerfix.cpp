// The scratch directory, settings, configurations and message helpers of the reader's
// screen tests.
#include "korvo/reader/tests/readerfix.h"

#include <unistd.h>

#include <climits>
#include <ctime>

#include "hostemu/memhost.h"
#include "korvo/config/loadcfg.h"
#include "korvo/core/datetext.h"
#include "korvo/core/groups.h"
#include "korvo/core/switches.h"
#include "korvo/core/version.h"
#include "korvo/core/xalloc.h"
#include "korvo/editor/editor.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/nodelist.h"
#include "korvo/reader/display.h"
#include "korvo/reader/help.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "korvo/ui/events.h"
#include "testsupport/files.h"
#include "zbase/zbase.h"

// The working directory becomes the scratch directory, so relative names such as korvo.cfg resolve
// there. It is process-wide, hence the saved start directory that TearDown returns to.
void ReaderScreenTest::SetUp() {
  UiTest::SetUp();
  char here[PATH_MAX];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  start_dir = here;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  alloc_settings();
  reset_colours_and_flags();
}

void ReaderScreenTest::TearDown() {
  free_settings();
  EXPECT_EQ(chdir(start_dir.c_str()), 0);
  UiTest::TearDown();
}

std::string ReaderScreenTest::file(const std::string &name) const {
  // An absolute name is used as it stands. An empty one stays empty, so access fails on it and the
  // result is "<missing>".
  const std::string path = name.empty() || name[0] == '/' ? name : dir.path(name);
  if (access(path.c_str(), R_OK) != 0) return "<missing>";
  return slurp(path);
}

namespace {

// 14:30:00 on 10 February 2026, local time: the time the status line shows.
time_t fixed_clock() {
  struct tm t {};
  // tm_year counts from 1900 and tm_mon from 0, so 126 is 2026 and 1 is February.
  t.tm_year = 126;
  t.tm_mon = 1;
  t.tm_mday = 10;
  t.tm_hour = 14;
  t.tm_min = 30;
  // A negative value leaves it to mktime to work out whether daylight saving time applies.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

}  // namespace

std::string demo_tree() { return FTN_BIN_DIR "/../demo/korvo"; }

void ReaderTest::SetUp() {
  ReaderScreenTest::SetUp();
  set_reader_clock(fixed_clock);
  ZbapiInfo info{};
  ZbapiStartup(&info);
  // Made by the first test that needs it and kept, as TearDown does not clear it.
  if (!reader_version) reader_version = make_reader_version();
  reader_state = READER_STAY;
  reader_exit_status = 0;
}

void ReaderTest::TearDown() {
  // The message and the area are let go while the configuration is still loaded;
  // free_configuration comes after them.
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
  editor_hooks = default_editor_hooks;
  lookup_screen = headless_lookup_screen;
  set_key_filter(nullptr);
  ZbapiShutdown();
  ReaderScreenTest::TearDown();
}

// Dropping the previous configuration first lets one test load several times. What the loader
// prints to stdout is captured and thrown away.
void ReaderTest::load() {
  free_configuration();
  reset_colours_and_flags();
  testing::internal::CaptureStdout();
  load_configuration("korvo.cfg", nullptr);
  testing::internal::GetCapturedStdout();
}

void ReaderTest::load_demo(const std::string &extra) {
  std::string out;
  // The "/." after the source copies the tree's contents, so korvo.cfg lands directly in the
  // scratch directory and not one level down.
  ASSERT_EQ(run_capture("cp -a '" + demo_tree() + "/.' '" + dir.path() + "/'", out), 0)
      << "the demo tree is missing: build the target korvo_demo_tree";
  if (!extra.empty()) {
    const std::string config = dir.path("korvo.cfg");
    // The extra lines go after the demo's own, so the loader meets them last.
    ASSERT_TRUE(spit(config, slurp(config) + extra));
  }
  load();
}

void ReaderTest::load_config_text(const std::string &text) {
  dir.write("korvo.cfg", text);
  load();
}

void ReaderTest::screen_up(int cols, int rows) {
  close_screen();
  // The fresh machine's window library starts with shadows; the loaded Switch Shadows stays.
  const int shadows_off = no_window_shadows;
  fresh(cols, rows);
  no_window_shadows = shadows_off;
  ASSERT_TRUE(check_screen_size());
  setup_reader_layout();
}

// ADD_FAILURE does not stop the test: after an unknown tag the caller carries on with area 0.
// Entries without a tag are skipped before the comparison, which needs a non-null string.
int ReaderTest::area_index(const std::string &tag) {
  for (int i = 0; i < reader_switches->word[SW_AREA_COUNT]; ++i)
    if (area_table[i].tag && tag == area_table[i].tag) return i;
  ADD_FAILURE() << "no area " << tag;
  return 0;
}

int ReaderTest::view_line(int index) {
  for (int i = 0; i < reader_switches->word[SW_VIEW_LENGTH]; ++i)
    if (area_view[i] == index) return i;
  return -1;
}

AreaRec *ReaderTest::open_tagged(const std::string &tag) {
  const int index = area_index(tag);
  open_area(0, view_line(index), index);
  apply_area_identity();
  return current_area();
}

// The record starts zeroed, so an empty list leaves first_line null. Otherwise last moves along
// the chain while first_line keeps the first line added.
MsgRec *message_with(const std::vector<std::string> &lines) {
  MsgRec *m = static_cast<MsgRec *>(checked_calloc(1, sizeof(MsgRec)));
  TextLine *last = nullptr;
  for (const std::string &l : lines) {
    last = add_line_after(last, l.c_str());
    if (!m->first_line) m->first_line = last;
  }
  return m;
}

bool screen_holds(const std::string &text) {
  screen(0, 0, 1);  // brings the host up to date
  // Rows are searched one at a time, so text that wraps onto a second row is not found.
  for (int r = 0; r < memhost_rows(); ++r)
    if (memhost_row_text(r).find(text) != std::string::npos) return true;
  return false;
}

std::string screen_dump() { return memhost_dump(); }
