// The nodelist CRC-16 (polynomial 0x1021, MSB first, start 0: the XMODEM variant) that a
// nodelist's first line carries for the rest of the file, shared by lstcheck and lstpatch.
#pragma once
#include <cstddef>
#include <cstdint>

// Sets the running value to 0.
void crc16Init(uint16_t *crc);

// Feeds length bytes into the running value; a length of 0 changes nothing.
void crc16Update(uint16_t *crc, const void *bytes, size_t length);

// Feeds the bytes before the first stop byte (all of them when there is none) into the
// running value; their count.
size_t crc16UpdateUntil(uint16_t *crc, const void *bytes, size_t length, unsigned char stop);

// The plain one-table form of crc16Update, which it also uses for short spans.
void crc16UpdateBytewise(uint16_t *crc, const void *bytes, size_t length);

// The forms crc16Update chooses from by processor and length, to be held against each other:
// one table, carry-less multiply on 128-bit or on 512-bit registers. False when this
// processor lacks the form.
enum class Crc16Form { Table, Clmul128, Clmul512 };
bool crc16UpdateVia(Crc16Form form, uint16_t *crc, const void *bytes, size_t length);
