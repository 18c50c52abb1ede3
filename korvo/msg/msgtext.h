// Small helpers the message-handling files share: removing a line from a message, lists
// in a line of text, the margin text is laid out to, and the Linux path of a file name
// the user gave.
#pragma once
#include <string>
#include <vector>

#include "korvo/core/msgrec.h"

// Unlinks line from the message's list and frees it.
void remove_line(MsgRec *message, TextLine *line);
// The pieces of text between any of the separators, trimmed of blanks, tabs, carriage
// returns and line feeds; empty pieces are dropped.
std::vector<std::string> split_trimmed(const char *text, const char *separators);

// The editor's right margin; before the editor has set it, the one it will set for the
// display width.
int editor_margin();
