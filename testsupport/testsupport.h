// The tests' shared support: scratch directories removed with all they hold, whole files
// read and written, and names for the cases of parametrised tables. The gtest fixture is
// in tempdirtest.h, the peer harnesses in peers.h, the fuzz targets' helpers in fuzzinput.h.
#pragma once
#include "testsupport/casename.h"
#include "testsupport/files.h"
#include "testsupport/scratch.h"
