// The file picker over the window library and the platform's directories. On this machine
// there is one drive, C:, standing for "/"; the scan applies the DOS wildcard rules.
#include "korvo/reader/filepick.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ferronlib/dospath.h"
#include "korvo/core/strutil.h"
#include "korvo/platform/keys.h"
#include "korvo/reader/help.h"
#include "korvo/ui/dialog.h"
#include "korvo/ui/events.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"

namespace {

// Runs a modal dialog in which the user walks through drives and directories until a file is
// picked or Esc is pressed. pick_file fills a FilePicker from the caller's buffer and calls
// choose, which rescans the directory, runs the list and passes each choice on: a drive or
// directory is entered, other text goes through resolve_file_input. The picker moves the process's
// real current directory along with FilePicker::directory, because change_dir is its test of
// whether a directory can be entered. pick_file therefore notes the drive and directory first and
// puts them back at the end.
constexpr int DIALOG_WIDTH = 40, DIALOG_HEIGHT = 21;
constexpr int FIELD_COL = 9;
constexpr int FILE_ROW = 1, DIR_ROW = 2;
constexpr int FIELD_SHOWN = 30, FIELD_EDITED = 29;
// A directory longer than 29 characters is shown as "..." and its last 26, which makes 29 again.
constexpr size_t DIR_SHOWN = 29, DIR_TAIL = 26;
constexpr int LIST_ROW = 5, LIST_COL = 10, LIST_ROWS = 14, LIST_WIDTH = 16;
// One less than LIST_ROWS, so a page step keeps one row of the previous view.
constexpr int PAGE = 13;
// SCAN_FILES contains the directory bit too, so read_directory has to drop directories from its
// second scan.
constexpr int SCAN_DIRECTORIES = 0x10, SCAN_FILES = 0x37;

bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool has_drive(const std::string &s) { return s.size() >= 2 && letter(s[0]) && s[1] == ':'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// FILE_DRIVE is -1, which has every bit set, so a test of the directory bit alone also accepts
// drives. Code that must tell the two apart has to compare with FILE_DRIVE first, as choose does.
bool is_directory(const FileEntry &e) { return e.attribute == FILE_DRIVE || (e.attribute & FILE_DIRECTORY); }

void beep() {
  std::fputc('\a', stderr);
  std::fflush(stderr);
}

// The current directory as the picker shows it: with its drive and a closing "/".
std::string current_directory() {
  // The query writes into the string's own storage, so the string is cut to the text's real length
  // afterwards. On drive 2 an answer of "\WORK" becomes "C:/WORK/", and a failed query gives
  // "C:/".
  std::string dir(PATH_MAX + 1, '\0');
  if (plat().cwd_query(dir.data(), static_cast<int>(dir.size())) != 0) dir = "/";
  dir.resize(std::strlen(dir.c_str()));
  std::replace(dir.begin(), dir.end(), '\\', '/');
  if (!has_drive(dir)) dir = std::string(1, static_cast<char>('A' + plat().drive_current())) + ":" + dir;
  if (dir.back() != '/') dir += '/';
  return dir;
}

// A drive letter in front of a path makes that drive current; false when it cannot.
bool select_drive_of(std::string &path) {
  if (!has_drive(path)) return true;
  const int drive = ci_upper(static_cast<unsigned char>(path[0])) - 'A';
  // Success is judged by asking for the current drive again. The prefix is removed only then, so
  // on failure the path is left unchanged.
  plat().drive_select(drive);
  if (plat().drive_current() != drive) return false;
  path.erase(0, 2);
  return true;
}

void make_dir_entry(FilePicker &p, const char *name) {
  p.entries.push_back(FileEntry{FILE_DIRECTORY, std::string("[") + name + "]"});
}

int colour_normal() { return dialog_colours.edit_normal; }

void show_filter(const FilePicker &p) {
  PaintBatch paint;
  win_put_field(FIELD_COL, FILE_ROW, FIELD_SHOWN, colour_normal(), p.filter.c_str());
}

void show_directory(const FilePicker &p) {
  std::string shown = p.directory;
  std::replace(shown.begin(), shown.end(), '/', '\\');
  if (shown.size() > DIR_SHOWN) shown = "..." + shown.substr(shown.size() - DIR_TAIL);
  PaintBatch paint;
  win_put_field(FIELD_COL, DIR_ROW, FIELD_SHOWN, dialog_colours.normal, shown.c_str());
}

void draw_list(const FilePicker &p, int last) {
  PaintBatch paint;
  for (int r = 0; r < LIST_ROWS; ++r) {
    const int i = p.first_shown + r;
    // Rows past the last entry are blanked, or the names of a longer list shown before would
    // remain.
    if (i > last) {
      win_put_run(LIST_COL, LIST_ROW + r, LIST_WIDTH + 2, ' ', colour_normal());
    } else if (i == p.highlighted) {
      // The format pads and cuts to 16 characters on the screen only; the entry keeps its full
      // name.
      win_printf(LIST_COL, LIST_ROW + r, dialog_colours.edit_sel, ">%-*.*s<", LIST_WIDTH, LIST_WIDTH,
                 p.entries[static_cast<size_t>(i)].name.c_str());
    } else {
      win_printf(LIST_COL, LIST_ROW + r, colour_normal(), " %-*.*s ", LIST_WIDTH, LIST_WIDTH,
                 p.entries[static_cast<size_t>(i)].name.c_str());
    }
  }
}

void keep_visible(FilePicker &p, int last) {
  // An empty list has last = -1; the inner max keeps the range valid and puts the highlight at 0.
  // With first_shown 0 and the highlight moved to 20, first_shown becomes 7, so rows 7 to 20 are
  // shown.
  p.highlighted = std::clamp(p.highlighted, 0, std::max(last, 0));
  if (p.highlighted < p.first_shown) p.first_shown = p.highlighted;
  if (p.highlighted >= p.first_shown + LIST_ROWS) p.first_shown = p.highlighted - LIST_ROWS + 1;
}

// A letter or digit: the next entry that begins with it. The search starts after the
// highlighted entry only while more than a page follows it.
void jump_to(FilePicker &p, int last, int key) {
  // With last 30 and entry 10 highlighted, 20 entries follow and the search starts at 11; with
  // last 20 only 10 follow and it starts at 0. Directories and drives begin with "[" or "<", so a
  // letter or digit finds files only.
  const int from = last - p.highlighted > PAGE ? p.highlighted + 1 : 0;
  const unsigned char want = ci_lower(static_cast<unsigned char>(key));
  for (int i = from; i <= last; ++i)
    if (ci_lower(static_cast<unsigned char>(p.entries[static_cast<size_t>(i)].name[0])) == want) {
      p.highlighted = i;
      return;
    }
}

// Tab: a name or filter typed in the "File:" field. True with the text after Enter.
bool edit_file_field(const FilePicker &p, FileEntry &result) {
  char typed[FIELD_EDITED + 1] = {};
  int position = 0;
  const int code = win_edit_field(FIELD_COL, FILE_ROW, FIELD_EDITED, typed, dialog_colours.edit_sel,
                                  &position, 0, 0, 1, nullptr);
  if (code == KEY_ENTER && typed[0]) {
    // Attribute 0 makes choose treat the text as input to be resolved, not as a drive or directory
    // entry.
    result = FileEntry{0, typed};
    return true;
  }
  // Puts the filter back over whatever was typed.
  show_filter(p);
  return false;
}

// A directory entry: the parent takes the last directory off (a root stays), another is
// appended; the system then says where we are.
void enter_directory(FilePicker &p, const std::string &name) {
  std::string target = p.directory;
  if (name == "..") {
    // A root such as "C:/" is three characters long. Otherwise the closing "/" goes first, so that
    // rfind meets the one before the last name: "C:/A/B/" becomes "C:/A/".
    if (target.size() > 3) {
      target.pop_back();
      target.erase(target.rfind('/') + 1);
    }
  } else {
    target += name + "/";
  }
  if (plat().change_dir(target.c_str()) != 0) {
    beep();
    return;
  }
  p.directory = current_directory();
}

// A drive entry "X:\": its root.
void enter_drive(FilePicker &p, const std::string &name) {
  // The name arrives without its angle brackets, as "D:\". select_drive_of strips the prefix from
  // this copy, so the new directory is built from name again.
  std::string drive = name.substr(0, 2);
  if (!select_drive_of(drive) || plat().change_dir("/") != 0) {
    beep();
    return;
  }
  p.directory = name.substr(0, 2) + "/";
}

WindowRecord *open_dialog(const char *title) {
  WindowRecord *w = win_open_centred(DIALOG_WIDTH, DIALOG_HEIGHT, WIN_SHADOW, dialog_colours.border,
                                     dialog_colours.normal);
  if (!w) return nullptr;
  PaintBatch paint;
  win_title(title, dialog_colours.border);
  win_box(FIELD_COL, 4, 29, 19, dialog_colours.border, 0);
  win_put_text(1, FILE_ROW, dialog_colours.normal, "File:");
  win_put_text(1, DIR_ROW, dialog_colours.normal, "CurDir:");
  win_put_text(1, 4, dialog_colours.normal, "Select:");
  return w;
}

// Step 3 of the dialog: until a file is chosen (1) or Esc (0).
int choose(FilePicker &p, std::string &chosen) {
  for (;;) {
    // Each pass scans again, so a new filter or directory shows up in the list.
    const int last = read_directory(p);
    show_directory(p);
    FileEntry entry;
    if (file_list_run(p, last, entry) == KEY_ESC) return 0;
    if (entry.attribute == FILE_DRIVE) {
      enter_drive(p, entry.name);
    } else if (entry.attribute != 0 && (entry.attribute & FILE_DIRECTORY)) {
      enter_directory(p, entry.name);
    } else {
      p.input = entry.name;
      // 0 means the input only changed the filter or directory, or failed, and the list comes
      // back.
      if (resolve_file_input(p, chosen)) return 1;
    }
  }
}

}  // namespace

int compare_file_entries(const FileEntry &a, const FileEntry &b) {
  const bool da = is_directory(a), db = is_directory(b);
  if (da != db) return da ? -1 : 1;
  // Directory and drive names start with a bracket, so the digit rule affects files only: "README"
  // comes before "1ST.TXT".
  const bool ga = !a.name.empty() && is_digit(a.name[0]), gb = !b.name.empty() && is_digit(b.name[0]);
  if (ga != gb) return ga ? 1 : -1;
  return ci_strcmp(a.name.c_str(), b.name.c_str());
}

// Returns -1 when nothing is listed, and callers must allow for that.
int read_directory(FilePicker &p) {
  show_filter(p);
  p.entries.clear();
  // A new list is shown from its top.
  p.highlighted = p.first_shown = 0;
  const bool root = p.directory.size() <= 3;
  if (!root) {
    make_dir_entry(p, "..");
  } else {
    const char current = static_cast<char>('A' + plat().drive_current());
    for (char d : p.drives)
      if (d != current) p.entries.push_back(FileEntry{FILE_DRIVE, std::string("<") + d + ":\\>"});
  }
  FindRecord rec{};
  // Subdirectories are scanned with "*.*" whatever the filter, so that a filter like "*.TXT" does
  // not hide them.
  if (plat().list_dir_first((p.directory + "*.*").c_str(), SCAN_DIRECTORIES, &rec) == 0) {
    do {
      // Skipping names with a leading dot keeps "." and ".." out, since the parent was already
      // added above.
      if ((rec.attribute & FILE_DIRECTORY) && rec.name[0] != '.') make_dir_entry(p, rec.name);
    } while (plat().list_dir_next(&rec) == 0);
  }
  if (plat().list_dir_first((p.directory + p.filter).c_str(), SCAN_FILES, &rec) == 0) {
    do {
      if (!(rec.attribute & FILE_DIRECTORY)) p.entries.push_back(FileEntry{rec.attribute, rec.name});
    } while (plat().list_dir_next(&rec) == 0);
  }
  std::stable_sort(p.entries.begin(), p.entries.end(),
                   [](const FileEntry &a, const FileEntry &b) { return compare_file_entries(a, b) < 0; });
  std::string letters;
  for (const FileEntry &e : p.entries)
    if (e.attribute == FILE_DRIVE) letters += e.name[1];
  std::sort(letters.begin(), letters.end());
  size_t next = 0;
  // Gives the drive entries their letters in ascending order, in the places the sort left them.
  for (FileEntry &e : p.entries)
    if (e.attribute == FILE_DRIVE) e.name = std::string("<") + letters[next++] + ":\\>";
  return static_cast<int>(p.entries.size()) - 1;
}

int resolve_file_input(FilePicker &p, std::string &result) {
  std::string input = p.input;
  // Emptied before any return, so a failed input is not resolved a second time.
  p.input.clear();
  std::replace(input.begin(), input.end(), '\\', '/');
  // "C:\WORK\*.TXT" is split into "C:/WORK/", which is made current, and "*.TXT", which becomes
  // the filter.
  const size_t slash = input.rfind('/');
  std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
  if (slash != std::string::npos) {
    std::string dir = input.substr(0, slash + 1);
    if (!select_drive_of(dir) || plat().change_dir(dir.c_str()) != 0) {
      beep();
      return 0;
    }
    p.directory = current_directory();
  } else if (has_drive(name)) {
    if (!select_drive_of(name)) {
      beep();
      return 0;
    }
    p.directory = current_directory();
  }
  if (name.empty()) return 0;
  if (name.find_first_of("?*") != std::string::npos) {
    p.filter = name;
    return 0;
  }
  // Entering the name is the test for a directory. It is relative, so it relies on p.directory
  // being the current directory here. A name that cannot be entered is taken as a file name
  // without checking that the file exists, so a new file can be named too.
  if (plat().change_dir(name.c_str()) == 0) {
    p.directory = current_directory();
    return 0;
  }
  result = p.directory + name;
  return 1;
}

int file_list_run(FilePicker &p, int last, FileEntry &result) {
  WindowRecord *w = win_current();
  keep_visible(p, last);
  for (;;) {
    draw_list(p, last);
    EventRecord ev{};
    get_event(&ev, w ? w->id : 0);
    if (ev.kind != EVENT_KEY) continue;
    const int key = ev.code;
    switch (key) {
      case KEY_UP: --p.highlighted; break;
      case KEY_DOWN: ++p.highlighted; break;
      case KEY_PGUP: p.highlighted -= PAGE; break;
      case KEY_PGDN: p.highlighted += PAGE; break;
      case KEY_HOME: p.highlighted = 0; break;
      case KEY_END:
        p.highlighted = last;
        // Puts the last entry on the bottom row: with last 30, first_shown is 17.
        p.first_shown = std::max(0, last - LIST_ROWS + 1);
        break;
      case KEY_F1: help_show(HELP_FILE_PICKER); break;
      case KEY_ESC: return KEY_ESC;
      case KEY_TAB:
        if (edit_file_field(p, result)) return KEY_ENTER;
        break;
      case KEY_ENTER:
        if (last < 0) break;
        result = p.entries[static_cast<size_t>(p.highlighted)];
        // Takes off the first and last character: "[SUB]" gives "SUB" and "<D:\>" gives "D:\".
        if (is_directory(result)) result.name = result.name.substr(1, result.name.size() - 2);
        return KEY_ENTER;
      default:
        // The range test comes before the casts, because a larger key code cut down to a char
        // could pass for a letter.
        if (key < 256 && (letter(static_cast<char>(key)) || is_digit(static_cast<char>(key))) && last >= 0)
          jump_to(p, last, key);
        break;
    }
    // The keys above may move the highlight out of range; it is brought back here before the next
    // drawing.
    keep_visible(p, last);
  }
}

int pick_file(char *path, size_t size, const char *title) {
  if (!path || size == 0) return 0;
  const int saved_drive = plat().drive_current();
  std::string saved_dir(PATH_MAX + 1, '\0');
  const bool have_saved = plat().cwd_query(saved_dir.data(), static_cast<int>(saved_dir.size())) == 0;

  FilePicker p;
  if (char *letters = plat().drive_list()) {
    // Upper case, because read_directory compares these letters with 'A' plus the drive number to
    // leave out the current drive.
    for (char *c = letters; *c; ++c) p.drives += static_cast<char>(ci_upper(static_cast<unsigned char>(*c)));
    std::free(letters);
  }
  p.directory = current_directory();
  if (*path) {
    p.input = path;
    std::string ignored;  // a name alone is not kept: only the directory and filter count
    resolve_file_input(p, ignored);
  }

  WindowRecord *previous = win_current();
  WindowRecord *w = open_dialog(title);
  int result = 0;
  if (w) {
    show_cursor(0);
    std::string chosen;
    while (choose(p, chosen)) {
      const char *full = skipDrive(chosen.c_str());
      // Strictly less leaves room for the closing zero. A path that does not fit beeps and the
      // user chooses again.
      if (std::strlen(full) < size) {
        std::memcpy(path, full, std::strlen(full) + 1);
        result = 1;
        break;
      }
      beep();
    }
    win_close(w);
    if (previous) win_select(previous);
    show_cursor(1);
  }
  // Also reached when the dialog could not be opened, so a 0 result goes with an empty buffer.
  if (!result) path[0] = '\0';
  // The drive goes first, since the saved directory was read while that drive was current.
  plat().drive_select(saved_drive);
  if (have_saved) plat().change_dir(saved_dir.c_str());
  return result;
}
