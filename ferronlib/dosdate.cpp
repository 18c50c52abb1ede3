// Packing of DOS date and time words, and local times pinned to their span.
#include "ferronlib/dosdate.h"

#include <cstdlib>

uint16_t packDosDate(const struct tm &tm) {
  // For 1 March 2024 tm_year is 124 and tm_mon 2, giving 44 << 9 | 3 << 5 | 1 = 0x5861.
  return static_cast<uint16_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

uint16_t packDosTime(const struct tm &tm) {
  return static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

void unpackDosStamp(uint16_t date, uint16_t time, struct tm *tm) {
  tm->tm_year = (date >> 9) + 80;
  // A date word of 0 gives month -1 and day 0, which mktime normalizes to 30 November 1979.
  tm->tm_mon = ((date >> 5) & 15) - 1;
  tm->tm_mday = date & 31;
  tm->tm_hour = time >> 11;
  tm->tm_min = (time >> 5) & 63;
  tm->tm_sec = (time & 31) * 2;
}

void localDosStamp(time_t when, uint16_t *date, uint16_t *time) {
  struct tm t;
  // A time that localtime_r cannot convert gets the same lowest stamp as one before 1980.
  if (!localtime_r(&when, &t) || t.tm_year < 80) {
    *time = 0;
    *date = (1 << 5) | 1;
    return;
  }
  // Seven year bits end at 127; the 29 below stands for second 58.
  if (t.tm_year > 80 + 127) {
    *time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    *date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    return;
  }
  *date = packDosDate(t);
  *time = packDosTime(t);
}

time_t localMakeTime(struct tm *tm) {
  static const bool zone_read = [] {
    if (!std::getenv("TZ")) setenv("TZ", ":/etc/localtime", 0);
    tzset();
    return true;
  }();
  (void)zone_read;
  return std::mktime(tm);
}
