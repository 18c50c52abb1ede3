// routix output formats: the sections and statements of each of the thirteen route types.
#include "nodelist/routix/writer.h"

#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace routix {

namespace {

// Flavour words, in the order crash, direct, hold, normal.
const char *const wordSets[6][4] = {
    {},
    {"crash", "direct", "hold", "normal"},
    {"crash ", "direct", "hold  ", "normal"},
    {"Crash", "Dir  ", "Hold ", "Norm "},
    {"Crash", "Dir  ", "Hold ", "     "},
    {"Crash ", "Direct", "Hold  ", "Normal"},
};

// Concatenation by appending: g++ 12 at -O3 warns falsely on chains of string operator+.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s.append(p);
  return s;
}

const char *flavourWord(int set, uint16_t flavour) {
  // With several bits set the first test wins: crash before direct before hold. With none of them
  // the word is the normal one.
  int i = (flavour & FL_CRASH) ? 0 : (flavour & FL_DIRECT) ? 1 : (flavour & FL_HOLD) ? 2 : 3;
  return wordSets[set][i];
}

struct Group {
  uint16_t mask, value;
  const char *prefix;
};

template <size_t N>
void writeGroups(Routix &r, const Group (&groups)[N]) {
  // Rows are written in table order, so rearranging a table rearranges the output.
  for (const Group &g : groups) writeSendGroup(r, g.mask, g.value, g.prefix);
}

// One statement: head, the link's full address and tail as prefix; then, when withOwn, the
// link's own address in short form, and the link's subtree.
void linkStatement(Routix &r, const RouteLink &l, const std::string &head, const char *tail, bool withOwn) {
  // Links and routes are separate tables joined only by address, so the link's address serves both
  // as text and as the key that finds its route entry.
  Addr la = linkAddr(l);
  std::string prefix = head;
  appendAddrText(r, la, prefix);
  prefix += tail;
  beginStatement(r, prefix, la);
  if (withOwn) writeTargetAddr(r, la);
  writeLinkTargets(r, findRoute(r, la));
  endStatement(r);
}

// The usual frame: for each level a heading, the groups where they repeat, one statement per link.
void levelLoop(Routix &r, void (*groups)(Routix &), void (*perLink)(Routix &, const RouteLink &)) {
  // Level 0 is single nodes, 1 whole nets, 2 whole zones and 3 the world. r.level is shared state:
  // target writers such as qechoTarget and ftrackMask read it to decide which addresses belong in
  // the current section.
  for (int level = 0; level <= 3; ++level) {
    r.level = level;
    heading(r, level);
    // Level 0 is left out because the formats that pass groups have already written them once
    // before calling this loop.
    if (groups && level >= 1) groups(r);
    for (const RouteLink &l : r.links) perLink(r, l);
  }
  r.level = 0;
}

// squish

const Group squishGroups[] = {
    {66, 2, "Send Crash  "},        {65, 1, "Send Direct "},        {68, 4, "Send Hold   "},
    {80, 16, "Send Normal "},       {66, 66, "Send Crash  NoArc "}, {65, 65, "Send Direct NoArc "},
    {68, 68, "Send Hold   NoArc "}, {80, 80, "Send Normal NoArc "},
};

// A plain function around the table, since levelLoop takes a function pointer and cannot be handed
// the array.
void squishSend(Routix &r) { writeGroups(r, squishGroups); }

void squishLink(Routix &r, const RouteLink &l) {
  // The blank strings are as long as the words they replace, five for " file" and six for "
  // NoArc", so the addresses line up whatever the flags.
  std::string head = cat({"Route ", flavourWord(5, l.flavour), (l.flavour & FL_FILE) ? " file" : "     ",
                          (l.flavour & FL_NOARC) ? " NoArc" : "      "});
  linkStatement(r, l, head, " ", false);
}

void writeSquish(Routix &r) {
  emit(r, "; *** Direct links\n;\n");
  squishSend(r);
  emit(r, ";\n; *** Route\n;\n");
  levelLoop(r, squishSend, squishLink);
}

// itrack

void itrackLink(Routix &r, const RouteLink &l) { linkStatement(r, l, flavourWord(4, l.flavour), "  ", true); }

void writeItrack(Routix &r) { levelLoop(r, nullptr, itrackLink); }

// tmail

void tmailSend(Routix &r) {
  static const Group withPoints[] = {{2, 2, "Direct "}, {1, 1, "Direct "}, {16, 16, "Direct "}, {4, 4, "Direct "}};
  static const Group plain[] = {{2, 2, "Priority "}, {4, 4, "Hold "}};
  // Both settings below are temporary; the caller's value is put back at the end.
  bool point = r.pointSuffix;
  r.pointSuffix = true;
  writeGroups(r, withPoints);
  r.pointSuffix = false;
  writeGroups(r, plain);
  r.pointSuffix = point;
}

