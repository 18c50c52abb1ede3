// korvo, the DOS build of the reader: its words, its platform layer on the terminal host,
// and the reader itself.
#include "hostemu/tty/ttyhost.h"
#include "korvo/core/console.h"
#include "korvo/core/platwords.h"
#include "korvo/platform/dos/dosplat.h"
#include "korvo/reader/reader.h"

namespace {

void use_keys_host() { host_install(&ttyKeysHost); }

}  // namespace

int main(int argc, char **argv) {
  use_platform_words(&korvo_words);
  host_install(&ttyHost);
  set_platform_ops(dos_platform());
  console_feature_hook = con_set_feature;
  return reader_main(argc, argv, {.use_keys_host = use_keys_host});
}
