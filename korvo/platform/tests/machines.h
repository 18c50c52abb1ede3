// Each build's emulated machine on the in-memory host, fresh, with the build's words, table
// and utility forms installed: for the suites that run against both builds and for the fuzz
// targets and benchmarks, which link no test framework.
#pragma once

void dos_test_machine(int cols, int rows);
void os2_test_machine(int cols, int rows);
