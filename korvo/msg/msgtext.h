// Small helpers the composing files share: the margin text is laid out to and the
// Linux path of a file name the user gave.
#pragma once
#include <string>

// The editor's right margin; before the editor has set it, the one it will set for the
// display width.
int editor_margin();
// The name with a leading drive "X:" dropped: the one emulated drive is the root.
std::string host_path(const std::string &name);
