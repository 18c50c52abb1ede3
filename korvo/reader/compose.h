// The read loop's commands that write mail: a new message, replies (to the sender, with
// the original quoted, in another area, as a follow-up, in the extra mode) and the change
// of a stored message; and the editor they run, internal or external.
#pragma once
#include "korvo/core/msgrec.h"

// Set when the last edit was aborted (nothing stored); the editor's last result (1 saved,
// -1 aborted).
extern int compose_aborted;
extern int last_editor_result;

// Composes from the current message (or an empty record) by the COMPOSE_* mode bits: the
// "Answer In Area" picker for COMPOSE_OTHER_AREA, the header dialog ("Cancel?" after Esc),
// the template (none for a robot), the editor, the save with carbon copies and crossposts,
// the original's link to its answer; the reader's area and position as they were.
void compose_msg(int mode);

void cmd_newmsg();
void cmd_reply();
void cmd_quote();
void cmd_repoth();
void cmd_followup();
void cmd_repext();
// Edits the current message and stores it again in its place.
void cmd_change();

// The editor over the message's text: the Editor setting's program on a private copy,
// else the internal editor (chop: ChopQuote may trim a quoted tail). 1 to store; -1
// after "Message was aborted.".
int edit_message_text(MsgRec *message, int chop);

// Puts what the compose commands, the editor and message handling need of the screen in
// place: the terminal handed to child programs and taken back, the editor's screen,
// header dialog, import and export, and the quoting of replies.
void install_compose_hooks();
