// Text in and out of the reader: a text file inserted into the message being edited, and
// a message or a block of lines written to a file, the printer or a program's input. The
// screen asks for the file name, the command line and the mode; the functions here ask
// only what the writing itself raises.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "korvo/core/msgrec.h"

// A copy of at most IMPORT_LINE_MAX characters of a line: tabs expanded to the next
// multiple of 8 columns, every other character below 32 but the line feed a blank.
constexpr size_t IMPORT_LINE_MAX = 2047;
std::string expand_tabs_line(const char *source);

// Inserts the lines of the text file file_name ("~" expanded) after line, each wrapped at
// the editor margin; an empty line takes the first of them. Under ImportFN the text is
// framed by "----- NAME begins -----" and "... ends ..." lines. The last line inserted
// (line itself when the file is empty), or null when the file cannot be opened.
TextLine *import_text_file(TextLine *line, const char *file_name);

enum ExportMode : int {
  EXPORT_PLAIN = 0,   // a message with its header block; every line ends in a line feed
  EXPORT_BINARY = 1,  // lines as they are, so that soft-wrapped paragraphs survive import
};
// Results of the exports.
enum : int { EXPORT_FAILED = -1, EXPORT_CANCELLED = 0, EXPORT_DONE = 1 };

// A message (its header block and text) or, for a null message, the lines from lines on:
// - to file_name, asking "File already exists!" (Append, Overwrite, Cancel) for an
//   existing file that is no device; an overwritten file is replaced only when complete;
// - to the Printer setting's device ("PRN" by default), plain, with a closing form feed;
// - into the standard input of command_line, run by /bin/sh -c as typed (pipes and
//   quoting work).
// A destination that cannot be written gives "Cannot write to file!", a program that
// cannot be started (a blank line, a shell that cannot start, or the shell's "not found"
// or "not executable" status) "Cannot execute program!".
// With append_existing an existing file is appended to without the question.
int export_to_file(const MsgRec *message, const TextLine *lines, const char *file_name, ExportMode mode,
                   bool append_existing = false);
int export_to_printer(const MsgRec *message, const TextLine *lines);
int export_to_program(const MsgRec *message, const TextLine *lines, const char *command_line,
                      ExportMode mode);

// The attribute abbreviations of a message ("Pvt Cra ..."), each followed by a blank, as
// the header display and the export show them; scanned is the tosser's mark.
constexpr size_t ATTR_LINE_SIZE = 128;
char *format_attr_line(char *buffer, uint32_t attributes, int scanned, uint32_t times_read);
