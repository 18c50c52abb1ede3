// Changing areas: each area read and written with its own user's lastread information
// (two users whose files stay apart, in *.MSG and Squish areas, through open_area and
// through the start-up scan), the box of an area that does not open, the exit status of
// the areas written to, and a whole run of the reader on the in-memory host.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "korvo/core/groups.h"
#include "korvo/config/loadcfg.h"
#include "korvo/core/options.h"
#include "korvo/core/switches.h"
#include "korvo/core/version.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/tests/msgdrv_fixture.h"
#include "korvo/msg/writemsg.h"
#include "korvo/platform/keys.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "korvo/reader/tests/readerfix.h"
#include "korvo/ui/events.h"

// A huge request must come back as null so that the wrappers' own failure path runs.
extern "C" __attribute__((used)) const char *__asan_default_options() {
  return "allocator_may_return_null=1";
}

namespace {

// Jo is the first user (lastread file "lastread", .sql entry 0), Kim the second ("kimread",
// entry 1); the KIM areas are Kim's through GroupSettings.
const char *const TWO_USERS =
    "Name \"Jo Sysop\" lastread 0\nName \"Kim Point\" kimread 1\nAddress 2:5020/1\n"
    "Group Jo JO*\nGroup Kim KIM*\nGroupSettings Kim 1 0\nSortAreas GT\n"
    "Fido e \"Jo msg\" ./jomsg JO.MSG\nSquish e \"Jo squish\" ./josq JO.SQ\n"
    "Fido e \"Kim msg\" ./kimmsg KIM.MSG\nSquish e \"Kim squish\" ./kimsq KIM.SQ\n";

std::string msg_lastread(unsigned current, unsigned lastread) { return le16(current) + le16(lastread); }
std::string sql(unsigned jo_uid, unsigned kim_uid) {
  std::string s;
  for (unsigned v : {jo_uid, kim_uid})
    s += std::string{static_cast<char>(v), 0, 0, 0};
  return s;
}

class AreasTest : public ReaderTest {
 protected:
  void write_bases() {
    for (const char *d : {"jomsg", "kimmsg"})
      for (int n = 1; n <= 5; ++n)
        dir.write(std::string(d) + "/" + std::to_string(n) + ".msg",
                  msg_file("Ivan", "All", "Message " + std::to_string(n), "text\r"));
    load_config_text(TWO_USERS);
    for (const char *tag : {"JO.SQ", "KIM.SQ"}) {
      reader_switches->word[SW_CURRENT_AREA] = area_index(tag);
      const MsgDriver *driver = current_driver();
      driver->scan_area(current_area());
      for (int n = 1; n <= 5; ++n) {
        MsgRec *m = new_record("Ivan", "All", ("Message " + std::to_string(n)).c_str());
        set_lines(m, {"text\n"});
        m->written = 1767600000u + static_cast<uint32_t>(n) * 60;
        ASSERT_EQ(write_message(m), 1);
        release_message(m);
      }
      driver->close_area();
      current_area()->flags &= static_cast<uint8_t>(~AREA_WRITTEN);
    }
    // Back on the first area of the list, as after loading.
    reader_switches->word[SW_CURRENT_AREA] = area_view[reader_switches->word[SW_VIEW_POSITION]];
    // Each user stands elsewhere in each area.
    spit(dir.path("jomsg/lastread"), msg_lastread(2, 2));
    spit(dir.path("jomsg/kimread"), msg_lastread(4, 4));
    spit(dir.path("kimmsg/lastread"), msg_lastread(1, 1));
    spit(dir.path("kimmsg/kimread"), msg_lastread(3, 3));
    spit(dir.path("josq.sql"), sql(2, 5));
    spit(dir.path("kimsq.sql"), sql(1, 3));
    std::remove((dir.path() + "/echotoss.log").c_str());
  }

