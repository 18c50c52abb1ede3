// Reading and printing message dates, name cuts and template token expansion.
#include "korvo/core/datetext.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ferronlib/dosdate.h"
#include "korvo/core/addrtext.h"
#include "korvo/core/strutil.h"
#include "korvo/core/xalloc.h"

const char *const english_weekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const english_months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

time_t system_clock() { return std::time(nullptr); }
// All reading of the current time goes through this pointer, so set_reader_clock can replace the
// clock for the whole module.
ReaderClock clock_source = system_clock;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number at p after leading blanks, like atoi but saturating; 0 without digits.
int number_at(const char *p, const char **end = nullptr) {
  while (*p == ' ' || *p == '\t') p++;
  int64_t value = 0;
  while (is_digit(*p)) {
    value = value * 10 + (*p - '0');
    // The cap keeps the next multiplication far from overflow and leaves room for window_year to
    // add 1900, however many digits the text has.
    if (value > 100000000) value = 100000000;
    p++;
  }
  if (end) *end = p;
  return static_cast<int>(value);
}

// Falls back to 1970 when the local time cannot be worked out, so window_year still has a centre.
int current_local_year() {
  const time_t now = reader_now();
  struct tm tm {};
  if (!localtime_r(&now, &tm)) return 1970;
  return tm.tm_year + 1900;
}

// Two-digit years land within 49 years before and 50 after the current year; years
// written in full that already lie there stay.
int window_year(int number) {
  // Any number is first taken as years after 1900, then moved by whole centuries. With 2024 as the
  // current year the range is 1975 to 2074: 99 stays 1999, 24 becomes 1924 and moves up to 2024,
  // and 2024 in full becomes 3924 and moves down 19 centuries to 2024.
  const int64_t current = current_local_year();
  int64_t year = 1900 + static_cast<int64_t>(number);
  if (year < current - 49) year += 100 * ((current - 49 - year + 99) / 100);
  if (year > current + 50) year -= 100 * ((year - current - 50 + 99) / 100);
  return static_cast<int>(year);
}

// Takes the month from 0 but the full year. A failed conversion gives 0, the same value as a
// missing date, so callers have one case to test.
time_t make_time(int year, int month0, int day, int hour, int minute, int second) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month0;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // The texts do not say whether daylight saving applied, so it is marked as unknown.
  tm.tm_isdst = -1;
  const time_t t = localMakeTime(&tm);
  return t == static_cast<time_t>(-1) ? 0 : t;
}

// month-day-year hour:minute; parts that are missing stay 0.
time_t parse_dashed_date(const char *text) {
  // The text must hold a "-", which parse_msg_date checks before it calls; the search result is
  // used without a test. "03-15-99 14:05" gives month 3, day 15, year 99 and the time 14:05.
  int month = number_at(text), day = 0, year = 0, hour = 0, minute = 0;
  const char *first = std::strchr(text, '-');
  day = number_at(first + 1);
  if (const char *second = std::strchr(first + 1, '-')) {
    year = number_at(second + 1);
    const char *p = second + 1;
    while (*p && *p != ' ') p++;
    while (is_blank(*p)) p++;
    // Without a time the date counts from midnight; seconds are not read in this form.
    if (*p) {
      const char *end;
      hour = number_at(p, &end);
      if (*end == ':') minute = number_at(end + 1);
    }
  }
  return make_time(window_year(year), month - 1, day, hour, minute, 0);
}

// Runs of blanks count as one separator, so the double blank that format_fts_date writes before
// the time yields no empty word.
std::vector<std::string> split_blank_words(const char *text) {
  std::vector<std::string> words;
  const char *p = text;
  while (*p) {
    while (is_blank(*p)) p++;
    const char *start = p;
    while (*p && !is_blank(*p)) p++;
    if (p > start) words.emplace_back(start, p);
  }
  return words;
}

