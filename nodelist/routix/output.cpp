// routix output machinery: the destination between its marker lines, the header, address texts,
// statement lines, direct-link groups, link targets and the closing Undefined section.
#include "nodelist/routix/writer.h"

#include <cstdio>

namespace routix {

namespace {

// With no address of our own configured this gives 0:0/0, so callers need no check for an empty
// list.
Addr mainAddr(const Routix &r) { return r.own.empty() ? Addr{} : r.own[0]; }

std::string part(const Routix &r, int16_t v) {
  return v == -1 ? std::string(r.maskStyle ? "*" : "All") : std::to_string(v);
}

// Only the start of the line is compared, so text after the marker does not stop it from matching.
bool beginsWith(std::string_view line, const std::string &marker) {
  return line.substr(0, marker.size()) == marker;
}

void writeHeader(Routix &r, const char *title, time_t now) {
  char buf[200], when[64];
  Addr m = mainAddr(r);
  std::snprintf(buf, sizeof buf, "%c %s routing for %d:%d/%d.", r.comment, title, m.zone, m.net, m.node);
  emit(r, buf);
  std::snprintf(buf, sizeof buf, " Created by Trunkway generator %d.%d\n", 1, 38);
  emit(r, buf);
  // The ctime_r text ends in a line feed, as does the fallback, so the last comment character of
  // the next format lands on a line of its own.
  if (!ctime_r(&now, when)) std::snprintf(when, sizeof when, "%s", "???\n");
  std::snprintf(buf, sizeof buf, "%c %45s%c\n", r.comment, when, r.comment);
  emit(r, buf);
}

void writeUndefined(Routix &r) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "%c\n%c !!! Undefined !!!\n%c ----------------\n", r.comment, r.comment,
                r.comment);
  emit(r, buf);
  // With full addresses the zone and net are written whatever prev holds, so prev needs no reset
  // here. These settings are not put back, so this section has to come after the format's own
  // output.
  r.fullAddrs = true;
  r.noRecursion = true;
  r.level = 0;
  r.targetWriter = writeTargetAddr;
  beginStatement(r, std::string(1, r.comment) + " >>> ", mainAddr(r));
  for (size_t i = 0; i < r.routes.size(); ++i) {
    const RouteEntry &e = r.routes[i];
    Addr a = entryAddr(e);
    // Leaves the node addresses that were created to hold routes but never got a route themselves.
    // Wildcard rules and entries removed by minimising drop out here.
    if (e.flag == 0 || e.via != VIA_NONE || addrLevel(a) != 0) continue;
    if (findLink(r, a) >= 0 || isOwn(r, a)) continue;
    writeTargetAddr(r, a);
  }
  endStatement(r);
}

}  // namespace

const char *levelName(int level) {
  static const char *const names[] = {"Nodes", "Nets", "Zones", "Default"};
  return names[level & 3];
}

void emit(Routix &r, std::string_view text) { r.out.append(text); }

void heading(Routix &r, int level) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%c *** %s\n", r.comment, levelName(level));
  emit(r, buf);
}

int handleWriteTo(Routix &r, const char *arg) {
  const char *e = arg;
  while (*e && *e != ' ' && *e != '\t' && *e != '\r' && *e != '\n') ++e;
  std::string name(arg, e), text;
  // The old destination is read whole, so it must be a file that ends; it is also the file
  // that gets replaced, which a device never is.
  switch (readPlainTextFile(r, name, text)) {
    case ReadStatus::Ok: break;
    case ReadStatus::NotOpened: message(r, "%s\n", "\nUnable to open dest file."); return 0;
    case ReadStatus::NotPlain: message(r, "\nDest file \"%s\" is not a plain file.\n", name.c_str()); return 0;
  }
  r.haveDest = false;  // a second WriteTo takes the place of the first
  LineCursor cur{text};
  std::string_view line;
  size_t headEnd = 0;
  bool begun = false, ended = false;
  while (cur.next(line)) {
    if (!begun) {
      begun = beginsWith(line, r.routeBegin);
      // Moves on with each line up to the RouteBegin line, so the head keeps that line and
      // whatever stood before it.
      headEnd = cur.pos;
    } else if (beginsWith(line, r.routeEnd)) {
      ended = true;
      break;
    }
  }
  if (!ended) {
    message(r, "%s\n", begun ? "\nMissing \"RouteEnd\" in dest file." : "\nMissing \"RouteBegin\" in dest file.");
    return 0;
  }
  r.destName = name;
  r.destHead = text.substr(0, headEnd);
  r.destTail = text.substr(cur.pos);
  r.haveDest = true;
  return 1;
}

