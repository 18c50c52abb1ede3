// The platform text of the version banner. The OS/2 build links its own copy of
// this file compiled with FERRON_OS2_BUILD.
#include "ferronlib/genverst.h"

const char *genVersionPlatform() {
#ifdef FERRON_OS2_BUILD
  return "/os2-emx";
#else
  return "/dpmi-djgpp";
#endif
}