// [weekday] day month year hour:minute[:second]; any part missing gives 0.
time_t parse_named_date(const char *text) {
  const std::vector<std::string> w = split_blank_words(text);
  size_t i = 0;
  if (i >= w.size()) return 0;
  int day = number_at(w[i].c_str());
  // A weekday has no leading digits and reads as 0, so the day is taken from the next word: "Sat
  // 05 Apr 97 12:30" and "05 Apr 97 12:30" give the same time.
  if (day == 0) {
    if (++i >= w.size()) return 0;
    day = number_at(w[i].c_str());
  }
  // Month, year and time must still follow the day, so the indexes up to i + 3 are valid below.
  if (i + 3 >= w.size()) return 0;
  int month0 = 1;  // an unknown name counts as February
  for (int m = 0; m < 12; m++)
    if (ci_strncmp(w[i + 1].c_str(), english_months[m], 3) == 0) {
      month0 = m;
      break;
    }
  const int year = number_at(w[i + 2].c_str());
  const char *end;
  const int hour = number_at(w[i + 3].c_str(), &end);
  // The hour must be followed by a colon, or the whole text is refused; seconds are optional and
  // default to 0.
  if (*end != ':') return 0;
  const int minute = number_at(end + 1, &end);
  const int second = *end == ':' ? number_at(end + 1) : 0;
  return make_time(window_year(year), month0, day, hour, minute, second);
}

// The broken-down local time, or 1 January 1970 00:00:00 (a Thursday) when the
// conversion fails or gives a field out of range.
struct tm break_down(time_t time) {
  // Weekday and month are later used as indexes into the name arrays, so values outside them must
  // not get through.
  struct tm tm {};
  if (!localtime_r(&time, &tm) || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 ||
      tm.tm_mon > 11 || tm.tm_mday < 0 || tm.tm_mday > 31 || tm.tm_hour < 0 ||
      tm.tm_hour > 23 || tm.tm_min < 0 || tm.tm_min > 59 || tm.tm_sec < 0 || tm.tm_sec > 59) {
    tm = {};
    tm.tm_year = 70;
    tm.tm_mday = 1;
    tm.tm_wday = 4;
  }
  return tm;
}

// Cuts at most 39 characters of a name into a 40-byte buffer.
const char *cut_name(char *buffer, const char *start, size_t length) {
  if (length > 39) length = 39;
  std::memcpy(buffer, start, length);
  buffer[length] = '\0';
  return buffer;
}

// Returns its own string, unlike first_name, whose buffer a caller may still be using while a line
// is expanded. The limit of 39 characters is the same.
std::string first_word(const char *name) {
  if (!name) return "";
  const char *blank = std::strchr(name, ' ');
  std::string word = blank ? std::string(name, blank) : std::string(name);
  if (word.size() > 39) word.resize(39);
  return word;
}

// Everything a token may need during one expansion. The pointers are borrowed, and both messages
// may be null.
struct TokenContext {
  const MsgRec *message;
  const MsgRec *answered;
  int area_index;
  const char *const *weekdays;
  const char *const *months;
  struct tm now;
  struct tm then;  // the answered message's written time
};

using Emit = void (*)(const TokenContext &, std::string &);

std::string two(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}
std::string four(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%04d", v);
  return b;
}
std::string hhmm(const struct tm &t) { return two(t.tm_hour) + ":" + two(t.tm_min); }
std::string iso_day(const struct tm &t) {
  return four(t.tm_year + 1900) + "-" + two(t.tm_mon + 1) + "-" + two(t.tm_mday);
}
void put(std::string &out, const char *text) {
  if (text) out += text;
}
// Gives null for an index outside the table, so a token that names such an area expands to
// nothing.
const AreaRec *area_at(int index) {
  if (!reader_switches || !area_table || index < 0 ||
      index >= reader_switches->word[SW_AREA_COUNT])
    return nullptr;
  return &area_table[index];
}
const char *user_name() { return reader_settings ? reader_settings->word[SET_USER_NAME] : nullptr; }

// Both macros make lambdas without captures, which convert to the plain function pointer Emit. The
// body sees the context as c and the output as o; ANSWERED adds the answered message as a and
// writes nothing when there is none.
#define ANSWERED(body)                                           \
  [](const TokenContext &c, std::string &o) {                    \
    if (c.answered) { const MsgRec &a = *c.answered; (void)a; body; } \
  }
