// Address text: parsing relative to the current area, the long and brief printed
// forms, gateway name-and-address texts, address copies and the choice of AKA.
#pragma once
#include "korvo/core/records.h"

// Missing parts come from the current area's address (else the primary address).
// The domain of the result is a new heap text owned by the caller.
AddrRec text_to_addr(const char *text);
// Both printers keep their text in their own static buffer until their next call.
const char *addr_to_text(const AddrRec *address);
const char *addr_to_text_brief(const AddrRec *address);
// Splits "address (name)" or "name <address>" into heap texts; a null out pointer
// drops that part.
void split_name_addr(const char *text, char **address, char **name);
// New heap text: the address and, when there is one, " (name)".
char *make_uucp_name(const char *text, const char *name);
// Frees the destination's domain and copies the source with its own domain text.
char *copy_addr(AddrRec *destination, const AddrRec *source);
// Replaces origin by the own address that fits destination best; 1 when it did.
int pick_best_aka(AddrRec *origin, const AddrRec *destination);
