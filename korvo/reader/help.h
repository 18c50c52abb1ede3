// Help: the compiled help file (a table of topic offsets in front of the help text), its
// compiler (-hc) and decompiler (-hi), and the help window that shows a topic page by page.
#pragma once

// The topics the reader asks for.
enum HelpTopic : int {
  HELP_READ_LOOP = 0,
  HELP_EDITOR = 1,
  HELP_MESSAGE_LIST = 2,
  HELP_AREA_PICKER = 3,
  HELP_FILE_REQUEST = 4,
  HELP_FILE_PICKER = 5,
  HELP_GATE_QUESTION = 6,
};

// Opens the compiled help file and reads its topic table; 1 when help is on. A file that
// cannot be opened or is no compiled help file leaves help off. A second call replaces
// the file of the first.
int help_open(const char *file_name);
// Help off again; the file is closed.
void help_close();
// Shows one topic in the help window until Esc; nothing when help is off, the topic is
// not in the table, or its text does not run from a "*Begin" line to an "*End" line.
void help_show(int topic);
// Draws the page that starts at the file offset into the current window: at most count
// lines, up to the next "*Page" or "*End" line.
void help_page(long offset, int count);

// The one-shot jobs. argv[0] is the option, argv[1] the source and argv[2] (-hc only) the
// target; main passes its vector from the option on (argc - index + 1, argv + index - 1).
// Both print their progress on standard output and their errors on standard error, and
// return the exit status: 0 on success and for the usage text, 1 after an error.
int help_compile(int argc, const char *const *argv);
int help_decompile(int argc, const char *const *argv);
