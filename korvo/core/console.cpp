// The console record (with korvo's cursor until the program chooses its words), the glyph
// table and the feature hook.
#include "korvo/core/console.h"

#include "korvo/core/platwords.h"

const char screen_glyphs[22] = {
    '\xBA', '\xCD', '\xC9', '\xBB', '\xC8', '\xBC',  // double lines and corners
    '\xB3', '\xC4', '\xDA', '\xBF', '\xC0', '\xD9',  // single lines and corners
    '\xB1',                                          // shade: empty entry fields
    '\x10', '\x11', '\xDC', '\xDF', '\x18', '\x19', '\x14', '\x1D', '\0'};

ConsoleInfo console_info = {korvo_words.cur_end, korvo_words.cur_start, 80, 25, 0, screen_glyphs};

ConsoleFeatureFn console_feature_hook = nullptr;

int set_console_feature(const char *name, int value) {
  return console_feature_hook ? console_feature_hook(name, value) : 0;
}
