// Area groups, the visible area list and the configured values waiting for the screen.
#include "korvo/core/groups.h"

#include <cstdlib>
#include <cstring>

#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/core/xalloc.h"

namespace {

struct AreaGroup {
  char *name;
  // Both indexes stay -1 until group_set_settings gives the group its own.
  int32_t user_index;
  int32_t template_index;
};

AreaGroup *groups = nullptr;
int groups_count = 0;
int groups_capacity = 0;
int last_found = 0;  // index + 1 of the last group found
// Entries allocated in area_view, which can be more than the SW_VIEW_LENGTH entries in use.
int view_capacity = 0;

// Grows the array by one entry per call and copies the command, so the caller keeps its own text.
// A null command is stored as an empty string.
void add_binding(KeyBindingList &list, int32_t code, const char *command) {
  list.items = static_cast<KeyBinding *>(
      checked_realloc(list.items, sizeof(KeyBinding) * static_cast<size_t>(list.count + 1)));
  list.items[list.count].code = code;
  list.items[list.count].command = checked_strdup(command ? command : "");
  list.count++;
}

void free_bindings(KeyBindingList &list) {
  for (int32_t i = 0; i < list.count; i++) std::free(list.items[i].command);
  std::free(list.items);
  list.items = nullptr;
  list.count = 0;
}

// Only the first letter of the sort setting counts, in either case. Without loaded settings the
// answer is false.
bool sort_by_groups() {
  const char *sort = reader_settings ? reader_settings->word[SET_SORT_AREAS] : nullptr;
  return sort && (sort[0] == 'G' || sort[0] == 'g');
}

}  // namespace

int32_t *area_view = nullptr;
KeyBindingList reader_key_bindings = {nullptr, 0};
KeyBindingList editor_key_bindings = {nullptr, 0};
int start_scan = 0;
int wanted_max_x = 0;
int wanted_max_y = 0;
int soft_cr_char = 0;
char *high_ascii_text = nullptr;

// Names compare without regard to case. The last hit is tried first, which saves the scan when the
// same group is asked for repeatedly. The result is the array index plus 1, leaving 0 for a null
// name or for a group that is unknown and not to be added.
int group_find_or_add(const char *name, int add) {
  if (!name) return 0;
  if (last_found > 0 && last_found <= groups_count &&
      ci_strcmp(groups[last_found - 1].name, name) == 0)
    return last_found;
  for (int i = 0; i < groups_count; i++) {
    if (ci_strcmp(groups[i].name, name) == 0) {
      last_found = i + 1;
      return last_found;
    }
  }
  if (!add) return 0;
  if (groups_count == groups_capacity) {
    // Capacity doubles from 1 (1, 2, 4, 8), and the array may move, so no pointer to a group
    // should be held across an add.
    groups_capacity = groups_capacity ? groups_capacity * 2 : 1;
    groups = static_cast<AreaGroup *>(
        checked_realloc(groups, sizeof(AreaGroup) * static_cast<size_t>(groups_capacity)));
  }
  groups[groups_count] = {checked_strdup(name), -1, -1};
  last_found = ++groups_count;
  return last_found;
}

const char *group_name(int n) {
  if (n < 1 || n > groups_count) return "internal boundary error";
  return groups[n - 1].name;
}

// 0 answers a number out of range, while a known group without settings answers -1. Callers must
// keep the two apart.
int group_setting1(int n) { return (n < 1 || n > groups_count) ? 0 : groups[n - 1].user_index; }
int group_setting2(int n) {
  return (n < 1 || n > groups_count) ? 0 : groups[n - 1].template_index;
}

void group_set_settings(int n, int user_index, int template_index) {
  if (n < 1 || n > groups_count) return;
  groups[n - 1].user_index = user_index;
  groups[n - 1].template_index = template_index;
}

char **group_names(const char *first) {
  const int extra = first ? 1 : 0;
  // The extra zeroed slot is the terminating null. With 3 groups and a first entry, 5 pointers are
  // allocated.
  char **names = static_cast<char **>(
      checked_calloc(static_cast<size_t>(groups_count + extra + 1), sizeof(char *)));
  if (first) names[0] = checked_strdup(first);
  for (int i = 0; i < groups_count; i++) names[i + extra] = checked_strdup(groups[i].name);
  return names;
}

