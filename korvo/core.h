// The reader's core: its records and tables, allocation wrappers, string helpers,
// address and date text, attribute words and command-line options; the configuration
// file with its keywords, switches and colours, areas, area lists, charset maps and loader.
#pragma once
#include "korvo/addrtext.h"
#include "korvo/arealist.h"
#include "korvo/areas.h"
#include "korvo/attrname.h"
#include "korvo/cfgfile.h"
#include "korvo/cfgkeys.h"
#include "korvo/charset.h"
#include "korvo/datetext.h"
#include "korvo/dllist.h"
#include "korvo/groups.h"
#include "korvo/loadcfg.h"
#include "korvo/msgrec.h"
#include "korvo/options.h"
#include "korvo/records.h"
#include "korvo/strutil.h"
#include "korvo/switches.h"
#include "korvo/xalloc.h"
