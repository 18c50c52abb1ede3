// korvo2e, the OS/2 build of the reader: its words, its platform layer on the terminal host,
// its forms of the utility library's directory scans, locks and file sizing, which the
// message bases then use, and the reader itself.
#include "ferronlib/fsops.h"
#include "hostemu/tty/ttyhost.h"
#include "korvo/core/console.h"
#include "korvo/core/platwords.h"
#include "korvo/platform/os2/os2plat.h"
#include "korvo/reader/reader.h"

namespace {

void use_keys_host() { host_install(&ttyKeysHost); }

}  // namespace

int main(int argc, char **argv) {
  use_platform_words(&korvo2_words);
  host_install(&ttyHost);
  set_platform_ops(os2_platform());
  setFileSystemOps(os2_file_system());
  console_feature_hook = con_set_feature;
  return reader_main(argc, argv, {.use_keys_host = use_keys_host});
}
