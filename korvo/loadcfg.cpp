// load_config: defaults, the configuration file, charset maps, area lists, the final
// checks, groups and area order; and dump_settings, the report of the -I option.
#include "korvo/loadcfg.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ferronlib/genverst.h"
#include "ferronlib/patmat.h"
#include "korvo/addrtext.h"
#include "korvo/arealist.h"
#include "korvo/areas.h"
#include "korvo/cfgfile.h"
#include "korvo/charset.h"
#include "korvo/groups.h"
#include "korvo/options.h"
#include "korvo/platform/platform.h"
#include "korvo/records.h"
#include "korvo/switches.h"
#include "korvo/xalloc.h"

// Turns the configuration file into the global tables the reader works from, checks them, and
// releases them again. load_config sets defaults, parses the file, and then runs steps that each
// build on the ones before: charset maps, users, a deferred area list, groups and the area order.
// Missing essentials end the process with status 255, while lesser problems only print a warning.
// dump_settings prints the result and ends the process with status 0. The lengths of most tables
// are kept in reader_switches, so free_configuration needs those counts until the entries are
// freed.
char *reader_version = nullptr;

namespace {

// The message goes through "%s", so a percent sign in it is printed as it stands. Nothing is
// released before the exit.
[[noreturn]] void fatal(const char *message) {
  std::printf("%s", message);
  std::fflush(stdout);
  std::exit(255);
}

// Stands in for null, which printf's %s does not accept.
const char *or_not_set(const char *text) { return text ? text : "<not set>"; }

// Needs the charset maps loaded first. It covers the areas known once the configuration file is
// parsed; a deferred area list is read later. The old description is freed only after its
// translation has been made from it.
void translate_ibmpc_descriptions() {
  const CharsetTable *table = find_read_table("IBMPC", 2);
  for (int32_t i = 0; i < reader_switches->word[SW_AREA_COUNT]; i++) {
    AreaRec &area = area_table[i];
    if (!(area.flags2 & AREA2_IBMPC_DESC)) continue;
    char *text = translate_text(area.description, table);
    std::free(area.description);
    area.description = text;
  }
}

// Fills gaps in the user entries from the global settings, then makes the globals describe user 0.
// The order matters: with a global offset of 3, user 0 set to 5 and user 1 without one, user 1
// gets 3 before the global becomes 5. The first entry without a name ends the table.
void complete_user_table() {
  for (UserEntry &u : user_table) {
    if (!u.name) break;
    if (!u.lastread_file) u.lastread_file = checked_strdup(reader_settings->word[SET_LASTREAD]);
    // A separate mark tells an offset given as 0 from one left out.
    if (!u.offset_given) {
      u.offset = reader_switches->word[SW_USER_OFFSET];
      u.offset_given = 1;
    }
  }
  // The globals get their own copies because the user table and the settings are freed separately.
  std::free(reader_settings->word[SET_USER_NAME]);
  reader_settings->word[SET_USER_NAME] = checked_strdup(user_table[0].name);
  std::free(reader_settings->word[SET_LASTREAD]);
  reader_settings->word[SET_LASTREAD] = checked_strdup(user_table[0].lastread_file);
  reader_switches->word[SW_USER_OFFSET] = user_table[0].offset;
}

// Gives an area the group of the first pattern that matches its tag, so the order of the patterns
// decides; without a match it keeps the group it had. The group then selects user and template,
// and an index that is out of range falls back to 0.
void apply_groups() {
  int32_t *sw = reader_switches->word;
  for (int32_t i = 0; i < sw[SW_AREA_COUNT]; i++) {
    AreaRec &area = area_table[i];
    for (int32_t g = 0; g < group_pattern_count; g++) {
      if (xpatmat(area.tag ? area.tag : "", group_patterns[g].pattern, 0)) {
        area.group = group_patterns[g].group;
        break;
      }
    }
    int user = group_setting1(area.group);
    int templ = group_setting2(area.group);
    // A group without GroupSettings carries -1, which must not select a user.
    if (user < 0 || user >= USER_TABLE_SIZE || !user_table[user].name) user = 0;
    if (templ < 0 || templ >= sw[SW_TEMPLATE_COUNT]) templ = 0;
    area.user_index = user;
    area.template_index = templ;
    // Set as soon as one area uses a user other than the first; this loop does not clear it.
    if (user != 0) sw[SW_GROUP_USER] = 1;
  }
}

// Starts with 256 bytes and doubles to 512, 1024 and so on while getcwd reports ERANGE. With
// another error the setting stays as it was.
void remember_start_dir() {
  std::string dir(256, '\0');
  while (!getcwd(dir.data(), dir.size())) {
    if (errno != ERANGE) return;
    dir.resize(dir.size() * 2);
  }
  std::free(reader_settings->word[SET_START_DIR]);
  // c_str makes the copy end at the path's own terminator, without the zero bytes that fill the
  // buffer.
  reader_settings->word[SET_START_DIR] = checked_strdup(dir.c_str());
}

const char *base_type_name(int32_t type) {
  switch (type) {
    case BASE_MSG: return "fido";
    case BASE_HUDSON: return "hudson";
    case BASE_SQUISH: return "squish";
    default: return "other";
  }
}

}  // namespace

