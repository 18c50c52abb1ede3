// Date conversions between DOS stamps, FTS-0001 texts and struct tm, under a fixed
// time zone and a fixed "now" in June 2026.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "zbase/zbase.h"

namespace {

// SetUp puts the zone and the clock back before every test, so a test may change both. TearDown
// resets the clock but leaves TZ as the test set it.
class DateTest : public ::testing::Test {
 protected:
  void SetUp() override { useZone("UTC0"); }
  void TearDown() override { ZbapiSetClock(0); }
  void useZone(const char *tz) {
    setenv("TZ", tz, 1);
    // The C library picks up the changed TZ here. timegm below reads its fields as UTC, so the
    // fixed moment is the same in every zone: noon in UTC0 is 07:00 in EST5.
    tzset();
    struct tm t = {};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 5 mean June 2026.
    t.tm_year = 126;
    t.tm_mon = 5;
    t.tm_mday = 15;
    t.tm_hour = 12;
    ZbapiSetClock(timegm(&t));
  }
};

uint16_t dosDate(int year, int month, int day) {
  // Seven bits of year since 1980, four of month, five of day. 5 March 2024 is 44 << 9 | 3 << 5 |
  // 5, or 0x5865.
  return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
// Seconds are kept in steps of two, so 42 and 43 give the same stamp. 13:17:42 is 13 << 11 | 17 <<
// 5 | 21, or 0x6A35.
uint16_t dosTime(int h, int m, int s) { return static_cast<uint16_t>(h << 11 | m << 5 | s / 2); }

TEST_F(DateTest, StampToText) {
  char text[20];
  // 0x21 is 1 January 1980. With a zero time it stands for no date: the text is empty and the
  // returned end is the start of the buffer.
  DosStamp none{0x21, 0};
  EXPECT_EQ(DosStampToText(&none, text), text);
  EXPECT_STREQ(text, "");
  DosStamp s{0x5865, 0x6A35};
  char *end = DosStampToText(&s, text);
  EXPECT_STREQ(text, "05 Mar 24  13:17:42");
  // The result points at the NUL, 19 characters on, so a 20-byte buffer is just enough.
  EXPECT_EQ(end, text + 19);
  DosStamp badMonth{static_cast<uint16_t>(dosDate(2001, 0, 9)), 0};
  DosStampToText(&badMonth, text);
  EXPECT_STREQ(text, "09 Jan 01  00:00:00");
}

// Every stamp's text is the C library's formatting of its fields.
TEST_F(DateTest, StampTextsMatchTheirFields) {
  static const char *const months[] = {"Jan", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul",
                                       "Aug", "Sep", "Oct", "Nov", "Dec", "Jan", "Jan", "Jan"};
  // Starts at the first stamp of 1981, which keeps the no-date stamp out. The step of 37 reaches
  // impossible months and days as well; month 0 and months 13 to 15 must print as Jan, as in the
  // table above.
  for (unsigned date = 1u << 9; date <= 0xFFFFu; date += 37) {
    for (unsigned time : {0u, 0x6A35u, 0xFFFFu, date * 7u % 0x10000u}) {
      DosStamp s{static_cast<uint16_t>(date), static_cast<uint16_t>(time)};
      char want[40];
      // Fields out of range are printed as they are: time 0xFFFF reads 31:63:62. The year wraps at
      // 100, so the last one, 2107, prints as 07.
      std::snprintf(want, sizeof want, "%02u %s %02u  %02u:%02u:%02u", date & 31u, months[(date >> 5) & 15u],
                    ((date >> 9) + 80) % 100, time >> 11, (time >> 5) & 63u, (time & 31u) * 2);
      char text[20];
      ASSERT_EQ(DosStampToText(&s, text), text + 19);
      ASSERT_STREQ(text, want) << date << " " << time;
    }
  }
}

// The zone is the caller's to change at any time, also after a first conversion made
// under the system's zone.
TEST_F(DateTest, ConversionsFollowTheZoneAsItChanges) {
  unsetenv("TZ");
  tzset();
  ZbapiSetClock(0);
  (void)LocalZoneOffset();
  useZone("EST5");
  // In TZ a positive number means west of Greenwich, while LocalZoneOffset counts seconds east,
  // hence the minus sign.
  EXPECT_EQ(LocalZoneOffset(), -5 * 3600);
  useZone("UTC0");
  EXPECT_EQ(LocalZoneOffset(), 0);
}

struct ParseCase {
  const char *text;
  uint16_t date, time;
};

TEST_F(DateTest, ParsesTheFourFormsInOrder) {
  // Two-digit years split between 76 and 77: 76 is taken as 2076, but 94 as 1994. Odd seconds are
  // rounded down, and text in no known form gives 1 January 1980.
  const ParseCase cases[] = {
      {"05 Mar 94  13:07:42", dosDate(1994, 3, 5), dosTime(13, 7, 42)},
      {"05 Mar 94 13:07", dosDate(1994, 3, 5), dosTime(13, 7, 0)},
      {"Sun 05 Mar 23 13:07", dosDate(2023, 3, 5), dosTime(13, 7, 0)},
      {"03/05/99 01:02:03", dosDate(1999, 3, 5), dosTime(1, 2, 2)},
      // Already fits the first form: day 3, month text "/5/" (no month, so January).
      {"3/5/99 1:2:3", dosDate(1999, 1, 3), dosTime(1, 2, 2)},
      {"05 MAR 94  13:07:42", dosDate(1994, 3, 5), dosTime(13, 7, 42)},
      {"01 Feb 76  00:00:00", dosDate(2076, 2, 1), 0},
      {"01 Feb 2024 10:00", dosDate(2024, 2, 1), dosTime(10, 0, 0)},
      {"garbage", 0x21, 0},
  };
  for (const ParseCase &c : cases) {
    // Zero-filled and copied with at most 19 characters, so the text is terminated even in the
    // longest form.
    char text[20] = {};
    std::strncpy(text, c.text, 19);
    // Neither value is expected in any case, so a field left unwritten would show.
    DosStamp s{0xFFFF, 0xFFFF};
    FtsDateToDosStamp(text, &s);
    EXPECT_EQ(s.date, c.date) << c.text;
    EXPECT_EQ(s.time, c.time) << c.text;
    EXPECT_STREQ(text, c.text) << "a text is never rewritten";
  }
}

TEST_F(DateTest, YearsBefore1980ArePinnedToTheFirstYear) {
  char text[20] = "01 Feb 77  00:00:00";
  DosStamp s{};
  FtsDateToDosStamp(text, &s);
  EXPECT_EQ(s.date >> 9, 0) << "1977 does not fit the seven-bit year";
  // Only the year is pinned; the low nine bits still hold 1 February.
  EXPECT_EQ(s.date & 0x1FF, 2 << 5 | 1);
}

// With an empty text the conversion runs the other way and the stamp fills the text. A month of 0
// is written as January and also corrected to 1 in the stamp itself.
TEST_F(DateTest, EmptyTextIsMadeFromTheStamp) {
  char text[20] = "";
  DosStamp s{dosDate(2024, 3, 5), dosTime(13, 17, 42)};
  FtsDateToDosStamp(text, &s);
  EXPECT_STREQ(text, "05 Mar 24  13:17:42");
  EXPECT_EQ(std::strlen(text), 19u);

  char text2[20] = "";
  DosStamp badMonth{static_cast<uint16_t>(dosDate(2024, 0, 5)), 0};
  FtsDateToDosStamp(text2, &badMonth);
  EXPECT_STREQ(text2, "05 Jan 24  00:00:00");
  EXPECT_EQ((badMonth.date >> 5) & 15, 1);
}

// With neither given, the two results differ: the text gets the fixed current time, the stamp 1
// January 1980.
TEST_F(DateTest, EmptyTextAndStampGetNowAnd1980) {
  char text[20] = "";
  DosStamp s{0, 0};
  FtsDateToDosStamp(text, &s);
  EXPECT_STREQ(text, "15 Jun 26  12:00:00");
  EXPECT_EQ(s.date, 0x21);
  EXPECT_EQ(s.time, 0);
}

TEST_F(DateTest, TmRoundTrip) {
  struct tm t = {};
  // The odd second is lost when the stamp is built, so 42 comes back, and the return trip gives an
  // equal stamp.
  DosStamp s{dosDate(2024, 3, 5), dosTime(13, 17, 43)};
  DosStampToTm(&s, &t);
  EXPECT_EQ(t.tm_year, 124);
  EXPECT_EQ(t.tm_mon, 2);
  EXPECT_EQ(t.tm_mday, 5);
  EXPECT_EQ(t.tm_sec, 42);
  DosStamp back{};
  TmToDosStamp(&t, &back);
  EXPECT_EQ(back.date, s.date);
  EXPECT_EQ(back.time, s.time);
  char text[20];
  TmToText(&t, text);
  EXPECT_STREQ(text, "05 Mar 24  13:17:42");

  // An all-zero stamp becomes 1 January 1970 in struct tm, not 1980.
  DosStamp zero{0, 0};
  DosStampToTm(&zero, &t);
  EXPECT_EQ(t.tm_year, 70);
  EXPECT_EQ(t.tm_mday, 1);
  EXPECT_EQ(TmToDosStamp(nullptr, &back), &back);

  DosStamp now{};
  NowAsDosStamp(&now);
  EXPECT_EQ(now.date, dosDate(2026, 6, 15));
  EXPECT_EQ(now.time, dosTime(12, 0, 0));
}

TEST_F(DateTest, ZoneOffsetFollowsTheCurrentDaylightState) {
  EXPECT_EQ(LocalZoneOffset(), 0);
  // The rule sets daylight time from the second Sunday in March to the first Sunday in November.
  // The fixed June date falls inside it, so the offset is one hour less than the five of EST.
  useZone("EST5EDT,M3.2.0,M11.1.0");
  EXPECT_EQ(LocalZoneOffset(), -4 * 3600) << "June: daylight saving is in effect";
  useZone("UTC0");
}

}  // namespace
