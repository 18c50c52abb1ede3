// korvo, the DOS build of the reader: its words, and its platform layer on the terminal host.
#include "hostemu/tty/ttyhost.h"
#include "korvo/core/console.h"
#include "korvo/core/platwords.h"
#include "korvo/platform/dos/dosplat.h"
#include "korvo/startup.h"

int main(int argc, char **argv) {
  use_platform_words(&korvo_words);
  host_install(&ttyHost);
  set_platform_ops(dos_platform());
  console_feature_hook = con_set_feature;
  return reader_startup(argc, argv);
}
