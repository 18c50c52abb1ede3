/*
 * Turns key codes into command handlers and command names into table rows. bind_key_to_row joins
 * the two: key_slot picks the entry for a code, and the row's handler is stored there. Command
 * tables are walked up to their null name.
 */
#include "korvo/core/keytable.h"

#include <cstring>

void clear_key_tables(KeyTables &tables) {
  for (CommandHandler &h : tables.extended) h = nullptr;
  for (CommandHandler &h : tables.character) h = nullptr;
}

CommandHandler *key_slot(KeyTables &tables, int code) {
  // A non-zero low byte wins whatever the high byte holds: 0x1E61 selects character 0x61, 0x3B00
  // selects extended entry 0x3B.
  if (code & 0xFF) return &tables.character[code & 0xFF];
  const int scan = code >> 8;
  return scan > 0 && scan < 256 ? &tables.extended[scan] : nullptr;
}

bool names_command(const CommandEntry &row, const char *text) {
  return row.name && text && std::strncmp(text, row.name, std::strlen(row.name)) == 0;
}

// The first prefix match wins, so a name that begins another must stand after the longer one.
int command_row_named(const CommandEntry *table, const char *text, int from) {
  for (int row = from; table[row].name; ++row)
    if (names_command(table[row], text)) return row;
  return -1;
}

const char *command_name_of(const CommandEntry *table, CommandHandler handler) {
  if (!handler) return nullptr;
  for (const CommandEntry *e = table; e->name; ++e)
    if (e->handler == handler) return e->name;
  return nullptr;
}

void bind_key_to_row(KeyTables &tables, const CommandEntry *table, int code, int row) {
  CommandHandler *slot = key_slot(tables, code);
  if (slot && row >= 0) *slot = table[row].handler;
}

int command_count(const CommandEntry *table) {
  int n = 0;
  while (table[n].name) ++n;
  return n;
}
