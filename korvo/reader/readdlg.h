// The reader's small choosers: own address, nodelist, user name, the System Switches
// dialog and the charset override. Each does nothing when there is nothing to choose and
// returns 1 when it changed what the caller must show again (as each one says), else 0.
#pragma once

// Ctrl-W: one of two or more own addresses becomes the current area's address. 1: redraw
// the status line and the header.
int choose_own_address();
// One of two or more configured nodelists becomes the one that lookups use. 1 on a choice.
int choose_nodelist();
// One of the configured users becomes the current user: name, lastread file and lastread
// record number. 1 on a choice.
int choose_user_name();
// The "System Switches" dialog over the switches. 1 after Ok: redraw the status line and the
// header and read the message again.
int setup_menu();
// "Override Character Set": the message's own CHRS line, no translation, or a charset of
// the read maps; asked until a choice is made. 1: read the message again.
int choose_charset_override();
