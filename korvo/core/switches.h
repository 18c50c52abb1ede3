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

// The colour items by index into colour_items and colour_attrs, in the table's order.
enum ColourItemIndex : int {
  COL_MAIN_NORM, COL_MAIN_QUOTE, COL_MAIN_KLUDGE, COL_MAIN_TEMPL, COL_MAIN_INFO,
  COL_MAIN_DIVIDE, COL_MAIN_HEADER, COL_MAIN_HDRTXT, COL_MAIN_BLOCK, COL_MAIN_EDIT,
  COL_MAIN_WARN, COL_MAIN_NETINF, COL_MENU_BORDER, COL_MENU_TITLE, COL_MENU_NORM,
  COL_MENU_SELECT, COL_HELP_BORDER, COL_HELP_TITLE, COL_HELP_NORM, COL_HELP_HILIGHT,
  COL_INFO_BORDER, COL_INFO_NORM, COL_INPUT_BORDER, COL_INPUT_NORM, COL_INPUT_EDIT,
  COL_DLG_BORDER, COL_DLG_NORM, COL_DLG_CHNORM, COL_DLG_CHSEL, COL_DLG_ENNORM,
  COL_DLG_ENSEL, COL_DLG_BUTSEL, COL_DLG_BUTNORM, COL_DLG_BUTSHADOW, COL_LIST_BDR,
  COL_LIST_TITLE, COL_LIST_NORM, COL_LIST_INFO, COL_LIST_SELECT,
  COL_ITEM_END
};
static_assert(COL_ITEM_END == COLOUR_ITEM_COUNT, "one index per colour item");

extern const SwitchDef switch_table[SWITCH_COUNT];
extern const ColourItem colour_items[COLOUR_ITEM_COUNT];
extern const ColourName colour_names[COLOUR_NAME_COUNT];

// The attributes of the colour items, by item index.
extern uint8_t colour_attrs[COLOUR_ITEM_COUNT];
inline int colour_of(ColourItemIndex item) { return colour_attrs[item]; }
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
