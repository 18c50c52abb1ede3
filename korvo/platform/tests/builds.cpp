// The two builds as the parametrised suites see them.
#include "korvo/platform/tests/builds.h"

#include "hostemu/dos/dos.h"
#include "hostemu/os2/os2.h"
#include "korvo/platform/dos/dosplat.h"
#include "korvo/platform/os2/os2plat.h"
#include "korvo/platform/tests/machines.h"

// Builds each description once, on the first call, so the addresses the suites take as parameters
// stay valid and the same. DOS passes null for the file forms and so runs on the utility library's
// Linux ones.
const TestBuild &dos_test_build() {
  static const TestBuild build{"DOS",        &korvo_words, dos_platform(), nullptr,
                               DOS_EVENT_RING, dos_test_machine, dos_flush};
  return build;
}

const TestBuild &os2_test_build() {
  static const TestBuild build{"OS2",          &korvo2_words, os2_platform(), os2_file_system(),
                               OS2_EVENT_RING, os2_test_machine, os2_flush};
  return build;
}

// gtest puts this into the case's name, so the two must differ.
std::string build_name(const ::testing::TestParamInfo<const TestBuild *> &info) {
  return info.param->name;
}
