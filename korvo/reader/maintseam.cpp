// Stand-in for composing's header dialog until the compose commands bring the real one
// (korvo/reader/header*.cpp); this file goes when they do. It takes the header as it
// stands on Enter and gives 27 on Esc, as the dialog ends.
#include "korvo/platform/keys.h"
#include "korvo/reader/maint.h"
#include "korvo/ui/events.h"

int header_entry_loop(MsgRec *) {
  for (;;) {
    const int key = read_key();
    if (key == KEY_ESC) return 27;
    if (key == KEY_ENTER) return 0;
  }
}
