// The reader's core: its records and tables, allocation wrappers, string helpers,
// address and date text, attribute words and command-line options.
#pragma once
#include "korvo/addrtext.h"
#include "korvo/attrname.h"
#include "korvo/datetext.h"
#include "korvo/dllist.h"
#include "korvo/msgrec.h"
#include "korvo/options.h"
#include "korvo/records.h"
#include "korvo/strutil.h"
#include "korvo/xalloc.h"
