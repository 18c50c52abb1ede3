// The platform text of the version banner for every program but the reader, whose
// builds each name their own (GenVersionStrFor).
#include "ferronlib/genverst.h"

const char *genVersionPlatform() { return "/dpmi-djgpp"; }
