// The 67 keywords of the reader's configuration file and the action of each on the
// reader's records.
#pragma once
#include <cstdint>

enum KeywordIndex : int {
  KW_NAME = 0, KW_ADDRESS, KW_PRIVATE_NET, KW_ALIAS, KW_OUT_FILE, KW_LASTREAD, KW_TOSS_LOG,
  KW_USER_LIST, KW_SWAP_PATH, KW_NODE_PATH, KW_NODELIST, KW_HELP_FILE, KW_AREA_FILE,
  KW_USER_OFFSET, KW_QUOTE, KW_ALTER_FUNC, KW_SWITCH, KW_COLOR, KW_RIGHT, KW_QUOTE_RIGHT,
  KW_TAB_SIZE, KW_CUR_START, KW_CUR_END, KW_FIDO, KW_SQUISH, KW_UUCP, KW_DOMAIN, KW_GATE,
  KW_ORIGIN, KW_READ_KEY, KW_EDIT_KEY, KW_FUNCTION, KW_INCLUDE, KW_MAX_X, KW_MAX_Y,
  KW_TEMPLATE, KW_UUCP_NAME, KW_GROUP, KW_COLOUR, KW_EDITOR, KW_ROBOT_NAME, KW_QUICKBBS,
  KW_QUICK, KW_SCAN, KW_MOUNT_DIR, KW_SOFT_CR_XLAT, KW_AREA_EXCL, KW_OUTPUT_CHARSET,
  KW_SORT_AREAS, KW_ENABLE_SC, KW_AREA_FILE_FLAGS, KW_FREQ_AREA, KW_ASSUME_CHARSET, KW_IF,
  KW_ELSE, KW_ELIF, KW_ELSEIF, KW_ENDIF, KW_UUCP_REPLY_TO, KW_FREQ_FLAGS, KW_PRINTER, KW_JAM,
  KW_READ_MAP, KW_WRITE_MAP, KW_CHARSET_ALIAS, KW_AREA_DESC, KW_GROUP_SETTINGS,
  KW_COUNT
};

extern const char *const keyword_names[KW_COUNT];

// Index of a keyword ignoring case, -1 when absent.
int keyword_index(const char *word);
// The action of one keyword; value is the line's trimmed value or null. The conditions
// are the line engine's and do nothing here.
void run_keyword(int index, char *value);

// Key codes of a Function macro text, ending with 0 (malloc); *count gets the codes
// before the 0.
int32_t *parse_key_macro(const char *text, int *count);
