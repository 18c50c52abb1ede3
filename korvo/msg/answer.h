// A message record made into a new message or into the answer to another before the
// header dialog and the editor see it: its names, addresses and ids taken from the one it
// answers, the fields of a message new in the current area, and the link the answered
// message gets once the answer is stored.
#pragma once
#include <cstdint>

#include "korvo/core/msgrec.h"

// A copy of the header with its own copies of every text and no lines.
MsgRec *clone_msg_record(const MsgRec *message);
// Frees the record's texts and lines, zeroes it and gives it the current area's default
// attributes.
void reset_msg_copy(MsgRec *message);

// Written now; with the switch TZUTC the zone of this machine (state MSGST_UTC_VALID),
// else none: a message written here never states the zone of the one it came from.
void stamp_written_now(MsgRec *message);

// Turns message (the record of the message answered, or a zeroed one) into the answer to
// original (null for a new message) for the compose mode: its text kept (each line
// marked as taken over), freed (COMPOSE_NO_TEXT) or the whole record reset
// (COMPOSE_NEW); the REPLY id the original's MSGID, or for a follow-up the original's own
// REPLY id; the recipient and destination the original's sender and origin, or for a
// follow-up the original's own; no MSGID; the sender the user.
void shape_answer(MsgRec *message, const MsgRec *original, int mode);
// The fields of a message new in the current area: written now, a fresh number (2 in an
// empty echomail area), the area's address as origin (in netmail the own address that
// fits a reply's destination best), the area's default attributes, no links, and for a
// reply (not new, not in another area) the position of the message answered;
// gateway_name_into_address.
void new_message_fields(MsgRec *message, uint32_t answered_position, int mode);

// An Internet or UUCP destination takes the recipient's name into its text
// (make_uucp_name), and the recipient's name goes: the header dialog gives the gateway's.
void gateway_name_into_address(MsgRec *message);

// True when the name is one of the user table's robot names (the first defaults to
// "AreaFix"): messages to a robot get no template.
bool is_robot_name(const char *name);

// Once an answer is stored in the current area, the message it answers (at position)
// records it: a *.MSG original gets the answer's position as its first reply link, a
// Squish or JAM original takes the driver's pending reply id; Hudson originals stay.
void link_answer(uint32_t position, const MsgRec *answer);
