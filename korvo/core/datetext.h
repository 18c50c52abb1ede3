// Date texts of messages (reading and the reader's printed forms), first-name cuts,
// and the %-tokens of template and attribution lines.
#pragma once
#include <ctime>

#include "korvo/core/msgrec.h"

// Where "now" comes from: the clock by default, a fixed time in tests.
using ReaderClock = time_t (*)();
ReaderClock set_reader_clock(ReaderClock clock);
time_t reader_now();

extern const char *const english_weekdays[7];
extern const char *const english_months[12];

// 0 for a null or empty text, or a weekday-day-month-year text lacking a part.
time_t parse_msg_date(const char *text);
// Each printer keeps its text in its own static buffer until its next call.
const char *format_iso_date(time_t time);
const char *format_long_date(time_t time);
const char *format_fts_date(time_t time);
const char *format_short_date(time_t time);
const char *first_name(const char *name);
const char *rest_of_name(const char *name);
// New heap text (free with free) of line with its tokens replaced; null for a null
// line. answered may be null, area_index -1; null name tables mean the English ones.
char *expand_attrib_line(const MsgRec *message, const MsgRec *answered, int area_index,
                         const char *line, const char *const *weekdays,
                         const char *const *months);
