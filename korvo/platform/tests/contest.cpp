// The console test program on the terminal, on the DOS build's layer, or the OS/2 build's
// with the argument "os2".
#include <cstring>

#include "hostemu/tty/ttyhost.h"
#include "korvo/platform/dos/dosplat.h"
#include "korvo/platform/os2/os2plat.h"
#include "korvo/platform/tests/contest_app.h"

int main(int argc, char **argv) {
  host_install(&ttyHost);
  bool os2 = argc > 1 && std::strcmp(argv[1], "os2") == 0;
  set_platform_ops(os2 ? os2_platform() : dos_platform());
  return contest_run();
}
