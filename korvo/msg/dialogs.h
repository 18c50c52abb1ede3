// What the screen side lends to message handling: its message box and the quote test of
// reading and quoting, behind one table, so that reading and writing run without a
// screen; a scripted stand-in answers the boxes in tests. The word wrap and the quote
// count are the line lists' own (korvo/editor/lines.h).
#pragma once
#include <string>
#include <vector>

#include "korvo/core/msgrec.h"

struct ReaderDialogs {
  // A box with title (null for none), text and count buttons; the index of the chosen one.
  int (*message_box)(const char *title, const char *text, const char *const *buttons, int count);
  // 1 when text begins with a quote prefix.
  int (*is_quote_prefix)(const char *text);
  // Hand the terminal over to a child process (the external editor, an export program)
  // and take it back afterwards, the screen drawn again.
  void (*suspend_screen)();
  void (*resume_screen)();
  // Makes the area of index the current area and opens it, leaving the one before;
  // 1 when it is open.
  int (*switch_area)(int area_index);
};

// The table in use; the screen replaces its entries when it opens.
extern ReaderDialogs reader_dialogs;
// The headless defaults: every box takes its last button (Cancel or No).
extern const ReaderDialogs headless_dialogs;

// The scripted stand-in: boxes take the given answers in order and record what they
// showed; a box beyond the script fails the calling test through the flag.
struct DialogScript {
  std::vector<int> answers;
  std::vector<std::string> shown;  // "title|text" of each box
  bool ran_dry = false;
};
void use_dialog_script(DialogScript *script);
