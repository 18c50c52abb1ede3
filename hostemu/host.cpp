// Which host the emulated machines draw on.
#include "hostemu/host.h"

namespace {
const HostConsole *installed = nullptr;
}

void host_install(const HostConsole *host) { installed = host; }

const HostConsole *host_current() { return installed ? installed : &ttyHost; }
