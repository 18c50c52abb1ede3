// The small choosers of the reader over pick lists and the System Switches dialog, acting on
// the settings, switches, user table and current area.
#include "korvo/reader/readdlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "korvo/core/addrtext.h"
#include "korvo/core/charset.h"
#include "korvo/core/records.h"
#include "korvo/core/xalloc.h"
#include "korvo/ui/dialog.h"
#include "korvo/ui/picklist.h"
#include "korvo/ui/window.h"

namespace {

// No type-ahead; a type above 8 puts the title on the frame.
constexpr int PICK_PLAIN = 0;
constexpr int PICK_TITLED = 9;
constexpr int CHOOSER_TOP = 9;
constexpr int USER_TOP = 8;
constexpr int SETUP_WIDTH = 52, SETUP_HEIGHT = 20;

// The lines of a pick list: owned texts and the null-terminated array pick_list reads.
class PickLines {
 public:
  void add(std::string text) { texts_.push_back(std::move(text)); }
  int count() const { return static_cast<int>(texts_.size()); }
  int widest() const {
    size_t w = 0;
    for (const std::string &t : texts_) w = std::max(w, t.size());
    return static_cast<int>(w);
  }
  char **array() {
    pointers_.clear();
    for (std::string &t : texts_) pointers_.push_back(t.data());
    pointers_.push_back(nullptr);
    return pointers_.data();
  }

 private:
  std::vector<std::string> texts_;
  std::vector<char *> pointers_;
};

std::string field20(const char *text) {
  char line[24];
  std::snprintf(line, sizeof line, "%-20.20s", text ? text : "");
  return line;
}

// The last list row: one per entry from the first row, never below row H - 2, where the
// list window's lower frame stands on the screen's last row.
int last_row(int first_row, int count) {
  const int H = console_info.rows;
  return std::max(first_row, std::min(first_row + count - 1, H - 2));
}

// The address and nodelist choosers: "%-20.20s" lines in the middle of the screen.
int choose_from_middle(PickLines &lines) {
  const int W = console_info.cols, H = console_info.rows;
  const int y2 = std::max(CHOOSER_TOP, std::min(lines.count() + CHOOSER_TOP, H - 1) - 1);
  return pick_list(W / 2 - 10, CHOOSER_TOP, W / 2 + 10, y2, lines.array(), 0, PICK_PLAIN, "");
}

void replace_setting(int word, const char *text) {
  std::free(reader_settings->word[word]);
  reader_settings->word[word] = text ? checked_strdup(text) : nullptr;
}

}  // namespace

int choose_own_address() {
  const int count = reader_switches->word[SW_ADDRESS_COUNT];
  AreaRec *area = current_area();
  if (count < 2 || !area) return 0;
  PickLines lines;
  for (int i = 0; i < count; ++i) lines.add(field20(addr_to_text(&own_addresses[i])));
  const int chosen = choose_from_middle(lines);
  if (chosen < 0) return 0;
  copy_addr(&area->address, &own_addresses[chosen]);
  return 1;
}

int choose_nodelist() {
  const int count = reader_switches->word[SW_NODELIST_COUNT];
  if (count < 2) return 0;
  PickLines lines;
  for (int i = 0; i < count; ++i) lines.add(field20(nodelist_table[i].word[0]));
  const int chosen = choose_from_middle(lines);
  if (chosen < 0) return 0;
  replace_setting(SET_NODELIST, nodelist_table[chosen].word[1]);
  replace_setting(SET_NODELIST2, nodelist_table[chosen].word[2]);
  return 1;
}

int choose_user_name() {
  int count = 0;
  while (count < USER_TABLE_SIZE && user_table[count].name) ++count;
  if (count < 2) return 0;
  const int W = console_info.cols;
  PickLines lines;
  for (int i = 0; i < count; ++i)
    lines.add(std::string(user_table[i].name).substr(0, static_cast<size_t>(std::max(W - 4, 1))));
  // The list window is three columns wider than its rows; it stands in the middle.
  const int width = lines.widest();
  const int x1 = std::max(1, (W - width - 3) / 2 + 1);
  const int chosen = pick_list(x1, USER_TOP, x1 + std::max(width, 1) - 2, last_row(USER_TOP, count),
                               lines.array(), 0, PICK_PLAIN, "");
  if (chosen < 0) return 0;
  const UserEntry &user = user_table[chosen];
  replace_setting(SET_USER_NAME, user.name);
  replace_setting(SET_LASTREAD, user.lastread_file ? user.lastread_file : user_table[0].lastread_file);
  reader_switches->word[SW_USER_OFFSET] = user.offset;
  return 1;
}

int setup_menu() {
  switches_to_dialog(reader_switches);
  WindowRecord *previous = win_current();
  WindowRecord *window = win_open_centred(SETUP_WIDTH, SETUP_HEIGHT, WIN_SHADOW | WIN_INSET,
                                          dialog_colours.border, dialog_colours.normal);
  if (!window) return 0;
  const int result = dialog_run(&switches_dialog, 1);
  win_close(window);
  if (previous) win_select(previous);
  if (result != DLG_OK) return 0;
  dialog_to_switches(reader_switches);
  return 1;
}

int choose_charset_override() {
  PickLines lines;
  lines.add("Use @CHRS kludge (recommended!)");
  lines.add("Don't do any translation at all");
  int count = 0, width = 0;
  char *charsets = list_charsets(&count, &width);
  for (int i = 0; i < count; ++i) lines.add(charsets + static_cast<size_t>(i) * static_cast<size_t>(width));
  std::free(charsets);
  const int W = console_info.cols;
  int chosen;
  do {
    chosen = pick_list(W / 2 - 16, CHOOSER_TOP, W / 2 + 16, last_row(CHOOSER_TOP, lines.count()),
                       lines.array(), 0, PICK_TITLED, "Override Character Set");
  } while (chosen < 0);
  if (chosen == 0)
    replace_setting(SET_CHARSET_OVERRIDE, nullptr);
  else if (chosen == 1)
    replace_setting(SET_CHARSET_OVERRIDE, local_charset_kludge());
  else
    replace_setting(SET_CHARSET_OVERRIDE, lines.array()[chosen]);
  return 1;
}