// Writes the address in full whatever the current level or prev, but still updates prev, so a
// short address that follows is shortened against this one.
void appendAddrText(Routix &r, const Addr &a, std::string &text) {
  text.push_back(' ');
  if (addrLevel(a) == 3) {
    text += r.maskStyle ? "*:*/*" : "World";
  } else {
    text += std::to_string(a.zone);
    text += ':';
    text += part(r, a.net);
    text += '/';
    text += part(r, a.node);
  }
  r.prev = r.resetMain ? mainAddr(r) : a;
}

// Leaves out the parts shared with prev. After 2:5020/100, address 2:5020/200 gives "200",
// 2:5030/1 gives "5030/1" and 3:5020/1 is written whole. An address of another level returns false
// and leaves both text and prev alone.
bool writeShortAddr(Routix &r, const Addr &a, std::string &text, bool forced) {
  int lvl = addrLevel(a);
  if (!forced && lvl != r.level) return false;
  text.push_back(' ');
  if (lvl == 3) {
    text += r.maskStyle ? "*:*/*" : "World";
  } else {
    bool zone = forced || r.fullAddrs || a.zone != r.prev.zone;
    if (zone) {
      text += std::to_string(a.zone);
      text += ':';
    }
    // Whenever the zone is written the net goes with it: "2:3" would be another address.
    if (zone || a.net != r.prev.net || a.node == -1) {
      text += part(r, a.net);
      text += '/';
    } else if (r.keepSlash) {
      text += '/';
    }
    text += part(r, a.node);
    if (r.pointSuffix && !forced) text += ".*";
  }
  r.prev = r.resetMain ? mainAddr(r) : a;
  return true;
}

// Does not touch prev: a caller that wants the first address shortened against a known one sets
// prev itself.
void beginStatement(Routix &r, const std::string &prefix, const Addr &restart) {
  r.prefix = prefix;
  r.line = prefix;
  r.restart = restart;
}

namespace {

void flushLine(Routix &r) {
  if (r.trailerOn) {
    r.line += r.trailerText;
    r.prev = mainAddr(r);
  }
  r.line.push_back('\n');
  emit(r, r.line);
}

}  // namespace

// The limit is tested after the address is added, so a line may run past it: with limit 64, a line
// of 60 that gains " 2:5020/100" goes out at 71.
void targetWritten(Routix &r) {
  if (r.line.size() < r.limit) return;
  flushLine(r);
  r.line = r.prefix;
  // Under reset to main every address is relative to the main one, the first of a
  // continuation line too.
  if (!r.trailerOn) r.prev = r.resetMain ? mainAddr(r) : r.restart;
}

void writeTargetAddr(Routix &r, const Addr &a) {
  if (writeShortAddr(r, a, r.line)) targetWritten(r);
}

void endStatement(Routix &r) {
  // A line holding just the prefix has no targets, either because none were written or because the
  // last one filled the line before, and is dropped.
  if (r.line.size() > r.prefix.size()) flushLine(r);
  r.line.clear();
}

