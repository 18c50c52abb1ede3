// The reader's entry point while its screen is still being built: the build's choice of
// words and platform, the command line, the whole configuration load, and the -I settings
// report.
#include <cstdio>

#include "hostemu/tty/ttyhost.h"
#include "korvo/config/loadcfg.h"
#include "korvo/core/console.h"
#include "korvo/core/groups.h"
#include "korvo/core/options.h"
#include "korvo/core/platwords.h"
#include "korvo/core/records.h"
#include "korvo/core/version.h"
#include "korvo/platform/dos/dosplat.h"

namespace {

// korvo is the DOS build: its words, and its platform layer on the terminal host.
void choose_build() {
  use_platform_words(&korvo_words);
  host_install(&ttyHost);
  set_platform_ops(dos_platform());
  console_feature_hook = con_set_feature;
}

// Loads everything and makes the first area of the visible list the current one.
int load_configuration(const char *config_name, const char *area_name) {
  load_config(config_name, area_name);
  int32_t *sw = reader_switches->word;
  for (int32_t line = 0; line < sw[SW_VIEW_LENGTH]; line++) {
    if (area_view[line] >= 0) {
      sw[SW_CURRENT_AREA] = area_view[line];
      sw[SW_VIEW_POSITION] = line;
      break;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  choose_build();
  parse_options(argc, argv, reader_option_table);
  reader_version = make_reader_version();
  load_configuration(reader_options.config_file[0] ? reader_options.config_file : nullptr,
                     reader_options.area_file[0] ? reader_options.area_file : nullptr);
  std::printf("The full-screen reader is not built yet; use -I for the settings report.\n");
  return 1;
}
