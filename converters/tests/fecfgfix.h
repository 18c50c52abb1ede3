// Test fixtures: FastEcho 1.46 files written from tables of named fields, so that
// each test states its input. Every field not named is zero.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fecfgfix {

struct Addr {
  uint16_t zone = 0, net = 0, node = 0, point = 0;
};

struct Aka {
  Addr addr;
  std::string domain;
};

struct Packer {
  std::string tag, command;
};

struct Unpacker {
  std::string command;
  uint8_t callingType = 0;
};

struct FwdReq {
  uint16_t nodeIndex = 0;
  std::string fileName;
};

struct Area {
  std::string name;
  uint16_t number = 0;
  uint16_t readLevel = 0, writeLevel = 0;
  uint8_t aka = 0;
  uint8_t group = 36;  // none
  uint8_t baseType = 1, kind = 0;
  uint8_t flags1 = 0, flags2 = 0;
  int16_t purge = 0;
  uint16_t max = 0;
  int16_t purgeReceipt = 0;
  std::string path, description;
};

struct GroupDefaults {
  uint8_t group = 0;
  Area area;
};

struct Node {
  Addr addr;
  Addr packAddr;  // left zero: the node's own address
  bool packAddrSet = false;
  uint8_t aka = 0, autoPause = 0, group = 0, flags = 0, flavour = 0;
  uint8_t packer = 15;  // the index, stored in bits 1-4
  uint8_t areafix = 0, robot = 0;
  std::string packetPwd, areafixPwd;
  uint16_t level = 0;
  uint32_t accessBits = 0xFFFFFFFF;  // every group refused; bit 31 is group A
  uint16_t arcmail = 0;
  std::string name;
  std::vector<uint16_t> areas;  // area numbers the node is linked to
};

struct Carbon {
  uint8_t kind = 0;
  std::string text;
  uint16_t area = 0;
};

// A block written as given, after the known ones.
struct RawBlock {
  uint16_t type = 0;
  std::vector<uint8_t> data;
};

struct Config {
  uint16_t revision = 6;
  uint32_t flags = 0;
  std::string netmail, protInbound, outbound, unpackerDos, logFile, rulesDir, unpackerOs2, inbound,
      tempDir, busyDir, rulesPrefix, localInbound, afterUnpack, beforePack, tempOutbound, areafixHelp,
      tempInbound;
  std::vector<Carbon> carbons;  // at most ten
  uint8_t security = 0, logLevel = 0, logEcho = 0;
  uint16_t defPurge = 0, defMax = 0, defPurgeReceipt = 0, minDiskFree = 0;
  uint8_t afFlags1 = 0, afFlags2 = 0;
  uint16_t afMsgSize = 0;
  uint32_t arcmailSize = 0;
  std::vector<std::string> sysops;  // at most eleven
  int akaCount = -1;                // -1: the number of akas
  uint16_t grpDefSize = 216;
  uint16_t nodeSize = 100;

  std::vector<Aka> akas;
  std::vector<Packer> packersDos, packersOs2;
  std::vector<Unpacker> unpackersDos, unpackersOs2;
  std::vector<FwdReq> fwdReqs;
  std::vector<GroupDefaults> groupDefaults;
  std::vector<RawBlock> rawBlocks;
  std::vector<Node> nodes;
  std::vector<Area> areas;
};

// The file's bytes. Blocks are written only for tables that are not empty.
std::vector<uint8_t> build(const Config &cfg);

// Little-endian patches of a built file, for damaged variants.
void putU16(std::vector<uint8_t> &bytes, size_t offset, uint16_t value);
void putU32(std::vector<uint8_t> &bytes, size_t offset, uint32_t value);

// A configuration that uses every record kind: the demo's and the golden test's.
Config sample();

}  // namespace fecfgfix
