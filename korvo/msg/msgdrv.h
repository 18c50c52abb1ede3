// The reader's message base drivers: one table of thirteen operations per base type,
// the reader-wide state of reading and writing, and the text normaliser and line
// reader that every driver shares.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "korvo/core/msgrec.h"
#include "korvo/core/records.h"

// read_header modes.
enum : int {
  READ_LINKS_CLOSE = 4,  // header and reply links; the message is closed again
  READ_LINKS_OPEN = 8,   // header and reply links; get_text_line reads the text
  READ_BARE_CLOSE = 16,  // header without reply links
};
// write_header modes.
enum : int {
  WRITE_HEADER_ONLY = 1,      // stores the header alone and closes the message
  WRITE_HEADER_AND_TEXT = 2,  // opens the message for write_text (any mode but 1 does)
};

// Every operation works on the current area (SW_CURRENT_AREA); a driver keeps at most
// one open area and one open message of its own.
struct MsgDriver {
  int32_t base_type;
  const char *name;
  // What its header keeps, as it reads back: the longest sender or recipient name and
  // subject, and the attribute bits it stores (others are lost on the way through it).
  size_t name_width;
  size_t subject_width;
  uint32_t kept_attributes;
  // A new record for position (1..count) in a mode above, or null for position 0,
  // beyond the count, or when the base cannot be read.
  MsgRec *(*read_header)(uint32_t position, int mode);
  // The next text line of the message opened in mode 8, a heap string (free) ending in
  // a line feed (the last may lack it); null at the end.
  char *(*get_text_line)();
  // Stores the header; a new record (MSGST_NEW) gets its number. Mode 1 stores the
  // header alone and closes the message; any other mode waits for write_text. 1 stored.
  int (*write_header)(MsgRec *message, int mode);
  // One line of text in order, then a null text to end it. Every call of one message
  // passes the same total length: 1 + the bytes of the lines after the leading control
  // lines. 1 stored.
  int (*write_text)(const char *text, uint32_t number, uint32_t total_length);
  // Removes the message with this number (Hudson: position). 1 removed.
  int (*delete_msg)(uint32_t number);
  // Writes the area's lastread information: 1 stored, 0 failure.
  int (*save_lastread)(AreaRec *area);
  // Opens the area (closing the one held), counts it, fills current and lastread
  // positions; returns the count.
  int32_t (*scan_area)(AreaRec *area);
  int (*close_area)();
  // Ends the open message: 1; Hudson 0, JAM -2 when its buffered text failed.
  int (*close_msg)();
  // Position 1..count of a number, 0 when absent; and back, 0 when out of range.
  uint32_t (*number_to_pos)(uint32_t number);
  uint32_t (*pos_to_number)(uint32_t position);
  // 0 locked or nothing to lock, -1 when the base cannot be locked; unlock gives 0.
  int (*lock_area)();
  int (*unlock_area)();
  // The bytes of the message at a position as the base stores them, for a quick test
  // before the message is read: sender, recipient, subject, control information and
  // text, a NUL after each; null when it cannot be read. Valid until the next call of the
  // driver. Null in a driver that has no such bytes at hand.
  const char *(*raw_message)(uint32_t position, size_t *length);
};

extern const MsgDriver fido_msg_driver;
extern const MsgDriver quick_msg_driver;
extern const MsgDriver squish_msg_driver;
extern const MsgDriver jam_msg_driver;

// The one place that picks a table: by base type 0..3 (null beyond).
const MsgDriver *driver_for_type(int32_t base_type);
// The table of the current area; null without one.
const MsgDriver *current_driver();
// True when the driver's open area holds a message at position count + 1: what a store
// has added behind the count the reader knows.
bool message_beyond(const MsgDriver *driver, int32_t count);

// Reader-wide state of message handling.
extern int raw_read_flag;     // set by copy, move and redirect just before they read
extern int mark_on_read;      // initially 1
extern int soft_cr_gate;      // set at each read, cleared by an SOT control line
extern int view_filter_mode;  // 0 off, 1, 2
extern int display_width;     // 80 until the screen is opened
// The SoftCrXlat character that replaces soft CRs is the core's soft_cr_char (groups.h).
extern uint32_t msgid_serial;
extern int msgid_serial_set;

// The view filter of the text (view_filter_mode): mode 1 rot13 moves the ASCII letters by
// 13 within their case, mode 2 rot47 turns the characters 33 to 126 by 47 within that
// range; anything else passes unchanged. Both are their own inverse.
unsigned char rot_char(unsigned char c, int mode);
// The filter reading and the editor call, rot_char unless a test puts another in.
using RotCharFn = unsigned char (*)(unsigned char c, int mode);
extern RotCharFn rot_char_hook;

// In place, up to its NUL: CR becomes LF, LF is dropped, a soft CR stays only while the
// gate is clear, a replacement is configured or the read is raw; the view filter applies
// unless the read is raw. Returns the new length.
int normalise_text(char *text);

// The line reader the *.MSG, Squish and JAM drivers share. fetch reads at most max raw
// bytes of the text into out and returns how many (0 at the end).
class LineReader {
 public:
  using Fetch = size_t (*)(void *context, char *out, size_t max);
  void reset();
  // Normalised text handed out before any fetched chunk (Squish and JAM control lines).
  void preload(const char *text);
  char *next_line(Fetch fetch, void *context);
  bool started() const { return started_; }
  void set_started() { started_ = true; }

 private:
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool started_ = false;
};

// Opening a file of an area that may have come from DOS: the name as given when it
// exists, else an entry of its directory equal to it ignoring case, else the name as
// given (for creating).
std::string resolve_case(const std::string &path);

// DOS date and time words of a time, and back (local time; 0 for a zero stamp).
void time_to_dos_stamp(time_t time, uint16_t *date, uint16_t *time_word);
time_t dos_stamp_to_time(uint16_t date, uint16_t time_word);
// A heap copy of at most max bytes of a field that need not be NUL-terminated.
char *field_to_string(const char *field, size_t max);
// Frees a record with its strings and lines.
void release_message(MsgRec *message);
