// Charset engine for FSP-1013 CHRS names: the binary read and write map files, charset
// aliases, table lookup by name and level, and translation of texts.
#pragma once
#include <cstdint>

constexpr int CHARSET_NAME_SIZE = 8;

struct CharsetTable {
  char from[CHARSET_NAME_SIZE + 1];
  char to[CHARSET_NAME_SIZE + 1];
  int level;  // 1: characters 0-127, 2: characters 128-255
  uint8_t entries[256];  // two bytes per character of the table's half
};

struct CharsetMapSet {
  char local[CHARSET_NAME_SIZE + 1];
  int count;
  CharsetTable *tables;
};

// Null after an error (reported on standard error) or when the file does not open.
CharsetMapSet *read_charset_map_file(const char *name);
void free_charset_map_set(CharsetMapSet *set);
void load_charset_maps(const char *read_name, const char *write_name);
void free_charset_maps();
void add_charset_alias(const char *alias, const char *target);
void free_charset_aliases();
const CharsetTable *find_read_table(const char *name, int level);
bool read_table_exists(const char *name, int level);
const CharsetTable *find_write_table(const char *name, int *in_requested);
// New heap text (malloc); null for a null text.
char *translate_text(const char *text, const CharsetTable *table);
// True when no read table (loaded or built in) can make the text appear, case ignored,
// in translated bytes that did not hold it before: each character a table changes
// becomes one or two characters none of which is in the text. A search can then test the
// stored bytes before it translates a message.
bool read_tables_keep(const char *text);
int codepage_number(const char *name);
// "%s 2" with the local charset, in a buffer of the engine; null without a read map.
const char *local_charset_kludge();
// count entries of *width (11) bytes, "%s %d"; malloc, caller frees; null without maps.
char *list_charsets(int *count, int *width);
void charset_done_hook(const char *text);
// The built-in table that turns every character above 127 into "?".
const CharsetTable *builtin_ascii_table();
