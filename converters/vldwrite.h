// Veldra configuration text from a FastEcho 1.46 setup: the system section,
// packers and unpackers, link blocks, area lines and carbon-copy rules.
#pragma once
#include <cstdio>

#include "converters/fecfg146.h"

// "%d:%d/%d.%d@%s", "%d:%d/%d.%d", "%d:%d/%d@%s" or "%d:%d/%d" by point and
// domain; the text lives in a static buffer until the next call.
const char *feAddrToText(const FeSysAddress *aka);

// " Pack" lines of the packers whose tag and command are both set.
void writePackLines(FILE *out, const FePacker *packers, size_t count);
// " Unpack" lines of the unpackers with a command; the archive signature comes
// from the record's position in its table.
void writeUnpackLine(FILE *out, const FeUnpacker *unpackers, size_t count);

// The block of one node: the node at `nodeIndex` of setup.nodes.
void writeLinkBlock(FILE *out, const Fe146Setup &setup, size_t nodeIndex);
// One area line (or the comment for an area of a base that is not supported).
void writeAreaLine(FILE *out, const Fe146Setup &setup, const FeAreaRec &area);

// The whole text; outName only appears in its first line.
void writeVeldraConfig(FILE *out, const Fe146Setup &setup, const char *outName);