// Bits outside mask are ignored: mask 6 with value 4 takes links that have FL_HOLD but not
// FL_CRASH. The trailer is off for the group and restored afterwards.
void writeSendGroup(Routix &r, uint16_t mask, uint16_t value, const char *prefix) {
  bool trailer = r.trailerOn;
  r.trailerOn = false;
  r.prev = mainAddr(r);
  beginStatement(r, prefix, mainAddr(r));
  for (const RouteLink &l : r.links)
    if ((l.flavour & mask) == value) writeTargetAddr(r, linkAddr(l));
  endStatement(r);
  r.trailerOn = trailer;
}

namespace {

bool isTarget(const Routix &r, int idx) {
  Addr a = entryAddr(r.routes[idx]);
  return findLink(r, a) < 0 && !isOwn(r, a);
}

// Depth first through the entries routed via start, each entry at most once per call.
void walkSubtree(Routix &r, const std::vector<int> &top) {
  // A new generation number outdates all earlier stamps without clearing them. Zero is the
  // unvisited stamp, so on wrap-around the table is cleared and counting restarts at 1.
  if (++r.visitGen == 0) {
    std::fill(r.visitStamp.begin(), r.visitStamp.end(), 0u);
    r.visitGen = 1;
  }
  struct Frame {
    const std::vector<int> *list;
    size_t pos;
  };
  std::vector<Frame> stack{{&top, 0}};
  while (!stack.empty()) {
    Frame &f = stack.back();
    if (f.pos >= f.list->size()) {
      stack.pop_back();
      continue;
    }
    // The position advances before the push below, which may move the stack and leave f dangling.
    int c = (*f.list)[f.pos++];
    // A link or own address is skipped together with everything beneath it. Stamping before the
    // descent also ends any cycle.
    if (!isTarget(r, c) || r.visitStamp[c] == r.visitGen) continue;
    r.visitStamp[c] = r.visitGen;
    // The writer may decline an entry of another level, yet its children are still walked.
    r.targetWriter(r, entryAddr(r.routes[c]));
    if (!r.noRecursion && !r.children[c].empty()) stack.push_back({&r.children[c], 0});
  }
}

}  // namespace

// A negative entry stands for no link, and the walk then starts from the unrouted holders.
void writeLinkTargets(Routix &r, int entry) { walkSubtree(r, entry >= 0 ? r.children[entry] : r.holders); }

void writeTargetsRecursive(Routix &r, int entry) {
  if (entry >= 0) walkSubtree(r, r.children[entry]);
}

void writeRouting(Routix &r, time_t now) {
  const size_t n = r.routes.size();
  r.children.assign(n, {});
  r.holders.clear();
  r.visitStamp.assign(n, 0);
  r.visitGen = 0;
  for (size_t i = 0; i < n; ++i) {
    const RouteEntry &e = r.routes[i];
    // Entries marked VIA_REMOVED go into neither list, so the walks do not reach them or what
    // hangs below them.
    if (e.via >= 0)
      r.children[e.via].push_back(static_cast<int>(i));
    else if (e.via == VIA_NONE && e.flag != 0)
      r.holders.push_back(static_cast<int>(i));
  }
  // A type outside the table's range, RT_NONE included, falls back to the Squish format.
  const RouteFormat &f = routeFormats[r.routeType >= RT_SQUISH && r.routeType <= RT_FERRON ? r.routeType : RT_SQUISH];
  r.comment = f.comment;
  r.limit = f.limit;
  r.maskStyle = f.maskStyle;
  r.pointSuffix = f.pointSuffix;
  r.resetMain = f.resetMain;
  r.fullAddrs = f.fullAddrs;
  r.keepSlash = f.keepSlash;
  r.noRecursion = false;
  r.level = 0;
  r.trailerOn = false;
  r.targetWriter = writeTargetAddr;
  r.prev = mainAddr(r);
  r.out.clear();
  writeHeader(r, f.title, now);
  f.write(r);
  writeUndefined(r);
  // The old RouteEnd line is in neither destHead nor destTail, so it is written anew here.
  emit(r, r.routeEnd);
  emit(r, "\n");
}

}  // namespace routix
