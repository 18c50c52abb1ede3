// Loading the reader's whole configuration in its fixed order, with its fatal checks.
#pragma once

// The screen's parts of loading, which the configuration cannot reach itself: the screen
// size check once the visible area list is built, and the start-up window at the end.
// The program installs them; unset (tests) or with the -I option they are skipped.
struct LoadScreenHooks {
  void (*check_screen)();
  void (*startup_window)();
};
extern LoadScreenHooks load_screen_hooks;

// Returns when the configuration is complete; fatal problems end the process with 255.
// With the -I option the settings report ends the process with 0.
void load_config(const char *config_name, const char *area_name);
// The key macros defined in slots 0 to 39.
int count_key_macros();
// Frees every table the configuration filled, for a fresh load.
void free_configuration();
