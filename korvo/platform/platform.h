// The reader's platform layer: everything it does with the screen, the keyboard, the mouse,
// drives and the current directory. Each build has one implementation of these operations
// (the DOS one in korvo/platform/dos/) and its program installs it; nothing else in the
// reader touches the machine.
#pragma once
#include <cstdint>

#include "korvo/core/console.h"

// One input event.
struct EventRecord {
  int32_t x, y;     // text cell of a mouse event; 0, 0 for keys
  int32_t kind;     // EVENT_*
  int32_t code;     // key code, or a MouseEventCode
  int32_t zone;     // hot-zone id of kind 32; the platform layer always delivers 0
};
enum : int32_t { EVENT_MOUSE = 1, EVENT_KEY = 2, EVENT_SCREEN = 3, EVENT_ZONE = 32 };

enum MouseEventCode : int32_t {
  MOUSE_RIGHT_HELD = 247,
  MOUSE_RIGHT_UP = 248,
  MOUSE_LEFT_UP = 249,
  MOUSE_RIGHT_DOWN = 250,
  MOUSE_LEFT_DOWN = 251,
  MOUSE_LEFT_HELD = 252,
  MOUSE_LEFT_CLICK = 253,
  MOUSE_RIGHT_CLICK = 254,
  MOUSE_DRAG = 255,
};

// One directory entry of list_dir_first and list_dir_next.
struct FindRecord {
  uint8_t attribute;    // DOS attribute bits; 0x10 directory
  int32_t date;         // DOS packed last-write date
  int32_t time;         // DOS packed last-write time
  uint32_t size;
  char name[256];
};

// The operations of one build (ops.def): a name, then one slot per operation.
struct PlatformOps {
  const char *name;
#define PLATFORM_OP(result, name, params, args) result(*name) params;
#include "korvo/platform/ops.def"
#undef PLATFORM_OP
};

// The program installs its build's table (korvo: the DOS layer's) before the first call.
void set_platform_ops(const PlatformOps *ops);
// The installed table; calling through it before one is installed ends the program.
const PlatformOps *platform_ops();

// Every operation under its own name, calling through the installed table.
#define PLATFORM_OP(result, name, params, args) result name params;
#include "korvo/platform/ops.def"
#undef PLATFORM_OP
