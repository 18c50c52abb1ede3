// The header dialog of composing, changing, forwarding and redirecting a message: sender,
// recipient, their addresses, subject and attributes, with the alias table, the user lists
// and the nodelist behind the names.
#pragma once
#include "korvo/core/msgrec.h"
#include "korvo/msg/answer.h"  // clone_msg_record: header entry on a copy

// Runs the six fields over the message, starting at the recipient's name: Enter and Down
// go on, Up goes back, Enter on the attributes ends. 27 when the dialog was left with Esc,
// otherwise 0. The message's fields are changed in place.
int header_entry_loop(MsgRec *message);

// The fields of the dialog over the message it edits; each returns the key that left it
// (Enter, Esc, Up or Down). Names (1 the sender, 2 the recipient) go through the alias
// table, and for a new netmail's recipient through the user lists and the nodelist; a
// name with "@" becomes an Internet address in netmail areas of the letter u.
int edit_name_field(int which);
// The address on a header row after a name of name_length characters (40 characters).
int edit_addr_field(AddrRec *address, int row, int name_length);
// The subject (72 characters); a subject naming a file attaches it. inherited is the
// subject the message came with (null for none): kept unchanged, it attaches a file only
// after the user says so.
int confirm_attach_file(const char *inherited);
// The attribute window: each Alt key, or its letter typed plainly, toggles an attribute;
// Z clears them all.
int edit_attributes(MsgRec *message);
