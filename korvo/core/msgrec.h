// One message in memory as the reader's message handling and screens see it: the
// MsgRec with its attribute and state bits, and its chain of TextLine nodes.
#pragma once
#include <cstdint>

#include "korvo/core/records.h"

// Attribute bits; the low 16 are the FTS-0001 attribute word.
enum : uint32_t {
  MSG_PRIVATE = 1u << 0,
  MSG_CRASH = 1u << 1,
  MSG_RECEIVED = 1u << 2,
  MSG_SENT = 1u << 3,
  MSG_FILE_ATTACHED = 1u << 4,
  MSG_IN_TRANSIT = 1u << 5,
  MSG_ORPHAN = 1u << 6,
  MSG_KILL_SENT = 1u << 7,
  MSG_LOCAL = 1u << 8,
  MSG_HOLD = 1u << 9,
  MSG_DIRECT = 1u << 10,
  MSG_FILE_REQUEST = 1u << 11,
  MSG_RETURN_RECEIPT_REQUEST = 1u << 12,
  MSG_IS_RETURN_RECEIPT = 1u << 13,
  MSG_AUDIT_REQUEST = 1u << 14,
  MSG_UPDATE_REQUEST = 1u << 15,
  MSG_KILL_FILE_SENT = 1u << 16,
  MSG_ARCHIVE_SENT = 1u << 17,
  MSG_IMMEDIATE = 1u << 18,
  MSG_TRUNCATE_FILE_SENT = 1u << 19,
  MSG_LOCK = 1u << 20,
  MSG_CONFIRM_RECEIPT = 1u << 21,
  MSG_ZONE_GATE = 1u << 22,
  MSG_HUB_ROUTE = 1u << 23,
};

// State bits of MsgRec::state.
enum : uint8_t {
  MSGST_NEW = 0x01,           // not yet stored: write_header takes a fresh number
  MSGST_BASE_BIT16 = 0x04,    // the base header's attribute bit 16: the message has gone out
  MSGST_RECEIVED_NOW = 0x08,  // marked received during this read
  MSGST_EOT_HIDDEN = 0x10,    // the text carried SOT and its EOT line was hidden
  MSGST_FORWARDED = 0x20,     // forwarded copy: control lines neutralised when stored
  MSGST_RAW = 0x40,           // taken over raw, stored without stripping
  MSGST_UTC_VALID = 0x80,     // utc_offset holds a real offset: storing writes TZUTC
};

// TextLine::flags.
enum : int {
  LINE_BLOCK = 0x01,     // block mark of the editor
  LINE_CONTROL = 0x02,   // text begins with byte 1
  LINE_QUOTED = 0x04,
  LINE_TEMPLATE = 0x08,  // template line not yet edited
};

struct TextLine {
  char *text;  // owned; keeps its line feed when it had one
  int flags;
  int column;
  TextLine *previous;
  TextLine *next;
};

constexpr int MSG_REPLY_LINKS = 10;
// The charset level of a message whose text names none.
constexpr int DEFAULT_CHARSET_LEVEL = 2;

// Created zeroed; every text field is a heap string owned by the record.
struct MsgRec {
  uint32_t number;  // the driver's number: file number, unique id or board position
  char *reply_id;
  char *message_id;
  char *from;
  char *to;
  char *subject;
  char *area_tag;
  char *charset_name;
  int charset_level;
  uint8_t state;
  uint32_t written;  // seconds since 1970
  uint32_t arrived;  // 0 when unknown
  int utc_offset;    // minutes east of UTC, valid with MSGST_UTC_VALID
  uint32_t reply_to; // position of the message this one answers; 0 none
  uint32_t replies[MSG_REPLY_LINKS];  // positions of answers; 0 ends the list
  uint32_t attributes;
  uint32_t times_read;
  uint32_t cost;
  AddrRec destination;
  AddrRec origin;
  TextLine *first_line;
};

// A new line holding a copy of text, linked after node, or standing alone for a null node.
TextLine *add_line_after(TextLine *node, const char *text);
// The same with text itself, a heap string (malloc) the line takes over.
TextLine *adopt_line_after(TextLine *node, char *text);
// Frees every line and its text from line on along next.
void free_lines(TextLine *line);
