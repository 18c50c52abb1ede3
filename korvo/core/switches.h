// The named switches, the colour items with their attributes and the colour names.
#pragma once
#include <cstdint>

constexpr int SWITCH_COUNT = 54;
constexpr int COLOUR_ITEM_COUNT = 39;
constexpr int COLOUR_NAME_COUNT = 34;

// Where a switch value goes besides a switches word.
enum SwitchTarget : int {
  SWT_WORD = 0,
  SWT_COLOUR_MODE,     // colour mode flag := not value
  SWT_SHADOWS,         // window shadow flag := not value
  SWT_BS127,           // backspace flag := value
  SWT_PSEUDOGRAPHICS,  // passed on as a console feature
};

struct SwitchDef {
  const char *name;
  SwitchTarget target;
  int word;
};

struct ColourItem {
  const char *name;
  uint8_t default_attr;
};

struct ColourName {
  const char *name;
  int value;
};

extern const SwitchDef switch_table[SWITCH_COUNT];
extern const ColourItem colour_items[COLOUR_ITEM_COUNT];
extern const ColourName colour_names[COLOUR_NAME_COUNT];

// The attributes of the colour items, by item index.
extern uint8_t colour_attrs[COLOUR_ITEM_COUNT];
// The flags of the three switches that do not live in the switches record. Each holds
// what its switch stores: the inverted value for Colors and Shadows. The window library
// reads no_window_shadows: with Shadows off, windows open without their shadows.
extern int colour_mode_flag;
extern int no_window_shadows;
extern int backspace_flag;

// Colour attributes and the three flags back to their defaults.
void reset_colours_and_flags();
void set_switch(const char *name, int value);
// -1 (with a message) for an unknown name.
int colour_value(const char *name);
void colour_item_index(const char *name, int attribute);
