// Each build's reset: its emulated machine, its layer's state and its words.
#include "korvo/platform/tests/machines.h"

#include "ferronlib/fsops.h"
#include "hostemu/dos/dos.h"
#include "hostemu/memhost.h"
#include "hostemu/os2/os2.h"
#include "korvo/core/console.h"
#include "korvo/core/platwords.h"
#include "korvo/platform/dos/dosplat.h"
#include "korvo/platform/dos/video.h"
#include "korvo/platform/os2/os2plat.h"

namespace {

void start(const PlatformWords *words, const PlatformOps *ops, const FileSystemOps *files,
           int cols, int rows) {
  memhost_reset(cols, rows);
  use_platform_words(words);
  set_platform_ops(ops);
  setFileSystemOps(files);
  console_info = ConsoleInfo{words->cur_end, words->cur_start, static_cast<uint16_t>(cols),
                             static_cast<uint16_t>(rows), 0, screen_glyphs};
}

}  // namespace

void dos_test_machine(int cols, int rows) {
  start(&korvo_words, dos_platform(), nullptr, cols, rows);
  dos_reset_machine();
  dos_platform_reset();
  // The video module starts from its own defaults, as at power-on.
  vid_set_rows(25);
  vid_set_cols(80);
}

void os2_test_machine(int cols, int rows) {
  start(&korvo2_words, os2_platform(), os2_file_system(), cols, rows);
  os2_reset_machine();
  os2_platform_reset();
}
