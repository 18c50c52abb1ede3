// The reader's version banner ("korvo/dpmi-djgpp 6.3 2023-02-24"): the program makes it at
// start; the settings report, the tear, PID and Via lines name it.
#pragma once

// Null until made; tests put their own text here.
extern char *reader_version;

// A new heap copy (free()) of the banner of the build whose words are chosen.
char *make_reader_version();

// When the reader was built, as the usage text and the settings report print it after
// "Compiled on ": "Apr 06 2026 at 08:55:24" (the day always in two digits).
const char *build_date_text();
