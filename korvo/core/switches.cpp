// Switch, colour item and colour name tables and their lookups.
#include "korvo/core/switches.h"

#include <cstdio>
#include <cstring>

#include "korvo/core/console.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"

// Maps the names used for switches, screen items and colours to the places that hold their values.
// set_switch finds a name in the switch table and writes either a word of the switches record, a
// flag of this file or a console feature. For colours, colour_value turns a name into attribute
// bits and colour_item_index stores a finished attribute for an item. The lookups ignore case,
// take the first match and print a message when there is none. Attributes and flags get their
// defaults at program start, but switch words need the record from alloc_settings.
const SwitchDef switch_table[SWITCH_COUNT] = {
    {"HardQuote", SWT_WORD, 37},
    {"SaveCC", SWT_WORD, 34},
    {"RawCC", SWT_WORD, 35},
    {"SEEN-BYs", SWT_WORD, 26},
    {"ShowNotes", SWT_WORD, 25},
    {"Confirm", SWT_WORD, 29},
    {"ShowAddr", SWT_WORD, 31},
    {"MSGIDs", SWT_WORD, 23},
    {"OpusDate", SWT_WORD, 24},
    {"DateArvd", SWT_WORD, 30},
    {"ChopQuote", SWT_WORD, 36},
    {"QQuotes", SWT_WORD, 33},
    {"UseLastr", SWT_WORD, 32},
    {"ShowCR", SWT_WORD, 38},
    {"ShowEOL", SWT_WORD, 39},
    {"RealMsgN", SWT_WORD, 40},
    {"UseMouse", SWT_WORD, 41},
    {"EditCROnly", SWT_WORD, 43},
    {"UsePID", SWT_WORD, 44},
    {"SOTEOT", SWT_WORD, 45},
    {"ShowTime", SWT_WORD, 46},
    {"ImportFN", SWT_WORD, 47},
    {"DMore", SWT_WORD, 48},
    {"StatBar", SWT_WORD, 49},
    {"ShowSystem", SWT_WORD, 50},
    {"ExtFormat", SWT_WORD, 51},
    {"AreaListExactMatch", SWT_WORD, 52},
    {"EchoFlags", SWT_WORD, 53},
    {"NetmailVia", SWT_WORD, 54},
    {"DomainOrigin", SWT_WORD, 55},
    {"RightNextUnreadArea", SWT_WORD, 56},
    {"ShowOrigins", SWT_WORD, 27},
    {"ShowTearLines", SWT_WORD, 28},
    {"TearLines", SWT_WORD, 57},
    {"OriginLines", SWT_WORD, 58},
    {"ShowSeenBys", SWT_WORD, 26},
    {"EditTearLines", SWT_WORD, 59},
    {"EditOriginLines", SWT_WORD, 60},
    {"Colors", SWT_COLOUR_MODE, -1},
    {"Shadows", SWT_SHADOWS, -1},
    {"BS127", SWT_BS127, -1},
    {"LowerCase", SWT_WORD, 61},
    {"AdaptiveCase", SWT_WORD, 62},
    {"ReceiveAllNames", SWT_WORD, 63},
    {"ReceiveAllAddresses", SWT_WORD, 64},
    {"SquishLock", SWT_WORD, 65},
    {"Tolvan", SWT_WORD, 66},
    {"DirectList", SWT_WORD, 67},
    {"PseudoGraphics", SWT_PSEUDOGRAPHICS, -1},
    {"GroupSeparators", SWT_WORD, 72},
    {"UseTosserGroups", SWT_WORD, 74},
    {"DomainMsgid", SWT_WORD, 75},
    {"TZUTC", SWT_WORD, 76},
    {"xxltearline", SWT_WORD, 77},
};

// The order here is the index order of colour_attrs, so moving a row moves its attribute as well.
// The high four bits are the background and the low four the foreground: 0x70 is black on light
// grey.
const ColourItem colour_items[COLOUR_ITEM_COUNT] = {
    {"MainNorm", 0x07},     {"MainQuote", 0x0F},   {"MainKludge", 0x0F},  {"MainTempl", 0x0F},
    {"MainInfo", 0x70},     {"MainDivide", 0x0F},  {"MainHeader", 0x07},  {"MainHdrTxt", 0x07},
    {"MainBlock", 0x70},    {"MainEdit", 0x0F},    {"MainWarn", 0x0F},    {"MainNetInf", 0x0F},
    {"MenuBorder", 0x0F},   {"MenuTitle", 0x0F},   {"MenuNorm", 0x07},    {"MenuSelect", 0x70},
    {"HelpBorder", 0x70},   {"HelpTitle", 0x70},   {"HelpNorm", 0x70},    {"HelpHilight", 0x70},
    {"InfoBorder", 0x0F},   {"InfoNorm", 0x0F},    {"InputBorder", 0x70}, {"InputNorm", 0x70},
    {"InputEdit", 0x70},    {"DlgBorder", 0x70},   {"DlgNorm", 0x70},     {"DlgChNorm", 0x70},
    {"DlgChSel", 0x70},     {"DlgEnNorm", 0x70},   {"DlgEnSel", 0x70},    {"DlgButSel", 0x0F},
    {"DlgButNorm", 0x70},   {"DlgButShadow", 0x70}, {"ListBdr", 0x07},    {"ListTitle", 0x0F},
    {"ListNorm", 0x07},     {"ListInfo", 0x0F},    {"ListSelect", 0x70},
};

