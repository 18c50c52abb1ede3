// Test helpers of copies between bases: an area of each base type below a scratch
// directory, the echomail message the copy tests carry around, and the text of a stored
// message as its base holds it, read past the reader's drivers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "korvo/core/msgrec.h"
#include "korvo/core/records.h"

constexpr int32_t kAllBases[] = {BASE_MSG, BASE_HUDSON, BASE_SQUISH, BASE_JAM};
const char *base_label(int32_t base_type);  // "Msg", "Hudson", "Squish", "Jam"

// The path of an area of that type named name below root (a *.MSG directory, a Squish or
// JAM base name, the Hudson directory), its directory made.
std::string base_place(const std::string &root, int32_t base_type, const std::string &name);
constexpr int kHudsonBoard = 7;

// The sample: header fields, every control line, a tab, a soft carriage return (a letter
// in code page 866), a line wider than the screen, an empty line, tear, origin, SEEN-BY
// and PATH, each line as a raw read hands it out.
extern const char kSampleMsgid[];
extern const char kSampleReply[];
constexpr uint32_t kSampleWritten = 1709642820;  // on a whole minute
std::vector<std::string> sample_lines();
// The sample as a new raw record for area (numbered for it), attributes sent.
MsgRec *sample_record(const AreaRec *area);
// Stores the sample, with more lines after it, in the area of index (selected), raw; 1
// when stored.
int store_sample(int area_index, const std::vector<std::string> &more = {});

// The text of the message at position in the area of index as its base keeps it, its
// control information first as lines of byte 1 ending in CR. The area is selected again.
std::string stored_text(int area_index, uint32_t position);
// The sample lines with CR line ends, as a stored text.
std::string cr_text(const std::vector<std::string> &lines);
