// routix writers: the machinery the thirteen output formats share (address texts, statement
// lines with their length limit, direct-link groups, the targets of a link) and the format table.
#pragma once

#include "nodelist/routix/routix.h"

namespace routix {

// One output format: what it sets before writing, and its own sections.
struct RouteFormat {
  const char *title;  // in the header line
  char comment;
  size_t limit;
  bool maskStyle, pointSuffix, resetMain, fullAddrs, keepSlash;
  void (*write)(Routix &r);
};
extern const RouteFormat routeFormats[RT_FERRON + 1];

const char *levelName(int level);
void emit(Routix &r, std::string_view text);
void heading(Routix &r, int level);

void appendAddrText(Routix &r, const Addr &a, std::string &text);
bool writeShortAddr(Routix &r, const Addr &a, std::string &text, bool forced = false);
void writeTargetAddr(Routix &r, const Addr &a);  // into the current statement line

void beginStatement(Routix &r, const std::string &prefix, const Addr &restart);
void targetWritten(Routix &r);  // breaks the line once it reached the limit
void endStatement(Routix &r);

void writeSendGroup(Routix &r, uint16_t mask, uint16_t value, const char *prefix);
void writeLinkTargets(Routix &r, int entry);
void writeTargetsRecursive(Routix &r, int entry);

}  // namespace routix
