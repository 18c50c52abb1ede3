// What the header dialog decides without a screen: names typed into a header or a
// carbon-copy line turned into names and addresses (the alias table first, then, for new
// netmail, the user lists, then the nodelist), the names the UUCP gateway gives Internet
// addresses, and whether a subject attaches a file.
#pragma once
#include "korvo/core/msgrec.h"
#include "korvo/core/records.h"

// Set while a new message in a netmail area is composed: only then do names go to the
// user lists, so that confirming a reply's recipient cannot replace the known address.
extern int new_netmail_flag;

// The full name for a typed name (a heap text, free with free). address becomes an FTN
// address and takes the alias's, the user list's or the nodelist's address when one of
// them knows the name; an unknown name leaves it marked unset where a user list was
// asked. A nodelist name that differs from the typed one is taken after " Change Name ".
char *lookup_alias(const char *name, AddrRec *address);
// Heap copy of the default subject of the alias named name (ignoring case), or null.
char *find_alias(const char *name);
// Heap name for an Internet or UUCP address text: the UucpName setting, or with "*" the
// name part of the text.
char *uucp_gateway_name(const char *text);

// What the subject decides about attaching a file.
enum AttachDecision : int {
  ATTACH_NONE = 0,        // no file attached
  ATTACH_FILE = 1,        // the message now carries the file-attach attribute
  ATTACH_EDIT_AGAIN = 2,  // the user wants to correct the subject
};
// A subject that looks like a full path ("C:\FILE.ZIP", "C:/..." or "/...", four
// characters at least) attaches that file. inherited is the subject the message came
// with (a reply's, a forward's, a changed message's), null for a new one: kept
// unchanged, it attaches only after "Attach file %s?" is answered Yes, even when the
// file exists. A subject the user typed that names no file asks "WARNING: File doesn't
// exist! Attach anyway?"; No sends the user back to the field.
int decide_file_attach(MsgRec *message, const char *inherited);
