// Erase, copy, move, forward and redirect from the screen, once per build over the demo
// tree: the questions and choosers they show, what arrives in the target and what stays
// behind, and the starting area current again afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "korvo/core/switches.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/readmsg.h"
#include "korvo/msg/writemsg.h"
#include "korvo/msg/tests/msgdrv_fixture.h"
#include "korvo/platform/keys.h"
#include "korvo/reader/maint.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "korvo/reader/picker.h"
#include "korvo/reader/tests/readerfix.h"
#include "zbase/sq_help.h"
#include "zbase/zbase.h"

namespace {

class MaintTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    load_demo();
    screen_up();
    install_screen_hooks();
  }
  AreaRec *open_at(const std::string &tag, int position) {
    AreaRec *area = open_tagged(tag);
    area->current = position;
    return area;
  }
  static void keys(std::initializer_list<int> codes) {
    for (int c : codes) memhost_keycode(c);
  }
  static void at(std::function<void()> check) { memhost_checkpoint(std::move(check)); }
  // The message at position of the area as stored, every control line kept; the area
  // given as back is current again afterwards.
  MsgRec *stored(const std::string &tag, uint32_t position, const std::string &back) {
    open_tagged(tag);
    MsgRec *m = read_quietly(position, true);
    open_tagged(back);
    return m;
  }
  // The messages of the area as its base counts them; DEMO.ECHO is current again.
  int count_of(const std::string &tag) {
    const int count = open_tagged(tag)->count;
    open_tagged("DEMO.ECHO");
    return count;
  }
};
INSTANTIATE_TEST_SUITE_P(Builds, MaintTest, BOTH_BUILDS, build_name);

std::string field(const char *text) { return text ? text : "(null)"; }

std::string joined(const MsgRec *m) {
  std::string text;
  for (const std::string &l : lines_of(m)) text += l;
  return text;
}

TEST_P(MaintTest, ErasingAsksThenMendsTheReplyChainAndKeepsThePosition) {
  // Netmail: [1] <- [2] <- [3], four messages.
  AreaRec *area = open_at("Netmail", 2);
  std::string question;
  at([&] { question = screen_dump(); });
  keys({KEY_ENTER});  // Yes
  erase_current();
  EXPECT_NE(question.find("Erase Message?"), std::string::npos) << question;
  ASSERT_EQ(area->count, 3);
  EXPECT_EQ(area->current, 2);
  EXPECT_EQ(current_msg, nullptr);
  MsgRec *parent = read_quietly(1, false);
  MsgRec *reply = read_quietly(2, false);  // the old third
  ASSERT_NE(parent, nullptr);
  ASSERT_NE(reply, nullptr);
  EXPECT_TRUE(std::all_of(std::begin(parent->replies), std::end(parent->replies), [](uint32_t r) { return r == 0; }))
      << "the parent lists no erased reply";
  EXPECT_EQ(reply->reply_to, 0u) << "the reply answers nothing that exists";
  release_message(parent);
  release_message(reply);

  // No keeps it; erasing the last leaves the new last current.
  area->current = 3;
  keys({KEY_TAB, KEY_ENTER});
  erase_current();
  EXPECT_EQ(area->count, 3);
  keys({KEY_ENTER});
  erase_current();
  EXPECT_EQ(area->count, 2);
  EXPECT_EQ(area->current, 2);

  // With Confirm off nothing is asked.
  reader_switches->word[SW_CONFIRM] = 0;
  erase_current();
  EXPECT_EQ(area->count, 1);
}