#define CURRENT(body) [](const TokenContext &c, std::string &o) { (void)c; body; }

struct Token {
  const char *name;
  Emit emit;
};

// Names must be exactly three letters, since expand_attrib_line cuts that many after the "%".
// Month and weekday tokens use the caller's names, while those built on format_long_date stay
// English.
const Token tokens[] = {
    {"yms", ANSWERED(o += two(c.then.tm_year % 100))},
    {"yno", CURRENT(o += two(c.now.tm_year % 100))},
    {"mms", ANSWERED(put(o, c.months[c.then.tm_mon]))},
    {"mno", CURRENT(put(o, c.months[c.now.tm_mon]))},
    {"dms", ANSWERED(o += two(c.then.tm_mday))},
    {"dno", CURRENT(o += two(c.now.tm_mday))},
    {"wms", ANSWERED(put(o, c.weekdays[c.then.tm_wday]))},
    {"wno", CURRENT(put(o, c.weekdays[c.now.tm_wday]))},
    {"tnm", ANSWERED(o += hhmm(c.then))},
    {"tnn", CURRENT(o += hhmm(c.now))},
    {"tam", ANSWERED(o += format_long_date(a.written))},
    {"tan", CURRENT(o += format_long_date(reader_now()))},
    {"ofn", ANSWERED(put(o, a.from))},
    {"off", ANSWERED(o += first_word(a.from))},
    {"otn", ANSWERED(put(o, a.to))},
    {"otf", ANSWERED(o += first_word(a.to))},
    {"osu", ANSWERED(put(o, a.subject))},
    {"ooa", ANSWERED(o += addr_to_text(&a.origin))},
    {"oda", ANSWERED(o += addr_to_text(&a.destination))},
    {"fna", CURRENT(if (c.message) put(o, c.message->from))},
    {"ffn", CURRENT(if (c.message) o += first_word(c.message->from))},
    {"fad", CURRENT(if (c.message) o += addr_to_text(&c.message->origin))},
    {"tna", CURRENT(if (c.message) put(o, c.message->to))},
    {"tfn", CURRENT(if (c.message) o += first_word(c.message->to))},
    {"tad", CURRENT(if (c.message) o += addr_to_text(&c.message->destination))},
    {"sub", CURRENT(if (c.message) put(o, c.message->subject))},
    {"una", CURRENT(put(o, user_name()))},
    {"ufn", CURRENT(o += first_word(user_name()))},
    {"uad", CURRENT(if (const AreaRec *r = current_area()) o += addr_to_text(&r->address))},
    {"ceh", CURRENT(if (const AreaRec *r = current_area()) put(o, r->tag))},
    {"oeh", CURRENT(if (const AreaRec *r = area_at(c.area_index)) put(o, r->tag))},
    {"ims", ANSWERED(o += iso_day(c.then))},
    {"ino", CURRENT(o += iso_day(c.now))},
    {"cms", ANSWERED(o += four(c.then.tm_year + 1900))},
    {"cno", CURRENT(o += four(c.now.tm_year + 1900))},
};

#undef ANSWERED
#undef CURRENT

constexpr size_t EXPANDED_MAX = 255;

}  // namespace

// Returns the clock used before, so a caller can put it back later; null selects the system clock.
ReaderClock set_reader_clock(ReaderClock clock) {
  const ReaderClock old = clock_source;
  clock_source = clock ? clock : system_clock;
  return old;
}

time_t reader_now() { return clock_source(); }

// A "-" anywhere in the text selects the month-day-year form. Null and empty texts give 0.
time_t parse_msg_date(const char *text) {
  if (!text || !*text) return 0;
  return std::strchr(text, '-') ? parse_dashed_date(text) : parse_named_date(text);
}

