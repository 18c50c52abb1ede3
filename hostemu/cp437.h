// Code page 437 to Unicode and back, for drawing cells and for reading typed characters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The glyph of every byte 0x00-0xFF.
extern const uint16_t cp437_unicode[256];

// The glyph of a byte in UTF-8.
std::string cp437_utf8(uint8_t byte);
// Writes the glyphs of the bytes to standard output, control codes included, so that text
// shown outside the program's own screen never reaches the terminal as a command.
void cp437_print(const char *text, size_t length);

// The byte whose glyph is the code point, or -1 when code page 437 has none.
int unicode_to_cp437(uint32_t cp);
