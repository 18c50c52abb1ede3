// The choice of the build's words.
#include "korvo/core/platwords.h"

#include "korvo/core/console.h"

namespace {
// Points at the chosen record without copying it, so that record must outlive its use; choosing
// also sets the console's cursor lines.
const PlatformWords *chosen = &korvo_words;
}

const PlatformWords &platform_words() { return *chosen; }

void use_platform_words(const PlatformWords *words) {
  chosen = words;
  console_info.cur_end = words->cur_end;
  console_info.cur_start = words->cur_start;
}
