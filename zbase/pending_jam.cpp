// Stand-in entry points for JAM areas until the api_jam and jam_* sources join the
// library (the build leaves this file out once one of them exists): opening refuses
// with error 6, as for a type the library does not know.
#include "zbase/formats.h"

AreaHandle *JamAttachArea(const char *, int, uint32_t) {
  zbapiLastError = ZB_ERR_BADARG;
  return nullptr;
}

int JamRemoveBase(const char *) { return 0; }

int JamBaseExists(const char *) { return 0; }

int JamShutAllAreas() { return 0; }
