// load_config: defaults, the configuration file, charset maps, area lists, the final
// checks, groups and area order.
#include "korvo/config/loadcfg.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ferronlib/patmat.h"
#include "korvo/config/arealist.h"
#include "korvo/config/cfgfile.h"
#include "korvo/config/report.h"
#include "korvo/core/addrtext.h"
#include "korvo/core/areas.h"
#include "korvo/core/charset.h"
#include "korvo/core/groups.h"
#include "korvo/core/options.h"
#include "korvo/core/platwords.h"
#include "korvo/core/records.h"
#include "korvo/core/switches.h"
#include "korvo/core/version.h"
#include "korvo/core/xalloc.h"

namespace {

// Flushes before leaving so that the message is out ahead of anything the exit handlers print.
// Status 255 is the one used for every fatal configuration problem here.
[[noreturn]] void fatal(const char *message) {
  std::printf("%s", message);
  std::fflush(stdout);
  std::exit(255);
}

void translate_ibmpc_descriptions() {
  // Looks the table up among the loaded maps, so load_charset_maps has to run first.
  const CharsetTable *table = find_read_table("IBMPC", 2);
  for (int32_t i = 0; i < reader_switches->word[SW_AREA_COUNT]; i++) {
    AreaRec &area = area_table[i];
    if (!(area.flags2 & AREA2_IBMPC_DESC)) continue;
    // The translation is made before the old description is freed, because it reads from it.
    char *text = translate_text(area.description, table);
    std::free(area.description);
    area.description = text;
  }
}

void complete_user_table() {
  for (UserEntry &u : user_table) {
    // The first entry without a name ends the table, so users must fill it from slot 0 without
    // gaps.
    if (!u.name) break;
    if (!u.lastread_file) u.lastread_file = checked_strdup(reader_settings->word[SET_LASTREAD]);
    // A separate flag, not a test for zero, so that an offset given as 0 is kept and not replaced
    // by the default.
    if (!u.offset_given) {
      u.offset = reader_switches->word[SW_USER_OFFSET];
      u.offset_given = 1;
    }
  }
  // After the loop the flow reverses: the first user's values become the general settings. The
  // order matters, since the loop still reads SET_LASTREAD as the default and must have filled
  // slot 0 before it is copied. Slot 0 needs a name, which load_config checks beforehand.
  std::free(reader_settings->word[SET_USER_NAME]);
  reader_settings->word[SET_USER_NAME] = checked_strdup(user_table[0].name);
  std::free(reader_settings->word[SET_LASTREAD]);
  reader_settings->word[SET_LASTREAD] = checked_strdup(user_table[0].lastread_file);
  reader_switches->word[SW_USER_OFFSET] = user_table[0].offset;
}

void apply_groups() {
  int32_t *sw = reader_switches->word;
  for (int32_t i = 0; i < sw[SW_AREA_COUNT]; i++) {
    AreaRec &area = area_table[i];
    for (int32_t g = 0; g < group_pattern_count; g++) {
      // The first matching pattern wins, so their order counts. A match replaces a group that a
      // tosser's configuration gave; without one the area keeps what it had.
      if (xpatmat(area.tag ? area.tag : "", group_patterns[g].pattern, 0)) {
        area.group = group_patterns[g].group;
        break;
      }
    }
    int user = group_setting1(area.group);
    int templ = group_setting2(area.group);
    // A group without GroupSettings carries -1, which must not select a user.
    if (user < 0 || user >= USER_TABLE_SIZE || !user_table[user].name) user = 0;
    // Anything outside the defined templates falls back to 0, which is also the result when there
    // are no templates at all.
    if (templ < 0 || templ >= sw[SW_TEMPLATE_COUNT]) templ = 0;
    area.user_index = user;
    area.template_index = templ;
    // Set as soon as one area has a user other than the first; nothing here clears it again.
    if (user != 0) sw[SW_GROUP_USER] = 1;
  }
}

void remember_start_dir() {
  std::string dir(256, '\0');
  // Only ERANGE, a buffer too small, is worth another try, with 256, 512, 1024 bytes and so on.
  // Any other error leaves the setting as it was.
  while (!getcwd(dir.data(), dir.size())) {
    if (errno != ERANGE) return;
    dir.resize(dir.size() * 2);
  }
  std::free(reader_settings->word[SET_START_DIR]);
  // Goes through c_str() so that the copy stops at the NUL and the unused rest of the buffer is
  // dropped.
  reader_settings->word[SET_START_DIR] = checked_strdup(dir.c_str());
}


}  // namespace

// Both start out null, and load_config tests each before calling it, so loading works without a
// screen.
LoadScreenHooks load_screen_hooks = {nullptr, nullptr};

int count_key_macros() {
  int count = 0;
  for (int i = 0; i < MACRO_SLOTS - 1; i++)
    if (key_macros[i]) count++;
  return count;
}