int group_count() { return groups_count; }

// Numbering starts again at 1 after this, so group numbers kept elsewhere no longer name the same
// groups.
void free_groups() {
  for (int i = 0; i < groups_count; i++) std::free(groups[i].name);
  std::free(groups);
  groups = nullptr;
  groups_count = groups_capacity = 0;
  last_found = 0;
}

// Rebuilds the view from area_table and the switches, then settles the current area and its
// position in the view. It must run again whenever areas, groups, filter or separator setting
// change.
void build_area_view() {
  if (!reader_switches) return;
  int32_t *sw = reader_switches->word;
  const int areas = sw[SW_AREA_COUNT];
  if (!area_view || view_capacity < areas + groups_count) {
    // The old content is not needed because every build refills the view from the start, so the
    // buffer is replaced instead of copied.
    std::free(area_view);
    view_capacity = areas + groups_count + 1;
    area_view = static_cast<int32_t *>(
        checked_calloc(static_cast<size_t>(view_capacity), sizeof(int32_t)));
  }
  int length = 0;
  const int filter = sw[SW_CURRENT_GROUP];
  const bool separators = sw[SW_GROUP_SEPARATORS] != 0;
  bool filtered = false;
  if (filter != 0) {
    // A filter that matches no area is not applied, and the full list is shown instead. The filter
    // switch itself keeps its value.
    for (int i = 0; i < areas && !filtered; i++) filtered = area_table[i].group == filter;
  }
  if (filtered) {
    for (int i = 0; i < areas; i++) {
      if (area_table[i].group != filter) continue;
      // One separator heads the filtered list. Filter 2 with areas 1 and 3 in that group gives -2,
      // 1, 3.
      if (separators && length == 0) area_view[length++] = -filter;
      area_view[length++] = i;
    }
  } else {
    // A separator goes in when the group changes, and only if sorting is by group. Areas with
    // groups 0, 1, 1, 2 give 0, -1, 1, 2, -2, 3. Group numbers start at 1, so a separator is
    // always negative and cannot be taken for area 0.
    int previous = 0;
    const bool by_group = sort_by_groups();
    for (int i = 0; i < areas; i++) {
      const int g = area_table[i].group;
      if (separators && g != 0 && g != previous && by_group) {
        area_view[length++] = -g;
        previous = g;
      }
      area_view[length++] = i;
    }
  }
  sw[SW_VIEW_LENGTH] = length;
  // Looks for the current area in the new view. If it has dropped out, the search falls back to
  // the top, and the loop below steps over a separator to a real area.
  int position = 0;
  for (int i = 0; i < length; i++) {
    if (area_view[i] == sw[SW_CURRENT_AREA]) {
      position = i;
      break;
    }
  }
  while (position < length && area_view[position] < 0) position++;
  if (position < length) {
    sw[SW_CURRENT_AREA] = area_view[position];
  } else {
    // Reached when the view is empty: the position becomes 0 and the current area is left as it
    // was.
    position = 0;
  }
  sw[SW_VIEW_POSITION] = position;
}

// Returns the filter that was set before, so a caller can put it back later. A number above the
// group count changes nothing, and 0 lifts the filter.
int select_group(int n) {
  const int previous = reader_switches ? reader_switches->word[SW_CURRENT_GROUP] : 0;
  if (reader_switches && n <= groups_count) {
    reader_switches->word[SW_CURRENT_GROUP] = n;
    build_area_view();
  }
  return previous;
}

void free_area_view() {
  std::free(area_view);
  area_view = nullptr;
  // A zero capacity together with the null pointer makes the next build allocate afresh.
  view_capacity = 0;
}

void record_reader_key(int32_t code, const char *command) {
  add_binding(reader_key_bindings, code, command);
}
void record_editor_key(int32_t code, const char *command) {
  add_binding(editor_key_bindings, code, command);
}

void reset_ui_config() {
  free_groups();
  free_area_view();
  free_bindings(reader_key_bindings);
  free_bindings(editor_key_bindings);
  start_scan = 0;
  wanted_max_x = wanted_max_y = 0;
  soft_cr_char = 0;
  // The text is released with free, so whoever sets it must store a malloc'ed string or null.
  std::free(high_ascii_text);
  high_ascii_text = nullptr;
}
