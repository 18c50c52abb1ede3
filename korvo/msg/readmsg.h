// Reading a message of the current area into a MsgRec with its displayable line list:
// control lines recognised and hidden, charset chosen and applied, trailer lines
// understood, and the message marked received when it is the user's.
#pragma once
#include <cstdint>

#include "korvo/core/msgrec.h"

// Message n (a position) of the current area, or null when the driver yields no header.
// Clears the raw-read flag in every case.
MsgRec *read_message(uint32_t n);
void mark_received(MsgRec *message, uint32_t n);
// Every soft CR (0x8D) becomes the SoftCrXlat character when one is configured.
char *replace_soft_cr(char *text);
