// The version banner, made from the reader's one version number.
#include "korvo/core/version.h"

#include "ferronlib/genverst.h"

char *reader_version = nullptr;

char *make_reader_version() { return GenVersionStr("korvo", 6, 3, 0, 1, "2023-02-24"); }
