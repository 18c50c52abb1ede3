// Template files: the greeting, attribution and signature lines put around a message's
// text before it is edited, chosen by the kind of message being composed.
#pragma once
#include "korvo/core/msgrec.h"

// What is being composed: the mode bits of composing, forwarding and redirecting.
enum : int {
  COMPOSE_QUOTE = 0x01,       // the original's text is quoted
  COMPOSE_NO_TEXT = 0x02,     // a reply without the original's text
  COMPOSE_OTHER_AREA = 0x04,  // the answer goes into another area
  COMPOSE_FOLLOW_UP = 0x08,   // recipient, destination and REPLY id stay the original's
  COMPOSE_NEW = 0x10,         // a new message without an original
  COMPOSE_FORWARD = 0x20,
  COMPOSE_REDIRECT = 0x40,
};

// Quoting of an original's text for its author (requote_text): returns the new first
// line. While it is null, text that should be quoted stays as it is.
using RequoteFn = TextLine *(*)(TextLine *first, const char *author);
extern RequoteFn requote_hook;

// Puts the lines of the Template file (settings word 11) around the message's text:
// comments dropped, the @ commands obeyed for mode, %-tokens expanded against the
// message and original (may be null) with area_index for %oeh, every template line
// flagged LINE_TEMPLATE; in echomail the edited tear and origin lines appended. Without
// a template only the quoting of mode 0x01 happens.
void apply_template(MsgRec *message, const MsgRec *original, int area_index, int mode);