// The last slot is left out of the count.
int count_key_macros() {
  int count = 0;
  for (int i = 0; i < MACRO_SLOTS - 1; i++)
    if (key_macros[i]) count++;
  return count;
}

// Does not return when the configuration is unusable or when the settings are to be dumped.
// area_name only matters for a deferred area list; null and empty are treated alike.
void load_config(const char *config_name, const char *area_name) {
  alloc_settings();
  // Built once and kept, so a later load reuses the same text.
  if (!reader_version) reader_version = GenVersionStr("korvo", 6, 3, 0, 1, "2023-02-24");
  std::printf("%s ... \n", reader_version);
  std::fflush(stdout);

  // The name for the error message: the one asked for, although the default is tried as well
  // before giving up.
  const char *shown = (config_name && *config_name) ? config_name : "korvo.cfg";
  // The report names the file that was read: the default when the given one did not open.
  std::FILE *file = open_config_file(nullptr, config_name);
  if (file) {
    std::free(reader_settings->word[SET_CONFIG_FILE]);
    reader_settings->word[SET_CONFIG_FILE] = checked_strdup(config_name);
  } else {
    file = open_config_file("korvo.cfg", nullptr);
  }
  if (!file) {
    std::printf("\nCannot open Korvo/386 configuration file '%s'.\n", shown);
    std::fflush(stdout);
    std::exit(255);
  }
  parse_config_file(file);
  std::fclose(file);

  // The map names come from the configuration file, so this has to follow the parse; the
  // translation and the check below need the maps.
  load_charset_maps(reader_settings->word[SET_READ_MAP], reader_settings->word[SET_WRITE_MAP]);
  translate_ibmpc_descriptions();
  if (!read_table_exists("IBMPC", 2))
    std::printf(
        "\r\aWARNING: No readmap found for the IBMPC charset. Read in the manual about the\n"
        "CharsetAlias command!");
  if (const int line = open_condition_line())
    std::printf("\r\aLine %d: IF block has no matching ENDIF!\n", line);

  // These two checks come before complete_user_table, which copies the name of user 0.
  if (!primary_address()) fatal("\r\aError! Primary address must be defined.");
  if (!user_table[0].name) fatal("\r\aError! Name must be defined.");
  complete_user_table();
  const int macros = count_key_macros();

  // A negative value means that no list was deferred. The list may supply the areas, so the count
  // is checked only afterwards.
  if (deferred_area_list >= 0)
    read_area_list(deferred_area_list, (area_name && *area_name) ? area_name : nullptr);
  int32_t *sw = reader_switches->word;
  if (sw[SW_AREA_COUNT] == 0) fatal("\r\aError! At least one message area must be defined.");
  if (sw[SW_SOTEOT] && sw[SW_DOMAIN_ORIGIN])
    fatal(
        "\r\aError! The SOT/EOT specification does not permit domains in echomail origin\n"
        "lines. Please set either\"Switch DomainOrigin\" or \"Switch SOTEOT\" to \"Off\".");

  apply_groups();
  // Keeps the order of definition in each record before a sort can change it.
  for (int32_t i = 0; i < sw[SW_AREA_COUNT]; i++) area_table[i].position = i;
  if (reader_settings->word[SET_SORT_AREAS] && sw[SW_AREA_COUNT] > 0) sort_area_table();

  // Built after the sort, so it sees the areas in their final order.
  build_area_view();
  std::printf(" \n");
  remember_start_dir();
  if (reader_options.dump_settings) dump_settings(macros);
}

