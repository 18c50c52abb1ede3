// DOS path forms: which leading letters name a drive, and what the host opens.
#include <gtest/gtest.h>

#include <string>

#include "ferronlib/dospath.h"
#include "testsupport/casename.h"

namespace {

// Runs a table of paths through driveLetter, skipDrive, hostPath and lastPathSeparator, so that
// one row states what all four make of the same text. A letter with a colon at the very start is a
// drive: it is reported in upper case and left out of the host form, in which backslashes become
// slashes.
struct PathCase {
  const char *path;
  char drive;          // driveLetter
  const char *host;    // hostPath
  const char *last;    // after lastPathSeparator, or null for none
};

class DosPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(DosPaths, DriveSeparatorsAndHostForm) {
  const PathCase &c = GetParam();
  EXPECT_EQ(driveLetter(c.path), c.drive);
  // A drive takes up two characters, so "d:/msg/net" continues at "/msg/net".
  EXPECT_STREQ(skipDrive(c.path), c.drive ? c.path + 2 : c.path);
  EXPECT_EQ(hostPath(c.path), c.host);
  const char *last = lastPathSeparator(c.path);
  // Null stands for no separator at all, while an empty string means that the path ends with one.
  if (c.last)
    EXPECT_STREQ(last ? last + 1 : "(none)", c.last);
  else
    EXPECT_EQ(last, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DosPaths,
    ::testing::Values(PathCase{"C:\\FIDO\\MAIL", 'C', "/FIDO/MAIL", "MAIL"},
                      PathCase{"d:/msg/net", 'D', "/msg/net", "net"},
                      PathCase{"c:", 'C', "", nullptr},
                      PathCase{"z:name", 'Z', "name", nullptr},
                      PathCase{"/tmp/ab:c", 0, "/tmp/ab:c", "ab:c"},  // a colon inside a name
                      PathCase{"1:\\x", 0, "1:/x", "x"},
                      PathCase{":x", 0, ":x", nullptr},
                      PathCase{"@:\\x", 0, "@:/x", "x"},
                      PathCase{"relative\\dir/", 0, "relative/dir/", ""},
                      PathCase{"", 0, "", nullptr},
                      PathCase{"c", 0, "c", nullptr}),
    NamedBy<&PathCase::path>());

TEST(DosPaths, SeparatorsAreBothSlashes) {
  EXPECT_TRUE(isPathSeparator('/'));
  EXPECT_TRUE(isPathSeparator('\\'));
  EXPECT_FALSE(isPathSeparator(':'));
  // The terminator must not pass for a separator, or a scan could take the string's end for one.
  EXPECT_FALSE(isPathSeparator('\0'));
}

}  // namespace