// T-Mail names the link at the end of each line, so the prefix holds only the keyword.
void tmailLine(Routix &r, const RouteLink &l, const char *keyword) {
  Addr la = linkAddr(l);
  // appendAddrText adds to the end of its string, so the address of the previous link must be
  // cleared first.
  r.trailerText.clear();
  appendAddrText(r, la, r.trailerText);
  r.trailerOn = true;
  // Other formats start a statement from the link's address, which their prefix shows. Here the
  // link is not in the prefix, so the statement starts from the main address.
  r.prev = r.own.empty() ? Addr{} : r.own[0];
  beginStatement(r, keyword, r.prev);
  writeLinkTargets(r, findRoute(r, la));
  endStatement(r);
}

void tmailLink(Routix &r, const RouteLink &l) {
  tmailLine(r, l, r.tmailVariant ? "Mail-For  " : "Mail  ");
  // A link with the file flag gets a second line with the same targets. Both keywords are padded
  // to one width, ten characters for the variant and six otherwise.
  if (l.flavour & FL_FILE) tmailLine(r, l, r.tmailVariant ? "Files-For " : "Files ");
}

void writeTmail(Routix &r) {
  emit(r, "; *** Direct links\n");
  tmailSend(r);
  levelLoop(r, tmailSend, tmailLink);
}

// bpack

const Group bpackGroups[] = {
    {2, 2, "Direct crash  "}, {1, 1, "Direct direct "}, {16, 16, "Direct        "},
    {4, 4, "Direct hold   "}, {64, 64, "NoArcSend     "},
};

void bpackSend(Routix &r) { writeGroups(r, bpackGroups); }

void bpackLink(Routix &r, const RouteLink &l) {
  linkStatement(r, l, cat({"Route ", flavourWord(5, l.flavour)}), " ", false);
}

void writeBpack(Routix &r) {
  emit(r, "; *** Direct links\n");
  // Written once here for level 0; levelLoop repeats the groups for levels 1 to 3.
  bpackSend(r);
  levelLoop(r, bpackSend, bpackLink);
}

// imbink

void imbinkLink(Routix &r, const RouteLink &l) {
  // The last argument puts the link's own address among the targets, besides its place in the
  // prefix.
  linkStatement(r, l, cat({"Static ", flavourWord(5, l.flavour)}), "  ", true);
}

void writeImbink(Routix &r) {
  static const Group groups[] = {{32, 32, "FSENDTO "}, {64, 0, "Compress ZIP "}};
  // The groups stand only once, ahead of the sections, so levelLoop gets null for them.
  writeGroups(r, groups);
  levelLoop(r, nullptr, imbinkLink);
}

// xmail

std::string fullText(Routix &r, const Addr &a) {
  std::string s;
  appendAddrText(r, a, s);
  return s;
}

// One line per route entry instead of one statement per link, which is why it walks r.routes and
// does without linkStatement and levelLoop.
void writeXmail(Routix &r) {
  emit(r, "; *** Directs\n");
  for (const RouteLink &l : r.links) {
    // substr(1) drops the first character that appendAddrText puts before the address, so the line
    // starts with the address itself.
    emit(r, fullText(r, linkAddr(l)).substr(1));
    emit(r, "\n");
  }
  for (int level = 0; level <= 3; ++level) {
    r.level = level;
    heading(r, level);
    for (size_t i = 0; i < r.routes.size(); ++i) {
      const RouteEntry &e = r.routes[i];
      // The via test must come first, because via is used as an index below and is negative for an
      // entry without one. Links are left out, having been listed under Directs.
      if (e.via < 0 || isLinkEntry(r, static_cast<int>(i)) || addrLevel(entryAddr(e)) != level) continue;
      std::string line;
      writeShortAddr(r, entryAddr(e), line);
      // As above, the leading character goes, this time from the short form.
      line.erase(0, 1);
      line += " VIA ";
      appendAddrText(r, entryAddr(r.routes[e.via]), line);
      line += " /NC\n";
      emit(r, line);
    }
  }
  r.level = 0;
}

// ifmail: sendmail mailertable lines, FTN addresses as Internet host names.

const char ifmailDomain[] = "fidonet.org";

