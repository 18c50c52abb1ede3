// Names typed into a header or a carbon-copy line turned into names and addresses: the
// alias table first, then (for new netmail) the user lists, then the nodelist; and the
// names the UUCP gateway gives Internet addresses.
#pragma once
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
