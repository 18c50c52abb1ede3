// Date conversion between DOS stamps, FTS-0001 date texts and struct tm, all in
// local time; FtsDateToDosStamp brings a header's text and stamp into line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "ferronlib/dosdate.h"
#include "zbase/formats.h"
#include "zbase/zbase.h"

namespace {

// The order counts: index plus 1 is the month number.
const char *const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Marks an offset not yet worked out; LocalZoneOffset fills the cache and ZbapiSetClock empties
// it.
constexpr long kZoneUnknown = 0xBAD;
long zoneOffset = kZoneUnknown;
int daylightFlag = -1;
// While this is 0 the system clock is used, so ZbapiSetClock(0) goes back to real time.
time_t fixedNow = 0;

time_t now() { return fixedNow ? fixedNow : std::time(nullptr); }

// Whether daylight saving holds now, not at the date being converted; the answer is kept until
// ZbapiSetClock drops it.
int daylightNow() {
  if (daylightFlag == -1) {
    time_t t = now();
    struct tm local;
    daylightFlag = localtime_r(&t, &local) ? (local.tm_isdst > 0 ? 1 : 0) : 0;
  }
  return daylightFlag;
}

// The four-bit month field can hold 0 and 13 to 15, which have no name and read as Jan.
const char *monthName(unsigned month) { return month >= 1 && month <= 12 ? kMonths[month - 1] : kMonths[0]; }

unsigned yearField(const DosStamp *s) { return s->date >> 9; }

// "DD Mon YY  HH:MM:SS" with every number below 100; returns the end (text + 19).
// Written out by hand: a reader's message list formats one for every header.
char *putFtsText(char *text, unsigned day, const char *month, unsigned year, unsigned hour, unsigned minute,
                 unsigned second) {
  // Two digits for each value from 0 to 99: 42 is found at offset 84. A value of 100 or more would
  // read past the table, hence the bounds the callers keep.
  static const char kDigits[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  auto two = [](char *p, unsigned v) { std::memcpy(p, kDigits + 2 * v, 2); };
  two(text, day);
  text[2] = ' ';
  std::memcpy(text + 3, month, 3);
  text[6] = ' ';
  two(text + 7, year);
  text[9] = text[10] = ' ';
  two(text + 11, hour);
  text[13] = ':';
  two(text + 14, minute);
  text[16] = ':';
  two(text + 17, second);
  text[19] = '\0';
  return text + 19;
}

// The FTS-0001 text of a stamp whose year field is not 0.
char *stampText(const DosStamp *stamp, char *text) {
  // The fields are masked to their widths, so the largest minute is 63 and the largest second 62,
  // both within the digit table. Year field 44 gives (44 + 80) % 100 = 24.
  return putFtsText(text, stamp->date & 31u, monthName((stamp->date >> 5) & 15u), (yearField(stamp) + 80) % 100,
                    stamp->time >> 11u, (stamp->time >> 5) & 63u, (stamp->time & 31u) * 2);
}

int monthOfName(const char *name) {
  for (int i = 0; i < 12; ++i)
    if (strcasecmp(name, kMonths[i]) == 0) return i + 1;
  return 1;
}

// Tries the layouts in turn: with seconds, without, with a leading word before the day, and
// numeric month/day/year. A layout is taken when sscanf fills all its fields.
void parseFtsDate(const char *text, DosStamp *stamp) {
  int day = 0, year = 0, hour = 0, minute = 0, second = 0, month = 0;
  char monthText[4] = "";
  if (std::sscanf(text, "%d %3s %d %d:%d:%d", &day, monthText, &year, &hour, &minute, &second) == 6) {
    month = monthOfName(monthText);
  } else if (std::sscanf(text, "%d %3s %d %d:%d", &day, monthText, &year, &hour, &minute) == 5) {
    month = monthOfName(monthText);
    second = 0;
  } else if (std::sscanf(text, "%*s %d %3s %d %d:%d", &day, monthText, &year, &hour, &minute) == 5) {
    month = monthOfName(monthText);
    second = 0;
  } else if (std::sscanf(text, "%d/%d/%d %d:%d:%d", &month, &day, &year, &hour, &minute, &second) == 6) {
    // Brings the number into 0 to 15, the width of the stamp's month field; the remainder of a
    // negative number is negative, hence the addition.
    month %= 16;
    if (month < 0) month += 16;
  } else {
    // 0x21 is 1 << 5 | 1, the first of January 1980.
    stamp->date = 0x21;
    stamp->time = 0;
    return;
  }
  time_t t = now();
  struct tm local;
  // Years count from 1900, and the text's year is moved by centuries to within 49 years before and
  // 50 after the current one. With 126 as current, 24 becomes 124 (2024) and 95 stays 1995; a
  // four-digit 2024 comes down to 124 as well.
  int current = localtime_r(&t, &local) ? local.tm_year : 126;
  // Guard the loops against absurd numbers in a damaged text.
  if (year < -100000 || year > 100000) year = current;
  while (year < current - 49) year += 100;
  while (year > current + 50) year -= 100;
  struct tm tm = {};
  tm.tm_year = year;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  TmToDosStamp(&tm, stamp);
}

}  // namespace

// Both cached values were derived from the former clock and must be worked out again.
void ZbapiSetClock(time_t when) {
  fixedNow = when;
  zoneOffset = kZoneUnknown;
  daylightFlag = -1;
}

// Seconds that local time is ahead of UTC. The same instant is broken down both ways and both
// results go through the same conversion with daylight saving off, so what is left is their
// difference: one hour ahead gives 3600.
long LocalZoneOffset() {
  if (zoneOffset == kZoneUnknown) {
    time_t t = now();
    struct tm local, utc;
    localtime_r(&t, &local);
    gmtime_r(&t, &utc);
    local.tm_isdst = 0;
    utc.tm_isdst = 0;
    zoneOffset = static_cast<long>(localMakeTime(&local) - localMakeTime(&utc));
  }
  return zoneOffset;
}

struct tm *DosStampToTm(const DosStamp *stamp, struct tm *tm) {
  if (!stamp || !tm) return tm;
  // A stamp without a date gives the start of 1970.
  if (stamp->date == 0) {
    time_t zero = 0;
    gmtime_r(&zero, tm);
    return tm;
  }
  unpackDosStamp(stamp->date, stamp->time, tm);
  tm->tm_isdst = daylightNow();
  return tm;
}

DosStamp *TmToDosStamp(const struct tm *tm, DosStamp *stamp) {
  if (!tm || !stamp) return stamp;
  // Every field is cut to its width, and a year outside the seven-bit field is pinned
  // to its nearer end: a year before 1980 gives year field 0, a stamp without a date.
  struct tm fit = {};
  // Years 1980 to 2107 fit the field, which is 80 to 207 in struct tm.
  fit.tm_year = std::clamp(tm->tm_year, 80, 80 + 127);
  // struct tm counts months from 0 and the stamp from 1, so the cut is made on the number plus 1.
  fit.tm_mon = ((tm->tm_mon + 1) & 15) - 1;
  fit.tm_mday = tm->tm_mday & 31;
  fit.tm_hour = tm->tm_hour & 31;
  fit.tm_min = tm->tm_min & 63;
  // A stamp holds two-second steps: 59 becomes 58.
  fit.tm_sec = (tm->tm_sec / 2 & 31) * 2;
  stamp->date = packDosDate(fit);
  stamp->time = packDosTime(fit);
  return stamp;
}

// Writes an empty text for year field 0, otherwise 19 characters and a terminator, so the buffer
// needs 20 bytes.
char *DosStampToText(const DosStamp *stamp, char *text) {
  if (!stamp || !text) return text;
  if (yearField(stamp) == 0) {
    text[0] = '\0';
    return text;
  }
  return stampText(stamp, text);
}

char *TmToText(const struct tm *tm, char *text) {
  if (!tm || !text) return text;
  // Wraps the year where TmToDosStamp pins it. The second remainder makes a negative one positive:
  // 1979 gives 127, and both 1980 and 2108 give 0 and so an empty text.
  int field = ((tm->tm_year - 80) % 128 + 128) % 128;
  if (field == 0) {
    text[0] = '\0';
    return text;
  }
  const char *month = tm->tm_mon >= 0 && tm->tm_mon < 12 ? kMonths[tm->tm_mon] : kMonths[0];
  // The remainders keep each number inside the digit table, and the seconds are made even as in a
  // stamp.
  return putFtsText(text, static_cast<unsigned>(tm->tm_mday) % 100u, month, static_cast<unsigned>(field + 80) % 100u,
                    static_cast<unsigned>(tm->tm_hour) % 100u, static_cast<unsigned>(tm->tm_min) % 100u,
                    static_cast<unsigned>(tm->tm_sec / 2 * 2) % 100u);
}

// Leaves the stamp as it was when the local time cannot be had.
DosStamp *NowAsDosStamp(DosStamp *stamp) {
  time_t t = now();
  struct tm local;
  if (localtime_r(&t, &local)) TmToDosStamp(&local, stamp);
  return stamp;
}

// A non-empty text wins and sets the stamp; an empty one is written from a dated stamp. With
// neither, the text gets the current time and the stamp the first of January 1980. The text is
// written to, so it needs room for 20 bytes.
void FtsDateToDosStamp(char *text, DosStamp *stamp) {
  if (!text || !stamp) return;
  // The text may fill its field without a terminator, so at most 20 characters are copied and
  // closed here.
  char copy[21];
  size_t n = strnlen(text, 20);
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  if (copy[0] != '\0') {
    parseFtsDate(copy, stamp);
    return;
  }
  if (yearField(stamp) != 0) {
    unsigned month = (stamp->date >> 5) & 15u;
    // An impossible month is set to January in the stamp too, so that it agrees with the name
    // written in the text.
    if (month == 0 || month > 12) stamp->date = static_cast<uint16_t>((stamp->date & ~(15u << 5)) | (1u << 5));
    stampText(stamp, text);
    return;
  }
  DosStamp current;
  NowAsDosStamp(&current);
  DosStampToText(&current, text);
  stamp->date = 0x21;
  stamp->time = 0;
}
