// The header dialog of composing, changing, forwarding and redirecting a message: sender,
// recipient, their addresses, subject and attributes, with the alias table, the user lists
// and the nodelist behind the names.
#pragma once
#include "korvo/core/msgrec.h"

// Runs the six fields over the message, starting at the recipient's name: Enter and Down
// go on, Up goes back, Enter on the attributes ends. 27 when the dialog was left with Esc,
// otherwise 0. The message's fields are changed in place.
int header_entry_loop(MsgRec *message);

// A copy of the message's header with its own copies of every text and no lines.
MsgRec *clone_msg_record(const MsgRec *message);