TEST_P(MaintTest, CopyAndMoveStoreTheMessageAsItIsInAnotherBaseType) {
  struct Case {
    const char *name;
    int (*command)(int);
    const char *title;
    int position, left_behind, arrived_at;
  } cases[] = {
      {"copy", copy_to_area, "Copy To Area", 2, 32, 6},
      {"move", move_to_area, "Move To Area", 3, 31, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AreaRec *demo = open_at("DEMO.ECHO", c.position);
    MsgRec *original = read_quietly(static_cast<uint32_t>(c.position), true);
    ASSERT_NE(original, nullptr);
    std::string chooser;
    at([&] { chooser = screen_dump(); });
    memhost_text("JAM E");
    keys({KEY_ENTER});
    EXPECT_EQ(c.command(-1), area_index("JAM.ECHO"));
    EXPECT_NE(chooser.find(c.title), std::string::npos) << chooser;
    EXPECT_EQ(reader_switches->word[SW_CURRENT_AREA], area_index("DEMO.ECHO"));
    EXPECT_EQ(demo->count, c.left_behind);
    EXPECT_EQ(demo->current, c.position);
    MsgRec *copy = stored("JAM.ECHO", static_cast<uint32_t>(c.arrived_at), "DEMO.ECHO");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(field(copy->subject), field(original->subject));
    EXPECT_EQ(field(copy->from), field(original->from));
    EXPECT_EQ(field(copy->message_id), field(original->message_id)) << "no new MSGID";
    EXPECT_EQ(field(copy->reply_id), field(original->reply_id));
    // Every line of the original, control lines included, in the order it had.
    EXPECT_EQ(lines_of(copy), lines_of(original)) << joined(copy);
    release_message(copy);
    release_message(original);
  }
}

TEST_P(MaintTest, LeavingTheChooserOrChoosingTheSameAreaChangesNothing) {
  AreaRec *demo = open_at("DEMO.ECHO", 3);
  const int start = reader_switches->word[SW_CURRENT_AREA];
  struct Case {
    const char *name;
    int (*command)(int);
  } cases[] = {{"copy", copy_to_area},
               {"move", move_to_area},
               {"forward", forward_to_area},
               {"redirect", redirect_to_area}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    area_choice_cancelled = 0;
    keys({KEY_ESC});
    EXPECT_EQ(c.command(-1), -1);
    EXPECT_EQ(area_choice_cancelled, 1);
    EXPECT_EQ(reader_switches->word[SW_CURRENT_AREA], start);
    EXPECT_TRUE(demo->open);
    EXPECT_EQ(demo->count, 32);
    EXPECT_EQ(demo->current, 3);
  }
  std::string notice;
  at([&] { notice = screen_dump(); });
  keys({KEY_ENTER});
  EXPECT_EQ(move_to_area(start), -1);
  EXPECT_NE(notice.find("The message is in that area already."), std::string::npos) << notice;
  EXPECT_EQ(demo->count, 32);
}

TEST_P(MaintTest, ForwardAndRedirectAskForTheRecipientInTheHeaderDialog) {
  struct Case {
    const char *name;
    int (*command)(int);
    const char *title;
    const char *from;
    const char *kept;  // how the original's own lines come through
  } cases[] = {
      // The original's tear and origin lines can no longer pass for the copy's own.
      {"forward", forward_to_area, "Forward To Area", "Demo Sysop", "-+- Tinker 1.2\n + Origin: Harbour Lights"},
      {"redirect", redirect_to_area, "Redirect To Area", "Ivan Petrov", "\x01MSGID: 2:5020/100 6a0f0001\n"},
  };
  int jam_count = 5;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    open_at("DEMO.ECHO", 1);
    MsgRec *original = read_quietly(1, true);
    ASSERT_NE(original, nullptr);
    std::string chooser;
    at([&] { chooser = screen_dump(); });
    memhost_text("JAM E");
    keys({KEY_ENTER});
    memhost_text("Olga Smirnova");
    keys({KEY_ENTER, KEY_ENTER, KEY_ENTER});  // the recipient, the subject, the attributes
    EXPECT_EQ(c.command(-1), area_index("JAM.ECHO"));
    EXPECT_NE(chooser.find(c.title), std::string::npos) << chooser;
    EXPECT_EQ(reader_switches->word[SW_CURRENT_AREA], area_index("DEMO.ECHO"));
    EXPECT_EQ(count_of("DEMO.ECHO"), 32) << "the original stays";
    ASSERT_EQ(count_of("JAM.ECHO"), ++jam_count);
    MsgRec *m = stored("JAM.ECHO", static_cast<uint32_t>(jam_count), "DEMO.ECHO");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(field(m->to), "Olga Smirnova");
    EXPECT_EQ(field(m->from), c.from);
    EXPECT_EQ(field(m->subject), "Hello");
    EXPECT_EQ(m->reply_to, 0u);
    EXPECT_NE(joined(m).find("Hello Olga!\n"), std::string::npos) << "the template's greeting\n" << joined(m);
    EXPECT_NE(joined(m).find(c.kept), std::string::npos) << joined(m);
    EXPECT_NE(joined(m).find("Hello everybody,"), std::string::npos) << joined(m);
    release_message(m);
    release_message(original);
  }

  // Esc in the header dialog and Yes to "Cancel?" store nothing.
  open_at("DEMO.ECHO", 1);
  memhost_text("JAM E");
  keys({KEY_ENTER, KEY_ESC, KEY_ENTER});
  EXPECT_EQ(forward_to_area(-1), -1);
  EXPECT_EQ(count_of("JAM.ECHO"), jam_count);
  EXPECT_EQ(reader_switches->word[SW_CURRENT_AREA], area_index("DEMO.ECHO"));
}

