// The version banner and the family's numbering rules for it.
#include "ferronlib/genverst.h"

#include <cstdio>
#include <cstdlib>

#include "ferronlib/memory.h"

// Builds the banner text from name, platform, version numbers and branch, as a heap string the
// caller frees. This form supplies the common platform text and leaves the work to the general
// one, which checks the numbering, picks a layout by branch, measures the text and then writes it.
char *GenVersionStr(const char *programName, unsigned major, unsigned minor, unsigned patchLevel,
                    unsigned branch, const char *dateText) {
  return GenVersionStrFor(programName, genVersionPlatform(), major, minor, patchLevel, branch,
                          dateText);
}

char *GenVersionStrFor(const char *programName, const char *platform, unsigned major,
                       unsigned minor, unsigned patchLevel, unsigned branch, const char *dateText) {
  if (!programName) programName = "";
  if (!platform) platform = "";
  if (!dateText) dateText = "";
  // The numbering rules only warn: the banner is built all the same.
  if (branch == 1) {
    // On branch 1, 1.3 with patch level 0 passes silently, while 1.2 with patch level 4 draws both
    // warnings.
    if (minor % 2 == 0)
      std::fprintf(stderr,
                   "../src/genverst:%u: illegal usage of GenVersionStr(): minor value for current "
                   "branch must be odd!\n",
                   208u);
    if (patchLevel != 0)
      std::fprintf(stderr,
                   "../src/genverst:%u: illegal usage of GenVersionStr(): patchlevel value for "
                   "current branch must be zero!\n",
                   215u);
  } else if (branch == 2 && minor % 2 != 0) {
    std::fprintf(stderr,
                 "../src/genverst:%u: illegal usage of GenVersionStr(): minor value for stable "
                 "branch must be even!\n",
                 228u);
  } else if (branch == 3 && minor % 2 != 0) {
    std::fprintf(stderr,
                 "../src/genverst:%u: illegal usage of GenVersionStr(): minor value for release "
                 "branch must be even!\n",
                 240u);
  }

  const char *suffix = branch == 2 ? "-sta" : "-rel";
  // Branches 2 and 3 show the patch level and a suffix, as in "X/p 1.2.3-sta"; other branches show
  // the date text instead, as in "X/p 1.3 D".
  bool numbered = branch == 2 || branch == 3;
  auto format = [&](char *out, size_t size) {
    return numbered ? std::snprintf(out, size, "%s%s %u.%u.%u%s", programName, platform, major,
                                    minor, patchLevel, suffix)
                    : std::snprintf(out, size, "%s%s %u.%u %s", programName, platform, major,
                                    minor, dateText);
  };
  // The first pass has no buffer and only returns the length; the added byte holds the NUL. Both
  // passes share one lambda, so size and text cannot disagree.
  size_t size = static_cast<size_t>(format(nullptr, 0)) + 1;
  char *text = static_cast<char *>(allocOrDie(size));
  format(text, size);
  return text;
}
