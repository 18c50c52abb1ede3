// The screens of moving text in and out: the export of a message or of the editor's lines
// to a file, the printer or a program (its menus, file picker and command line), and the
// import of a text file into the editor through the file picker.
#pragma once
#include "korvo/core/msgrec.h"

// "Export Destination", then the file picker ("Select File to Write to", the OutFile
// setting remembered), the printer or the command line of "Pipe Text To External
// Program"; a message asks "Export Mode" (plain with its header block, or binary). An
// OutFile beginning with "+" appends to an existing file without asking.
void export_message(MsgRec *message, TextLine *lines);
void export_from_editor(TextLine *lines);
// The read loop's export of the current message is cmd_export_msg (commands.h).

// "Select a File to Import" (the last import name remembered); the file's lines go in
// after line.
void import_text_file(TextLine *line);