// The area list shows a message passed on into another area at once: the target's count
// grows without the target being opened again, by what its base really holds.
TEST_P(MaintTest, TheTargetIsCountedAtOnceInTheAreaList) {
  struct Case {
    const char *name;
    int (*command)(int);
    const char *target, *typed;
    long limit;  // a Squish base's message limit, 0 for none
    int grows;
  } cases[] = {
      {"forward into JAM", forward_to_area, "JAM.ECHO", "JAM E", 0, 1},
      {"redirect into Squish", redirect_to_area, "POINT.TALK", "Point", 0, 1},
      // At its limit the base drops its oldest message for the new one.
      {"forward into a full Squish base", forward_to_area, "POINT.TALK", "Point", 4, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int target = area_index(c.target);
    if (c.limit) {
      AreaHandle *base = OpenAreaOfType(area_table[target].path, AREAMODE_EXISTING, AREATYPE_SQUISH | AREATYPE_ECHO);
      ASSERT_NE(base, nullptr);
      ASSERT_EQ(SquishSetLimits(base, c.limit, 0, -1), 1);
      base->ops->ShutArea(base);
    }
    const int before = count_of(c.target);
    open_at("DEMO.ECHO", 1);
    memhost_text(c.typed);
    keys({KEY_ENTER});
    memhost_text("Olga Smirnova");
    keys({KEY_ENTER, KEY_ENTER, KEY_ENTER});
    ASSERT_EQ(c.command(-1), target);
    ASSERT_EQ(reader_switches->word[SW_CURRENT_AREA], area_index("DEMO.ECHO"));
    const AreaRec &area = area_table[target];
    EXPECT_EQ(area.count, before + c.grows);
    char **lines = nullptr;
    build_area_lines(&lines);
    char counters[32];
    std::snprintf(counters, sizeof counters, "%6d%6d%6d", area.count, area.count - area.lastread, area.lastread);
    const std::string line = lines[view_line(target)];
    free_area_lines(lines);
    EXPECT_NE(line.find(counters), std::string::npos) << line;
    EXPECT_EQ(count_of(c.target), area.count) << "what the base holds";
  }
}

// A carbon-copy line in a message from elsewhere is its author's, not the user's: passed
// on, it chooses no further areas.
TEST_P(MaintTest, CopyLinesOfTheOriginalChooseNoAreas) {
  dir.write("korvo.tpl", "@m\n");  // the text alone: its copy line stays the first
  AreaRec *demo = open_at("DEMO.ECHO", 1);
  MsgRec *o = message_with({"xc: POINT.TALK\n", "Text that names another area.\n"});
  o->from = checked_strdup("Olga Smirnova");
  o->to = checked_strdup("All");
  o->subject = checked_strdup("Crossposted?");
  o->state = MSGST_NEW | MSGST_RAW;
  o->origin = {2, 463, 68, 0, nullptr, ADDR_FTN};
  o->number = current_driver()->pos_to_number(static_cast<uint32_t>(demo->count)) + 1;
  ASSERT_EQ(write_message(o), 1);
  release_message(o);
  const int listing = demo->count;
  int jam_count = 5;
  for (int (*command)(int) : {forward_to_area, redirect_to_area}) {
    demo->current = listing;
    memhost_text("JAM E");
    keys({KEY_ENTER});
    memhost_text("Ivan Petrov");
    keys({KEY_ENTER, KEY_ENTER, KEY_ENTER});
    EXPECT_EQ(command(-1), area_index("JAM.ECHO"));
    EXPECT_EQ(count_of("JAM.ECHO"), ++jam_count);
    EXPECT_EQ(count_of("POINT.TALK"), 3);
  }
}

TEST_P(MaintTest, TheMoveMenuOffersTheFourCommands) {
  AreaRec *demo = open_at("DEMO.ECHO", 4);
  std::string menu, chooser;
  at([&] { menu = screen_dump(); });
  keys({KEY_DOWN, KEY_ENTER});  // Copy Message
  at([&] { chooser = screen_dump(); });
  memhost_text("JAM E");
  keys({KEY_ENTER});
  move_copy_menu();
  for (const char *item : {"Move Message", "Copy Message", "Redirect Message", "Forward Message"})
    EXPECT_NE(menu.find(item), std::string::npos) << item << "\n" << menu;
  EXPECT_NE(chooser.find("Copy To Area"), std::string::npos) << chooser;
  EXPECT_EQ(count_of("JAM.ECHO"), 6);
  EXPECT_EQ(demo->count, 32);
  EXPECT_EQ(reader_switches->word[SW_CURRENT_AREA], area_index("DEMO.ECHO"));
}

}  // namespace