  // The script of a whole run's start: mouse polls that see nothing (the DOS console's
  // opening takes one, as it reads where the pointer stands, which the OS/2 layer's does
  // not; the start-up scan one for each area, so that it finds no key waiting; the picker
  // the rest) around the start-up window's key.
  void script_start(std::function<void()> in_startup_window = nullptr) {
    if (!os2()) memhost_hold();
    if (in_startup_window) memhost_checkpoint(in_startup_window);
    memhost_keycode(KEY_ENTER);
    for (int i = 0; i < 14; ++i) memhost_hold();
  }
  // reader_main as the program runs it, in the scratch directory; its exit status.
  int run_reader_main() {
    free_configuration();
    std::memset(&reader_options, 0, sizeof reader_options);
    char arg0[] = "korvo";
    char *argv[] = {arg0, nullptr};
    testing::internal::CaptureStdout();
    int status = -1;
    std::string dry;
    try {
      status = reader_main(1, argv);
    } catch (const MemHostDry &e) {
      dry = e.what();
    }
    // The capture ends before a failure is reported: gtest reports on standard output.
    testing::internal::GetCapturedStdout();
    if (!dry.empty()) ADD_FAILURE() << dry;
    return status;
  }
};

INSTANTIATE_TEST_SUITE_P(Builds, AreasTest, BOTH_BUILDS, build_name);

TEST_P(AreasTest, EachAreaUsesItsOwnUsersLastread) {
  write_bases();
  screen_up();
  struct Step {
    const char *tag;
    const char *user;
    int current;    // where the area opens for its user
    int move_to;    // where the test leaves it
  } steps[] = {
      {"JO.MSG", "Jo Sysop", 2, 2},
      {"KIM.MSG", "Kim Point", 3, 5},
      {"JO.SQ", "Jo Sysop", 2, 2},
      {"KIM.SQ", "Kim Point", 3, 4},
      {"JO.MSG", "Jo Sysop", 2, 2},
  };
  for (const Step &s : steps) {
    AreaRec *area = open_tagged(s.tag);
    EXPECT_EQ(area->current, s.current) << s.tag;
    EXPECT_STREQ(reader_settings->word[SET_USER_NAME], s.user) << s.tag;
    area->current = s.move_to;
    leave_current_area();
  }
  // Kim's files took Kim's positions; Jo's stayed where they were.
  EXPECT_EQ(file("kimmsg/kimread"), msg_lastread(5, 5));
  EXPECT_EQ(file("kimmsg/lastread"), msg_lastread(1, 1));
  EXPECT_EQ(file("jomsg/kimread"), msg_lastread(4, 4));
  EXPECT_EQ(file("jomsg/lastread"), msg_lastread(2, 2));
  EXPECT_EQ(file("kimsq.sql"), sql(1, 4));
  EXPECT_EQ(file("josq.sql"), sql(2, 5));
}

TEST_P(AreasTest, TheScanCountsEachAreaForItsUser) {
  write_bases();
  screen_up();
  const int32_t current_before = reader_switches->word[SW_CURRENT_AREA];
  startup_scan(1);
  struct Expect {
    const char *tag;
    int lastread;
  } expected[] = {{"JO.MSG", 2}, {"KIM.MSG", 3}, {"JO.SQ", 2}, {"KIM.SQ", 3}};
  for (const Expect &e : expected) {
    const AreaRec &area = area_table[area_index(e.tag)];
    EXPECT_EQ(area.count, 5) << e.tag;
    EXPECT_EQ(area.lastread, e.lastread) << e.tag;
    EXPECT_TRUE(area.flags2 & AREA2_SCANNED) << e.tag;
    EXPECT_FALSE(area.open) << e.tag;
  }
  // Back on the area and user of before the scan.
  EXPECT_EQ(reader_switches->word[SW_CURRENT_AREA], current_before);
  EXPECT_STREQ(reader_settings->word[SET_USER_NAME], "Jo Sysop");
  EXPECT_STREQ(reader_settings->word[SET_LASTREAD], "lastread");
  EXPECT_EQ(reader_switches->word[SW_USER_OFFSET], 0);
}

// The read loop's scan command: every area counted, the current one opened again where
// its user left it, and with the status bar the counter shown there.
TEST_P(AreasTest, TheScanCommandOpensTheCurrentAreaAgain) {
  load_demo();
  screen_up();
  AreaRec *area = open_tagged("DEMO.ECHO");
  area->current = 3;
  scan_areas(1);
  EXPECT_TRUE(area->open);
  EXPECT_EQ(area->current, 3);
  EXPECT_EQ(area->count, 32);
  for (int i = 0; i < reader_switches->word[SW_AREA_COUNT]; ++i)
    EXPECT_TRUE(area_table[i].flags2 & AREA2_SCANNED) << area_table[i].tag;
  EXPECT_EQ(row(24, static_cast<int>(std::strlen(reader_version)) + 6, 19), "3 of 32 \xB3" + std::string(10, ' '));
}

TEST_P(AreasTest, AnAreaThatDoesNotOpenAsksWhatToDo) {
  // The base's folder cannot be made: a file stands where it would be.
  dir.write("blocker", "a file");
  load_config_text("Name \"Jo Sysop\"\nAddress 2:5020/1\nFido e Good ./good GOOD\n"
                   "Squish e Broken ./blocker/broken BROKEN\n");
  screen_up();
  int boxes = 0;
  std::string text;
  auto count_box = [&] {
    memhost_checkpoint([&] {
      for (int r = 0; r < 25; ++r) text += row(r);
      ++boxes;
    });
  };
  const int broken = area_index("BROKEN");
  // Retry: the box again; Cancel (Esc): the area stays current and closed.
  count_box();
  memhost_keycode(KEY_ENTER);
  count_box();
  memhost_keycode(KEY_ESC);
  open_area(0, view_line(broken), broken);
  EXPECT_EQ(boxes, 2);
  EXPECT_NE(text.find(" Error "), std::string::npos);
  EXPECT_NE(text.find("Error opening area;"), std::string::npos);
  EXPECT_NE(text.find("Retry"), std::string::npos);
  EXPECT_NE(text.find("New area"), std::string::npos);
  EXPECT_NE(text.find("Cancel"), std::string::npos);
  EXPECT_EQ(reader_switches->word[SW_CURRENT_AREA], broken);
  EXPECT_FALSE(current_area()->open);

  // New area: the chooser, whose choice is opened instead.
  std::string chooser;
  memhost_keycode(KEY_RIGHT);
  memhost_keycode(KEY_ENTER);
  memhost_checkpoint([&] { chooser = row(0, 0, 16); });
  memhost_keycode(KEY_HOME);
  memhost_keycode(KEY_ENTER);
  open_area(0, view_line(broken), broken);
  EXPECT_EQ(chooser, ">>Pic New Area: ");
  EXPECT_STREQ(current_area()->tag, "GOOD");
  EXPECT_TRUE(current_area()->open);
  EXPECT_EQ(reader_switches->word[SW_VIEW_POSITION], view_line(area_index("GOOD")));
}

TEST_P(AreasTest, ExitStatusOfTheAreasWrittenTo) {
  struct Case {
    const char *name;
    std::vector<const char *> written;
    int status;
  } cases[] = {
      {"nothing written", {}, 0},
      {"netmail and echomail", {"Net", "ECHO"}, 3},
      {"local only", {"Local"}, 16},
      {"the gateways (echo areas too)", {"UGATE", "NGATE"}, 2 | 4 | 8},
  };
  for (const Case &c : cases) {
    load_config_text("Name \"Jo Sysop\"\nAddress 2:5020/1\nFido m Net ./net\nFido e Echo ./echo ECHO\n"
                     "Fido l Local ./local\nFido eu U ./u UGATE\nFido en N ./n NGATE\n");
    screen_up();
    for (const char *tag : c.written) area_table[area_index(tag)].flags |= AREA_WRITTEN;
    reader_exit_status = 0;
    leave_reader(nullptr);
    EXPECT_EQ(reader_exit_status, c.status) << c.name;
  }
}

// Out of memory while an area is open: the area's lastread is saved, the screen given
// back, the report printed, and the process ends with 255, not 0.
TEST_P(AreasTest, OutOfMemoryShutsDownInOrderAndFails) {
  load_demo();
  screen_up();
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the report, on standard output, where the death test can read it
        AreaRec *area = open_tagged("DEMO.ECHO");
        area->current = 7;
        set_alloc_failure_hook(reader_out_of_memory);
        // More than any machine has: the wrapper's failure path.
        checked_malloc(static_cast<size_t>(1) << 62);
      },
      testing::ExitedWithCode(255),
      "\n\\*\\*\\* Memory allocation failure \\(out of memory\\)\n\\*\\*\\* Needed 4611686018427387904 "
      "\\(4000000000000000h\\) bytes\\.\n");
  EXPECT_EQ(file("squish/demo.sql"), sql(7, 0).substr(0, 4));
}

