// The -k job: the key code of every key pressed, printed on standard output until 'q'.
#pragma once

// Opens the console for its keys (the program installs a host that leaves the terminal's
// screen alone, so that the lines stay readable), prints one line per key and closes the
// console again after 'q'. The exit status: 0, or 1 without a terminal.
int show_key_codes();
