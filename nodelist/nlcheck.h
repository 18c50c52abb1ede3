// The two halves of a nodelist checksum test: the checksum the first line states and the
// CRC-16 of the rest of the file.
#pragma once
#include "nodelist/nlread.h"

// Reads the first line through its line feed and takes the first run of digits after its
// first ":" (anything between is skipped). 1 with *crc set, 0 when the line has no colon or
// no digit after it, or the data ends before the line end, -1 on a read error. A value too
// large for an unsigned long is kept as ULONG_MAX, which no CRC equals.
int scanHeaderCrc(PieceReader &file, unsigned long *crc);

// The CRC-16 of the rest of the data from the current position up to the first ^Z or the
// end: 0..65535, or -1 on a read error.
long crcOfListBody(PieceReader &file);

// The same for a regular file from byte offset `from` on, read with positioned reads;
// a long one is read and summed in parts side by side, whose CRCs are then joined.
// 0..65535, or -1 on a read error.
long crcOfListBody(int fd, uint64_t from);

// The block size lstcheck reads a list in.
constexpr size_t kListBodyBlock = 32768;
