// routix program: banner, usage, and the run over the configuration file given (or "routix.cfg").
#include <cstdio>
#include <ctime>
#include <new>
#include <string>
#include <strings.h>

#include "nodelist/routix/routix.h"

int main(int argc, char **argv) {
  std::fprintf(stderr, "Trunkway generator v.%d.%d(dpmi-djgpp)\n", 1, 38);
  // On this system "/" starts a path, so "/h" names a configuration file, not the usage.
  if (argc > 1 && (!strcasecmp(argv[1], "--help") || !strcasecmp(argv[1], "-h"))) {
    std::fprintf(stderr, "\nUsage: routix [config.file]\n");
    return 0;
  }
  try {
    routix::Routix r;
    r.routes.reserve(r.maxRoutes);
    r.links.reserve(r.maxLinks);
    r.own.reserve(r.maxOwn);
    return routix::runRoutix(r, argc > 1 ? argv[1] : "routix.cfg", std::time(nullptr));
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "\nUnable to allocate memory.");
    return 2;
  }
}
