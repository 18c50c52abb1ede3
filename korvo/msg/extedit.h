// The round trip of a message text through the external editor the configuration names.
#pragma once
#include "korvo/core/msgrec.h"

// Writes the lines to a private temporary file, runs the Editor command on it with the
// terminal handed over, and reads the text back (reformatted under ExtFormat) in place of
// *lines. 1 when a text was read back; -1, the lines as they were, when the editor left
// the file's content unchanged or it cannot be read, or no editor is configured.
int run_external_editor(TextLine **lines);
