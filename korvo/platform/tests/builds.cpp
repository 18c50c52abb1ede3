// Each build's reset: its emulated machine, its layer's state and its words.
#include "korvo/platform/tests/builds.h"

#include "hostemu/dos/dos.h"
#include "hostemu/memhost.h"
#include "hostemu/os2/os2.h"
#include "korvo/platform/dos/dosplat.h"
#include "korvo/platform/dos/video.h"
#include "korvo/platform/os2/os2plat.h"

namespace {

void start(const TestBuild &b, int cols, int rows) {
  memhost_reset(cols, rows);
  use_platform_words(b.words);
  set_platform_ops(b.ops);
  setFileSystemOps(b.files);
  console_info = ConsoleInfo{b.words->cur_end, b.words->cur_start, static_cast<uint16_t>(cols),
                             static_cast<uint16_t>(rows), 0, screen_glyphs};
}

void dos_reset(int cols, int rows) {
  start(dos_test_build(), cols, rows);
  dos_reset_machine();
  dos_platform_reset();
  // The video module starts from its own defaults, as at power-on.
  vid_set_rows(25);
  vid_set_cols(80);
}

void os2_reset(int cols, int rows) {
  start(os2_test_build(), cols, rows);
  os2_reset_machine();
  os2_platform_reset();
}

}  // namespace

const TestBuild &dos_test_build() {
  static const TestBuild build{"DOS",        &korvo_words, dos_platform(), nullptr,
                               DOS_EVENT_RING, dos_reset,  dos_flush};
  return build;
}

const TestBuild &os2_test_build() {
  static const TestBuild build{"OS2",          &korvo2_words, os2_platform(), os2_file_system(),
                               OS2_EVENT_RING, os2_reset,     os2_flush};
  return build;
}

std::string build_name(const ::testing::TestParamInfo<const TestBuild *> &info) {
  return info.param->name;
}
