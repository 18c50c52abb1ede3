// The reader's core: its records and tables, allocation wrappers, lists, string helpers and
// text files, address and date text, attribute words, command-line options, switches and
// colours, areas, groups and charset maps; the console record, the build's words and the
// version banner. It knows no configuration syntax, no message base and no platform.
#pragma once
#include "korvo/core/addrtext.h"
#include "korvo/core/areas.h"
#include "korvo/core/attrname.h"
#include "korvo/core/charset.h"
#include "korvo/core/console.h"
#include "korvo/core/datetext.h"
#include "korvo/core/dllist.h"
#include "korvo/core/groups.h"
#include "korvo/core/msgrec.h"
#include "korvo/core/options.h"
#include "korvo/core/platwords.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/core/switches.h"
#include "korvo/core/textfile.h"
#include "korvo/core/version.h"
#include "korvo/core/xalloc.h"