// A leading underscore marks a background, whose value is the foreground's shifted left by four
// bits. Parts combine by OR: Yellow 0x0E with _Blue 0x10 gives 0x1E. Intense and _Blink are single
// bits and share their values with DGrey and _DGrey.
const ColourName colour_names[COLOUR_NAME_COUNT] = {
    {"Black", 0x0},     {"Blue", 0x1},      {"Green", 0x2},     {"Cyan", 0x3},
    {"Red", 0x4},       {"Magenta", 0x5},   {"Brown", 0x6},     {"LGrey", 0x7},
    {"DGrey", 0x8},     {"LBlue", 0x9},     {"LGreen", 0xA},    {"LCyan", 0xB},
    {"LRed", 0xC},      {"LMagenta", 0xD},  {"Yellow", 0xE},    {"White", 0xF},
    {"Intense", 0x8},   {"_Black", 0x00},   {"_Blue", 0x10},    {"_Green", 0x20},
    {"_Cyan", 0x30},    {"_Red", 0x40},     {"_Magenta", 0x50}, {"_Brown", 0x60},
    {"_LGrey", 0x70},   {"_DGrey", 0x80},   {"_LBlue", 0x90},   {"_LGreen", 0xA0},
    {"_LCyan", 0xB0},   {"_LRed", 0xC0},    {"_LMagenta", 0xD0}, {"_Yellow", 0xE0},
    {"_White", 0xF0},   {"_Blink", 0x80},
};

uint8_t colour_attrs[COLOUR_ITEM_COUNT];
int colour_mode_flag = 0;
int no_window_shadows = 0;
int backspace_flag = 0;

namespace {
// Runs the reset during start-up. It stands below the tables and flags because objects of one
// source file are initialised in order, so the constructor finds them ready.
struct ColourInit {
  ColourInit() { reset_colours_and_flags(); }
} colour_init;
}  // namespace

// Covers only what this file holds; switch words and console features keep their values.
void reset_colours_and_flags() {
  for (int i = 0; i < COLOUR_ITEM_COUNT; i++) colour_attrs[i] = colour_items[i].default_attr;
  colour_mode_flag = 0;
  no_window_shadows = 0;
  backspace_flag = 0;
}

// Two names may lead to one word, as SEEN-BYs and ShowSeenBys both do with 26, and then the later
// call decides. An unknown name changes nothing.
void set_switch(const char *name, int value) {
  for (const SwitchDef &s : switch_table) {
    if (ci_strcmp(s.name, name) != 0) continue;
    switch (s.target) {
      case SWT_WORD:
        // Without the switches record the value is dropped silently, so call alloc_settings first.
        if (reader_switches) reader_switches->word[s.word] = value;
        break;
      // Colors and Shadows are stored inverted: the value 0 sets the flag to 1, and any other
      // value clears it. The reset value 0 therefore means that both are on.
      case SWT_COLOUR_MODE: colour_mode_flag = !value; break;
      case SWT_SHADOWS: no_window_shadows = !value; break;
      case SWT_BS127: backspace_flag = value; break;
      // Any value other than 0 is passed on as 1, unlike the word switches, which keep the number
      // given.
      case SWT_PSEUDOGRAPHICS: set_console_feature("pseudographics", value ? 1 : 0); break;
    }
    return;
  }
  std::printf("\r\aUnknown switch: '%s'\n", name);
}

// The -1 for an unknown name has all bits set, so test for it before combining the result with
// other colours; as a byte it would read 0xFF.
int colour_value(const char *name) {
  for (const ColourName &c : colour_names)
    if (ci_strcmp(c.name, name) == 0) return c.value;
  std::printf("\r\aUnknown color: '%s'\n", name);
  return -1;
}

// Stores the attribute and returns nothing, despite its name. Only the low eight bits are kept, so
// 0x11E is stored as 0x1E; an unknown item leaves the attributes as they were.
void colour_item_index(const char *name, int attribute) {
  for (int i = 0; i < COLOUR_ITEM_COUNT; i++) {
    if (ci_strcmp(colour_items[i].name, name) == 0) {
      colour_attrs[i] = static_cast<uint8_t>(attribute);
      return;
    }
  }
  std::printf("\r\aUnknown colour argument: '%s'\n", name);
}
