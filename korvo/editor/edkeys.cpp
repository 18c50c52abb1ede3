// The editor's command table and its two key tables: the extended table by scan code for
// keys without a character, the character table by character. An unbound character is
// typed into the text.
#include "korvo/editor/edstate.h"
#include "korvo/core/groups.h"
#include "korvo/core/keytable.h"
#include "korvo/msg/msgdrv.h"

namespace {

using EdHandler = CommandHandler;

// EDKEY expands to nothing here, so a handler listed only through it gets keys but no name. Row
// order matters, since a name lookup takes the first match.
const CommandEntry command_table[] = {
#define EDCMD(name, handler, scan, ch, ch2) {#name, editor_commands::handler},
#define EDKEY(handler, scan, ch)
#include "korvo/editor/edcmds.def"
#undef EDCMD
#undef EDKEY
    {nullptr, nullptr},
};
// Leaves out the closing null row.
constexpr int COMMAND_COUNT = sizeof command_table / sizeof command_table[0] - 1;

KeyTables tables;
// Both pointers lead into tables, so defaults written through them are what key_slot finds later.
EdHandler *const extended_table = tables.extended;
EdHandler *const character_table = tables.character;
bool tables_ready = false;

// A zero scan code or character means no default key. Where two entries claim one slot, the later
// one in edcmds.def wins.
void set_defaults() {
  clear_key_tables(tables);
#define EDCMD(name, handler, scan, ch, ch2)                  \
  if (scan) extended_table[scan] = editor_commands::handler; \
  if (ch) character_table[ch] = editor_commands::handler;    \
  if (ch2) character_table[ch2] = editor_commands::handler;
#define EDKEY(handler, scan, ch)                             \
  if (scan) extended_table[scan] = editor_commands::handler; \
  if (ch) character_table[ch] = editor_commands::handler;
#include "korvo/editor/edcmds.def"
#undef EDCMD
#undef EDKEY
}

void ensure_tables() {
  if (!tables_ready) apply_editor_key_bindings();
}

EdHandler *slot_of(int code) { return key_slot(tables, code); }

}  // namespace

void apply_editor_key_bindings() {
  // Set before any binding: bind_editor_key calls ensure_tables, which would otherwise come back
  // here without end.
  tables_ready = true;
  set_defaults();
  for (int32_t i = 0; i < editor_key_bindings.count; ++i)
    bind_editor_key(editor_key_bindings.items[i].code, editor_key_bindings.items[i].command);
}

void bind_editor_key(int code, const char *name) {
  ensure_tables();
  bind_key_to_row(tables, command_table, code, command_row_named(command_table, name));
}

const char *editor_key_name(int code) {
  ensure_tables();
  EdHandler *slot = slot_of(code);
  return slot ? command_name_of(command_table, *slot) : nullptr;
}

const char *editor_command_name(int i) {
  return i >= 0 && i < COMMAND_COUNT ? command_table[i].name : nullptr;
}

void ed_dispatch(int code) {
  ensure_tables();
  // A zero low byte marks a key without a character: 0x3B00 is looked up by scan code, while
  // 0x1E61 goes on as character 0x61. An unbound key of the first kind does nothing.
  if ((code & 0xFF) == 0) {
    EdHandler *slot = slot_of(code);
    if (slot && *slot) (*slot)();
    return;
  }
  int c = code & 0xFF;
  if (character_table[c]) {
    character_table[c]();
    return;
  }
  // The filter changes only characters about to be typed; the command lookup above has already
  // used the unfiltered one.
  if (view_filter_mode && rot_char_hook)
    c = rot_char_hook(static_cast<unsigned char>(c), view_filter_mode);
  ed_type(c);
}
