// The in-memory machine of the screen tests, fuzz targets and benchmarks.
#include "korvo/ui/tests/machine.h"

#include "korvo/platform/tests/machines.h"
#include "korvo/ui/ui.h"
#include "korvo/ui/uiplat.h"

void ui_test_machine(int cols, int rows) {
  dos_test_machine(cols, rows);
  ui_platform = nullptr;
  win_reset();
  win_no_clear = 0;
  input_reset();
}
