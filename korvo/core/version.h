// The reader's version banner ("korvo/dpmi-djgpp 6.3 2023-02-24"): the program makes it at
// start; the settings report, the tear, PID and Via lines name it.
#pragma once

// Null until made; tests put their own text here.
extern char *reader_version;

// A new heap copy (free()) of the banner of the build whose words are chosen.
char *make_reader_version();
