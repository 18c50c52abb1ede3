// The reader's two builds as the tests see them: each build's platform table on its own
// emulated machine over the in-memory host, so that one suite runs against both.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "ferronlib/fsops.h"
#include "korvo/core/platwords.h"
#include "korvo/platform/platform.h"

struct TestBuild {
  const char *name;  // "DOS", "OS2": the suffix of each case's name
  const PlatformWords *words;
  const PlatformOps *ops;
  const FileSystemOps *files;  // the utility library's forms
  int ring;                    // slots of the event ring
  // A fresh machine and layer on the in-memory host of that size, the build's words, table
  // and utility forms installed, console_info as the build starts it.
  void (*reset)(int cols, int rows);
  // Shows the emulated screen on the host, for screen checks.
  void (*flush)();
  bool is_os2() const { return words == &korvo2_words; }
};

const TestBuild &dos_test_build();
const TestBuild &os2_test_build();

// For INSTANTIATE_TEST_SUITE_P(Builds, Suite, BOTH_BUILDS, build_name).
#define BOTH_BUILDS ::testing::Values(&dos_test_build(), &os2_test_build())
std::string build_name(const ::testing::TestParamInfo<const TestBuild *> &info);

// A fixture whose parameter is the build; each case begins on a fresh 80x25 machine.
class BuildTest : public ::testing::TestWithParam<const TestBuild *> {
 protected:
  void SetUp() override { fresh(80, 25); }
  void TearDown() override { setFileSystemOps(nullptr); }
  const TestBuild &build() const { return *GetParam(); }
  bool os2() const { return build().is_os2(); }
  void fresh(int cols, int rows) const { build().reset(cols, rows); }
};
