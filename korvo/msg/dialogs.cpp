// Headless defaults of the screen's helpers (the quote test is quoting's own), and the
// scripted message box for tests.
#include "korvo/msg/dialogs.h"

#include <string>

#include "korvo/msg/msgdrv.h"
#include "korvo/msg/quote.h"

namespace {

int last_button_box(const char *, const char *, const char *const *, int count) {
  return count > 0 ? count - 1 : 0;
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
    .is_quote_prefix = is_quote_prefix,
    .suspend_screen = no_screen,
    .resume_screen = no_screen,
    .switch_area = plain_switch_area,
};

ReaderDialogs reader_dialogs = headless_dialogs;

void use_dialog_script(DialogScript *script) {
  active_script = script;
  reader_dialogs.message_box = script ? scripted_box : headless_dialogs.message_box;
}
