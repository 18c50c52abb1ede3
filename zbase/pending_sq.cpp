// Stand-in entry points for Squish areas until the sq_* sources join the library
// (the build leaves this file out once one of them exists): opening refuses with
// error 6, as for a type the library does not know.
#include "zbase/formats.h"

void SquishStartup() {}

AreaHandle *SquishAttachArea(const char *, int, uint32_t) {
  zbapiLastError = ZB_ERR_BADARG;
  return nullptr;
}

int SquishRemoveBase(const char *) { return 0; }

int SquishBaseExists(const char *) { return 0; }

void SquishShutAllAreas() {}
