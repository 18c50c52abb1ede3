// The read loop's commands that write mail: a new message, replies (to the sender, with
// the original quoted, in another area, as a follow-up, in the extra mode) and the change
// of a stored message; and the editor they run, internal or external.
#pragma once
#include "korvo/core/msgrec.h"
#include "korvo/reader/commands.h"

// Set when the last edit was aborted (nothing stored); the editor's last result (1 saved,
// -1 aborted).
extern int compose_aborted;
extern int last_editor_result;

// Composes from the current message (or an empty record) by the COMPOSE_* mode bits: the
// "Answer In Area" picker for COMPOSE_OTHER_AREA, the header dialog ("Cancel?" after Esc),
// the template (none for a robot), the editor, the save with carbon copies and crossposts,
// the original's link to its answer; the reader's area and position as they were.
void compose_msg(int mode);

// The read loop's commands (declared with the command table): cmd_newmsg, cmd_reply,
// cmd_quote, cmd_repoth, cmd_followup, cmd_repext compose; cmd_change edits the current
// message and stores it again in its place.

// The editor over the message's text: the Editor setting's program on a private copy,
// else the internal editor (chop: ChopQuote may trim a quoted tail). 1 to store; -1
// after "Message was aborted.".
int edit_message_text(MsgRec *message, int chop);

// Puts what the editor and message handling need of writing mail in place (after
// install_command_hooks, which lends them the screen): the editor's header dialog,
// import, export and record copies, and the quoting of replies.
void install_compose_hooks();
