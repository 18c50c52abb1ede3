// The read loop: the current message of the current area on the screen, turning each
// event into a command (commands.h) until a command or a screen change ends it
// (reader_state).
#pragma once

void read_loop();