// Called at the end of load_config, after a missing primary address has been refused. It ends the
// process, so the reader does not start.
void dump_settings(int macro_count) {
  const ReaderSettings &s = *reader_settings;
  const int32_t *sw = reader_switches->word;
  std::printf("\n%s;%s %s\n", reader_version, " Mail Reader",
              "Compiled on " __DATE__ " at " __TIME__);
  std::printf("%s\n", std::string(73, '-').c_str());
  std::printf("Screen size       : %d columns, %d rows\n", console_info.cols, console_info.rows);
  std::printf("User              : \"%s\" (%s)\n", or_not_set(s.word[SET_USER_NAME]),
              addr_to_text(primary_address()));
  std::printf("Origin            : \"%s\"\n", or_not_set(s.word[SET_ORIGIN]));
  std::printf("Macros            : %d macros defined\n", macro_count);
  std::printf("Home directory    : %s\n", or_not_set(s.word[SET_START_DIR]));
  std::printf("Quote string      : \"%s\"\n", or_not_set(s.word[SET_QUOTE]));
  std::printf("Export file       : %s (default)\n", or_not_set(s.word[SET_EXPORT_FILE]));
  std::printf("Config file       : %s\n", or_not_set(s.word[SET_CONFIG_FILE]));
  std::printf("Echotoss log      : %s\n", or_not_set(s.word[SET_ECHOTOSS]));
  std::printf("Template file     : %s\n", or_not_set(s.word[SET_TEMPLATE]));
  std::printf("Swap path         : %s\n", or_not_set(s.word[SET_SWAP_PATH]));
  std::printf("Help file         : %s\n", or_not_set(s.word[SET_HELP_FILE]));
  std::printf("Command processor : %s\n", or_not_set(s.word[SET_COMSPEC]));
  std::printf("External editor   : %s\n", or_not_set(s.word[SET_EDITOR]));
  std::printf("QuickBBS path     : %s\n", or_not_set(s.word[SET_QUICKBBS]));

  std::printf("\nAddresses                 : %d addresses configured\n", sw[SW_ADDRESS_COUNT]);
  for (int32_t i = 0; i < sw[SW_ADDRESS_COUNT]; i++)
    std::printf("%s\n", addr_to_text(&own_addresses[i]));
  const int32_t areas = sw[SW_AREA_COUNT];
  std::printf("\nAreas                     : %d area%s configured\n", areas,
              areas == 1 ? "" : "s");

  static const struct {
    const char *label;
    // An index into reader_switches->word, written as a plain number. Renumbering the switches
    // means changing these rows too. Rows print in table order, which is why 57 and 58 can stand
    // between 44 and 45.
    int word;
  } lines[] = {
      {"Generate MSGIDs", 23},           {"Generate Opus time stamps", 24},
      {"Show hidden lines", 25},         {"Show SEEN-BY lines", 26},
      {"Show origin lines", 27},         {"Show tearlines", 28},
      {"Confirm deletes, aborts", 29},   {"Show date arrived", 30},
      {"Show current address", 31},      {"Use lastread/current", 32},
      {"Quote quotes", 33},              {"Save original carbon copy", 34},
      {"Save raw carbon copy", 35},      {"Chop end of quoted msgs", 36},
      {"Use \"HardQuotes\" feature", 37}, {"Show paragraph markers", 38},
      {"Show end-of-line markers", 39},  {"Show real message numbers", 40},
      {"Enable mouse support", 41},      {"Expand tab character", 42},
      {"Only show CRs in editor", 43},   {"Generate PID", 44},
      {"Generate echo tearlines", 57},   {"Generate echo origins", 58},
      {"Generate SOT/EOT", 45},          {"Show system time", 46},
      {"Show file hdrs on import", 47},  {"Msg num at top of screen", 48},
      {"Show status bar", 49},           {"Perform address lookup", 50},
      {"Format external messages", 51},  {"Exact match in area list", 52},
      {"Generate echomail FLAGS", 53},   {"Generate netmail Via", 54},
      {"Domain in origin line", 55},     {"Key right to next unread", 56},
  };
  for (const auto &line : lines)
    std::printf("%-26s: %s\n", line.label, sw[line.word] ? "Yes" : "No");
  std::printf("%s\n", std::string(79, '-').c_str());
  for (int32_t i = 0; i < areas; i++) {
    const AreaRec &a = area_table[i];
    std::printf("%s: %s (%s)\n", or_not_set(a.tag), or_not_set(a.path),
                base_type_name(a.base_type));
  }
  std::fflush(stdout);
  std::exit(0);
}

// Frees what the entries own before the arrays that hold them, then clears pointers and counts so
// that a second call finds nothing left to free in these tables.
void free_configuration() {
  free_area_table();
  free_charset_maps();
  free_charset_aliases();
  reset_ui_config();
  reset_conditions();
  reset_colours_and_flags();
  // -1 means no deferred list; a leftover value would make the next load read one.
  deferred_area_list = -1;
  // Without the switches the counts are unknown, so the entries are skipped; freeing the null
  // arrays below does nothing.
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
  std::memset(&uucp_gateway, 0, sizeof uucp_gateway);
  for (int32_t i = 0; i < group_pattern_count; i++) std::free(group_patterns[i].pattern);
  std::free(group_patterns);
  group_patterns = nullptr;
  group_pattern_count = 0;
  // This list has no count and ends with a null pointer; the list itself may be null too.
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
  std::memset(user_table, 0, sizeof user_table);
  // The reference lets the loop clear the slot itself and not a copy of the pointer.
  for (int32_t *&m : key_macros) {
    std::free(m);
    m = nullptr;
  }
  // Last, because the loops above still read their counts from reader_switches.
  free_settings();
}
