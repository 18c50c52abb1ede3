// The reader's process-wide records: addresses, areas, settings and switches by word
// number, users, aliases and the smaller tables the configuration fills at start-up.
#pragma once
#include <cstdint>

// AddrRec flag bits. The low nibble says what kind of address it is; the high nibble is
// carried over by the parser from the address it starts from.
enum : uint8_t {
  ADDR_UNSET = 0x01,     // printed as 0:0/0
  ADDR_FTN = 0x02,
  ADDR_INTERNET = 0x04,  // domain holds the whole Internet address
  ADDR_UUCP = 0x08,      // domain holds the whole bang path
  ADDR_BY_HAND = 0x10,   // entered by the user: AKA matching leaves it alone
};

// One address as the reader holds it. Plain structure copies share the domain text;
// copy_addr duplicates it.
struct AddrRec {
  int32_t zone;
  int32_t net;
  int32_t node;
  int32_t point;
  char *domain;  // owned heap text or null
  uint8_t flags;
};

// Area letters in AreaRec::flags.
enum : uint8_t {
  AREA_LOCAL = 0x01,
  AREA_NETMAIL = 0x02,
  AREA_ECHO = 0x04,
  AREA_GATE_N = 0x08,  // gateway of the second kind (exit status bit 8)
  AREA_GATE_U = 0x10,  // gateway of the first kind (exit status bit 4)
  AREA_WRITTEN = 0x20, // a message was saved here during this run
  AREA_PRIVATE = 0x40,
  AREA_HOLD = 0x80,
};

// Area letters and marks in AreaRec::flags2.
enum : uint8_t {
  AREA2_DIRECT = 0x01,
  AREA2_CRASH = 0x02,
  AREA2_KILLSENT = 0x04,
  AREA2_OUTPUT_CHARSET = 0x08,  // letter 8: write in OutputCharset instead of "ASCII"
  AREA2_SCANNED = 0x10,
  AREA2_IBMPC_DESC = 0x20,      // description still in IBMPC text, translated at load end
};

enum : int32_t { BASE_MSG = 0, BASE_HUDSON = 1, BASE_SQUISH = 2, BASE_JAM = 3 };

// One message area; the strings are owned heap texts.
struct AreaRec {
  int32_t open;
  AddrRec address;
  char *description;
  char *tag;
  char *path;  // null for Hudson areas
  uint8_t flags;
  uint8_t flags2;
  int32_t group;
  int32_t position;
  int32_t template_index;
  int32_t user_index;
  int32_t base_type;
  int32_t board;  // Hudson board 1..200
  int32_t scan_mark;
  int32_t seen_count;
  int32_t current;
  int32_t count;
  int32_t lastread;
};

// Settings words. Every word but SET_COMSPEC holds a heap copy owned by the record
// (null when unset); SET_COMSPEC is the environment's own text.
enum SettingWord : int {
  SET_USER_NAME = 0,
  SET_QUOTE = 1,
  SET_USERLIST1 = 2,
  SET_USERLIST2 = 3,
  SET_ORIGIN = 4,
  SET_EXPORT_FILE = 5,
  SET_IMPORT_FILE = 6,
  SET_START_DIR = 7,
  SET_LASTREAD = 8,
  SET_CONFIG_FILE = 9,
  SET_ECHOTOSS = 10,
  SET_TEMPLATE = 11,
  SET_NODE_PATH = 12,
  SET_NODELIST = 13,
  SET_NODELIST2 = 14,
  SET_SWAP_PATH = 15,
  SET_HELP_FILE = 16,
  SET_UUCP_NAME = 17,
  SET_COMSPEC = 18,
  SET_EDITOR = 19,
  SET_QUICKBBS = 20,
  SET_BBS_CONFIG = 21,
  SET_OUTPUT_CHARSET = 22,
  SET_SORT_AREAS = 23,
  SET_UNUSED_24 = 24,
  SET_FREQ_AREA = 25,
  SET_ASSUME_CHARSET = 26,
  SET_CHARSET_OVERRIDE = 27,
  SET_UUCP_REPLY_TO = 28,
  SET_FREQ_FLAGS = 29,
  SET_PRINTER = 30,
  SET_READ_MAP = 31,
  SET_WRITE_MAP = 32,
  SET_COUNT = 33
};

