// The utility library of the family: version banner, log, allocation, FTN addresses,
// strings, wildcard matching, DOS paths, dates and little-endian fields, files, directories,
// locks, timing, file and process helpers and a balanced tree. It is the lowest library:
// every other library and program of the family links it.
#pragma once
#include "ferronlib/avl.h"
#include "ferronlib/dirscan.h"
#include "ferronlib/dosdate.h"
#include "ferronlib/dospath.h"
#include "ferronlib/fassert.h"
#include "ferronlib/fexist.h"
#include "ferronlib/filesize.h"
#include "ferronlib/fsops.h"
#include "ferronlib/ftnaddr.h"
#include "ferronlib/genverst.h"
#include "ferronlib/ioutil.h"
#include "ferronlib/lefield.h"
#include "ferronlib/locking.h"
#include "ferronlib/log.h"
#include "ferronlib/memory.h"
#include "ferronlib/mstimer.h"
#include "ferronlib/patmat.h"
#include "ferronlib/qsort.h"
#include "ferronlib/replace.h"
#include "ferronlib/strext.h"
#include "ferronlib/xstr.h"
