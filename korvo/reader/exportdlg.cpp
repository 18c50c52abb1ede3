// The export and import screens over message handling's writers and reader of text.
#include "korvo/reader/exportdlg.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korvo/core/console.h"
#include "korvo/core/records.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/impexp.h"
#include "korvo/reader/commands.h"
#include "korvo/reader/filepick.h"
#include "korvo/reader/state.h"
#include "korvo/ui/dialog.h"
#include "korvo/ui/picklist.h"

namespace {

constexpr int PICK_TITLED = 9;  // the title stands on the frame
constexpr int COMMAND_LINE_MAX = 2047;

char *&setting(int word) { return reader_settings->word[word]; }

void replace_setting(int word, const std::string &text) {
  char *copy = checked_strdup(text.c_str());
  std::free(setting(word));
  setting(word) = copy;
}

// A small menu in the middle of the screen: the index chosen, -1 for Esc.
int menu_choice(const char *title, std::vector<std::string> items) {
  size_t widest = std::strlen(title);
  std::vector<char *> lines;
  for (std::string &item : items) {
    widest = std::max(widest, item.size());
    lines.push_back(item.data());
  }
  lines.push_back(nullptr);
  const int width = static_cast<int>(widest) + 2, count = static_cast<int>(items.size());
  const int x1 = std::max((console_info.cols - width) / 2, 1), y1 = 9;
  return pick_list(x1, y1, x1 + width - 2, y1 + count - 1, lines.data(), 0, PICK_TITLED, title);
}

// For a message the mode; lines go out as they are shown.
bool export_mode(const MsgRec *message, ExportMode &mode) {
  mode = EXPORT_PLAIN;
  if (!message) return true;
  const int choice = menu_choice("Export Mode", {"As Plain Text", "Binary (for re-importing into Korvo)", "Cancel"});
  if (choice != 0 && choice != 1) return false;
  mode = choice == 1 ? EXPORT_BINARY : EXPORT_PLAIN;
  return true;
}

// The OutFile setting keeps a leading "+" (append to an existing file without asking) or
// "?" (ask, as without a mark); the picker opens on the name after it.
void write_to_file(const MsgRec *message, const TextLine *lines) {
  const std::string stored = setting(SET_EXPORT_FILE) ? setting(SET_EXPORT_FILE) : "korvo.txt";
  const bool marked = !stored.empty() && (stored[0] == '+' || stored[0] == '?');
  const std::string mark = marked ? stored.substr(0, 1) : "";
  std::vector<char> path(PATH_MAX, '\0');
  stored.copy(path.data(), std::min(stored.size() - mark.size(), path.size() - 1), mark.size());
  if (!pick_file(path.data(), path.size(), "Select File to Write to")) return;
  replace_setting(SET_EXPORT_FILE, mark + path.data());
  ExportMode mode;
  if (!export_mode(message, mode)) return;
  export_to_file(message, lines, path.data(), mode, mark == "+");
}

void pipe_to_program(const MsgRec *message, const TextLine *lines) {
  std::vector<char> command(COMMAND_LINE_MAX + 1, '\0');
  if (!input_box("Pipe Text To External Program", "Command Line", command.data(), COMMAND_LINE_MAX)) return;
  ExportMode mode;
  if (!export_mode(message, mode)) return;
  export_to_program(message, lines, command.data(), mode);
}

}  // namespace

void export_message(MsgRec *message, TextLine *lines) {
  if (!message && !lines) return;
  switch (menu_choice("Export Destination", {"Write to File", "Print", "Pipe into external Program", "Cancel"})) {
    case 0: write_to_file(message, lines); break;
    case 1: export_to_printer(message, lines); break;
    case 2: pipe_to_program(message, lines); break;
    default: break;
  }
}

void export_from_editor(TextLine *lines) { export_message(nullptr, lines); }

void cmd_export_msg() {
  if (current_msg) export_message(current_msg, nullptr);
}

void import_text_file(TextLine *line) {
  if (!line) return;
  std::vector<char> path(PATH_MAX, '\0');
  if (const char *last = setting(SET_IMPORT_FILE)) std::strncpy(path.data(), last, path.size() - 1);
  if (!pick_file(path.data(), path.size(), "Select a File to Import")) return;
  replace_setting(SET_IMPORT_FILE, path.data());
  import_text_file(line, path.data());
}