// The result is in a static buffer that the next call overwrites. Each format function has its
// own, so results of different ones can be used side by side.
const char *format_iso_date(time_t time) {
  static char buffer[80];
  const struct tm t = break_down(time);
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

// Fixed English names and a year in full: a time that cannot be broken down shows as "Thu Jan 01
// 1970 00:00:00".
const char *format_long_date(time_t time) {
  static char buffer[80];
  const struct tm t = break_down(time);
  std::snprintf(buffer, sizeof buffer, "%s %s %02d %04d %02d:%02d:%02d",
                english_weekdays[t.tm_wday], english_months[t.tm_mon], t.tm_mday,
                t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

// The year is cut to two digits, as in "05 Apr 97  12:30:00"; parse_named_date reads this form
// back and restores the century by its window.
const char *format_fts_date(time_t time) {
  static char buffer[80];
  const struct tm t = break_down(time);
  std::snprintf(buffer, sizeof buffer, "%02d %s %02d  %02d:%02d:%02d", t.tm_mday,
                english_months[t.tm_mon], t.tm_year % 100, t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

const char *format_short_date(time_t time) {
  static char buffer[80];
  const struct tm t = break_down(time);
  std::snprintf(buffer, sizeof buffer, "%s %02d %02d:%02d", english_months[t.tm_mon],
                t.tm_mday, t.tm_hour, t.tm_min);
  return buffer;
}

// A name without a blank is returned whole, a null one as an empty text. The buffer is separate
// from that of rest_of_name, so both parts can be held at once.
const char *first_name(const char *name) {
  static char buffer[40];
  if (!name) return cut_name(buffer, "", 0);
  const char *blank = std::strchr(name, ' ');
  return cut_name(buffer, name, blank ? static_cast<size_t>(blank - name) : std::strlen(name));
}

const char *rest_of_name(const char *name) {
  static char buffer[40];
  if (!name) return cut_name(buffer, "", 0);
  const char *blank = std::strchr(name, ' ');
  // Everything after the first blank counts, so "First Middle Last" gives "Middle Last". A single
  // word is returned whole, the same as from first_name.
  const char *rest = blank ? blank + 1 : name;
  return cut_name(buffer, rest, std::strlen(rest));
}

char *expand_attrib_line(const MsgRec *message, const MsgRec *answered, int area_index,
                         const char *line, const char *const *weekdays,
                         const char *const *months) {
  if (!line) return nullptr;
  // Both times are broken down once, before the loop. Without an answered message time 0 only
  // fills the field, since the tokens that read it then write nothing.
  TokenContext c{message, answered, area_index, weekdays ? weekdays : english_weekdays,
                 months ? months : english_months, break_down(reader_now()),
                 break_down(answered ? static_cast<time_t>(answered->written) : 0)};
  std::string out;
  const size_t length = std::strlen(line);
  // The limit is tested before each step, so one long inserted text can still run past it; the
  // resize after the loop cuts that off.
  for (size_t i = 0; i < length && out.size() < EXPANDED_MAX;) {
    if (line[i] != '%') {
      out += line[i++];
      continue;
    }
    // At the end of the line this looks at the terminator, which matches neither character. "%%"
    // gives "%" and "%_" gives a blank.
    if (line[i + 1] == '%' || line[i + 1] == '_') {
      out += line[i + 1] == '%' ? '%' : ' ';
      i += 2;
      continue;
    }
    // Inserted text is never looked at again for tokens.
    const size_t take = length - (i + 1) < 3 ? length - (i + 1) : 3;
    // Fewer than three characters after a "%" cannot be a token and are dropped with it: "ab%y"
    // gives "ab".
    if (take == 3) {
      const char name[4] = {line[i + 1], line[i + 2], line[i + 3], '\0'};
      for (const Token &t : tokens)
        if (ci_strcmp(name, t.name) == 0) {
          t.emit(c, out);
          break;
        }
    }
    // The "%" and its letters are skipped even when no token matched, so an unknown name vanishes
    // from the output: "%xyz!" gives "!".
    i += 1 + take;
  }
  if (out.size() > EXPANDED_MAX) out.resize(EXPANDED_MAX);
  return checked_strdup(out.c_str());
}
