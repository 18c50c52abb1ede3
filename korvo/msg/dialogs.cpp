// Headless defaults of the screen's helpers, and the scripted message box for tests.
#include "korvo/msg/dialogs.h"

#include <cstring>
#include <string>

#include "korvo/msg/msgdrv.h"

namespace {

int last_button_box(const char *, const char *, const char *const *, int count) {
  return count > 0 ? count - 1 : 0;
}

// The display's wrap: breaks after the last blank that fits, else at the width.
TextLine *plain_wrap_lines(TextLine *line, int width) {
  if (width < 2) return line;
  for (;;) {
    std::string text = line->text;
    const bool has_lf = !text.empty() && text.back() == '\n';
    const size_t body = text.size() - (has_lf ? 1 : 0);
    if (body <= static_cast<size_t>(width)) return line;
    size_t cut = text.rfind(' ', static_cast<size_t>(width));
    cut = (cut == std::string::npos || cut == 0) ? static_cast<size_t>(width) : cut + 1;
    std::string head = text.substr(0, cut);
    std::string tail = text.substr(cut);
    TextLine *next = add_line_after(line, tail.c_str());
    next->flags = line->flags & LINE_QUOTED;
    std::memcpy(line->text, head.c_str(), head.size() + 1);
    line = next;
  }
}

// The editor's quote test: '>' within the first 14 characters before any '<', '=', '-'.
bool editor_quoted(const char *text) {
  for (int i = 0; i < 14 && text[i] && text[i] != '\n'; ++i) {
    if (text[i] == '>') return true;
    if (text[i] == '<' || text[i] == '=' || text[i] == '-') return false;
  }
  return false;
}

void plain_count_quote_chars(const TextLine *first, long *total, long *quoted) {
  long t = 0, q = 0;
  for (const TextLine *l = first; l; l = l->next) {
    if (l->text[0] == '\1') continue;
    const long n = static_cast<long>(std::strlen(l->text));
    t += n;
    if (editor_quoted(l->text)) q += n;
  }
  *total = t;
  *quoted = q;
}

int plain_is_quote_prefix(const char *text) {
  for (int i = 0; i <= 12 && text[i]; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '>') return 1;
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == ':' || c == '@';
    if (!allowed) return 0;
  }
  return 0;
}

void no_screen() {}

// Without the reader's area loop: the driver of the area held closes it, the other one
// counts and opens the new area.
int plain_switch_area(int index) {
  if (!reader_switches || index < 0 || index >= reader_switches->word[SW_AREA_COUNT]) return 0;
  if (const AreaRec *held = current_area(); held && held->open)
    if (const MsgDriver *driver = current_driver()) driver->close_area();
  reader_switches->word[SW_CURRENT_AREA] = index;
  AreaRec *area = &area_table[index];
  const MsgDriver *driver = driver_for_type(area->base_type);
  if (!driver) return 0;
  area->count = driver->scan_area(area);
  return area->open ? 1 : 0;
}

DialogScript *active_script = nullptr;

int scripted_box(const char *title, const char *text, const char *const *, int count) {
  active_script->shown.push_back(std::string(title ? title : "") + "|" + (text ? text : ""));
  if (active_script->answers.empty()) {
    active_script->ran_dry = true;
    return count > 0 ? count - 1 : 0;
  }
  const int answer = active_script->answers.front();
  active_script->answers.erase(active_script->answers.begin());
  return answer;
}

}  // namespace

const ReaderDialogs headless_dialogs = {
    .message_box = last_button_box,
    .wrap_lines = plain_wrap_lines,
    .count_quote_chars = plain_count_quote_chars,
    .is_quote_prefix = plain_is_quote_prefix,
    .suspend_screen = no_screen,
    .resume_screen = no_screen,
    .switch_area = plain_switch_area,
};

ReaderDialogs reader_dialogs = headless_dialogs;

void use_dialog_script(DialogScript *script) {
  active_script = script;
  reader_dialogs.message_box = script ? scripted_box : headless_dialogs.message_box;
}