void load_config(const char *config_name, const char *area_name) {
  // Comes first, because everything after it reads or writes the settings and switches.
  alloc_settings();
  if (!reader_version) reader_version = make_reader_version();
  std::printf("%s ... \n", reader_version);
  std::fflush(stdout);

  const char *shown = (config_name && *config_name) ? config_name : "korvo.cfg";
  // The report names the file that was read: the default when the given one did not open.
  std::FILE *file = open_config_file(nullptr, config_name);
  // The setting changes only if the given file opened. Otherwise korvo.cfg is tried and the
  // setting keeps its value.
  if (file) {
    std::free(reader_settings->word[SET_CONFIG_FILE]);
    reader_settings->word[SET_CONFIG_FILE] = checked_strdup(config_name);
  } else {
    file = open_config_file("korvo.cfg", nullptr);
  }
  if (!file) {
    std::printf("\nCannot open %s configuration file '%s'.\n", platform_words().product, shown);
    std::fflush(stdout);
    std::exit(255);
  }
  parse_config_file(file);
  std::fclose(file);

  // The map names come from the configuration just parsed, and the descriptions can be translated
  // only once the maps are loaded.
  load_charset_maps(reader_settings->word[SET_READ_MAP], reader_settings->word[SET_WRITE_MAP]);
  translate_ibmpc_descriptions();
  if (!read_table_exists("IBMPC", 2))
    std::printf(
        "\r\aWARNING: No readmap found for the IBMPC charset. Read in the manual about the\n"
        "CharsetAlias command!");
  // Zero means every IF was closed. An open one is only reported, and loading goes on.
  if (const int line = open_condition_line())
    std::printf("\r\aLine %d: IF block has no matching ENDIF!\n", line);

  // These checks guard what follows: complete_user_table copies the first user's name, and the
  // settings report prints the primary address.
  if (!primary_address()) fatal("\r\aError! Primary address must be defined.");
  if (!user_table[0].name) fatal("\r\aError! Name must be defined.");
  complete_user_table();
  const int macros = count_key_macros();

  // A negative value means no list was put off. It is read here, once address and name are known
  // to exist, and before the area count is checked, as it may supply the only areas.
  if (deferred_area_list >= 0)
    read_area_list(deferred_area_list, (area_name && *area_name) ? area_name : nullptr);
  int32_t *sw = reader_switches->word;
  if (sw[SW_AREA_COUNT] == 0) fatal("\r\aError! At least one message area must be defined.");
  if (sw[SW_SOTEOT] && sw[SW_DOMAIN_ORIGIN])
    fatal(
        "\r\aError! The SOT/EOT specification does not permit domains in echomail origin\n"
        "lines. Please set either\"Switch DomainOrigin\" or \"Switch SOTEOT\" to \"Off\".");

  apply_groups();
  // Stores the order of configuration before sorting can disturb it. Groups are also settled by
  // now.
  for (int32_t i = 0; i < sw[SW_AREA_COUNT]; i++) area_table[i].position = i;
  if (reader_settings->word[SET_SORT_AREAS] && sw[SW_AREA_COUNT] > 0) sort_area_table();

  build_area_view();
  std::printf(" \n");
  // The settings report runs without a screen, so that it can go to a file or a pipe.
  const bool screen = !reader_options.dump_settings;
  if (screen) {
    std::fflush(stdout);
    if (load_screen_hooks.check_screen) load_screen_hooks.check_screen();
  }
  // Must precede the settings report, which prints this directory as the home directory.
  remember_start_dir();
  // Does not return: dump_settings ends the process itself.
  if (reader_options.dump_settings) dump_settings(macros);
  if (screen && load_screen_hooks.startup_window) load_screen_hooks.startup_window();
}

void free_configuration() {
  free_area_table();
  free_charset_maps();
  free_charset_aliases();
  reset_ui_config();
  reset_conditions();
  reset_colours_and_flags();
  deferred_area_list = -1;
  // The counts that bound these loops live in the switches, which is why free_settings comes last.
  // If the switches were never allocated, there are no counts and the loops are skipped.
  if (reader_switches) {
    for (int32_t i = 0; i < reader_switches->word[SW_ADDRESS_COUNT]; i++)
      std::free(own_addresses[i].domain);
    for (int32_t i = 0; i < reader_switches->word[SW_ALIAS_COUNT]; i++) {
      AliasEntry &a = alias_table[i];
      std::free(a.alias);
      std::free(a.full_name);
      std::free(a.subject);
      std::free(a.address.domain);
    }
    for (int32_t i = 0; i < reader_switches->word[SW_TEMPLATE_COUNT]; i++)
      std::free(template_list[i]);
    for (int32_t i = 0; i < reader_switches->word[SW_NODELIST_COUNT]; i++)
      for (char *w : nodelist_table[i].word) std::free(w);
    for (int32_t i = 0; i < reader_switches->word[SW_DOMAIN_GATE_COUNT]; i++)
      std::free(domain_gates[i].domain);
  }
  std::free(own_addresses);
  own_addresses = nullptr;
  std::free(alias_table);
  alias_table = nullptr;
  std::free(template_list);
  template_list = nullptr;
  std::free(nodelist_table);
  nodelist_table = nullptr;
  std::free(domain_gates);
  domain_gates = nullptr;
  std::free(uucp_gateway.domain);
  // The gateway is a fixed object, not an allocation, so it is zeroed, which also drops the
  // pointer just freed.
  std::memset(&uucp_gateway, 0, sizeof uucp_gateway);
  for (int32_t i = 0; i < group_pattern_count; i++) std::free(group_patterns[i].pattern);
  std::free(group_patterns);
  group_patterns = nullptr;
  group_pattern_count = 0;
  // This list has no count; a null entry ends it, and the list itself may be null.
  for (size_t i = 0; area_exclusions && area_exclusions[i]; i++) std::free(area_exclusions[i]);
  std::free(area_exclusions);
  area_exclusions = nullptr;
  std::free(area_file_letters);
  area_file_letters = nullptr;
  for (UserEntry &u : user_table) {
    std::free(u.name);
    std::free(u.lastread_file);
    std::free(u.robot_name);
  }
  // Zeroing the fixed table clears the freed pointers and offset_given, so the next load starts
  // with no users and default offsets.
  std::memset(user_table, 0, sizeof user_table);
  // Bound by reference to the pointer, so that setting it to null changes the slot itself and not
  // a copy.
  for (int32_t *&m : key_macros) {
    std::free(m);
    m = nullptr;
  }
  free_settings();
}
