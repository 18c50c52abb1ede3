// The read loop's command table and its two key tables with their defaults, and the binding
// of keys to commands by name.
#include "korvo/core/groups.h"
#include "korvo/core/keytable.h"
#include "korvo/reader/commands.h"
#include "korvo/reader/display.h"
#include "korvo/reader/startup.h"

namespace {

using Handler = CommandHandler;

// The rows in their fixed order; exit and quit share a handler.
const CommandEntry command_table[] = {
    {"next_area", cmd_next_area},
    {"previous", cmd_previous},
    {"last", cmd_last},
    {"link_to", cmd_link_to},
    {"link_from", cmd_link_from},
    {"view", cmd_view},
    {"home", cmd_home},
    {"back", cmd_back},
    {"shell", cmd_shell},
    {"search", cmd_search},
    {"delete", cmd_delete},
    {"newmsg", cmd_newmsg},
    {"reply", cmd_reply},
    {"quote", cmd_quote},
    {"move", cmd_move},
    {"export", cmd_export},
    {"sel_chs", cmd_sel_chs},
    {"dos", cmd_dos},
    {"config", cmd_config},
    {"list", cmd_list},
    {"change", cmd_change},
    {"null", cmd_null},
    {"exit", cmd_exit},
    {"quit", cmd_exit},
    {"prev_area", cmd_prev_area},
    {"scan", cmd_scan},
    {"scan_unscanned", cmd_scan_unscanned},
    {"next", cmd_next},
    {"chngaddr", cmd_chngaddr},
    {"repoth", cmd_repoth},
    {"followup", cmd_followup},
    {"u-next", cmd_u_next},
    {"first", cmd_first},
    {"slast", cmd_slast},
    {"astart", cmd_astart},
    {"chnodel", cmd_chnodel},
    {"name", cmd_name},
    {"repext", cmd_repext},
    {"edithdr", cmd_edithdr},
    {"pmail", cmd_pmail},
    {"cur-pmail", cmd_cur_pmail},
    {"hdrsearch", cmd_hdrsearch},
    {"down", cmd_down},
    {"up", cmd_up},
    {"help", cmd_help},
    {nullptr, nullptr},
};
constexpr int COMMAND_COUNT = sizeof command_table / sizeof command_table[0] - 1;
static_assert(COMMAND_COUNT == 45);
constexpr int SCAN_UNSCANNED_ROW = 26;

// The default bindings: a key code (character, or scan code << 8) and its handler.
struct DefaultKey {
  int code;
  Handler handler;
};
const DefaultKey default_keys[] = {
    // The extended table.
    {0x1000, cmd_quote},        // Alt-Q
    {0x1100, cmd_export},       // Alt-W
    {0x1200, cmd_newmsg},       // Alt-E
    {0x1300, cmd_reply},        // Alt-R
    {0x1400, cmd_sel_chs},      // Alt-T
    {0x1500, cmd_repext},       // Alt-Y
    {0x1600, cmd_followup},     // Alt-U
    {0x1800, cmd_shell},        // Alt-O
    {0x1900, cmd_pmail},        // Alt-P
    {0x1E00, cmd_exit},         // Alt-A
    {0x1F00, cmd_config},       // Alt-S
    {0x2000, cmd_delete},       // Alt-D
    {0x2100, cmd_search},       // Alt-F
    {0x2200, cmd_jump},         // Alt-G
    {0x2300, cmd_help},         // Alt-H
    {0x2600, cmd_list},         // Alt-L
    {0x2C00, cmd_hdrsearch},    // Alt-Z
    {0x2D00, cmd_exit},         // Alt-X
    {0x2E00, cmd_change},       // Alt-C
    {0x2F00, cmd_view},         // Alt-V
    {0x3000, cmd_hexdump},      // Alt-B
    {0x3100, cmd_repoth},       // Alt-N
    {0x3200, cmd_move},         // Alt-M
    {0x4700, cmd_first},        // Home
    {0x4B00, cmd_previous},     // Left
    {0x4D00, cmd_next},         // Right
    {0x4F00, cmd_slast},        // End
    {0x7300, cmd_link_from},    // Ctrl-Left
    {0x7400, cmd_link_to},      // Ctrl-Right
    // The character table.
    {0x04, cmd_uudecode},        // Ctrl-D
    {0x06, build_file_request},  // Ctrl-F
    {0x08, cmd_edithdr},         // Ctrl-H, Backspace
    {0x09, cmd_u_next},          // Tab
    {0x0D, cmd_next},            // Enter
    {0x0E, cmd_chnodel},         // Ctrl-N
    {0x15, cmd_name},            // Ctrl-U
    {0x17, cmd_chngaddr},        // Ctrl-W
    {0x1B, cmd_exit},            // Esc
    {'!', cmd_dos},
    {'#', cmd_scan_unscanned},
    {'*', cmd_scan},
    {'+', cmd_next_area},
    {'-', cmd_prev_area},
    {'<', cmd_rot_cycle},
    {'>', cmd_rot_cycle},
    {'P', cmd_cur_pmail},
    {'p', cmd_cur_pmail},
};

KeyTables tables;
bool tables_ready = false;

void set_defaults() {
  clear_key_tables(tables);
  for (const DefaultKey &k : default_keys) *key_slot(tables, k.code) = k.handler;
  tables_ready = true;
}

void ensure_tables() {
  if (!tables_ready) set_defaults();
}

}  // namespace

const char *reader_command_name(int row) {
  return row >= 0 && row < COMMAND_COUNT ? command_table[row].name : nullptr;
}

void bind_reader_key(int code, const char *name) {
  ensure_tables();
  // "scan" is a prefix of "scan_unscanned": the longer name is tried first.
  int row = names_command(command_table[SCAN_UNSCANNED_ROW], name) ? SCAN_UNSCANNED_ROW : -1;
  if (row < 0) row = command_row_named(command_table, name);
  bind_key_to_row(tables, command_table, code, row);
}

const char *reader_key_name(int code) {
  ensure_tables();
  const Handler *slot = key_slot(tables, code);
  return slot ? command_name_of(command_table, *slot) : nullptr;
}

void apply_reader_key_bindings() {
  set_defaults();
  for (int32_t i = 0; i < reader_key_bindings.count; ++i)
    bind_reader_key(reader_key_bindings.items[i].code, reader_key_bindings.items[i].command);
}

bool run_reader_key(int code) {
  ensure_tables();
  const Handler *slot = key_slot(tables, code);
  if (!slot || !*slot) return false;
  (*slot)();
  return true;
}
