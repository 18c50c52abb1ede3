// Keeping mail in order from the screen: erasing the current message, and forwarding,
// redirecting, copying or moving it (or a list's marked messages) into another area,
// with the area chooser, the Yes/No questions and the boxes that say what went wrong.
#pragma once
#include <cstdint>
#include <vector>

#include "korvo/core/msgrec.h"

// Erases the current message (current_msg, else the one at the current position) after
// "Erase Message?"; its neighbours' reply links are cleared, the area counted again and
// the current position kept (or the new last message). current_msg is freed.
void erase_current();

// The area commands on the current message: target is an area index, or -1 to choose it
// in the area chooser ("Forward To Area", ...; area_choice_cancelled is set when the user
// leaves it). The target area index when something was stored, else -1; the starting area
// is current again afterwards and current_msg is freed.
int forward_to_area(int target);
int redirect_to_area(int target);
int copy_to_area(int target);
int move_to_area(int target);

// The read loop's move command: "Move Message", "Copy Message", "Redirect Message" or
// "Forward Message" in a menu in the middle of the screen, then that command choosing
// among all areas; the group filter comes back afterwards and the screen is drawn again.
void move_copy_menu();

// The area chosen with title among all areas (the group filter and the list position put
// back afterwards), the current area highlighted; -1 when the user left the chooser.
int choose_target_area(const char *title);

// Copies (move false) or moves the messages at the positions of the current area into
// the target area in one transfer, each copy read back before it counts and a moved
// original erased only then. progress is asked before each message is read (the
// starting area current); false stops there. What failed is said in one box; the
// starting area is current again afterwards. The number of messages stored.
int transfer_to_area(const std::vector<uint32_t> &positions, int target, bool move,
                     bool (*progress)(uint32_t position));

// The position of the message a command is for: the one on screen (current_msg) where
// it stands now, else the current position.
uint32_t command_position();
// The message at position read without marking it received; raw keeps every control line
// and the text as stored.
MsgRec *read_quietly(uint32_t position, bool raw);
