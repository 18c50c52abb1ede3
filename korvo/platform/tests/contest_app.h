// The console test program's body, run on whichever host is installed.
#pragma once

// Opens the console, draws a frame and text in every colour, echoes each event on a line of
// its own until Esc, then closes the console. Returns 0.
int contest_run();
