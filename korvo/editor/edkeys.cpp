// The editor's command table and its two key tables: the extended table by scan code for
// keys without a character, the character table by character. An unbound character is
// typed into the text.
#include <cstring>

#include "korvo/editor/edstate.h"
#include "korvo/core/groups.h"
#include "korvo/msg/msgdrv.h"

namespace {

using EdHandler = void (*)();

struct CommandEntry {
  const char *name;
  EdHandler handler;
};

const CommandEntry command_table[] = {
#define EDCMD(name, handler, scan, ch, ch2) {#name, editor_commands::handler},
#define EDKEY(handler, scan, ch)
#include "korvo/editor/edcmds.def"
#undef EDCMD
#undef EDKEY
    {nullptr, nullptr},
};
constexpr int COMMAND_COUNT = sizeof command_table / sizeof command_table[0] - 1;

EdHandler extended_table[256];
EdHandler character_table[256];
bool tables_ready = false;

void set_defaults() {
  for (EdHandler &h : extended_table) h = nullptr;
  for (EdHandler &h : character_table) h = nullptr;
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

EdHandler *slot_of(int code) {
  if (code & 0xFF) return &character_table[code & 0xFF];
  const int scan = code >> 8;
  return scan > 0 && scan < 256 ? &extended_table[scan] : nullptr;
}

}  // namespace

void apply_editor_key_bindings() {
  tables_ready = true;
  set_defaults();
  for (int32_t i = 0; i < editor_key_bindings.count; ++i)
    bind_editor_key(editor_key_bindings.items[i].code, editor_key_bindings.items[i].command);
}

void bind_editor_key(int code, const char *name) {
  ensure_tables();
  EdHandler *slot = slot_of(code);
  if (!slot || !name) return;
  for (const CommandEntry *e = command_table; e->name; ++e) {
    if (std::strncmp(e->name, name, std::strlen(e->name)) == 0) {
      *slot = e->handler;
      return;
    }
  }
}

const char *editor_key_name(int code) {
  ensure_tables();
  EdHandler *slot = slot_of(code);
  if (!slot || !*slot) return nullptr;
  for (const CommandEntry *e = command_table; e->name; ++e)
    if (e->handler == *slot) return e->name;
  return nullptr;
}

const char *editor_command_name(int i) {
  return i >= 0 && i < COMMAND_COUNT ? command_table[i].name : nullptr;
}

void ed_dispatch(int code) {
  ensure_tables();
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
  if (view_filter_mode && rot_char_hook)
    c = rot_char_hook(static_cast<unsigned char>(c), view_filter_mode);
  ed_type(c);
}