// In DirectList mode a resize seen by the read loop does not send the message list round
// for ever: the list's zero return leads back to the area picker.
int list_calls = 0;
int fake_message_list() { return ++list_calls == 1 ? 1 : 0; }

TEST_P(AreasTest, DirectListAfterAResizeGoesBackToThePicker) {
  load_demo("Switch DirectList on\n");
  const MessageListFn real_list = message_list_hook;
  message_list_hook = fake_message_list;
  list_calls = 0;
  script_start();
  memhost_text("demo");
  memhost_keycode(KEY_ENTER);
  memhost_resize(90, 30);  // seen by the read loop that the first list call leads to
  memhost_keycode(KEY_ESC);  // the picker again: leave
  memhost_keycode(KEY_ENTER);
  const int status = run_reader_main();
  message_list_hook = real_list;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(list_calls, 2);
  EXPECT_EQ(memhost_script_left(), 0u);
}

// In DirectList mode an area opens in the message list; Enter reads the chosen message,
// leaving it comes back to the list, and leaving the list to the picker.
TEST_P(AreasTest, DirectListOpensAnAreaInTheMessageList) {
  load_demo("Switch DirectList on\n");
  script_start();
  memhost_text("demo");
  memhost_keycode(KEY_ENTER);
  std::string list, message, again;
  memhost_checkpoint([&] { list = screen_dump(); });
  memhost_keycode(KEY_DOWN);
  memhost_keycode(KEY_ENTER);
  memhost_checkpoint([&] { message = screen_dump(); });
  memhost_keycode(KEY_ESC);  // the read loop: back to the list
  memhost_checkpoint([&] { again = screen_dump(); });
  memhost_keycode(KEY_ESC);  // the list: back to the picker
  memhost_keycode(KEY_ESC);  // the picker: leave
  memhost_keycode(KEY_ENTER);
  EXPECT_EQ(run_reader_main(), 0);
  EXPECT_NE(list.find("Msg═══From"), std::string::npos) << list;
  EXPECT_NE(list.find("     1  Ivan Petrov     All             Hello"), std::string::npos) << list;
  EXPECT_NE(message.find("Subj : Re: Hello"), std::string::npos) << message;
  EXPECT_NE(again.find("Msg═══From"), std::string::npos) << again;
  EXPECT_EQ(memhost_script_left(), 0u);
}

