// The -k job: every key pressed printed with its key code until 'q'.
#pragma once

// Takes the keyboard alone, leaving the terminal's screen as it is, so that the lines
// stay readable afterwards; the exit status (0).
int show_key_codes();
