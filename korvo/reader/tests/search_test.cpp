// The searches on the in-memory host over the demo tree: where a keyword search starts and
// which way it walks, the hit shown with its line marked, Esc, the user's own mail in the
// current area, and the personal mail scan across the grouped area list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korvo/config/tests/cfgfixture.h"
#include "korvo/core/groups.h"
#include "korvo/core/strutil.h"
#include "korvo/core/switches.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/readmsg.h"
#include "korvo/platform/keys.h"
#include "korvo/reader/display.h"
#include "korvo/reader/search.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "korvo/reader/tests/readerfix.h"
#include "zbase/zbase.h"

namespace {

class SearchTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    reset_searches();
    load_demo();
    screen_up();
  }
  void TearDown() override {
    reset_searches();
    ReaderTest::TearDown();
  }
  // Types the text into the search dialog and runs the command.
  static void typed(void (*command)(), const std::string &text) {
    memhost_text(text.c_str());
    memhost_keycode(KEY_ENTER);
    command();
  }
  static void set_user(const char *name) {
    std::free(reader_settings->word[SET_USER_NAME]);
    reader_settings->word[SET_USER_NAME] = checked_strdup(name);
  }
  static std::string current_tag() { return current_area()->tag; }
};

INSTANTIATE_TEST_SUITE_P(Builds, SearchTest, BOTH_BUILDS, build_name);

// In DEMO.ECHO "topic 2" stands in the subjects of 10 and 11, "topic" in those of 8 to 32,
// "hello" in 1 and 2 and nowhere before.
struct StartCase {
  const char *name;
  const char *before;  // searched for first (from message 1), "" for nothing
  int32_t current, last_hit;
  bool backwards;
  const char *text;
  int32_t expect;  // the current message afterwards
  bool hit;        // else the message is left for the read loop to read again
};

TEST_P(SearchTest, StartRules) {
  const StartCase cases[] = {
      {"new text from an earlier message", "", 1, 0, false, "topic 2", 10, true},
      {"new text starts at the current message", "", 10, 0, false, "topic 2", 10, true},
      {"repeated from its hit goes on after it, case ignored", "topic 2", 10, 10, false, "TOPIC 2", 11, true},
      {"repeated from the last hit finds nothing more", "topic 2", 11, 11, false, "topic 2", 11, false},
      {"away from the last hit starts at the current message", "topic 2", 11, 10, false, "topic 2", 11, true},
      {"another text starts at the current message", "topic 2", 10, 10, false, "topic", 10, true},
      {"after previous it goes backwards", "topic 2", 11, 11, true, "topic 2", 10, true},
      {"backwards it reaches message 1", "hello", 2, 2, true, "hello", 1, true},
      {"backwards it stops at message 1", "hello", 1, 1, true, "hello", 1, false},
      {"backwards from a hit at the last message it moves on", "topic", 32, 32, true, "topic", 31, true},
      {"a new text backwards starts at the current message", "", 11, 0, true, "topic 2", 11, true},
  };
  for (void (*command)() : {cmd_hdrsearch, cmd_search}) {
    for (const StartCase &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (command == cmd_search ? " (text)" : " (header)"));
      reset_searches();
      AreaRec *area = open_tagged("DEMO.ECHO");
      if (*c.before) {
        area->current = 1;
        typed(command, c.before);
      }
      area->current = c.current;
      last_hit_position = c.last_hit;
      search_backwards = c.backwards;
      typed(command, c.text);
      EXPECT_EQ(area->current, c.expect);
      EXPECT_EQ(mark_on_read, 1);
      EXPECT_EQ(current_msg != nullptr, c.hit);
      if (c.hit) {
        EXPECT_EQ(shown_position, area->current);
      }
      EXPECT_EQ(last_hit_position, c.expect);
      current_msg = discard_message(current_msg);
    }
  }
}

