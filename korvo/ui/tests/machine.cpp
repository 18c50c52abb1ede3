// The in-memory machine of the screen tests.
#include "korvo/ui/tests/machine.h"

#include "hostemu/dos/dos.h"
#include "hostemu/memhost.h"
#include "korvo/platform/dos/dosplat.h"
#include "korvo/platform/dos/video.h"
#include "korvo/ui/ui.h"
#include "korvo/ui/uiplat.h"

void ui_test_machine(int cols, int rows) {
  memhost_reset(cols, rows);
  set_platform_ops(dos_platform());
  dos_reset_machine();
  dos_platform_reset();
  vid_set_rows(static_cast<uint16_t>(rows));
  vid_set_cols(static_cast<uint16_t>(cols));
  console_info = ConsoleInfo{7, 6, static_cast<uint16_t>(cols), static_cast<uint16_t>(rows), 0,
                             screen_glyphs};
  ui_platform = nullptr;
  win_reset();
  win_no_clear = 0;
  input_reset();
}
