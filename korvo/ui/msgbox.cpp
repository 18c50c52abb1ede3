// The built-in dialogs: message box, input box and System Switches.
#include <algorithm>
#include <cstring>
#include <string>

#include "korvo/core/records.h"
#include "korvo/ui/dialog.h"
#include "korvo/ui/window.h"

// Builds the ready-made dialogs on top of dialog_run. message_box and input_box set up their
// controls on the stack, run them in a centred window of their own and then select the previous
// window again. The switches dialog has static controls instead: switches_to_dialog loads them
// before dialog_run, and dialog_to_switches stores them afterwards if the caller accepts the
// result. Controls copy their colours from dialog_colours when they are made, so a later change
// does not reach existing ones by itself.
DialogColours dialog_colours = {0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x0F, 0x70,
                                0x70, 0x70, 0x70};

namespace {

int text_len(const char *s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

DlgButton make_button(int id, int x, int y, const char *label) {
  const DialogColours &c = dialog_colours;
  return DlgButton{id, x, y, 0, 0, c.button_normal, c.button_sel, c.button_shadow, label};
}

}  // namespace

int message_box(const char *title, const char *text, const char *first, const char *second,
                const char *third) {
  const char *labels[3] = {first, second, third};
  int count = 0;
  while (count < 3 && labels[count]) ++count;
  int total = 0;
  // A button takes its label plus 4 cells and a shadow cell, and the sixth leaves a gap before the
  // next one.
  for (int i = 0; i < count; ++i) total += text_len(labels[i]) + 6;
  int width = std::max(text_len(text), total) + 8;
  int height = text ? 7 : 6;

  WindowRecord *previous = win_current();
  const DialogColours &c = dialog_colours;
  WindowRecord *w = win_open_centred(width, height, WIN_SHADOW | WIN_INSET, c.border, c.normal);
  if (!w) return -1;
  win_title(title, c.border);

  DlgButton buttons[3];
  DialogEntry entries[3];
  // Centres the row of buttons. For "Yes" and "No" under a short text, total is 9 + 8 = 17 and
  // width 25, so the buttons start at 12 - 8 - 1 = 3 and at 12.
  int x = width / 2 - total / 2 - 1;
  for (int i = 0; i < count; ++i) {
    buttons[i] = make_button(MSGBOX_FIRST - i, x, text ? 2 : 1, labels[i]);
    // The entries point into the local arrays, which stay alive until dialog_run has returned.
    entries[i] = DialogEntry{DLG_BUTTON, 0, &buttons[i]};
    x += text_len(labels[i]) + 6;
  }
  if (text) win_put_centred(0, c.border, text);
  // The rectangle is left at zero because the dialog uses the window opened above, and the title
  // is null because it has already been drawn. Without labels the box has no buttons and Esc alone
  // ends it.
  DialogRecord box{0, 0, 0, 0, c.normal, c.border, 0, WIN_SHADOW | WIN_INSET, nullptr,
                   count, entries};
  int result = dialog_run(&box, 1);
  win_close(w);
  if (previous) win_select(previous);
  return result;
}

int input_box(const char *title, const char *prompt, char *buffer, int max_length) {
  int W = console_info.cols;
  // Keeps the window, 8 columns wider than the field, inside the screen: on 80 columns a length of
  // 71 becomes 70 and the window 78.
  if (max_length + 9 >= W) max_length = W - 10;
  if (max_length < 1 || !buffer) return 0;

  WindowRecord *previous = win_current();
  const DialogColours &c = dialog_colours;
  WindowRecord *w = win_open_centred(max_length + 8, 8, WIN_SHADOW | WIN_INSET, c.input_border,
                                     c.input_normal);
  if (!w) return 0;
  win_put_text(1, 0, c.input_normal, prompt);

  // The field edits its own copy; the caller's buffer changes only on Ok.
  std::string edit(static_cast<size_t>(max_length) + 1, '\0');
  // The extra byte stays zero, so text cut off at max_length is still terminated.
  std::strncpy(edit.data(), buffer, static_cast<size_t>(max_length));
  // The cursor starts behind the text. Typing at once replaces the text, while moving the cursor
  // first keeps it for editing.
  DlgEditField field{INPUT_FIELD_ID, 1, 1, 0, c.input_edit, c.input_edit, edit.data(),
                     max_length, text_len(edit.data())};
  // For a length of 30, Ok starts at column 6 and Cancel at 18.
  DlgButton ok = make_button(DLG_OK, max_length / 2 - 9, 3, "Ok");
  DlgButton cancel = make_button(DLG_CANCEL, max_length / 2 + 3, 3, "Cancel");
  DialogEntry entries[3] = {{DLG_EDIT, 0, &field}, {DLG_BUTTON, 0, &ok}, {DLG_BUTTON, 0, &cancel}};
  DialogRecord box{0, 0, 0, 0, c.input_normal, c.input_border, 0, WIN_SHADOW | WIN_INSET, title,
                   3, entries};
  int result = dialog_run(&box, 1);
  // 13 is Enter in the field; Cancel and Esc leave the caller's buffer as it was.
  int accepted = result == 13 || result == DLG_OK;
  if (accepted) std::strcpy(buffer, edit.c_str());  // at most max_length characters
  win_close(w);
  if (previous) win_select(previous);
  return accepted;
}

// System Switches: 13 check boxes in each of two columns, then Ok and Cancel.
namespace {

struct SwitchBox {
  const char *label;
  int word;  // -1: not bound
};

// A label's index also fixes its place on screen and its check box, so moving a row here moves the
// box and its switch together. The first 13 fill the left column.
const SwitchBox switch_boxes[26] = {
    {"Show Address", SW_SHOW_ADDR},   {"Hard Quoting", SW_HARD_QUOTE},
    {"Write ^aMSGIDs", SW_MSGIDS},    {"Opus Dates", SW_OPUS_DATE},
    {"Show SEEN-BYs", SW_SEEN_BYS},   {"Confirm Actions", SW_CONFIRM},
    {"Use Lastread", SW_USE_LASTR},   {"Use ^aPID", SW_USE_PID},
    {"Show CRs", SW_SHOW_CR},         {"Show ImportFN", SW_IMPORT_FN},
    {"Use SOT/EOT", SW_SOTEOT},       {"Show Time", SW_SHOW_TIME},
    {"Msg#s At Top", SW_DMORE},       {"Save CC Msgs", SW_SAVE_CC},
    {"Raw CC Msgs", SW_RAW_CC},       {"Show Date Arvd", SW_DATE_ARVD},
    {"Unused", -1},                   {"Show Real Msg#", SW_REAL_MSGN},
    {"Show ^A Lines", SW_SHOW_NOTES}, {"Chop Quotes", SW_CHOP_QUOTE},
    {"Quote Quotes", SW_QQUOTES},     {"Show EOLs", SW_SHOW_EOL},
    {"Status Bar", SW_STAT_BAR},      {"Show System", SW_SHOW_SYSTEM},
    {"Ext Format", SW_EXT_FORMAT},    {"Unused", -1},
};

DlgCheckBox make_check_box(int i) {
  bool right = i >= 13;
  const DialogColours &c = dialog_colours;
  // For i = 15 this gives id 18, row 3 and the box at column 40 with its label at 25. A check box
  // does not end the dialog, so these ids are not returned as results.
  return DlgCheckBox{3 + i, right ? 40 : 19, 1 + i % 13, right ? 25 : 2, 0, 0,
                     c.check_normal, c.check_sel, switch_boxes[i].label};
}

DlgCheckBox switch_checks[26] = {
    make_check_box(0),  make_check_box(1),  make_check_box(2),  make_check_box(3),
    make_check_box(4),  make_check_box(5),  make_check_box(6),  make_check_box(7),
    make_check_box(8),  make_check_box(9),  make_check_box(10), make_check_box(11),
    make_check_box(12), make_check_box(13), make_check_box(14), make_check_box(15),
    make_check_box(16), make_check_box(17), make_check_box(18), make_check_box(19),
    make_check_box(20), make_check_box(21), make_check_box(22), make_check_box(23),
    make_check_box(24), make_check_box(25)};
// Row 15 lies below the 13 rows of boxes, and sharing it lets Left and Right move between the two
// buttons.
DlgButton switch_ok = make_button(DLG_OK, 13, 15, "Ok");
DlgButton switch_cancel = make_button(DLG_CANCEL, 25, 15, "Cancel");

// The order here is the order of the focus: down the left column, down the right one, then Ok and
// Cancel. The 28 entries fit within dialog_run's limit of 30 zones.
DialogEntry switch_entries[28] = {
#define BOX(i) {DLG_CHECK_BOX, 0, &switch_checks[i]}
    BOX(0),  BOX(1),  BOX(2),  BOX(3),  BOX(4),  BOX(5),  BOX(6),  BOX(7),  BOX(8),  BOX(9),
    BOX(10), BOX(11), BOX(12), BOX(13), BOX(14), BOX(15), BOX(16), BOX(17), BOX(18), BOX(19),
    BOX(20), BOX(21), BOX(22), BOX(23), BOX(24), BOX(25),
#undef BOX
    {DLG_BUTTON, 0, &switch_ok},
    {DLG_BUTTON, 0, &switch_cancel},
};

}  // namespace

// The count must match switch_entries. The colours are start values that switches_to_dialog
// replaces.
DialogRecord switches_dialog = {0, 0, 0, 0, 0x70, 0x70, 0, WIN_SHADOW | WIN_INSET,
                                " System Switches ", 28, switch_entries};

// Call this before each run, because the check boxes still hold what the last run left, even if it
// was cancelled.
void switches_to_dialog(const ReaderSwitches *switches) {
  // The colours may have changed since start-up; the dialog shows the current ones.
  const DialogColours &c = dialog_colours;
  switches_dialog.text_colour = c.normal;
  switches_dialog.frame_colour = c.border;
  for (DlgButton *b : {&switch_ok, &switch_cancel}) {
    b->normal_colour = c.button_normal;
    b->selected_colour = c.button_sel;
    b->shadow_colour = c.button_shadow;
  }
  for (int i = 0; i < 26; ++i) {
    switch_checks[i].normal_colour = c.check_normal;
    switch_checks[i].selected_colour = c.check_sel;
    int word = switch_boxes[i].word;
    // Any nonzero word shows as checked, and a box without a switch starts out clear.
    switch_checks[i].set = word >= 0 && switches->word[word] != 0 ? 1 : 0;
  }
}

// Meant for an accepted dialog, since the boxes hold the user's changes after Esc or Cancel too.
// Bound words are stored as 0 or 1, so a 5 comes back as 1, and boxes without a switch are passed
// over.
void dialog_to_switches(ReaderSwitches *switches) {
  for (int i = 0; i < 26; ++i) {
    int word = switch_boxes[i].word;
    if (word >= 0) switches->word[word] = switch_checks[i].set ? 1 : 0;
  }
}
