// Writes Veldra configuration text from a FastEcho 1.46 setup in one pass. Most
// keywords sit in a 25-character column (the carbon-copy keywords in 16).
#include "converters/vldwrite.h"

#include <string>

namespace {

// The line ends in its own newline, so the section writers put it out with a plain fputs.
const char kHashLine[] = "##################################################################\n";

// Every text comes from the FastEcho file: a control character in it would start
// a new line (and so a new keyword) of the Veldra text, so each one is a blank.
std::string clean(const char *s) {
  // A null pointer gives an empty string, so callers may hand over a text without testing it
  // first. Each control character is swapped for one blank, which keeps the length as it was.
  std::string out(s ? s : "");
  for (char &ch : out) {
    // The cast matters where char is signed: a byte from 0x80 up would otherwise be negative, pass
    // the test below 0x20 and be blanked, and national letters would be lost.
    auto u = static_cast<unsigned char>(ch);
    if (u < 0x20 || u == 0x7F) ch = ' ';
  }
  return out;
}

// Only the ASCII letters A to Z are changed, whatever the locale; bytes above 0x7F stay as they
// are. The link passwords and the forward file names go through here.
std::string lowerClean(const char *s) {
  std::string out = clean(s);
  for (char &ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// A point of 0 is left out: zone 2, net 10, node 20 gives 2:10/20, and with point 3 it gives
// 2:10/20.3. Four ints of at most 11 characters and three separators always fit the buffer. The
// result is a string of its own, so it may be kept, unlike that of feAddrToText.
std::string nodeAddrText(const FeAddress &a) {
  char buf[64];
  if (a.point != 0)
    std::snprintf(buf, sizeof buf, "%d:%d/%d.%d", a.zone, a.net, a.node, a.point);
  else
    std::snprintf(buf, sizeof buf, "%d:%d/%d", a.zone, a.net, a.node);
  return buf;
}

// The point counts too, so a node packed to its boss address differs from its own point address
// and gets a PackAka block in writeLinkBlock.
bool sameAddr(const FeAddress &a, const FeAddress &b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

// The own addresses that count: as many as the CONFIG says, of those read.
size_t usableAkas(const Fe146Setup &s) {
  // The smaller number wins: a count of 5 with 3 addresses read gives 3, so loops up to this limit
  // stay inside s.akas.
  return s.config.akaCount < s.akas.size() ? s.config.akaCount : s.akas.size();
}

// The AKA a node or area names by index; an index past the table names none.
const FeSysAddress *akaAt(const Fe146Setup &s, unsigned index) {
  // The index is held against the addresses read, not against akaCount as in usableAkas. The
  // pointer leads into s.akas and lasts only as long as that vector is left unchanged; callers
  // must test it for null.
  return index < s.akas.size() ? &s.akas[index] : nullptr;
}

bool isMember(const FeNode &n, unsigned areaNumber) {
  // The length test has to come first, since it keeps feBitTest inside the node's bitmap. Area 17
  // lies in byte 2, so a node with areaBytes of 2 is no member of it and the bit is not read.
  return areaNumber / 8 < n.areaBytes && feBitTest(n.areas, areaNumber);
}

void writeHeader(FILE *o, const char *outName) {
  std::fprintf(o, "# fastecho v1.46 config (fastecho.cfg) -> %s.\n", outName);
  std::fputs("# Check this file, please!\n\n", o);
  // The version is the first run of digits and dots of "$Revision$", which holds none.
  std::fprintf(o, "Version %s\t# Program version\n\n", "");
  std::fputs(kHashLine, o);
  std::fputs("# System\n\n", o);
}

// Optional settings are written only when they hold a text or a number, while the on/off keywords
// at the end of each part are always written.
void writeSystem(FILE *o, const Fe146Setup &s) {
  const Fe146Config &c = s.config;
  std::fprintf(o, "Sysop                    %s\n", clean(c.sysops[0]).c_str());
  // An own address whose zone has a zero low byte is passed over as an unused entry.
  // writeLinkBlock applies the same test when it looks for a domain.
  for (size_t i = 0; i < usableAkas(s); ++i)
    if ((s.akas[i].main.zone & 0xFF) != 0)
      std::fprintf(o, "Address                  %s\n", feAddrToText(&s.akas[i]));
  std::fputc('\n', o);

  // Each row carries its keyword already padded to the column. The formats come only from this
  // table and the path goes in as an argument, so a percent sign in a path is printed as it
  // stands.
  struct {
    const char *format;
    const char *value;
  } const dirs[] = {
      {"Inbound                  %s\n", c.inbound},       {"ProtInbound              %s\n", c.protInbound},
      {"TempInbound              %s\n", c.tempInbound},   {"Outbound                 %s\n", c.outbound},
      {"TempOutbound             %s\n", c.tempOutbound},  {"TempDir                  %s\n", c.tempDir},
      {"busyFileDir              %s\n", c.busyDir},       {"LocalInBound             %s\n", c.localInbound},
  };
  for (const auto &d : dirs)
    if (d.value[0]) std::fprintf(o, d.format, clean(d.value).c_str());

  // The prefix decides whether there is a line at all; flag 0x08 then decides whether it is active
  // or written as a comment with a leading "# ".
  if (c.rulesPrefix[0])
    std::fprintf(o, "%sRulesDir                 %s\n", (c.areafixFlags2 & 0x08) ? "" : "# ",
                 clean(c.rulesDir).c_str());

  // The directory of the log file: the text before the last separator.
  std::string log = clean(c.logFile);
  // Both separators count, as the path may be in DOS form: C:\FE\LOG\FE.LOG gives C:\FE\LOG. A
  // name without a separator has no directory to offer and writes no line.
  size_t cut = log.find_last_of("\\/");
  if (cut != std::string::npos)
    std::fprintf(o, "Logfiledir               %s\n", log.substr(0, cut).c_str());
  std::fputc('\n', o);

  // Levels 0, 1 and 2 each write the log file's and the screen's keyword with the same range.
  // Another level writes neither line.
  switch (c.logLevel) {
    case 1:
      std::fputs("LogLevels                0-C   # loglevel Norm\n", o);
      std::fputs("ScreenLogLevels          0-C\n", o);
      break;
    case 2:
      std::fputs("LogLevels                0-z   # loglevel Full\n", o);
      std::fputs("ScreenLogLevels          0-z\n", o);
      break;
    case 0:
      std::fputs("LogLevels \t\t# loglevel None\n", o);
      std::fputs("ScreenLogLevels\n", o);
      break;
    default: break;
  }
  std::fprintf(o, "LogEchoToScreen          %s\n", c.logEchoToScreen ? "on" : "off");
  std::fputc('\n', o);

  if (c.afterUnpack[0]) std::fprintf(o, "AfterUnpack              %s\n", clean(c.afterUnpack).c_str());
  if (c.beforePack[0]) std::fprintf(o, "BeforePack               %s\n", clean(c.beforePack).c_str());
  if (c.areafixHelp[0]) std::fprintf(o, "AreaFixHelp              %s\n", clean(c.areafixHelp).c_str());
  if (c.minDiskFree) std::fprintf(o, "MinDiskFreeSpace         %d\n", c.minDiskFree);
  if (c.areafixMsgSize) std::fprintf(o, "AreafixMsgSize           %u\n", unsigned{c.areafixMsgSize});
  std::fputc('\n', o);

  // The two flags run in opposite directions: a set bit 0x02 in areafixFlags1 turns the first
  // keyword off, while a set bit 0x02 in areafixFlags2 turns the second one on.
  std::fprintf(o, "AreafixKillRequests      %s\n", (c.areafixFlags1 & 0x02) ? "off" : "on");
  std::fprintf(o, "areafixQueryReports      %s\n", (c.areafixFlags2 & 0x02) ? "on" : "off");
}

void writeDefaultUnpacker(FILE *o, const char *command) {
  std::fprintf(o, " # Default unpacker\n Unpack  \"%-30s $a $f $p\" 0 ??\n", clean(command).c_str());
}

void writeArchivers(FILE *o, const Fe146Setup &s) {
  const Fe146Config &c = s.config;
  // The four tables decide whether the section appears; the default unpacker commands are written
  // only inside it. Past this test a single table may still be empty, in which case its count of 0
  // keeps the line writers from touching the data pointer.
  if (s.packersDos.empty() && s.unpackersDos.empty() && s.packersOs2.empty() && s.unpackersOs2.empty())
    return;
  std::fputs("\n## Packers and unpackers #########################################\n", o);
  std::fputs("## Packers (DOS)\n", o);
  // Every block needs its own endif. The DOS blocks take any system that is not OS/2, so that
  // exactly one pair of packer and unpacker blocks applies in a run.
  std::fputs("if \"[OS]\"!=\"OS/2\"\n", o);
  writePackLines(o, s.packersDos.data(), s.packersDos.size());
  std::fputs("endif\n", o);
  std::fputs("## Unpackers (DOS)\n\n", o);
  std::fputs("if \"[OS]\"!=\"OS/2\"\n", o);
  writeUnpackLine(o, s.unpackersDos.data(), s.unpackersDos.size());
  if (c.unpackerDos[0]) writeDefaultUnpacker(o, c.unpackerDos);
  std::fputs("endif\n", o);
  std::fputs("## Packers (OS/2)\n\n", o);
  std::fputs("if \"[OS]\"==\"OS/2\"\n", o);
  writePackLines(o, s.packersOs2.data(), s.packersOs2.size());
  std::fputs("endif\n", o);
  std::fputs("## Unpackers (OS/2)\n\n", o);
  std::fputs("if \"[OS]\"==\"OS/2\"\n", o);
  if (c.unpackerOs2[0]) writeDefaultUnpacker(o, c.unpackerOs2);
  writeUnpackLine(o, s.unpackersOs2.data(), s.unpackersOs2.size());
  std::fputs("endif\n", o);
}

void writeLinkDefaults(FILE *o, const Fe146Config &c) {
  std::fputc('\n', o);
  std::fputs(kHashLine, o);
  std::fputs("# Nodes\n\n", o);
  std::fputs("\nLinkDefaults\n", o);
  // Only the low 16 bits are the size; when they are zero the line is left out. A node's own
  // arcmailSize is written later, inside its link block.
  unsigned arcmail = c.arcmailSize & 0xFFFF;
  if (arcmail) std::fprintf(o, "ArcmailSize              %u\n", arcmail);
  if (c.areafixMsgSize) std::fprintf(o, "PktSize                  %u\n", unsigned{c.areafixMsgSize});
  std::fprintf(o, "AllowEmptyPktPwd         %s\n", c.security <= 1 ? "on" : "off");
  std::fputs((c.areafixFlags1 & 0x04) ? "AreafixReportsAttr       pvt,loc,npd\n"
                                      : "AreafixReportsAttr       pvt,loc,npd,k/s\n",
             o);
  std::fputs("LinkDefaults end\n", o);
}

// Groups of a node's access bits: A to Z, then 1 to 6; a clear bit grants.
std::string grantedGroups(const FeNode &n) {
  // With only bits 0, 2 and 27 clear the result is "A,C,2", as bit 27 gives '1' + 1. When all 32
  // bits are set the string is empty and writeLinkBlock writes no AccessGrp line.
  std::string out;
  for (unsigned i = 0; i < 32; ++i) {
    if (feBitTest(n.accessGroups, i)) continue;
    if (!out.empty()) out += ',';
    out += i < 26 ? static_cast<char>('A' + i) : static_cast<char>('1' + (i - 26));
  }
  return out;
}

void writeAutoCreate(FILE *o, const Fe146Setup &s, const FeNode &n) {
  std::fputs("AutoAreaCreate           on\n", o);
  // The defaults are found by the node's group. Each matching record gives a line of its own, and
  // without a match only the "on" line above is written.
  for (const FeGroupDefaults &g : s.groupDefaults) {
    if (g.group != n.group) continue;
    std::fputs("AutoAreaCreateDefaults  ", o);
    // Groups 26 to 35 are the numbers 1 to 10, as in the area lines; a character
    // code of group + 48 would read back as one of the letters J to S.
    if (g.group <= 25)
      std::fprintf(o, " -g %c", 'A' + g.group);
    else if (g.group <= 35)
      std::fprintf(o, " -g %d", g.group - 25);
    const FeAreaRec &a = g.area;
    if (a.readLevel) std::fprintf(o, " -lr %d", a.readLevel);
    if (a.writeLevel) std::fprintf(o, " -lw %d", a.writeLevel);
    // The days come first and the after-receipt value is used only when they are 0: 0 and 14 give
    // -p 14, while 30 and 14 give -p 30. With both at 0 the option is left out.
    int purge = a.purgeDays != 0 ? a.purgeDays : a.purgeAfterReceipt;
    if (purge) std::fprintf(o, " -p %d", purge);
    if (a.maxMsgs) std::fprintf(o, " -$m %d", a.maxMsgs);
    std::fputc('\n', o);
  }
}

void writeFlavour(FILE *o, const FeNode &n) {
  // The low two bits choose the flavour and bit 0x04 adds direct. Direct becomes the value only
  // when the low bits are 0; with hold or crash it survives as a remark, so 0x05 gives "Hold     #
  // +Direct".
  const bool direct = n.flavour & 0x04;
  std::fputs("EchomailFlavour          ", o);
  switch (n.flavour & 0x03) {
    case 0: std::fputs(direct ? "Direct\n" : "Normal\n", o); break;
    case 1: std::fprintf(o, "Hold%s\n", direct ? "     # +Direct" : ""); break;
    case 2: std::fprintf(o, "Crash%s\n", direct ? "     # +Direct" : ""); break;
    // FastEcho gives both low bits no meaning; the line must still end.
    default: std::fputs("Normal   # FastEcho flavour 3\n", o); break;
  }
  if (n.flavour & 0x08)
    std::fputs("Export                   off   # This is not precision usage \"Echomail flavour: No "
               "attach\" from fastecho's configuration\n",
               o);
}

void writeReportsAttr(FILE *o, const Fe146Config &c, const FeNode &n) {
  // Bits 4 and 5 choose the attribute, and 0 means the link gets no line of its own beside the one
  // in LinkDefaults. A flavour of 0x60 gives report 2 and has bit 0x40 set, so with areafixFlags1
  // bit 0x04 clear the line ends in "npd,k/s,crash,dir".
  unsigned report = (n.flavour >> 4) & 0x03;
  if (!report) return;
  std::fputs("AreafixReportsAttr       pvt,loc,npd", o);
  if (!(c.areafixFlags1 & 0x04)) std::fputs(",k/s", o);
  std::fputs(report == 2 ? ",crash" : report == 3 ? ",imm" : ",hld", o);
  if (n.flavour & 0x40) std::fputs(",dir", o);
  std::fputc('\n', o);
}

void writeRobot(FILE *o, const Fe146Setup &s, const FeNode &n, size_t nodeIndex) {
  if ((n.areafix & 0x03) == 2) std::fputs("AdvancedAreafix          on\n", o);
  const bool forward = n.areafix & 0x04;
  if (forward) std::fputs("ForwardRequests          on\n", o);
  for (const FeForwardRequest &f : s.fwdRequests) {
    // The record names its node by position in s.nodes, so nodeIndex must be that position and the
    // nodes must not be reordered after reading. A node may have several request files.
    if (f.nodeIndex != nodeIndex) continue;
    // The file name is kept even when forwarding is disabled for the node, with an explicit "off"
    // line before it.
    if (!forward) std::fputs("ForwardRequests          off\n", o);
    std::fprintf(o, "ForwardRequestFile       %s\n", lowerClean(f.fileName).c_str());
  }
  if (n.robot & 0x10) std::fputs("NoRules                  on\n", o);
  // Bits 1 to 3 hold the remote robot's number: a value of 0x04 gives 2, AreaLink. Numbers without
  // a case write no line.
  switch ((n.robot >> 1) & 0x07) {
    case 1: std::fputs("RemoteRobotName          AreaMgr\n", o); break;
    case 2: std::fputs("RemoteRobotName          AreaLink\n", o); break;
    case 3: std::fputs("RemoteRobotName          EchoMgr\n", o); break;
    default: break;
  }
}

void writeAreas(FILE *o, const Fe146Setup &s) {
  std::fputc('\n', o);
  std::fputs(kHashLine, o);
  std::fputs("# Areas\n\n", o);
  // These defaults let duplicates be moved; writeAreaLine adds "-dupeCheck del" to the single echo
  // areas when the configuration has flag 0x08.
  std::fputs("EchoAreaDefaults  -dupeCheck move -dupeHistory 11", o);
  std::fputs("\n\n", o);
  std::fprintf(o, "# Main netmail\nNetmailArea Netmail          %s\n", clean(s.config.netmailPath).c_str());
  struct {
    unsigned kind;
    const char *heading;
  } const groups[] = {
      {FE_KIND_BAD, "\n# Badmail Area\n"},
      {FE_KIND_DUPE, "\n# Dupemail Area\n"},
      {FE_KIND_NETMAIL, "\n# Additional Netmail Areas\n"},
      {FE_KIND_LOCAL, "\n# Local Areas\n"},
      {FE_KIND_ECHO, "\n# Echo Areas\n"},
  };
  // The whole area list is walked once for each row, so the output is ordered by kind and, within
  // a kind, keeps the order of the file. A heading is written even when no area follows it.
  for (const auto &g : groups) {
    std::fputs(g.heading, o);
    for (const FeAreaRec &a : s.areas)
      if (feAreaKind(a) == g.kind) writeAreaLine(o, s, a);
  }
}

void writeCarbons(FILE *o, const Fe146Setup &s) {
  std::fputc('\n', o);
  std::fputs(kHashLine, o);
  std::fputs("# Carbon copy\n\n", o);
  for (const FeCarbon &cc : s.config.carbons) {
    // Kind 0 is an empty slot of the table.
    if (cc.kind == 0) continue;
    switch (cc.kind) {
      case 1: std::fputs("CarbonFrom      ", o); break;
      case 2: std::fputs("CarbonTo        ", o); break;
      case 3: std::fputs("CarbonSubj      ", o); break;
      case 4: std::fputs("CarbonKludge    ", o); break;
      default: break;
    }
    std::fprintf(o, " %s\n", clean(cc.text).c_str());
    // The rule names its target by area number, so the name is looked up here. When no area has
    // that number the condition is written without a CarbonCopy line.
    for (const FeAreaRec &a : s.areas)
      if (a.areaNumber == cc.areaNumber)
        std::fprintf(o, "CarbonCopy       %s\n\n", clean(a.name).c_str());
  }
}

}  // namespace

const char *feAddrToText(const FeSysAddress *aka) {
  // The buffer is shared by all calls: each call overwrites the last result, so use or copy it
  // before the next call and never put two calls into one fprintf. aka must not be null. An
  // overlong domain is cut by snprintf at 127 characters in total.
  static char buf[128];
  const FeAddress &a = aka->main;
  std::string domain = clean(aka->domain);
  if (a.point != 0 && !domain.empty())
    std::snprintf(buf, sizeof buf, "%d:%d/%d.%d@%s", a.zone, a.net, a.node, a.point, domain.c_str());
  else if (a.point != 0)
    std::snprintf(buf, sizeof buf, "%d:%d/%d.%d", a.zone, a.net, a.node, a.point);
  else if (!domain.empty())
    std::snprintf(buf, sizeof buf, "%d:%d/%d@%s", a.zone, a.net, a.node, domain.c_str());
  else
    std::snprintf(buf, sizeof buf, "%d:%d/%d", a.zone, a.net, a.node);
  return buf;
}

void writePackLines(FILE *out, const FePacker *packers, size_t count) {
  // A record needs both a tag and a command to be written. writeLinkBlock finds a link's packer by
  // its position in the table, which skipping a record here does not change.
  for (size_t i = 0; i < count; ++i)
    if (packers[i].tag[0] && packers[i].command[0])
      std::fprintf(out, " Pack %-10s  %s $a $f\n", clean(packers[i].tag).c_str(),
                   clean(packers[i].command).c_str());
}

void writeUnpackLine(FILE *out, const FeUnpacker *unpackers, size_t count) {
  // Archive signatures by the record's position in FastEcho's unpacker table.
  static const char *const signatures[] = {
      " 0 XX       # SeaARC", " 0 1a       # PKARC", " -2 fe      # PAK",   " 0 XX       # ArcPlus",
      " 0 5a4f4f   # ZOO",    " 0 504b0304 # PKZIP", " 2 2d6c68   # LHA",   " 0 60ea     # ARJ",
      " 0 XX       # SQZ",    " 0 52617221 # RAR",   " 0 XX       # UC2",
  };
  // Derived from the table, so that a signature added at the end is counted by itself. The records
  // from index 11 on now get the "Unknown" mark.
  constexpr size_t known = sizeof signatures / sizeof signatures[0];
  for (size_t i = 0; i < count; ++i) {
    const FeUnpacker &u = unpackers[i];
    // Skipping does not shift the others, since i stays the position in the table: the record at
    // index 7 gets the ARJ signature even when all those before it are empty.
    if (!u.command[0]) continue;
    std::string cmd = clean(u.command);
    std::fputs(" Unpack  \"", out);
    // The calling type sets how the target $p reaches the unpacker: by a cd before the command,
    // ahead of the file list, behind it, or behind it with a "#" or "-d" in front.
    switch (u.callingType) {
      case 1: std::fprintf(out, "cd $p ; %-22s $a", cmd.c_str()); break;
      case 2: std::fprintf(out, "%-30s $a $p $f", cmd.c_str()); break;
      case 4: std::fprintf(out, "%-30s $a $f #$p", cmd.c_str()); break;
      case 5: std::fprintf(out, "%-30s $a $f -d $p", cmd.c_str()); break;
      case 0:
      case 3: std::fprintf(out, "%-30s $a $f $p", cmd.c_str()); break;
      default: break;
    }
    std::fputs("\" ", out);
    std::fputs(i < known ? signatures[i] : " 0 ??       # Unknown", out);
    std::fputc('\n', out);
  }
}

void writeLinkBlock(FILE *o, const Fe146Setup &s, size_t nodeIndex) {
  const Fe146Config &c = s.config;
  // nodeIndex is not checked here; it must be below s.nodes.size(). It is also the key by which
  // writeRobot finds the forward files.
  const FeNode &n = s.nodes[nodeIndex];
  const FeSysAddress *aka = akaAt(s, n.akaIndex);

  std::fprintf(o, "\nLink                     %s\n", clean(n.name).c_str());
  std::fprintf(o, "Aka                      %s", nodeAddrText(n.address).c_str());
  // The node's address gets a domain only by way of our address for it: both must be in the same
  // zone and ours must have a domain. Otherwise the bare address stands.
  if (aka && aka->main.zone == n.address.zone && aka->domain[0])
    std::fprintf(o, "@%s", clean(aka->domain).c_str());
  std::fputc('\n', o);
  if (aka) std::fprintf(o, "OurAka                   %s\n", feAddrToText(aka));

  // Only a link packed to another address needs this block, and the condition around it limits
  // PackAka to the module named there.
  if (!sameAddr(n.packAddress, n.address)) {
    std::fputs("if \"[module]\"==\"qtx\"\n", o);
    const FeSysAddress *zoneAka = nullptr;
    // The first counted own address that shares the pack address's zone and has a domain lends
    // that domain; the loop stops as soon as zoneAka is set.
    for (size_t i = 0; i < usableAkas(s) && !zoneAka; ++i) {
      const FeSysAddress &x = s.akas[i];
      if ((x.main.zone & 0xFF) != 0 && x.main.zone == n.packAddress.zone && x.domain[0]) zoneAka = &x;
    }
    if (zoneAka)
      std::fprintf(o, "  PackAka                %s@%s\n", nodeAddrText(n.packAddress).c_str(),
                   clean(zoneAka->domain).c_str());
    else
      std::fprintf(o, "  PackAka                %s\n", nodeAddrText(n.packAddress).c_str());
    std::fputs("endif\n", o);
  }

  if (n.packetPwd[0]) std::fprintf(o, "PktPwd                   %s\n", lowerClean(n.packetPwd).c_str());
  if (n.areafixPwd[0]) std::fprintf(o, "AreafixPWD               %s\n", lowerClean(n.areafixPwd).c_str());

  std::fprintf(o, "Level                    %d\n", n.level);
  // Groups 0 to 25 are the letters A to Z, and higher ones are numbers starting at 1, so group 27
  // is written as 2.
  if (n.group <= 25)
    std::fprintf(o, "LinkGrp                  %c\n", 'A' + n.group);
  else
    std::fprintf(o, "LinkGrp                  %d\n", n.group - 25);
  std::string granted = grantedGroups(n);
  if (!granted.empty()) std::fprintf(o, "AccessGrp                %s\n", granted.c_str());

  if (n.flags & 0x40) writeAutoCreate(o, s, n);
  if (n.arcmailSize) std::fprintf(o, "ArcmailSize              %u\n", unsigned{n.arcmailSize});
  writeFlavour(o, n);
  writeReportsAttr(o, c, n);
  writeRobot(o, s, n, nodeIndex);

  // The packer's index sits in bits 1 to 4: 0x06 gives 3. The value 15 stands for no packer, and
  // an index past the table is left out rather than read.
  unsigned packer = (n.packer >> 1) & 0x0F;
  if (packer != 15 && packer < s.packersDos.size())
    std::fprintf(o, "Packer                   %s\n", clean(s.packersDos[packer].tag).c_str());
  if (n.autoPause) std::fprintf(o, "AutoPause                %u\n", unsigned{n.autoPause});
  if (n.flags & 0x01) std::fputs("Pause                    earea\n", o);
  std::fputc('\n', o);
}

void writeAreaLine(FILE *o, const Fe146Setup &s, const FeAreaRec &a) {
  const Fe146Config &c = s.config;
  // The line is put together piece by piece and ended by the last fputc, so every early return has
  // to come before the keyword is written. An area in another base becomes a remark, or nothing
  // when it has no name.
  const unsigned base = feAreaBaseType(a);
  if (base != FE_BASE_MSG && base != FE_BASE_SQUISH && base != FE_BASE_JAM && base != FE_BASE_PASSTHRU) {
    if (!a.name[0]) return;
    if (a.description[0])
      std::fprintf(o, "# !!! # area \"%s\" (\"%s\") stored in HUDSON messagebase, doesn't support by Ferron\n",
                   clean(a.name).c_str(), clean(a.description).c_str());
    else
      std::fprintf(o, "# !!! # area \"%s\" stored in HUDSON messagebase, doesn't support by Ferron\n",
                   clean(a.name).c_str());
    return;
  }

  // The area kind is the index, so the strings must stay in the order of the FE_KIND_* values. The
  // test against FE_KIND_DUPE keeps a larger kind from reading past the end.
  static const char *const keywords[] = {"EchoArea   ", "NetmailArea", "LocalArea  ", "BadArea    ",
                                         "DupeArea   "};
  const unsigned kind = feAreaKind(a);
  if (kind > FE_KIND_DUPE) return;
  std::fputs(keywords[kind], o);
  std::fprintf(o, " %-16s", clean(a.name).c_str());

  if (base == FE_BASE_PASSTHRU) {
    std::fputs(" Passthrough", o);
  } else {
    // Of the bases that store messages only Squish and JAM are named by -b; FE_BASE_MSG is written
    // as the bare path.
    std::fprintf(o, " %s", clean(a.path).c_str());
    if (base == FE_BASE_SQUISH) std::fputs(" -b Squish", o);
    if (base == FE_BASE_JAM) std::fputs(" -b Jam", o);
  }

  // Group 26 becomes 1 and group 35 becomes 10; a higher group gets no -g.
  if (a.group <= 25)
    std::fprintf(o, " -g %c", 'A' + a.group);
  else if (a.group <= 35)
    std::fprintf(o, " -g %d", a.group - 25);
  if (a.description[0]) std::fprintf(o, "\t-d \"%s\"\t", clean(a.description).c_str());
  std::fprintf(o, " -lr %d -lw %d", a.readLevel, a.writeLevel);
  if (a.flags2 & 0x04) std::fputs(" -hide", o);
  if (a.flags1 & 0x20) std::fputs(" -mandatory", o);
  if (a.flags2 & 0x08) std::fputs(" -manual", o);
  if (a.flags1 & 0x02) std::fputs(" -tinysb", o);
  if (a.flags2 & 0x01) std::fputs(" -nopause", o);
  if (const FeSysAddress *aka = akaAt(s, a.akaIndex)) std::fprintf(o, " -a %s", feAddrToText(aka));

  // The order of the branches matters: the area's days, the default days, the area's after-receipt
  // value, its default. A 0 asks for the default and -1 refuses it: 0 days with a default of 30
  // gives -p 30 even if the after-receipt value is 7, while -1 days with 7 gives -p 7. The -p 0 is
  // reached only when nothing else supplied a number.
  if (a.purgeDays > 0)
    std::fprintf(o, " -p %d", a.purgeDays);
  else if (a.purgeDays == 0 && c.defPurgeDays != 0)
    std::fprintf(o, " -p %u", unsigned{c.defPurgeDays});
  else if (a.purgeAfterReceipt > 0)
    std::fprintf(o, " -p %d", a.purgeAfterReceipt);
  else if (a.purgeAfterReceipt == 0 && c.defPurgeAfterReceipt != 0)
    std::fprintf(o, " -p %u", unsigned{c.defPurgeAfterReceipt});
  else if (a.purgeDays == -1 || a.purgeAfterReceipt == -1)
    std::fputs(" -p 0", o);

  if (a.maxMsgs)
    std::fprintf(o, " -$m %d", a.maxMsgs);
  else if (c.defMaxMsgs)
    std::fprintf(o, " -$m %d", c.defMaxMsgs);
  if (kind == FE_KIND_ECHO && (c.flags & 0x08)) std::fputs(" -dupeCheck del", o);

  std::fputc('\t', o);
  // Membership is stored with the nodes, not the areas, so each area line goes through all the
  // nodes and lists those whose bitmap has its number.
  for (const FeNode &n : s.nodes)
    if (isMember(n, a.areaNumber)) std::fprintf(o, " %s", nodeAddrText(n.address).c_str());
  std::fputc('\n', o);
}

void writeVeldraConfig(FILE *o, const Fe146Setup &s, const char *outName) {
  // outName only appears in the heading remark; the text goes to o, which stays open for the
  // caller.
  writeHeader(o, outName ? outName : "");
  writeSystem(o, s);
  writeArchivers(o, s);
  writeLinkDefaults(o, s.config);
  // The links follow the LinkDefaults block. They are walked by index because the forward requests
  // refer to nodes by that number.
  for (size_t i = 0; i < s.nodes.size(); ++i) writeLinkBlock(o, s, i);
  writeAreas(o, s);
  writeCarbons(o, s);
}
