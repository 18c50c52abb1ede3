// The reader's area groups and visible area list, and the values the configuration
// hands on to the screen, read loop and editor that use them.
#pragma once
#include <cstdint>

// Group numbers run from 1 in creation order; 0 means all groups.
int group_find_or_add(const char *name, int add);
// "internal boundary error" for a number outside 1..count.
const char *group_name(int n);
int group_setting1(int n);
int group_setting2(int n);
void group_set_settings(int n, int user_index, int template_index);
// Null-terminated malloc'ed array of malloc'ed copies, preceded by first when given.
char **group_names(const char *first);
int group_count();
void free_groups();

// One entry per line: an area index, or a negated group number for a separator.
extern int32_t *area_view;
void build_area_view();
int select_group(int n);
void free_area_view();

// Key bindings by command name, kept in configuration order until the read loop and
// the editor resolve the names with their own binders (bind_reader_key, bind_editor_key).
struct KeyBinding {
  int32_t code;
  char *command;  // lower case, malloc
};
struct KeyBindingList {
  KeyBinding *items;
  int32_t count;
};
extern KeyBindingList reader_key_bindings;
extern KeyBindingList editor_key_bindings;
// Records a Key line, for the read loop to bind.
void record_reader_key(int32_t code, const char *command);
// Records an EditKey line; the editor's bind_editor_key binds it when the editor applies
// the list (apply_editor_key_bindings).
void record_editor_key(int32_t code, const char *command);

extern int start_scan;         // Scan
extern int wanted_max_x;       // MaxX, 0 when not given
extern int wanted_max_y;       // MaxY
extern int soft_cr_char;       // SoftCrXlat, 0 for none
extern char *high_ascii_text;  // EnableSC: the high characters the screen may show

// Clears everything above.
void reset_ui_config();
