// The console settings the reader owns and its platform layer shares: the cursor shape
// the configuration sets, the screen size the console reports, the option flags and the
// characters windows are drawn with; and the one way the core reaches a console feature.
#pragma once
#include <cstdint>

// The 21 frame, shade and arrow characters (code page 437) that windows, lists, menus and
// the editor draw with, by index, and a NUL.
extern const char screen_glyphs[22];

enum : int {
  GLYPH_DV = 0, GLYPH_DH, GLYPH_DTL, GLYPH_DTR, GLYPH_DBL, GLYPH_DBR,
  GLYPH_SV, GLYPH_SH, GLYPH_STL, GLYPH_STR, GLYPH_SBL, GLYPH_SBR,
  GLYPH_SHADE, GLYPH_RIGHT, GLYPH_LEFT, GLYPH_LOWER_HALF, GLYPH_UPPER_HALF,
  GLYPH_UP, GLYPH_DOWN, GLYPH_PARAGRAPH, GLYPH_LEFT_RIGHT,
};

// The keywords CurStart and CurEnd set the cursor lines (the build's defaults until then,
// see platwords.h); the platform layer writes cols and rows when the console opens.
struct ConsoleInfo {
  int cur_end;          // CurEnd
  int cur_start;        // CurStart
  uint16_t cols;
  uint16_t rows;
  uint8_t options;      // CONSOLE_NO_MOUSE
  const char *glyphs;   // screen_glyphs
};
constexpr uint8_t CONSOLE_NO_MOUSE = 0x40;
extern ConsoleInfo console_info;

// Terminal features named by the configuration (Switch PseudoGraphics, EnableSC) reach
// the platform through this hook, which the program points at its con_set_feature; while
// it is unset they do nothing.
using ConsoleFeatureFn = int (*)(const char *name, int value);
extern ConsoleFeatureFn console_feature_hook;
// The hook's result, 0 without a hook.
int set_console_feature(const char *name, int value);