// Goes from node to zone, as host names run from the narrowest part to the widest: 2:5020/10
// becomes "f10.n5020.z2.fidonet.org".
std::string hostName(const Addr &a) {
  std::string s;
  auto part = [&s](char letter, int16_t v) {
    // A wildcard part is left out, so the whole net 2:5020 becomes "n5020.z2.fidonet.org" and the
    // world just "fidonet.org".
    if (v == -1) return;
    s.push_back(letter);
    s += std::to_string(v);
    s.push_back('.');
  };
  part('f', a.node);
  part('n', a.net);
  part('z', a.zone);
  return s + ifmailDomain;
}

std::string ifmailFlavour(const Routix &r, const Addr &via) {
  int l = findLink(r, via);
  if (l < 0) return "";
  uint16_t f = r.links[l].flavour;
  if (f & FL_CRASH) return "c";
  // Hold counts only without direct; a link with both flags gets "n", as does one with neither
  // crash nor hold.
  if ((f & FL_HOLD) && !(f & FL_DIRECT)) return "h";
  return "n";
}

void writeIfmail(Routix &r) {
  for (int level = 0; level <= 3; ++level) {
    r.level = level;
    heading(r, level);
    for (size_t i = 0; i < r.routes.size(); ++i) {
      const RouteEntry &e = r.routes[i];
      if (e.via < 0 || addrLevel(entryAddr(e)) != level) continue;
      const RouteEntry &v = r.routes[e.via];
      // An entry is dropped when its via is neither a link nor routed any further, since mail sent
      // there would have nowhere to go.
      if (!isLinkEntry(r, e.via) && v.via < 0) continue;
      std::string line = cat({hostName(entryAddr(e)), "\tifmail-", ifmailFlavour(r, entryAddr(v)), ":",
                              hostName(entryAddr(v)), "\n"});
      // A node's line is written twice, first bare and then with a leading dot. In a mailertable
      // the bare name matches that host and the dotted one the hosts below it. Nets, zones and the
      // world get only the dotted line.
      if (level == 0) emit(r, line);
      emit(r, ".");
      emit(r, line);
    }
  }
  r.level = 0;
}

// bip

void bipLink(Routix &r, const RouteLink &l) {
  linkStatement(r, l, cat({"Route", flavourWord(3, l.flavour)}), "", false);
  // File routing is a statement of its own here, with the same targets, instead of a word within
  // the Route line.
  if (l.flavour & FL_FILE) linkStatement(r, l, cat({"File", flavourWord(3, l.flavour)}), "", false);
}

void writeBip(Routix &r) {
  // Runs from the world down to single nodes, the reverse of levelLoop, and therefore has its own
  // loop.
  for (int level = 3; level >= 0; --level) {
    r.level = level;
    heading(r, level);
    for (const RouteLink &l : r.links) bipLink(r, l);
  }
  r.level = 0;
}

// unimail

void unimailLink(Routix &r, const RouteLink &l) {
  linkStatement(r, l, cat({"Route", flavourWord(5, l.flavour)}), "", true);
}

void writeUnimail(Routix &r) {
  emit(r, ";\n; *** Route\n;\n");
  levelLoop(r, nullptr, unimailLink);
}

// qecho: targets as zone lists, and each line repeats the two-line prefix.

void qechoTarget(Routix &r, const Addr &a) {
  int lvl = addrLevel(a);
  // Stands in for writeTargetAddr, so it has to pass over the addresses of other levels itself.
  if (lvl != r.level) return;
  char buf[40];
  switch (lvl) {
    case 0: std::snprintf(buf, sizeof buf, " %d:%d/%d", a.zone, a.net, a.node); break;
    case 1: std::snprintf(buf, sizeof buf, " %d:%d", a.zone, a.net); break;
    case 2: std::snprintf(buf, sizeof buf, " %d:", a.zone); break;
    // The world is spelled out as zones 1 to 7. At 21 characters it fits the buffer, as does a
    // full address of 16-bit parts.
    default: std::snprintf(buf, sizeof buf, "%s", " 1: 2: 3: 4: 5: 6: 7:"); break;
  }
  r.line += buf;
  r.prev = a;
  targetWritten(r);
}

void qechoLink(Routix &r, const RouteLink &l) {
  char prefix[80];
  // Both lines are one prefix, so that wherever the prefix is repeated the RouteVia line comes
  // with its RouteFor line.
  std::snprintf(prefix, sizeof prefix, "RouteVia\t%d:%d/%d@fidonet\nRouteFor\t", l.zone, l.net, l.node);
  Addr la = linkAddr(l);
  beginStatement(r, prefix, la);
  // writeLinkTargets reaches qechoTarget through this member. It must be set back afterwards, or
  // later statements would go on writing targets in this form.
  r.targetWriter = qechoTarget;
  writeLinkTargets(r, findRoute(r, la));
  r.targetWriter = writeTargetAddr;
  endStatement(r);
}

