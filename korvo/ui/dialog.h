// Modal dialogs of buttons, check boxes, edit fields, group boxes and texts; the message
// box, the input box and the System Switches dialog built on them.
#pragma once
#include <cstdint>

struct ReaderSwitches;

enum : int { DLG_BUTTON = 1, DLG_CHECK_BOX = 2, DLG_EDIT = 3, DLG_GROUP_BOX = 4, DLG_TEXT = 5 };

// Positions are relative to the dialog window's text area.
struct DlgButton {
  int id, x, y;
  uint8_t pressed, focused;
  int normal_colour, selected_colour, shadow_colour;
  const char *label;
};

struct DlgCheckBox {
  int id, x, y, label_x;
  uint8_t set, focused;
  int normal_colour, selected_colour;
  const char *label;
};

// The buffer holds at least length + 1 bytes.
struct DlgEditField {
  int id, x, y;
  uint8_t focused;
  int normal_colour, selected_colour;
  char *buffer;
  int length;
  int position;
};

struct DlgGroupBox {
  int x1, y1, x2, y2;
  int style;  // 4 double, else single
  int frame_colour, title_colour;
  const char *title;
};

struct DlgText {
  int x, y, colour;
  const char *text;
};

struct DialogEntry {
  int kind;       // DLG_*
  int id;         // filled by dialog_run from the control (0 for group boxes and texts)
  void *control;  // the Dlg* record of the kind
};

struct DialogRecord {
  int x1, y1, x2, y2;  // screen rectangle of a window the dialog opens itself
  int text_colour, frame_colour, third_colour;
  int flags;           // window flags
  const char *title;
  int count;
  DialogEntry *entries;
};

// Button ids of the built-in dialogs.
enum : int {
  MSGBOX_FIRST = 999, MSGBOX_SECOND = 998, MSGBOX_THIRD = 997,
  INPUT_FIELD_ID = 105, DLG_OK = 996, DLG_CANCEL = 995,
};

// The id of the pressed button, 27 for Esc, 13 for Enter in an edit field, -1 when no
// window could be opened. in_current: draw into the current window instead of opening one.
int dialog_run(DialogRecord *dialog, int in_current);

// Labels may be null; the buttons are the leading non-null ones. 999, 998, 997 or 27.
int message_box(const char *title, const char *text, const char *first, const char *second,
                const char *third);
// buffer holds at least max_length + 1 bytes. 1 with the edited text copied back on Ok or
// Enter in the field, else 0 with the buffer unchanged.
int input_box(const char *title, const char *prompt, char *buffer, int max_length);

// The colours of the built-in dialogs; the reader copies its colour settings in when it
// lays out its screen.
struct DialogColours {
  int border, normal;            // DlgBorder, DlgNorm
  int check_normal, check_sel;   // DlgChNorm, DlgChSel
  int edit_normal, edit_sel;     // DlgEnNorm, DlgEnSel
  int button_normal, button_sel, button_shadow;  // DlgButNorm, DlgButSel, DlgButShadow
  int input_border, input_normal, input_edit;    // InputBorder, InputNorm, InputEdit
};
extern DialogColours dialog_colours;

// The System Switches dialog (shown in the current window) and its two copies.
extern DialogRecord switches_dialog;
void switches_to_dialog(const ReaderSwitches *switches);
void dialog_to_switches(ReaderSwitches *switches);
