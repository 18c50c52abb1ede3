// Which host the emulated machines draw on.
#include "hostemu/host.h"

#include <cstdio>
#include <cstdlib>

namespace {
const HostConsole *installed = nullptr;
}

void host_install(const HostConsole *host) { installed = host; }

const HostConsole *host_current() {
  if (!installed) {
    std::fputs("hostemu: no host console installed\n", stderr);
    std::abort();
  }
  return installed;
}
