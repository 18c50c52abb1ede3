// The key-code display of -k.
#include "korvo/reader/keycodes.h"

#include <cstdio>

#include "korvo/reader/display.h"
#include "korvo/ui/uiplat.h"

int show_key_codes() {
  if (plat().con_open() < 0) {
    // Without a terminal no key will ever come.
    plat().con_close();
    report_no_terminal();
    return 1;
  }
  plat().con_hide_pointer();
  std::printf("Displaying keyboard scan codes in hexadecimal form.\n");
  std::printf("Press any key or key combination, or 'q' (lowercase 'Q') to exit.\n");
  for (;;) {
    std::fflush(stdout);
    const int key = plat().con_read_key();
    std::printf("Key: ");
    if (key < 256) {
      // The character as the console shows it: a control key must not act on the terminal.
      const char shown = static_cast<char>(key);
      std::printf("0x%04x (", key);
      plat().con_print_glyphs(&shown, 1);
      std::printf(")");
    } else {
      std::printf("0x%04x", key);
    }
    std::printf("\n");
    if (key == 'q') break;
  }
  std::fflush(stdout);
  plat().con_close();
  return 0;
}
