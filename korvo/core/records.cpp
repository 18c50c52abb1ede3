// The reader's process-wide records, their defaults, and their creation and release.
#include "korvo/core/records.h"

#include <cstdlib>
#include <cstring>

#include "korvo/core/xalloc.h"

// Holds the reader's shared state as plain globals, null or zero until something fills them.
// alloc_settings creates the settings, the switches and the text buffer and puts in the defaults,
// so it has to run before code that reads through those pointers. The counts of the areas and own
// addresses live in the switches record, which is why current_area and primary_address test that
// record before they touch a table. free_settings releases the three allocations and the origin
// list and nulls their pointers, after which both lookups return null.
ReaderSettings *reader_settings = nullptr;
ReaderSwitches *reader_switches = nullptr;
char *reader_text_buffer = nullptr;
AreaRec *area_table = nullptr;
AddrRec *own_addresses = nullptr;
AliasEntry *alias_table = nullptr;
UserEntry user_table[USER_TABLE_SIZE];
char **origin_list = nullptr;
int32_t origin_count = 0;
char **template_list = nullptr;
NodelistEntry *nodelist_table = nullptr;
AddrRec *domain_gates = nullptr;
AddrRec uucp_gateway;
GroupPattern *group_patterns = nullptr;
int32_t group_pattern_count = 0;
char **area_exclusions = nullptr;
char *area_file_letters = nullptr;
int32_t *key_macros[MACRO_SLOTS];

namespace {

struct SettingDefault {
  int word;
  const char *text;
};

// These are literals, so alloc_settings stores heap copies: free_settings later passes these words
// to free.
constexpr SettingDefault setting_defaults[] = {
    {SET_QUOTE, " > "},          {SET_EXPORT_FILE, "korvo.txt"},
    {SET_LASTREAD, "lastread"},  {SET_CONFIG_FILE, "korvo.cfg"},
    {SET_ECHOTOSS, "echotoss.log"}, {SET_UUCP_NAME, "UUCP"},
    {SET_READ_MAP, "readmaps.dat"}, {SET_WRITE_MAP, "writmaps.dat"},
};

struct SwitchDefault {
  int word;
  int32_t value;
};

// Every word not listed starts at 0.
constexpr SwitchDefault switch_defaults[] = {
    {SW_RIGHT, 0x7fff},
    {SW_QUOTE_RIGHT, 75},
    {SW_TAB_SIZE, 4},
    {SW_REPLY_QUOTE, 1},
    {SW_REPLY_OTHER_AREA, 5},
    {SW_REPLY_FOLLOW, 9},
    {SW_REPLY_EXTRA, 13},
    {SW_GATE, 8},
    {SW_SCREEN_SETUP, 1},
    {SW_MSGIDS, 1},
    {SW_SHOW_ORIGINS, 1},
    {SW_SHOW_TEAR_LINES, 1},
    {SW_CONFIRM, 1},
    {SW_DATE_ARVD, 1},
    {SW_SHOW_ADDR, 1},
    {SW_USE_LASTR, 1},
    {SW_QQUOTES, 1},
    {SW_SAVE_CC, 1},
    {SW_RAW_CC, 1},
    {SW_HARD_QUOTE, 1},
    {SW_USE_MOUSE, 1},
    {SW_EXPAND_TABS, 1},
    {SW_IMPORT_FN, 1},
    {SW_STAT_BAR, 1},
    {SW_SHOW_SYSTEM, 1},
    {SW_EXT_FORMAT, 1},
    {SW_AREA_LIST_EXACT, 1},
    {SW_ECHO_FLAGS, 1},
    {SW_NETMAIL_VIA, 1},
    {SW_DOMAIN_ORIGIN, 1},
    {SW_TEAR_LINES, 1},
    {SW_ORIGIN_LINES, 1},
    {SW_RECEIVE_ALL_NAMES, 1},
    {SW_RECEIVE_ALL_ADDRESSES, 1},
    {SW_TOLVAN, 1},
    {SW_AREA_DESC, 9},
    {SW_GROUP_SEPARATORS, 1},
    {SW_USE_TOSSER_GROUPS, 1},
    {SW_DOMAIN_MSGID, 1},
    {SW_TZUTC, 1},
};

}  // namespace

// Both records come zeroed, so a word without a default is null or 0. The three pointers are
// overwritten without a release, so free_settings has to come before a second call.
int alloc_settings() {
  reader_text_buffer = static_cast<char *>(checked_calloc(TEXT_BUFFER_SIZE, 1));
  reader_settings = static_cast<ReaderSettings *>(checked_calloc(1, sizeof(ReaderSettings)));
  reader_switches = static_cast<ReaderSwitches *>(checked_calloc(1, sizeof(ReaderSwitches)));
  for (const SettingDefault &d : setting_defaults)
    reader_settings->word[d.word] = checked_strdup(d.text);
  // Stored without a copy, unlike the defaults above; null when COMSPEC is not set.
  reader_settings->word[SET_COMSPEC] = std::getenv("COMSPEC");
  for (const SwitchDefault &d : switch_defaults) reader_switches->word[d.word] = d.value;
  // Clears the pointers only; texts and key codes they held are not freed here.
  std::memset(user_table, 0, sizeof user_table);
  std::memset(key_macros, 0, sizeof key_macros);
  return 1;
}

void free_settings() {
  if (origin_list) {
    for (int32_t i = 0; i < origin_count; i++) std::free(origin_list[i]);
    std::free(origin_list);
    origin_list = nullptr;
  }
  origin_count = 0;
  // Unset words are null, which free accepts, so they need no test of their own.
  if (reader_settings) {
    // The environment owns the command processor text.
    for (int w = 0; w < SET_COUNT; w++)
      if (w != SET_COMSPEC) std::free(reader_settings->word[w]);
    std::free(reader_settings);
    reader_settings = nullptr;
  }
  if (reader_switches) {
    std::free(reader_switches);
    reader_switches = nullptr;
  }
  if (reader_text_buffer) {
    std::free(reader_text_buffer);
    reader_text_buffer = nullptr;
  }
}

// The result points into area_table and goes stale if the table is moved. With a count of 3,
// indexes 0 to 2 give an area, while -1 or 3 gives null.
AreaRec *current_area() {
  if (!reader_switches || !area_table) return nullptr;
  const int32_t count = reader_switches->word[SW_AREA_COUNT];
  const int32_t index = reader_switches->word[SW_CURRENT_AREA];
  if (count <= 0 || index < 0 || index >= count) return nullptr;
  return &area_table[index];
}

// The count is tested as well as the pointer, so a table without entries gives null.
AddrRec *primary_address() {
  if (!reader_switches || !own_addresses || reader_switches->word[SW_ADDRESS_COUNT] <= 0)
    return nullptr;
  return &own_addresses[0];
}
