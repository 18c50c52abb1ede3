// The key-code display of the -k option.
#include "korvo/reader/keyshow.h"

#include <cstdio>

#include "korvo/platform/platform.h"
#include "korvo/reader/display.h"

int show_key_codes() {
  con_set_feature("inputonly", 1);
  if (con_open() != 0) {
    // Without a terminal no key will ever come.
    con_close();
    con_set_feature("inputonly", 0);
    report_no_terminal();
    return 1;
  }
  con_hide_pointer();
  std::printf("Displaying keyboard scan codes in hexadecimal form.\n");
  std::printf("Press any key or key combination, or 'q' (lowercase 'Q') to exit.\n");
  for (;;) {
    std::fflush(stdout);
    const int key = con_read_key();
    std::printf("Key: ");
    // A control character or a byte of the code page would act on the terminal or come
    // out as a broken character: only printable ASCII is echoed as itself.
    if (key < 256)
      std::printf("0x%04x (%c)", key, key >= 0x20 && key < 0x7F ? key : '.');
    else
      std::printf("0x%04x", key);
    std::printf("\n");
    if (key == 'q') break;
  }
  std::fflush(stdout);
  con_close();
  con_set_feature("inputonly", 0);
  return 0;
}
