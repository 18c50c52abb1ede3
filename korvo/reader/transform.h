// The current message's text written to files: the uuencoded file it carries, and a hex
// dump of its bytes. Both take the message they act on; neither leaves anything on the
// screen that the caller must draw again.
#pragma once
#include <cstddef>
#include <string>

#include "korvo/core/msgrec.h"

// The most bytes one count character can announce.
constexpr int UU_LINE_BYTES = 63;

// Decodes one line of uuencoded text into out (room for UU_LINE_BYTES): the number of bytes
// it gives, or -1 for a line that ends the data (an empty line, a line starting with '`' or
// "end", a count of 0). Characters missing at the end of a short line count as 0.
int uudecode_line(const char *line, unsigned char *out);
// True with the name when the line reads as "begin <octal mode> <name>" (the name cut to 63
// characters).
bool uu_begin_name(const char *line, std::string &name);
// The file name offered for a name taken from a message: its last component, without a
// drive; empty for a name that is refused ("", "." and "..").
std::string uu_safe_name(const std::string &name);

// Ctrl-D: the lines after the message's first "begin" line, decoded into a file named in
// the "UUdecode" box (the message's name offered). An existing file is overwritten only
// after a question. 1 when a file was written whole, else 0.
int uudecode_message(const MsgRec *message);
// The editor's Ctrl-D: uudecode_message, then the cursor is shown again.
void EdUudecode(MsgRec *message);

// One line of the hex dump of n (1 to 16) bytes that start at offset, without a line end:
// the offset, four groups of four bytes in hex, the bytes as characters from column 45.
std::string hexdump_line(unsigned long offset, const unsigned char *bytes, size_t n);
// Alt-B: the bytes of every text line, 16 a line, into a file named in a box (the last
// name offered). 1 when the dump was written, else 0.
int hexdump_message(const MsgRec *message);
