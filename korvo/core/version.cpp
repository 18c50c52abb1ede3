// The version banner: the build's words and the reader's one version number.
#include "korvo/core/version.h"

#include <cstdio>

#include "ferronlib/genverst.h"
#include "korvo/core/platwords.h"

char *reader_version = nullptr;

char *make_reader_version() {
  const PlatformWords &words = platform_words();
  return GenVersionStrFor(words.program, words.banner_platform, 6, 3, 0, 1, "2023-02-24");
}

const char *build_date_text() {
  // The compiler's date pads a one-digit day with a blank ("Apr  6 2026").
  static char text[32];
  const char *date = __DATE__;
  std::snprintf(text, sizeof text, "%.3s %c%c %.4s at %s", date, date[4] == ' ' ? '0' : date[4],
                date[5], date + 7, __TIME__);
  return text;
}
