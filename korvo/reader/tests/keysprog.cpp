// The key-code display on the terminal, for the whole-program test: the keys-only terminal
// host under the DOS build's platform layer, as the reader's -k runs it.
#include "hostemu/tty/ttyhost.h"
#include "korvo/platform/dos/dosplat.h"
#include "korvo/reader/keycodes.h"

int main() {
  host_install(&ttyKeysHost);
  set_platform_ops(dos_platform());
  return show_key_codes();
}
