// The console test program on the terminal.
#include "hostemu/tty/ttyhost.h"
#include "korvo/platform/dos/dosplat.h"
#include "korvo/platform/dos/tests/contest_app.h"

int main() {
  host_install(&ttyHost);
  set_platform_ops(dos_platform());
  return contest_run();
}
