// Writes FastEcho 1.46 files byte by byte at the offsets of the format, from the
// named fields of a fixture table.
#include "converters/tests/fecfgfix.h"

#include <algorithm>
#include <cstring>

#include "ferronlib/lefield.h"

namespace fecfgfix {
namespace {

// Size of the fixed header. The last field build() writes is the 32-bit extension length at 4640,
// which ends exactly at 4644.
constexpr size_t kConfigSize = 4644;
constexpr size_t kAreaSize = 190;

// Copies at most width bytes and adds no terminator, so a text that fills its field runs up to the
// next one. Shorter texts end in zeros because the buffers start zeroed. The caller must make sure
// the field lies inside b.
void putText(std::vector<uint8_t> &b, size_t offset, const std::string &s, size_t width) {
  std::memcpy(b.data() + offset, s.data(), std::min(s.size(), width));
}

// Takes eight bytes: zone, net, node and point, each 16 bits little-endian.
void putAddr(std::vector<uint8_t> &b, size_t offset, const Addr &a) {
  putU16(b, offset, a.zone);
  putU16(b, offset + 2, a.net);
  putU16(b, offset + 4, a.node);
  putU16(b, offset + 6, a.point);
}

// Also used for the area part of a group defaults record, so an offset changed here moves both.
std::vector<uint8_t> areaBytes(const Area &a) {
  std::vector<uint8_t> b(kAreaSize);
  putText(b, 0, a.name, 52);
  putU16(b, 54, a.number);
  putU16(b, 56, a.readLevel);
  putU16(b, 58, a.writeLevel);
  b[60] = a.aka;
  b[61] = a.group;
  // Base type and kind share one byte, base in the low four bits. Base 1 with kind 3 gives 0x31.
  b[62] = static_cast<uint8_t>((a.baseType & 0x0F) | (a.kind << 4));
  b[64] = a.flags1;
  b[65] = a.flags2;
  // Signed day counts are stored as two's complement, so -1 becomes the bytes FF FF.
  putU16(b, 76, static_cast<uint16_t>(a.purge));
  putU16(b, 78, a.max);
  putU16(b, 80, static_cast<uint16_t>(a.purgeReceipt));
  putText(b, 82, a.path, 56);
  putText(b, 138, a.description, 52);
  return b;
}

// The fixed fields end at byte 95 and the rest of the record is the area bitmap, so size should be
// at least 95. The default 100 leaves five bitmap bytes, enough for areas 0 to 39.
std::vector<uint8_t> nodeBytes(const Node &n, size_t size) {
  std::vector<uint8_t> b(size);
  putAddr(b, 0, n.addr);
  // Without packAddrSet the node's own address is repeated here, so the field is not left zero.
  putAddr(b, 8, n.packAddrSet ? n.packAddr : n.addr);
  b[16] = n.aka;
  b[17] = n.autoPause;
  b[18] = n.group;
  b[20] = n.flags;
  b[21] = n.flavour;
  // The index sits in bits 1 to 4: 1 is stored as 0x02, and the default 15 as 0x1E.
  b[22] = static_cast<uint8_t>((n.packer & 0x0F) << 1);
  b[23] = n.areafix;
  b[24] = n.robot;
  putText(b, 27, n.packetPwd, 8);
  putText(b, 36, n.areafixPwd, 8);
  putU16(b, 45, n.level);
  // Highest byte first, unlike the putU32 fields, so that group A is the top bit of byte 47.
  // 0x3FFFFFFF is stored as 3F FF FF FF.
  for (int i = 0; i < 4; ++i) b[47 + i] = static_cast<uint8_t>(n.accessBits >> (24 - 8 * i));
  putU16(b, 57, n.arcmail);
  putText(b, 59, n.name, 36);
  // Area n is bit n % 8, counted from the top, of byte 95 + n / 8. Area 9 sets 0x40 in byte 96.
  // Numbers past the end of the record are dropped without a message.
  for (uint16_t area : n.areas)
    if (95 + area / 8u < size) b[95 + area / 8u] |= static_cast<uint8_t>(0x80u >> (area % 8));
  return b;
}

// A block is a 16-bit type, a 32-bit length and the data; the length leaves out these six header
// bytes.
void block(std::vector<uint8_t> &ext, uint16_t type, const std::vector<uint8_t> &data) {
  std::vector<uint8_t> h(6);
  putU16(h, 0, type);
  putU32(h, 2, static_cast<uint32_t>(data.size()));
  ext.insert(ext.end(), h.begin(), h.end());
  ext.insert(ext.end(), data.begin(), data.end());
}

// Packs the records into one block at a fixed stride. Each is filled in a zeroed buffer of its
// own, so fill uses offsets from the start of the record and must stay below size.
template <class Rec, class Fn>
void tableBlock(std::vector<uint8_t> &ext, uint16_t type, const std::vector<Rec> &recs, size_t size, Fn fill) {
  // An empty table leaves no trace, not even a block of length zero.
  if (recs.empty()) return;
  std::vector<uint8_t> data(recs.size() * size);
  for (size_t i = 0; i < recs.size(); ++i) {
    std::vector<uint8_t> r(size);
    fill(r, recs[i]);
    std::copy(r.begin(), r.end(), data.begin() + static_cast<long>(i * size));
  }
  block(ext, type, data);
}

std::vector<uint8_t> extension(const Config &c) {
  std::vector<uint8_t> ext;
  tableBlock(ext, 7, c.akas, 42, [](std::vector<uint8_t> &r, const Aka &a) {
    putAddr(r, 0, a.addr);
    putText(r, 8, a.domain, 28);
  });
  auto packer = [](std::vector<uint8_t> &r, const Packer &p) {
    putText(r, 0, p.tag, 6);
    putText(r, 6, p.command, 56);
  };
  auto unpacker = [](std::vector<uint8_t> &r, const Unpacker &u) {
    putText(r, 0, u.command, 56);
    r[56] = u.callingType;
  };
  tableBlock(ext, 10, c.packersDos, 74, packer);
  tableBlock(ext, 11, c.unpackersDos, 64, unpacker);
  // The OS/2 tables have the same record layouts as the DOS ones and differ in the block type,
  // which has 0x1000 added.
  tableBlock(ext, 0x100A, c.packersOs2, 74, packer);
  tableBlock(ext, 0x100B, c.unpackersOs2, 64, unpacker);
  tableBlock(ext, 13, c.fwdReqs, 160, [](std::vector<uint8_t> &r, const FwdReq &f) {
    putU16(r, 0, f.nodeIndex);
    putText(r, 4, f.fileName, 56);
  });
  // The area record starts at byte 16 and takes 190 bytes, so grpDefSize must be at least 206; the
  // default is 216.
  tableBlock(ext, 6, c.groupDefaults, c.grpDefSize, [](std::vector<uint8_t> &r, const GroupDefaults &g) {
    r[0] = g.group;
    std::vector<uint8_t> a = areaBytes(g.area);
    std::copy(a.begin(), a.end(), r.begin() + 16);
  });
  // Written even when the data is empty, which gives a bare six-byte header.
  for (const RawBlock &raw : c.rawBlocks) block(ext, raw.type, raw.data);
  return ext;
}

}  // namespace

// The offset is not checked: both bytes must already exist in b, since nothing here grows the
// vector.
void putU16(std::vector<uint8_t> &b, size_t offset, uint16_t v) { putLE16(&b[offset], v); }

void putU32(std::vector<uint8_t> &b, size_t offset, uint32_t v) { putLE32(&b[offset], v); }

// Lays the file out as header, extension blocks, node records, area records. The extension is
// built first because its length goes into the header.
std::vector<uint8_t> build(const Config &c) {
  std::vector<uint8_t> b(kConfigSize);
  std::vector<uint8_t> ext = extension(c);
  putU16(b, 0, c.revision);
  putU32(b, 2, c.flags);
  putU16(b, 6, static_cast<uint16_t>(c.nodes.size()));
  putU16(b, 8, static_cast<uint16_t>(c.areas.size()));
  putText(b, 12, c.netmail, 56);
  putText(b, 124, c.protInbound, 56);
  putText(b, 180, c.outbound, 56);
  putText(b, 236, c.unpackerDos, 56);
  putText(b, 292, c.logFile, 56);
  putText(b, 628, c.rulesDir, 56);
  putText(b, 684, c.unpackerOs2, 56);
  putText(b, 740, c.inbound, 56);
  putText(b, 852, c.tempDir, 56);
  putText(b, 908, c.busyDir, 56);
  putText(b, 1076, c.rulesPrefix, 32);
  putText(b, 1148, c.localInbound, 56);
  putText(b, 1204, c.afterUnpack, 52);
  putText(b, 1256, c.beforePack, 52);
  // Ten slots of 34 bytes: kind, 31 bytes of text and a 16-bit area. They end at 1788 + 340 =
  // 2128, where the security byte follows, so an eleventh would overwrite it.
  for (size_t i = 0; i < c.carbons.size() && i < 10; ++i) {
    size_t at = 1788 + 34 * i;
    b[at] = c.carbons[i].kind;
    putText(b, at + 1, c.carbons[i].text, 31);
    putU16(b, at + 32, c.carbons[i].area);
  }
  b[2128] = c.security;
  b[2129] = c.logLevel;
  putU16(b, 2130, c.defPurge);
  putU16(b, 2132, c.defMax);
  putU16(b, 2598, c.defPurgeReceipt);
  putU16(b, 2606, c.minDiskFree);
  putText(b, 2608, c.tempOutbound, 56);
  b[2664] = c.logEcho;
  putText(b, 2666, c.areafixHelp, 56);
  b[3226] = c.afFlags1;
  b[3227] = c.afFlags2;
  b[3230] = static_cast<uint8_t>(c.fwdReqs.size());
  b[3231] = static_cast<uint8_t>(c.groupDefaults.size());
  // An akaCount of zero or more is written as it stands, so a test can make the header disagree
  // with the AKA block.
  b[3250] = static_cast<uint8_t>(c.akaCount >= 0 ? c.akaCount : static_cast<int>(c.akas.size()));
  putU16(b, 3252, c.afMsgSize);
  // Slots are 40 bytes apart but carry at most 36 bytes of name.
  for (size_t i = 0; i < c.sysops.size() && i < 11; ++i) putText(b, 3256 + 40 * i, c.sysops[i], 36);
  putText(b, 3752, c.tempInbound, 56);
  putU32(b, 3820, c.arcmailSize);
  putU16(b, 4632, c.grpDefSize);
  // The same value sizes the node records below, which keeps header and body in step.
  putU16(b, 4638, c.nodeSize);
  putU32(b, 4640, static_cast<uint32_t>(ext.size()));

  b.insert(b.end(), ext.begin(), ext.end());
  for (const Node &n : c.nodes) {
    std::vector<uint8_t> r = nodeBytes(n, c.nodeSize);
    b.insert(b.end(), r.begin(), r.end());
  }
  for (const Area &a : c.areas) {
    std::vector<uint8_t> r = areaBytes(a);
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

// The golden text and the loader's refusal table both depend on these values, and the control
// character test picks nodes, areas, AKAs and carbons by index, so changes and reordering here
// reach those tests.
Config sample() {
  Config c;
  c.flags = 0x08;
  c.netmail = "C:\\FE\\NETMAIL";
  c.inbound = "C:\\FE\\IN";
  c.protInbound = "C:\\FE\\PIN";
  c.tempInbound = "C:\\FE\\TMPIN";
  c.outbound = "C:\\FE\\OUT";
  c.tempOutbound = "C:\\FE\\TMPOUT";
  c.tempDir = "C:\\FE\\TMP";
  c.busyDir = "C:\\FE\\BUSY";
  c.localInbound = "C:\\FE\\LOCIN";
  c.logFile = "C:\\FE\\LOG\\FASTECHO.LOG";
  c.rulesPrefix = "RULES";
  c.rulesDir = "C:\\FE\\RULES";
  c.afFlags2 = 0x08 | 0x02;
  c.logLevel = 1;
  c.logEcho = 1;
  c.afterUnpack = "CHKVIR.BAT";
  c.areafixHelp = "C:\\FE\\AREAFIX.HLP";
  c.minDiskFree = 500;
  c.afMsgSize = 16;
  // The low half is 0x0200, or 512; a reader that kept all 32 bits would get 66048.
  c.arcmailSize = 0x10200;  // only the low 16 bits count
  c.security = 1;
  c.defPurge = 0;
  c.defPurgeReceipt = 21;
  c.defMax = 300;
  c.unpackerDos = "PKUNZIP -o";
  c.sysops = {"Pavel Sysop", "Second Name"};
  c.akas = {{{2, 5020, 9999, 0}, "fidonet"}, {{2, 5020, 9999, 1}, ""}, {{0, 0, 0, 0}, ""}};
  c.packersDos = {{"ZIP", "PKZIP -a"}, {"ARJ", "ARJ a -e"}, {"", "UNUSED"}};
  c.packersOs2 = {{"ZIP", "zip -j"}};
  // The position of a record selects its signature, so the empty entries are needed to keep
  // PKUNZIP at index 5 and ARJ at index 7.
  c.unpackersDos = {{"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0},
                    {"PKUNZIP -o", 2}, {"", 0}, {"ARJ e -y", 4}};
  c.fwdReqs = {{0, "C:\\FE\\UPLINK.NA"}};
  // Matches the uplink's group 0. Its purge stays zero, so the receipt value 30 becomes the "-p
  // 30" of the AutoAreaCreateDefaults line.
  GroupDefaults g;
  g.group = 0;
  g.area.readLevel = 10;
  g.area.purgeReceipt = 30;
  g.area.max = 500;
  c.groupDefaults = {g};

  Node up;
  up.addr = {2, 5020, 1, 0};
  up.packAddr = {2, 5020, 10, 0};
  up.packAddrSet = true;
  up.aka = 0;
  up.group = 0;
  up.flags = 0x40 | 0x01;
  up.flavour = 0x01 | 0x04 | 0x08 | 0x20 | 0x40;  // hold, direct, no attach, crash reports, direct reports
  up.packer = 0;
  up.areafix = 0x02 | 0x04;
  // The robot name index starts at bit 1; index 1 comes out as AreaMgr.
  up.robot = 0x10 | (1 << 1);
  up.packetPwd = "SECRET";
  up.areafixPwd = "AfPass";
  up.level = 100;
  up.accessBits = 0x3FFFFFFF;  // grants A and B
  up.arcmail = 512;
  up.autoPause = 7;
  up.name = "Uplink";
  // These are area numbers, not positions in c.areas: 2 is RU.LINUX and 9 is FIDO.TALK.
  up.areas = {0, 1, 2, 9};
  Node point;
  point.addr = {2, 5020, 9999, 1};
  point.aka = 1;
  point.group = 27;
  point.flavour = 0x02;
  point.packer = 1;
  point.level = 5;
  point.name = "My Point";
  point.areas = {2};
  c.nodes = {up, point};

  Area bad;
  bad.name = "BADMAIL";
  bad.number = 100;
  bad.kind = 3;
  bad.path = "C:\\FE\\BAD";
  Area dupe;
  dupe.name = "DUPES";
  dupe.number = 101;
  dupe.kind = 4;
  dupe.path = "C:\\FE\\DUPE";
  Area echo;
  echo.name = "RU.LINUX";
  echo.number = 2;
  echo.baseType = 3;
  echo.group = 0;
  echo.readLevel = 5;
  echo.writeLevel = 10;
  echo.flags1 = 0x20;
  echo.flags2 = 0x04;
  echo.path = "C:\\FE\\JAM\\RULINUX";
  echo.description = "Linux talk";
  echo.purge = 30;
  Area squish;
  squish.name = "FIDO.TALK";
  squish.number = 9;
  squish.baseType = 2;
  squish.group = 27;
  squish.aka = 1;
  squish.path = "C:\\FE\\SQ\\TALK";
  squish.purge = -1;
  squish.purgeReceipt = -1;
  squish.max = 50;
  Area pass;
  pass.name = "PASS.ECHO";
  pass.number = 1;
  pass.baseType = 7;
  pass.flags1 = 0x02;
  pass.flags2 = 0x01 | 0x08;
  Area local;
  local.name = "MY.LOCAL";
  local.number = 3;
  local.kind = 2;
  local.path = "C:\\FE\\LOCAL";
  Area net2;
  net2.name = "NETMAIL2";
  net2.number = 4;
  net2.kind = 1;
  net2.path = "C:\\FE\\NET2";
  Area hudson;
  hudson.name = "HUDSON.AREA";
  hudson.number = 5;
  hudson.baseType = 0;
  hudson.description = "old board";
  c.areas = {bad, dupe, echo, squish, pass, local, net2, hudson};

  c.carbons = {{1, "Pavel Sysop", 3}, {3, "Weekly report", 9}};
  return c;
}

}  // namespace fecfgfix