// Switches words; 23 to 67 are the named switches of the Switch keyword.
enum SwitchWord : int {
  SW_USER_OFFSET = 0,
  SW_CURRENT_AREA = 1,
  SW_AREA_COUNT = 2,
  SW_AREA_CAPACITY = 3,
  SW_ADDRESS_COUNT = 4,
  SW_ALIAS_COUNT = 5,
  SW_ALIAS_CAPACITY = 6,
  SW_TEMPLATE_COUNT = 7,
  SW_DOMAIN_GATE_COUNT = 8,
  SW_EDIT_MARGIN = 9,
  SW_QUOTE_MARGIN = 10,
  SW_RIGHT = 11,
  SW_QUOTE_RIGHT = 12,
  SW_PRIVATE_NET = 13,
  SW_TAB_SIZE = 14,
  SW_NODELIST_COUNT = 15,
  SW_REPLY_QUOTE = 16,
  SW_REPLY_OTHER_AREA = 17,
  SW_REPLY_FOLLOW = 18,
  SW_REPLY_EXTRA = 19,
  SW_GATE = 20,
  SW_UNUSED_21 = 21,
  SW_SCREEN_SETUP = 22,
  SW_MSGIDS = 23,
  SW_OPUS_DATE = 24,
  SW_SHOW_NOTES = 25,
  SW_SEEN_BYS = 26,
  SW_SHOW_ORIGINS = 27,
  SW_SHOW_TEAR_LINES = 28,
  SW_CONFIRM = 29,
  SW_DATE_ARVD = 30,
  SW_SHOW_ADDR = 31,
  SW_USE_LASTR = 32,
  SW_QQUOTES = 33,
  SW_SAVE_CC = 34,
  SW_RAW_CC = 35,
  SW_CHOP_QUOTE = 36,
  SW_HARD_QUOTE = 37,
  SW_SHOW_CR = 38,
  SW_SHOW_EOL = 39,
  SW_REAL_MSGN = 40,
  SW_USE_MOUSE = 41,
  SW_EXPAND_TABS = 42,  // has no switch name
  SW_EDIT_CR_ONLY = 43,
  SW_USE_PID = 44,
  SW_SOTEOT = 45,
  SW_SHOW_TIME = 46,
  SW_IMPORT_FN = 47,
  SW_DMORE = 48,
  SW_STAT_BAR = 49,
  SW_SHOW_SYSTEM = 50,
  SW_EXT_FORMAT = 51,
  SW_AREA_LIST_EXACT = 52,
  SW_ECHO_FLAGS = 53,
  SW_NETMAIL_VIA = 54,
  SW_DOMAIN_ORIGIN = 55,
  SW_RIGHT_NEXT_UNREAD = 56,
  SW_TEAR_LINES = 57,
  SW_ORIGIN_LINES = 58,
  SW_EDIT_TEAR_LINES = 59,
  SW_EDIT_ORIGIN_LINES = 60,
  SW_LOWER_CASE = 61,
  SW_ADAPTIVE_CASE = 62,
  SW_RECEIVE_ALL_NAMES = 63,
  SW_RECEIVE_ALL_ADDRESSES = 64,
  SW_SQUISH_LOCK = 65,
  SW_TOLVAN = 66,
  SW_DIRECT_LIST = 67,
  SW_AREA_DESC = 68,
  SW_GROUP_USER = 69,
  SW_VIEW_LENGTH = 70,
  SW_CURRENT_GROUP = 71,
  SW_GROUP_SEPARATORS = 72,
  SW_VIEW_POSITION = 73,
  SW_USE_TOSSER_GROUPS = 74,
  SW_DOMAIN_MSGID = 75,
  SW_TZUTC = 76,
  SW_XXL_TEARLINE = 77,
  SW_COUNT = 78
};

struct ReaderSettings {
  char *word[SET_COUNT];
};

struct ReaderSwitches {
  int32_t word[SW_COUNT];
};

// One user identity; the table has exactly USER_TABLE_SIZE rows.
struct UserEntry {
  char *name;
  char *lastread_file;
  char *robot_name;  // robot names fill this column independently of the names
  int32_t offset;
  int32_t offset_given;
};

struct AliasEntry {
  int32_t attributes_given;
  char *alias;
  char *full_name;
  char *subject;  // default subject offered in the header, or null
  uint32_t attributes;
  AddrRec address;  // left unset for the address word "uucp"
};

struct NodelistEntry {
  char *word[3];
};

struct GroupPattern {
  int32_t group;
  char *pattern;
};

constexpr int USER_TABLE_SIZE = 20;
constexpr int MACRO_SLOTS = 41;
constexpr int AREA_TABLE_STEP = 50;
constexpr int TEXT_BUFFER_SIZE = 16384;

// The records and tables, alive for the whole run. Counts and capacities live in the
// switches words named beside each table.
extern ReaderSettings *reader_settings;
extern ReaderSwitches *reader_switches;
extern char *reader_text_buffer;          // TEXT_BUFFER_SIZE bytes for the drivers
extern AreaRec *area_table;               // SW_AREA_COUNT, SW_AREA_CAPACITY, SW_CURRENT_AREA
extern AddrRec *own_addresses;            // SW_ADDRESS_COUNT; entry 0 is the primary address
extern AliasEntry *alias_table;           // SW_ALIAS_COUNT, SW_ALIAS_CAPACITY
extern UserEntry user_table[USER_TABLE_SIZE];
extern char **origin_list;                // origin_count; the last is also SET_ORIGIN
extern int32_t origin_count;
extern char **template_list;              // SW_TEMPLATE_COUNT; the first is also SET_TEMPLATE
extern NodelistEntry *nodelist_table;     // SW_NODELIST_COUNT
extern AddrRec *domain_gates;             // SW_DOMAIN_GATE_COUNT
extern AddrRec uucp_gateway;
extern GroupPattern *group_patterns;      // group_pattern_count, in Group line order
extern int32_t group_pattern_count;
extern char **area_exclusions;            // null-terminated, no duplicates
extern char *area_file_letters;
extern int32_t *key_macros[MACRO_SLOTS];  // each null or key codes ending with 0

// Allocates the text buffer and both records with their defaults, clears the user table
// and the macro slots; returns 1.
int alloc_settings();
// Frees the origin list, the settings (with their strings), the switches and the text
// buffer; a second call does nothing.
void free_settings();

// The current area (SW_CURRENT_AREA) when the table holds one, else null.
AreaRec *current_area();
// Own address 0 when one exists, else null.
AddrRec *primary_address();