// The whole reader on the in-memory host: the start-up window, the scan, the picker, an
// area read and left, the question on leaving, and the exit status.
TEST_P(AreasTest, AWholeRun) {
  load_demo();
  std::string startup, picker, message;
  script_start([&] { startup = row(11) + row(13); });
  memhost_checkpoint([&] {
    for (int r = 0; r < 25; ++r) picker += row(r);
  });
  memhost_text("demo");
  memhost_keycode(KEY_ENTER);
  memhost_keycode(KEY_PGDN);
  memhost_checkpoint([&] { message = row(3); });
  memhost_keycode(KEY_ESC);
  memhost_keycode(KEY_ESC);
  memhost_keycode(KEY_ENTER);
  EXPECT_EQ(run_reader_main(), 0);
  EXPECT_NE(startup.find("Press a key to continue"), std::string::npos) << startup;
  EXPECT_NE(picker.find(">>Pick New Area:"), std::string::npos);
  EXPECT_NE(picker.find("Netmail"), std::string::npos) << picker;
  EXPECT_NE(picker.find("     4     3     1"), std::string::npos) << picker;
  EXPECT_EQ(message.substr(0, 14), " Subj : Hello ");
  EXPECT_EQ(memhost_script_left(), 0u);
  // Leaving the area saved where it stood: the first message of the Squish echo.
  EXPECT_EQ(file("squish/demo.sql"), sql(1, 0).substr(0, 4));
  EXPECT_EQ(main_window, nullptr);
}

}  // namespace