TEST_P(SearchTest, TextHitIsShownFromItsLineMarked) {
  AreaRec *area = open_tagged("DEMO.ECHO");
  typed(cmd_hdrsearch, "promised");  // it stands in the text of message 4 alone
  EXPECT_EQ(area->current, 1);
  EXPECT_EQ(current_msg, nullptr) << "nothing found: the read loop reads the message again";
  EXPECT_EQ(last_hit_position, 0);

  typed(cmd_search, "PROMISED");
  EXPECT_EQ(area->current, 4);
  ASSERT_NE(current_msg, nullptr);
  EXPECT_EQ(row(TEXT_FIRST_ROW, 0, 45), "Here is the small file I promised, uuencoded:") << screen_dump();
  EXPECT_EQ(attr_at(TEXT_FIRST_ROW, 0), colour_of(COL_MAIN_BLOCK));
  EXPECT_EQ(attr_at(TEXT_FIRST_ROW + 2, 0) == colour_of(COL_MAIN_BLOCK), false);
  EXPECT_NE(row(3).find("A small file, uuencoded"), std::string::npos) << screen_dump();
  EXPECT_EQ(top_line->flags & LINE_BLOCK, LINE_BLOCK);
}

TEST_P(SearchTest, HitsToTheUserAreMarkedReceivedOnlyByHeaderSearches) {
  // Message 7 is to the demo user; both searches find "new point" in its text or subject.
  AreaRec *area = open_tagged("DEMO.ECHO");
  typed(cmd_search, "like the new point");
  ASSERT_EQ(area->current, 7);
  ASSERT_NE(current_msg, nullptr);
  EXPECT_EQ(current_msg->attributes & MSG_RECEIVED, 0u) << "the message read by the text search";
  area->current = 1;
  typed(cmd_hdrsearch, "question for the demo");
  ASSERT_EQ(area->current, 7);
  ASSERT_NE(current_msg, nullptr);
  EXPECT_NE(current_msg->attributes & MSG_RECEIVED, 0u) << "read in full as the read loop would";
}

TEST_P(SearchTest, EscStopsTheWalkAndCancelChangesNothing) {
  AreaRec *area = open_tagged("DEMO.ECHO");
  memhost_text("topic 9");
  memhost_keycode(KEY_ENTER);
  memhost_keycode(KEY_ESC);  // waiting as the walk starts
  cmd_search();
  EXPECT_EQ(area->current, 1);
  EXPECT_EQ(mark_on_read, 1);
  EXPECT_EQ(current_msg, nullptr);
  EXPECT_EQ(memhost_script_left(), 0u);

  current_msg = read_message(1);
  memhost_text("topic 9");
  memhost_keycode(KEY_ESC);  // the dialog cancelled
  cmd_search();
  EXPECT_NE(current_msg, nullptr) << "nothing happens";
  EXPECT_EQ(area->current, 1);
}

TEST_P(SearchTest, CurrentAreaMailOfTheUser) {
  AreaRec *area = open_tagged("Netmail");  // 1 and 3 are to the demo user
  ASSERT_EQ(area->current, 1);
  cmd_cur_pmail();
  EXPECT_EQ(area->current, 3);
  EXPECT_EQ(shown_position, 3);
  cmd_cur_pmail();  // nothing after 3
  EXPECT_EQ(area->current, 3);
  EXPECT_EQ(mark_on_read, 1);

  set_user("");
  area->current = 1;
  current_msg = read_message(1);
  cmd_cur_pmail();
  EXPECT_EQ(area->current, 1);
  EXPECT_NE(current_msg, nullptr) << "an empty user name does nothing";
  EXPECT_EQ(memhost_script_left(), 0u);
}

