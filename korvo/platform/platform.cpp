// The table the program installed, and the operations' own names calling through it.
#include "korvo/platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace {

const PlatformOps *installed = nullptr;

const PlatformOps &ops() {
  if (!installed) {
    std::fputs("korvo: no platform layer installed\n", stderr);
    std::abort();
  }
  return *installed;
}

}  // namespace

void set_platform_ops(const PlatformOps *table) { installed = table; }

const PlatformOps *platform_ops() { return &ops(); }

#define PLATFORM_OP(result, name, params, args) \
  result name params { return ops().name args; }
#include "korvo/platform/ops.def"
#undef PLATFORM_OP
