// A fresh emulated PC on the in-memory host for the screen tests, fuzz targets and
// benchmarks: screen of the given size, no window, no zones or macros, on the
// DOS build. The console is not opened.
#pragma once

void ui_test_machine(int cols, int rows);
