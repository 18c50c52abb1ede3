// The utility library of the family: version banner, log, allocation, FTN addresses,
// strings, wildcard matching, files, directories, locks, timing, file and process
// helpers and a balanced tree. Every program but routix links it.
#pragma once
#include "ferronlib/avl.h"
#include "ferronlib/dirscan.h"
#include "ferronlib/fassert.h"
#include "ferronlib/fexist.h"
#include "ferronlib/filesize.h"
#include "ferronlib/fsops.h"
#include "ferronlib/ftnaddr.h"
#include "ferronlib/genverst.h"
#include "ferronlib/ioutil.h"
#include "ferronlib/locking.h"
#include "ferronlib/log.h"
#include "ferronlib/memory.h"
#include "ferronlib/mstimer.h"
#include "ferronlib/patmat.h"
#include "ferronlib/qsort.h"
#include "ferronlib/strext.h"
#include "ferronlib/xstr.h"
