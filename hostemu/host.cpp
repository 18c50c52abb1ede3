// Which host the emulated machines draw on.
#include "hostemu/host.h"

#include <cstdio>
#include <cstdlib>

namespace {
const HostConsole *installed = nullptr;
int input_only = 0;
}

// Any nonzero value is stored as 1.
void host_set_input_only(int on) { input_only = on != 0; }
int host_input_only() { return input_only; }

// Keeps the pointer, not a copy, so the table must outlive its last use through host_current().
void host_install(const HostConsole *host) { installed = host; }

const HostConsole *host_current() {
  if (!installed) {
    std::fputs("hostemu: no host console installed\n", stderr);
    std::abort();
  }
  return installed;
}
