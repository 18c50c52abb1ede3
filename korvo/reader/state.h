// The reader's process-wide state (one reader per process): where the area loop and the
// read loop stand, the message on screen, the navigation positions, and the flags that the
// screens and the commands of message handling hand each other.
#pragma once
#include <cstdint>

#include "korvo/core/msgrec.h"

struct WindowRecord;

// reader_state: what the read loop does at its next check.
enum ReaderState : int {
  READER_STAY = 0,      // stay in the read loop
  READER_TO_AREAS = 1,  // back to the area loop (exit, quit, list in DirectList mode)
  READER_REENTER = 2,   // leave and re-enter at once without closing the area (a resize)
};
extern int reader_state;
// The exit status that leave_reader computes from the areas written to.
extern int reader_exit_status;

// The message on screen, null when none. Freed (discard_message) whenever the area
// changes, the area is left, or a command needs the message read again.
extern MsgRec *current_msg;
// The full-screen window every screen of the reader draws in; null while the console is
// closed.
extern WindowRecord *main_window;

// Message positions (1..count of the current area).
extern int32_t home_position;        // set by every linear move and by leaving an area
extern int32_t back_position;        // the position before the last thread jump
extern int32_t area_start_position;  // where the area was entered
extern int32_t shown_position;       // the position at the start of the read loop's turn
// The searches step backwards while set: set by previous, cleared by next and on entering
// an area.
extern int search_backwards;
// The code of the last event the read loop took.
extern int last_event_code;
// The position of the last search hit, 0 when none (the searches go on after it).
extern int32_t last_hit_position;
// Set when choose_area ended without a choice and when the area picker was left; the area
// commands (forward, redirect, copy, move) test it.
extern int area_choice_cancelled;
// While set, draw_status_line draws nothing (the message list's bulk commands).
extern int status_line_frozen;
// screen_changed (set by get_event on a screen change) lives with the event source:
// korvo/ui/events.h.

// The message list of DirectList mode (message_list): it returns non-zero when the user
// opened a message (the read loop then runs), 0 when the list was left.
using MessageListFn = int (*)();
extern MessageListFn message_list_hook;

// Frees a message with everything it owns; null is ignored. 0.
int free_message(MsgRec *message);
// free_message, returning null for assignment to the pointer that held it.
MsgRec *discard_message(MsgRec *message);
