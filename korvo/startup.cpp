// The reader's start while its screens are still being built.
#include "korvo/startup.h"

#include <cstdio>

#include "korvo/config/loadcfg.h"
#include "korvo/core/groups.h"
#include "korvo/core/options.h"
#include "korvo/core/records.h"
#include "korvo/core/version.h"

namespace {

// Loads everything and makes the first area of the visible list the current one.
void load_configuration(const char *config_name, const char *area_name) {
  load_config(config_name, area_name);
  int32_t *sw = reader_switches->word;
  for (int32_t line = 0; line < sw[SW_VIEW_LENGTH]; line++) {
    if (area_view[line] >= 0) {
      sw[SW_CURRENT_AREA] = area_view[line];
      sw[SW_VIEW_POSITION] = line;
      break;
    }
  }
}

}  // namespace

int reader_startup(int argc, char **argv) {
  parse_options(argc, argv, reader_option_table);
  reader_version = make_reader_version();
  load_configuration(reader_options.config_file[0] ? reader_options.config_file : nullptr,
                     reader_options.area_file[0] ? reader_options.area_file : nullptr);
  std::printf("The full-screen reader is not built yet; use -I for the settings report.\n");
  return 1;
}
