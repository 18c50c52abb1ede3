// DOS date and time words. The date holds the years since 1980 in bits 15-9, the month
// in 8-5 and the day in 4-0; the time the hour in 15-11, the minute in 10-5 and the
// seconds in two-second steps in 4-0.
#pragma once
#include <cstdint>
#include <ctime>

// The words of a broken-down time whose year lies in 1980-2107 (tm_year 80-207).
uint16_t packDosDate(const struct tm &tm);
uint16_t packDosTime(const struct tm &tm);
// The fields the words hold, into tm; the day of the week, the day of the year and
// the daylight flag are left to the caller.
void unpackDosStamp(uint16_t date, uint16_t time, struct tm *tm);

// A time as local DOS words, pinned to the span the words can hold: an earlier time
// gives the first day of 1980 at midnight, a later one the last stamp of 2107.
void localDosStamp(time_t when, uint16_t *date, uint16_t *time);

// mktime, with the local zone read once per process. Without TZ the C library looks at
// the system's zone file again on every mktime (a stat of it each call, two calls for
// every message header read); naming that same file in TZ, once, keeps the zone as it is
// and lets the library read it once. A TZ of the caller's own is left alone.
time_t localMakeTime(struct tm *tm);
