// DOS date and time words: the packing against known stamps, the way back, the ends
// of the span; and the little-endian fields the words are stored in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "ferronlib/dosdate.h"
#include "ferronlib/lefield.h"

namespace {

struct tm at(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return t;
}

TEST(DosDate, KnownWordsAndBack) {
  // 15 June 2021 13:45:31 is stored as 0x52CF 0x6DAF by DOS; the odd second is lost.
  struct tm t = at(2021, 6, 15, 13, 45, 31);
  EXPECT_EQ(packDosDate(t), 0x52CF);
  EXPECT_EQ(packDosTime(t), 0x6DAF);
  struct tm back {};
  unpackDosStamp(0x52CF, 0x6DAF, &back);
  EXPECT_EQ(back.tm_year, 121);
  EXPECT_EQ(back.tm_mon, 5);
  EXPECT_EQ(back.tm_mday, 15);
  EXPECT_EQ(back.tm_hour, 13);
  EXPECT_EQ(back.tm_min, 45);
  EXPECT_EQ(back.tm_sec, 30);
  EXPECT_EQ(packDosDate(at(1980, 1, 1, 0, 0, 0)), 0x0021);
  EXPECT_EQ(packDosDate(at(2107, 12, 31, 23, 59, 58)), 0xFF9F);
  EXPECT_EQ(packDosTime(at(2107, 12, 31, 23, 59, 58)), 0xBF7D);
}

TEST(DosDate, LocalStampsArePinnedToTheSpan) {
  const char *zone = std::getenv("TZ");
  const std::string saved = zone ? zone : "";
  setenv("TZ", "UTC", 1);
  tzset();
  uint16_t date = 0, time = 0;
  localDosStamp(1623764731, &date, &time);  // 2021-06-15 13:45:31 UTC
  EXPECT_EQ(date, 0x52CF);
  EXPECT_EQ(time, 0x6DAF);
  localDosStamp(0, &date, &time);  // 1970
  EXPECT_EQ(date, 0x0021);
  EXPECT_EQ(time, 0);
  localDosStamp(static_cast<time_t>(4354819200LL), &date, &time);  // 2108
  EXPECT_EQ(date, 0xFF9F);
  EXPECT_EQ(time, 0xBF7D);
  if (zone) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(LittleEndianFields, ByteOrderWhateverTheAlignment) {
  unsigned char b[7] = {};
  putLE16(b + 1, 0xA1B2);
  putLE32(b + 3, 0xC1D2E3F4);
  const unsigned char want[7] = {0, 0xB2, 0xA1, 0xF4, 0xE3, 0xD2, 0xC1};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(b[i], want[i]) << i;
  EXPECT_EQ(getLE16(b + 1), 0xA1B2);
  EXPECT_EQ(getLE32(b + 3), 0xC1D2E3F4u);
  EXPECT_EQ(getLE16(b + 2), 0xF4A1);
}

}  // namespace
