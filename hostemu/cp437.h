// Code page 437 to Unicode and back, for drawing cells and for reading typed characters.
#pragma once
#include <cstdint>

// The glyph of every byte 0x00-0xFF.
extern const uint16_t cp437_unicode[256];

// The byte whose glyph is the code point, or -1 when code page 437 has none.
int unicode_to_cp437(uint32_t cp);