// The demo's list: Mail, Local and Echo groups, each behind its separator line.
TEST_P(SearchTest, PersonalMailRunAcrossAreas) {
  ASSERT_GE(reader_switches->word[SW_GROUP_SEPARATORS], 1);
  const int32_t length = reader_switches->word[SW_VIEW_LENGTH];
  int separators = 0;
  for (int32_t i = 0; i < length; ++i) separators += area_view[i] < 0;
  ASSERT_GE(separators, 3);

  open_area_at(reader_switches->word[SW_VIEW_POSITION]);
  apply_area_identity();
  const int32_t start_line = reader_switches->word[SW_VIEW_POSITION];
  const std::string start_tag = current_tag();
  ASSERT_EQ(start_tag, "BAD_MSGS");
  // Every stop of the run, in list order after the start and wrapping, each an area line.
  std::vector<std::string> stops;
  for (int call = 0; call < 40; ++call) {
    cmd_pmail();
    if (pmail_running == -1) break;
    const int32_t line = reader_switches->word[SW_VIEW_POSITION];
    EXPECT_GE(area_view[line], 0) << "stopped on a separator";
    ASSERT_NE(current_msg, nullptr);
    EXPECT_EQ(current_area()->current, shown_position);
    stops.push_back(current_tag() + " " + std::to_string(current_area()->current));
  }
  const std::vector<std::string> expected = {
      "Netmail 3",     // its lastread is 1: the walk goes on after it
      "JAM local 1",   // nothing read there yet: its first message counts
      "JAM local 2",   "DEMO.ECHO 7", "JAM.ECHO 4", "POINT.TALK 2",
  };
  EXPECT_EQ(stops, expected) << screen_dump();
  EXPECT_EQ(pmail_running, -1);
  EXPECT_EQ(reader_switches->word[SW_VIEW_POSITION], start_line);
  EXPECT_EQ(current_tag(), start_tag);
  EXPECT_EQ(mark_on_read, 1);

  // Nobody else has mail: one call goes round the list and ends where it began.
  set_user("Nobody At All");
  const int32_t other = reader_switches->word[SW_VIEW_LENGTH] - 1;
  open_area_at(other);
  apply_area_identity();
  const std::string other_tag = current_tag();
  cmd_pmail();
  EXPECT_EQ(pmail_running, -1);
  EXPECT_EQ(reader_switches->word[SW_VIEW_POSITION], other);
  EXPECT_EQ(current_tag(), other_tag);
  EXPECT_EQ(current_msg, nullptr);
}

// A text search tests the bytes stored for a message before it reads it; what reading
// makes of those bytes must still be found: a word joined across a dropped soft carriage
// return or line feed, one that a charset table makes, one in a header field.
class StoredBytesSearch : public ReaderTest {
 protected:
  void write_area(const std::vector<std::string> &texts) {
    AreaHandle *a = OpenAreaOfType(dir.path("sq/area").c_str(), AREAMODE_CREATE, AREATYPE_SQUISH | AREATYPE_ECHO);
    ASSERT_NE(a, nullptr);
    for (size_t i = 0; i < texts.size(); ++i) {
      MsgHeader h{};
      std::strcpy(h.from, "Ivan");
      std::strcpy(h.to, "All");
      std::snprintf(h.subject, sizeof h.subject, "Message %zu", i + 1);
      const char *ctrl = "\1MSGID: 2:5020/1 1\1CHRS: KOI8-R 2";
      MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
      ASSERT_NE(m, nullptr);
      const auto size = static_cast<uint32_t>(texts[i].size());
      ASSERT_EQ(a->ops->WriteMsg(m, 0, &h, texts[i].data(), size, size, static_cast<uint32_t>(std::strlen(ctrl)), ctrl), 0);
      a->ops->ReleaseMsg(m);
    }
    ASSERT_EQ(a->ops->ShutArea(a), 0);
  }
};

INSTANTIATE_TEST_SUITE_P(Builds, StoredBytesSearch, BOTH_BUILDS, build_name);

TEST_P(StoredBytesSearch, WhatReadingMakesIsFound) {
  dir.write("readmaps.dat", map_file("IBMPC", {{"KOI8-R", "IBMPC", 2, {{0xC1, 1, 'a'}}}}));
  dir.write("writmaps.dat", map_file("IBMPC", {{"IBMPC", "KOI8-R", 2, {}}, {"IBMPC", "ASCII", 2, {}}}, false));
  write_area({"Nothing here.\r", "A soft return: prom\x8dised.\r", "A line feed: tele\nconference.\r",
              "Made by the table: c\xc1" "fe.\r", "Plain: promised, teleconference, cafe.\r"});
  load_config_text("Name \"Jo Sysop\"\nAddress 2:5020/1\nSquish e Area ./sq/area AREA\n");
  screen_up();
  open_tagged("AREA");
  struct {
    const char *pattern;
    int32_t hit;
  } cases[] = {{"promised", 2}, {"teleconference", 3}, {"CAFE", 4}, {"plain:", 5}, {"message 3", 3}, {"absent", 0}};
  for (const auto &c : cases) {
    search_set_pattern(c.pattern);
    const SearchHit hit = search_area(SEARCH_TEXT, 1, false, nullptr, nullptr);
    EXPECT_EQ(hit.position, c.hit) << c.pattern;
    if (hit.message) release_message(hit.message);
  }
}

}  // namespace
