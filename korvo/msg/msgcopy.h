// Copying, moving and erasing messages below the screen: a copy shaped for its target
// area, stored and read back before it counts, originals erased only after that, and the
// reply links that an erased message leaves behind cleared in its neighbours.
#pragma once
#include <cstdint>
#include <vector>

#include "korvo/core/msgrec.h"
#include "korvo/core/records.h"
#include "korvo/msg/msgdrv.h"

// The kind of an area as moves compare it: local, netmail and echomail as in its first
// flag byte, letter u as bit 3 and letter n as bit 4.
uint32_t area_kind_bits(const AreaRec *area);
// The attributes of a new message in an area: local, and private, crash, kill/sent,
// hold and direct by the area's letters p, c, k, h and d.
uint32_t default_attrs(const AreaRec *area);
// The number a new message gets in an area its driver has open: one above the last (the
// driver finds a free *.MSG number on writing), and 2 in an empty echomail area, whose
// *.MSG message 1 is the tossers' high-water mark.
uint32_t next_message_number(const AreaRec *area);
// Local time minus UTC now, in minutes.
int utc_offset_minutes();

enum CopyKind : int { COPY_MESSAGE = 0, MOVE_MESSAGE = 1 };

// Shapes a raw-read message (read with raw_read_flag set) into a copy for target, the
// current and open area: attributes (a copy takes the target's defaults; a move keeps its
// own, private by the letter p and local set, unless the two kinds of area differ, and
// then takes the defaults keeping sent), origin the target's address, a new number,
// states new and raw, bit 2 cleared, reply links cleared.
void prepare_copy(MsgRec *message, const AreaRec *source, const AreaRec *target, CopyKind kind);

// What became of one message of a copy or move.
enum CopyOutcome : int {
  COPY_STORED = 0,        // stored and read back as written; a move erased its original
  COPY_UNREADABLE = 1,    // the source message could not be read: nothing was done
  COPY_WRITE_FAILED = 2,  // storing failed (the Retry box was cancelled): the original stays
  COPY_MISMATCH = 3,      // the copy read back otherwise than written: it is removed again,
                          // the original stays
  COPY_NO_TARGET = 4,     // the target area could not be opened: nothing was done
  COPY_NOT_ERASED = 5,    // a move's copy is stored, but its original changed meanwhile
                          // (or could not be removed) and stays
  COPY_STOPPED = 6,       // the transfer was stopped before this message: nothing was done
};

// Stores a prepared copy into the current area with write_message, then reads the new
// message back at its position (area->count + 1: the area's count must be what its
// driver holds, as after a scan) and compares header fields (names and subject as far
// as the header keeps them, date, the attributes the base keeps, outside echomail net
// and node of both addresses) and text. COPY_STORED when they agree: the record's number is then the
// copy's, and the area's count and seen count have grown by one. Otherwise
// COPY_WRITE_FAILED or COPY_MISMATCH, and whatever part of the copy reached the base is
// removed again; COPY_NO_TARGET when the area is not open. Reads back by position,
// never scanning the area.
int store_verified(MsgRec *message);

// Clears what points at the message at position of the current area before it goes:
// the reply-to link of each of its replies that answers it, and every reply link of the
// message it answers that points at it (headers re-read and stored alone).
void erase_message_links(uint32_t position);
// Erases the message at position of the current area: links cleared, the message
// deleted, the area counted again; the current position becomes position, or the new
// last message (1 when messages remain). 1 removed, 0 when nothing was there or
// removing failed.
int erase_message(uint32_t position);
// Erases the messages at the positions (a list's marked ones) as erase_message does,
// highest first, so that those still to come stay where they are, and counts the area
// once at the end, the current position kept (or the new last message). The number
// removed.
int erase_messages(std::vector<uint32_t> positions);

// Selecting an area is the screen's (it saves lastread, closes one area and opens the
// other); message handling is handed it: 1 when the area is open afterwards.
using SelectAreaFn = int (*)(int area_index);
// The plain selection without a screen: the held area closed, the new one current and
// scanned.
int select_area_bare(int area_index);

// Asked before each message of a transfer is read, the starting area current, with the
// message's position: false stops the transfer before it.
using TransferProgress = bool (*)(uint32_t position);

// Copies or moves the messages at the given positions of the current area into the
// target area (an index): each is read raw, shaped by prepare_copy and stored with
// store_verified; a move then erases, back in the starting area, only the originals
// whose copies were verified, highest position first, and counts the area again. The
// starting area is current afterwards. Messages are read and stored in groups, so that
// the number of area changes and memory do not grow with each message. A stop asked for
// by progress keeps what was stored (a move erases those originals) and leaves the rest
// as it is. One outcome per position, in the order given.
std::vector<int> transfer_messages(const std::vector<uint32_t> &positions, int target, CopyKind kind,
                                   SelectAreaFn select, TransferProgress progress = nullptr);
