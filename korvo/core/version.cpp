// The version banner: the build's words and the reader's one version number.
#include "korvo/core/version.h"

#include "ferronlib/genverst.h"
#include "korvo/core/platwords.h"

char *reader_version = nullptr;

char *make_reader_version() {
  const PlatformWords &words = platform_words();
  return GenVersionStrFor(words.program, words.banner_platform, 6, 3, 0, 1, "2023-02-24");
}