void writeQecho(Routix &r) {
  emit(r, "#\n# *** Route\n#");
  levelLoop(r, nullptr, qechoLink);
}

// fidogate

const Group fidogateGroups[] = {
    {2, 2, "send crash  "}, {1, 1, "send direct "}, {4, 4, "send hold   "}, {16, 16, "send normal "},
};

void fidogateSend(Routix &r) { writeGroups(r, fidogateGroups); }

void fidogateLink(Routix &r, const RouteLink &l) {
  std::string head = cat({"route ", flavourWord(2, l.flavour), (l.flavour & FL_FILE) ? " file" : "     ",
                          (l.flavour & FL_NOARC) ? " noarc" : "      "});
  linkStatement(r, l, head, " ", false);
}

void writeFidogate(Routix &r) {
  emit(r, "# *** Direct links\n#\n");
  fidogateSend(r);
  emit(r, "#\n# *** Route\n#\n");
  levelLoop(r, fidogateSend, fidogateLink);
}

// ftrack: one mask line per address, then the action for the whole block.

void ftrackMask(Routix &r, const Addr &a) {
  // Called for addresses of other levels as well; those give no line and are not counted.
  if (addrLevel(a) != r.level) return;
  if (r.level == 3) {
    emit(r, "Mask: * * * * * *\n");
  } else {
    std::string s;
    writeShortAddr(r, a, s);
    emit(r, cat({"Mask: * * * ", s, " * *\n"}));
  }
  // ftrackLink reads this count to learn whether the block has a mask at all.
  ++r.targetCount;
}

void ftrackLink(Routix &r, const RouteLink &l) {
  Addr la = linkAddr(l);
  // Must be cleared per link, or masks of the previous link would call for an action here.
  r.targetCount = 0;
  // The link itself is a destination too, and as a single node it belongs in level 0 only.
  if (r.level == 0) ftrackMask(r, la);
  r.targetWriter = ftrackMask;
  writeLinkTargets(r, findRoute(r, la));
  r.targetWriter = writeTargetAddr;
  // An action belongs to the masks above it, so a link without targets at this level writes
  // nothing.
  if (r.targetCount == 0) return;
  std::string action = cat({"Action: Route ", flavourWord(5, l.flavour)});
  bool ownNet = false;
  // Compares zone and net with each of our addresses, not just the main one.
  for (const Addr &o : r.own) ownNet = ownNet || (o.zone == l.zone && o.net == l.net);
  // A whole net of our own is reached through its nodes: the macro names the destination.
  if (l.node == -1 && l.net != -1 && ownNet)
    action += " %.0";
  else
    appendAddrText(r, la, action);
  action.push_back('\n');
  // A line with only the comment character closes the block of masks and action.
  action.push_back(r.comment);
  action.push_back('\n');
  emit(r, action);
}

void writeFtrack(Routix &r) { levelLoop(r, nullptr, ftrackLink); }

// ferron

void ferronLink(Routix &r, const RouteLink &l) {
  // The link's own address is written as the first target, since withOwn is set.
  linkStatement(r, l, cat({"route ", flavourWord(1, l.flavour)}), "", true);
}

void writeFerron(Routix &r) { levelLoop(r, nullptr, ferronLink); }

}  // namespace

//                        title       comment limit  M      P      R      F      S      writer
const RouteFormat routeFormats[RT_FERRON + 1] = {
    {"", '#', 64, false, false, false, false, false, writeSquish},
    {"Squish", ';', 64, false, false, false, false, false, writeSquish},
    {"iTrack", ';', 64, true, true, false, true, false, writeItrack},
    {"T-mail", ';', 64, true, false, true, false, true, writeTmail},
    {"BPack", ';', 64, true, false, false, true, false, writeBpack},
    {"Imbink", '#', 64, true, true, false, false, false, writeImbink},
    {"Xmail", ';', 64, false, false, false, true, false, writeXmail},
    {"sendmail", '#', 64, false, false, false, true, false, writeIfmail},
    {"BiP", ';', 64, true, true, true, false, false, writeBip},
    {"Unimail", ';', 64, true, true, false, true, false, writeUnimail},
    {"QECHO", '#', 100, false, false, false, true, false, writeQecho},
    {"Fidogate", '#', 64, false, false, false, true, false, writeFidogate},
    {"Ftrack", '\\', 10, true, true, true, true, true, writeFtrack},
    {"Ferron", '#', 64, true, true, false, true, false, writeFerron},
};

}  // namespace routix
