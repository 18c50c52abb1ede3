// The settings report of the -I option.
#pragma once

// Prints the report of the loaded configuration and ends the process with 0, or with 1
// when standard output does not take it whole.
[[noreturn]] void dump_settings(int macro_count);
