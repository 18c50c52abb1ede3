// The three-letter words of message attributes, as written in FLAGS control lines and
// shown on screen, to and from the MsgRec attribute bits.
#pragma once
#include "korvo/core/msgrec.h"

// Room for all eighteen words with their blanks and the terminator.
constexpr int ATTR_TEXT_SIZE = 72;

// Writes the words of the set attributes that mode and full allow into out (at least
// ATTR_TEXT_SIZE bytes): full or mode -1 allow all (SNT and RCV only with mode -1),
// modes 1 and 2 and the others fewer. Returns out.
char *attr_to_text(char *out, const MsgRec *message, int mode, int full);
// Sets the bits of the words found in text; bits already set stay.
void text_to_attr(MsgRec *message, const char *text);
