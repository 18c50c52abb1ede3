// The reader's window library: text windows over saved cells, the event source with hot
// zones and key macros, modal dialogs, pick lists and menus, all drawn through the
// platform layer.
#pragma once
#include "korvo/ui/dialog.h"
#include "korvo/ui/events.h"
#include "korvo/ui/picklist.h"
#include "korvo/ui/window.h"
