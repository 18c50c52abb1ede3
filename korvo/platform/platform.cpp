// The records the platform layer shares with the reader, whichever build is linked.
#include "korvo/platform/platform.h"

const char screen_glyphs[22] = {
    '\xBA', '\xCD', '\xC9', '\xBB', '\xC8', '\xBC',  // double lines and corners
    '\xB3', '\xC4', '\xDA', '\xBF', '\xC0', '\xD9',  // single lines and corners
    '\xB1',                                          // shade: empty entry fields
    '\x10', '\x11', '\xDC', '\xDF', '\x18', '\x19', '\x14', '\x1D', '\0'};

ConsoleInfo console_info = {7, 6, 80, 25, 0, screen_glyphs};
