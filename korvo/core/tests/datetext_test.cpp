// Message dates under two time zones with an injected clock, the reader's printed date
// forms, name cuts and the template tokens.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

#include "korvo/core/datetext.h"
#include "korvo/core/records.h"
#include "korvo/core/xalloc.h"

namespace {

// Tests date parsing, date printing and template expansion with a fixed present and a chosen time
// zone. fake_clock returns this variable and is installed by the Dates fixture, so a test moves
// the present by assigning to it. The zone is set through the TZ environment variable, which
// affects the whole process, so TearDown removes it again. Tokens extends Dates with areas, a user
// name and two messages for the template tests.
time_t fake_now = 0;
time_t fake_clock() { return fake_now; }

// The zone without tzdata rules of its own: central Europe with its summer time.
constexpr const char *CET = "CET-1CEST,M3.5.0,M10.5.0/3";

class Dates : public ::testing::Test {
 protected:
  void SetUp() override {
    // The previous clock is kept so that TearDown can put it back for tests outside this fixture.
    old_clock_ = set_reader_clock(fake_clock);
    fake_now = 1780272000;  // 2026-06-01 00:00:00 UTC
    zone("UTC0");
  }
  void TearDown() override {
    set_reader_clock(old_clock_);
    unsetenv("TZ");
    tzset();
  }
  // tzset makes the C library take up the new TZ value; without it a conversion could still use
  // the previous zone's rules.
  static void zone(const char *tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  ReaderClock old_clock_ = nullptr;
};

// Texts are read as local time: noon on 1 January 1999 is 915192000 in UTC and 3600 less in CET. A
// leading weekday is skipped without a check, as that day was a Friday and "Mon" gives the same
// time. The dashed form is month, day, year. A text without hours and minutes gives 0.
TEST_F(Dates, ParsesBothFormsInTwoZones) {
  struct {
    const char *tz, *text;
    time_t want;
  } cases[] = {
      {"UTC0", "01 Jan 99  12:00:00", 915192000},
      {"UTC0", "Mon 01 Jan 99 12:00", 915192000},
      {"UTC0", "Fri  1 Jan 99 12:00", 915192000},
      {"UTC0", "01 jan 99 12:00", 915192000},
      {"UTC0", "01 Xyz 99 12:00", 917870400},  // an unknown month is February
      {"UTC0", "12-31-98 23:59", 915148740},
      {"UTC0", "01 Jan 2024 08:30:15", 1704097815},
      {"UTC0", "01 Jan 99", 0},
      {"UTC0", "01 Jan 99 12", 0},
      {"UTC0", "Mon", 0},
      {"UTC0", "", 0},
      {CET, "01 Jan 99  12:00:00", 915188400},
      {CET, "01 Jul 24 12:00:00", 1719828000},  // summer time by the C library
      {CET, "12-31-98 23:59", 915148740 - 3600},
  };
  for (const auto &c : cases) {
    zone(c.tz);
    EXPECT_EQ(c.want, parse_msg_date(c.text)) << c.tz << " " << c.text;
  }
  EXPECT_EQ(0, parse_msg_date(nullptr));
}

// The century is picked by distance from the present. Seen from 2048, 1999 is 49 years back and
// stays; from 2049 it is 50 years back and becomes 2099. The window applies to four-digit years as
// well.
TEST_F(Dates, TwoDigitYearsFollowTheClock) {
  struct {
    time_t now;
    const char *text;
    time_t want;
  } cases[] = {
      {2474582400, "01 Jan 99 12:00:00", 915192000},   // 2048: still 1999
      {2506118400, "01 Jan 99 12:00:00", 4070952000},  // 2049: 2099
      {946684800, "01 Jan 99 12:00:00", 915192000},    // 2000
      {2506118400, "01 Jan 1999 12:00:00", 4070952000},  // moved by whole centuries too
  };
  for (const auto &c : cases) {
    fake_now = c.now;
    EXPECT_EQ(c.want, parse_msg_date(c.text)) << c.now << " " << c.text;
  }
}

// LLONG_MAX seconds lead to a year that does not fit the C library's broken-down time, so the
// conversion fails and time 0 is printed instead. That row uses UTC0, where time 0 is midnight.
TEST_F(Dates, PrintsTheReaderFormsAndFallsBackTo1970) {
  struct {
    const char *tz;
    time_t time;
    const char *iso, *long_form, *fts, *short_form;
  } cases[] = {
      {"UTC0", 1709647629, "2024-03-05 14:07:09", "Tue Mar 05 2024 14:07:09",
       "05 Mar 24  14:07:09", "Mar 05 14:07"},
      {CET, 1709647629, "2024-03-05 15:07:09", "Tue Mar 05 2024 15:07:09",
       "05 Mar 24  15:07:09", "Mar 05 15:07"},
      {CET, 1719828000, "2024-07-01 12:00:00", "Mon Jul 01 2024 12:00:00",
       "01 Jul 24  12:00:00", "Jul 01 12:00"},
      {"UTC0", LLONG_MAX, "1970-01-01 00:00:00", "Thu Jan 01 1970 00:00:00",
       "01 Jan 70  00:00:00", "Jan 01 00:00"},
  };
  for (const auto &c : cases) {
    zone(c.tz);
    EXPECT_STREQ(c.iso, format_iso_date(c.time));
    EXPECT_STREQ(c.long_form, format_long_date(c.time));
    EXPECT_STREQ(c.fts, format_fts_date(c.time));
    EXPECT_STREQ(c.short_form, format_short_date(c.time));
  }
}

TEST_F(Dates, FtsTextReadsBackInBothZones) {
  for (const char *tz : {"UTC0", CET})
    for (time_t t : {915192000L, 1709647629L, 1719828000L, 1797885000L}) {
      zone(tz);
      // The text holds neither zone nor century. It reads back only because both calls run in the
      // same zone and the clock, set to 2026, places the two-digit years.
      EXPECT_EQ(t, parse_msg_date(format_fts_date(t))) << tz << " " << t;
    }
}

// A name of one word serves as both first name and rest. The rest starts after the first blank, so
// "Joe van Random" gives "van Random".
TEST(NameCuts, FirstAndRest) {
  struct {
    const char *name, *first, *rest;
  } cases[] = {
      {"Joe Random", "Joe", "Random"},
      {"Joe", "Joe", "Joe"},
      {"Joe van Random", "Joe", "van Random"},
      {nullptr, "", ""},
      {"", "", ""},
  };
  for (const auto &c : cases) {
    EXPECT_STREQ(c.first, first_name(c.name));
    EXPECT_STREQ(c.rest, rest_of_name(c.name));
  }
  const std::string long_name = std::string(50, 'a') + " " + std::string(50, 'b');
  // Each part is cut to 39 characters on its own. The rest is still found after the blank at
  // position 50, beyond the cut of the first name.
  EXPECT_EQ(std::string(39, 'a'), first_name(long_name.c_str()));
  EXPECT_EQ(std::string(39, 'b'), rest_of_name(long_name.c_str()));
}

// A reader with two areas (the second current), a user, an answered message and a reply.
class Tokens : public Dates {
 protected:
  void SetUp() override {
    Dates::SetUp();
    // Must follow Dates::SetUp, which sets the clock to June.
    fake_now = 1797885000;  // Mon 2026-12-21 20:30:00 UTC
    alloc_settings();
    reader_settings->word[SET_USER_NAME] = checked_strdup("Sam User");
    area_table = static_cast<AreaRec *>(checked_calloc(2, sizeof(AreaRec)));
    area_table[0].tag = checked_strdup("NET.MAIL");
    area_table[0].address = {2, 9990, 1, 0, nullptr, ADDR_FTN};
    area_table[1].tag = checked_strdup("LOCAL.ECHO");
    // Only this area has a domain, so the tests can tell its address from the same numbers in the
    // messages.
    area_table[1].address = {2, 9990, 1, 5, checked_strdup("fidonet"), ADDR_FTN};
    reader_switches->word[SW_AREA_COUNT] = 2;
    reader_switches->word[SW_CURRENT_AREA] = 1;
    // The message texts are literals: expansion may only read them, and TearDown does not free
    // them.
    answered_.from = const_cast<char *>("Joe Random");
    answered_.to = const_cast<char *>("Ann Other");
    answered_.subject = const_cast<char *>("Hello");
    answered_.origin = {1, 2, 3, 0, nullptr, ADDR_FTN};
    answered_.destination = {2, 9990, 1, 5, nullptr, ADDR_FTN};
    answered_.written = 1709647629;  // Tue 2024-03-05 14:07:09 UTC
    reply_.from = const_cast<char *>("Sam User");
    reply_.to = const_cast<char *>("Joe Random");
    reply_.subject = const_cast<char *>("Re: Hello");
    reply_.origin = {2, 9990, 1, 5, nullptr, ADDR_FTN};
    reply_.destination = {1, 2, 3, 0, nullptr, ADDR_FTN};
  }
  void TearDown() override {
    for (int i = 0; i < 2; i++) {
      std::free(area_table[i].tag);
      std::free(area_table[i].address.domain);
    }
    std::free(area_table);
    area_table = nullptr;
    free_settings();
    // Runs last, undoing the base fixture's clock and zone after the reader state is gone.
    Dates::TearDown();
  }
  // Expands one line for the reply. The area argument is separate from the current area: the
  // default 0 is NET.MAIL, while LOCAL.ECHO at index 1 is current. A null result becomes "(null)",
  // so it can be told from an empty text.
  std::string expand(const char *line, bool with_answered = true, int area = 0,
                     const char *const *weekdays = nullptr, const char *const *months = nullptr) {
    char *text = expand_attrib_line(&reply_, with_answered ? &answered_ : nullptr, area, line,
                                    weekdays, months);
    std::string result = text ? text : "(null)";
    std::free(text);
    return result;
  }
  MsgRec answered_{};
  MsgRec reply_{};
};

// Tokens about the answered message expand to nothing when there is none, while those about the
// present, the reply, the user and the areas keep their value. For example "%yms" gives 24 from
// the answered message and "%yno" gives 26 from the clock.
TEST_F(Tokens, EveryTokenWithAndWithoutTheAnsweredMessage) {
  struct {
    const char *token, *with, *without;
  } cases[] = {
      {"yms", "24", ""},          {"yno", "26", "26"},
      {"mms", "Mar", ""},         {"mno", "Dec", "Dec"},
      {"dms", "05", ""},          {"dno", "21", "21"},
      {"wms", "Tue", ""},         {"wno", "Mon", "Mon"},
      {"tnm", "14:07", ""},       {"tnn", "20:30", "20:30"},
      {"tam", "Tue Mar 05 2024 14:07:09", ""},
      {"tan", "Mon Dec 21 2026 20:30:00", "Mon Dec 21 2026 20:30:00"},
      {"ofn", "Joe Random", ""},  {"off", "Joe", ""},
      {"otn", "Ann Other", ""},   {"otf", "Ann", ""},
      {"osu", "Hello", ""},       {"ooa", "1:2/3", ""},
      {"oda", "2:9990/1.5", ""},  {"fna", "Sam User", "Sam User"},
      {"ffn", "Sam", "Sam"},      {"fad", "2:9990/1.5", "2:9990/1.5"},
      {"tna", "Joe Random", "Joe Random"}, {"tfn", "Joe", "Joe"},
      {"tad", "1:2/3", "1:2/3"},  {"sub", "Re: Hello", "Re: Hello"},
      {"una", "Sam User", "Sam User"}, {"ufn", "Sam", "Sam"},
      {"uad", "2:9990/1.5@fidonet", "2:9990/1.5@fidonet"},
      {"ceh", "LOCAL.ECHO", "LOCAL.ECHO"}, {"oeh", "NET.MAIL", "NET.MAIL"},
      {"ims", "2024-03-05", ""},  {"ino", "2026-12-21", "2026-12-21"},
      {"cms", "2024", ""},        {"cno", "2026", "2026"},
  };
  for (const auto &c : cases) {
    // The angle brackets show that an empty expansion removes the token and nothing around it.
    const std::string line = std::string("<%") + c.token + ">";
    EXPECT_EQ(std::string("<") + c.with + ">", expand(line.c_str())) << c.token;
    EXPECT_EQ(std::string("<") + c.without + ">", expand(line.c_str(), false)) << c.token;
  }
  // An area index outside the table, below or above, gives an empty name.
  EXPECT_EQ("<>", expand("<%oeh>", true, -1));
  EXPECT_EQ("<>", expand("<%oeh>", true, 7));
}

// Token names ignore case. Unknown tokens vanish whole, and so do cut-off ones at the end of the
// line. In "%%%_%" the pairs give a percent sign and a blank, and the last sign is dropped.
TEST_F(Tokens, SequencesAndLimits) {
  struct {
    const char *line, *want;
  } cases[] = {
      {"On %dms %mms %yms %ofn wrote:", "On 05 Mar 24 Joe Random wrote:"},
      {"100%% sure", "100% sure"},
      {"a%_b", "a b"},
      {"[%xyz]", "[]"},
      {"%UNA/%Una", "Sam User/Sam User"},
      {"end %un", "end "},
      {"end %", "end "},
      {"%%%_%", "% "},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(c.want, expand(c.line)) << c.line;
  // The blanks between the empty tokens stay, which makes five in a row.
  EXPECT_EQ("On     wrote:", expand("On %dms %mms %yms %ofn wrote:", false));
  // A null line gives null, unlike the empty line above.
  EXPECT_EQ("(null)", expand(nullptr));

  // Inserted text is not looked at again.
  answered_.subject = const_cast<char *>("50%% off %una");
  EXPECT_EQ("50%% off %una", expand("%osu"));

  const std::string long_line(300, 'a');
  EXPECT_EQ(std::string(255, 'a'), expand(long_line.c_str()));
  const std::string near_end = std::string(250, 'b') + "%tam";
  // The inserted date has 24 characters, which would make 274. The limit of 255 also cuts inside
  // inserted text.
  EXPECT_EQ(255u, expand(near_end.c_str()).size());
}

TEST_F(Tokens, NameTablesReplaceTheEnglishNames) {
  static const char *const days[7] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  static const char *const months[12] = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                         "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  // The tables start with Sunday and January, so Tuesday is entry 2 and December entry 11. Names
  // are inserted whole, whatever their length.
  EXPECT_EQ("Di 05 Mär / Mo Dez", expand("%wms %dms %mms / %wno %mno", true, 0, days, months));
  // the long form keeps the English names
  EXPECT_EQ("Tue Mar 05 2024 14:07:09", expand("%tam", true, 0, days, months));
}

TEST_F(Tokens, TheAnsweredTimeIsLocal) {
  zone(CET);
  // Both times are UTC seconds and both fall in winter, so CET shows them one hour later: 14:07 as
  // 15:07 and 20:30 as 21:30.
  EXPECT_EQ("15:07 Tue Mar 05 2024 15:07:09 21:30", expand("%tnm %tam %tnn"));
}

}  // namespace
