// What the read loop and the editor share for their keys: a command table of names and
// handlers, and two key tables of handlers, one by scan code for keys without a character
// and one by character. A key code is the character, or for a key without one its scan
// code shifted left by 8.
#pragma once
#include <cstdint>

using CommandHandler = void (*)();

struct CommandEntry {
  const char *name;  // null ends the table
  CommandHandler handler;
};

struct KeyTables {
  CommandHandler extended[256];   // by scan code
  CommandHandler character[256];  // by character
};

// Every entry null.
void clear_key_tables(KeyTables &tables);
// The entry a key code selects: the character table's for a non-zero low byte, otherwise
// the extended table's for the high byte; null for a code beyond both.
CommandHandler *key_slot(KeyTables &tables, int code);
// True when the row's name is a prefix of text (over the name's length: what follows the
// name is ignored).
bool names_command(const CommandEntry &row, const char *text);
// The first row from `from` on that names_command accepts; -1 when none.
int command_row_named(const CommandEntry *table, const char *text, int from = 0);
// The name of the first row whose handler this is; null for none (an unnamed handler).
const char *command_name_of(const CommandEntry *table, CommandHandler handler);
// Binds a key to the handler of the row, as the configuration's key lines do.
void bind_key_to_row(KeyTables &tables, const CommandEntry *table, int code, int row);
// The number of rows before the null name.
int command_count(const CommandEntry *table);
