// Reader of the FastEcho 1.46 binary configuration (fastecho.cfg): the CONFIG
// record, the extension blocks, the node and the area records, field by field.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fastecho/ferecords.h"

// Sizes of the records as they lie in the file.
constexpr size_t FE146_CONFIG_SIZE = 4644;
constexpr size_t FE_PACKER_SIZE = 74;
constexpr size_t FE_UNPACKER_SIZE = 64;
constexpr size_t FE_FWDREQ_SIZE = 160;
constexpr size_t FE146_NODE_FIXED = 95;
constexpr size_t FE146_NODE_MIN = 96;
constexpr size_t FE146_GRPDEF_LEAD = 16;
constexpr size_t FE146_CARBONS = 10;
constexpr size_t FE146_SYSOPS = 11;

// Extension block types that are read; every other type is skipped by its size.
enum : uint16_t {
  FE_EXT_GRPDEFAULTS = 6,
  FE_EXT_AKAS = 7,
  FE_EXT_PACKERS_DOS = 10,
  FE_EXT_UNPACKERS_DOS = 11,
  FE_EXT_FWDREQ = 13,
  FE_EXT_PACKERS_OS2 = 0x100A,
  FE_EXT_UNPACKERS_OS2 = 0x100B,
};

// Exit statuses of a reading run that fails.
enum : int { FE_READ_OK = 0, FE_READ_DAMAGED = 4, FE_READ_NOMEM = 5 };

// Texts are the file's fixed fields plus a terminating NUL: a text that fills its
// field in the file has none there.
struct FePacker {
  char tag[7];
  char command[57];
};

struct FeUnpacker {
  char command[57];
  uint8_t callingType;  // 1 cd first, 2 destination before files, 4 after "#", 5 after "-d"
};

struct FeForwardRequest {
  uint16_t nodeIndex;  // position of the node record it belongs to
  char fileName[57];
};

struct FeGroupDefaults {
  uint8_t group;
  FeAreaRec area;  // the defaults of areas created for nodes of the group
  unsigned char *rest;  // record size - 206 bytes, kept but not used (malloc)
  size_t restSize;
};

struct FeNode {
  FeAddress address;
  FeAddress packAddress;
  uint8_t akaIndex;
  uint8_t autoPause;
  uint8_t group;     // 0-25 letters, 26 and above the numbers 1, 2, ...
  uint8_t flags;     // bit 0 paused, bit 6 may create areas
  uint8_t flavour;   // bits 0-1 flavour, 2 direct, 3 no attach, 4-5 report flavour, 6 direct reports
  uint8_t packer;    // bits 1-4 packer index, 15 none
  uint8_t areafix;   // bits 0-1 == 2 advanced, bit 2 forward requests
  uint8_t robot;     // bit 4 no rules, bits 1-3 remote robot name
  char packetPwd[9];
  char areafixPwd[9];
  uint16_t level;
  unsigned char accessGroups[4];  // clear bit grants, MSB first, A-Z then 1-6
  uint16_t arcmailSize;
  char name[37];
  unsigned char *areas;  // membership bits, MSB first (malloc)
  size_t areaBytes;
};

struct FeCarbon {
  uint8_t kind;  // 0 unused, 1 from, 2 to, 3 subject, 4 kludge
  char text[32];
  uint16_t areaNumber;
};

struct Fe146Config {
  uint16_t revision;
  uint32_t flags;  // bit 3: echo areas check duplicates with "del"
  uint16_t nodeCount;
  uint16_t areaCount;
  char netmailPath[57];
  char protInbound[57];
  char outbound[57];
  char unpackerDos[57];
  char logFile[57];
  char rulesDir[57];
  char unpackerOs2[57];
  char inbound[57];
  char tempDir[57];
  char busyDir[57];
  char rulesPrefix[33];
  char localInbound[57];
  char afterUnpack[53];
  char beforePack[53];
  FeCarbon carbons[FE146_CARBONS];
  uint8_t security;
  uint8_t logLevel;
  uint16_t defPurgeDays;
  uint16_t defMaxMsgs;
  uint16_t defPurgeAfterReceipt;
  uint16_t minDiskFree;
  char tempOutbound[57];
  uint8_t logEchoToScreen;
  char areafixHelp[57];
  uint8_t areafixFlags1;  // bit 1 requests not killed, bit 2 reports without kill/sent
  uint8_t areafixFlags2;  // bit 1 query reports, bit 3 rules active
  uint8_t fwdReqCount;
  uint8_t grpDefCount;
  uint8_t akaCount;
  uint16_t areafixMsgSize;
  char sysops[FE146_SYSOPS][37];
  char tempInbound[57];
  uint32_t arcmailSize;
  uint16_t grpDefSize;
  uint16_t nodeSize;
  uint32_t extLength;
};

// One record each, read whole and copied field by field: 0, or -1 when the file
// ends first. The node and group-defaults readers also give -1 for a size they
// cannot hold and -2 when their heap block cannot be had.
int read_fe146_config(Fe146Config *rec, FILE *file);
inline int read_fe146_sysaddr(FeSysAddress *rec, FILE *file) { return read_fe_sysaddr(rec, file); }
int read_fe146_packer(FePacker *rec, FILE *file);
int read_fe146_unpacker(FeUnpacker *rec, FILE *file);
int read_fe146_fwdreq(FeForwardRequest *rec, FILE *file);
int read_fe146_node(FeNode *rec, FILE *file, size_t nodeSize);
void free_fe146_node(FeNode *rec);
int read_fe146_grpdef(FeGroupDefaults *rec, FILE *file, size_t size);
void free_fe146_grpdef(FeGroupDefaults *rec);

// Bit i is the mask 128 >> (i % 8) of byte i / 8; set returns the old value.
int feBitSet(unsigned char *bits, unsigned i);
void feBitClear(unsigned char *bits, unsigned i);
int feBitTest(const unsigned char *bits, unsigned i);

// The whole file as the converter needs it. Owns the heap blocks of its nodes and
// group defaults.
struct Fe146Setup {
  Fe146Config config{};
  std::vector<FeSysAddress> akas;
  std::vector<FePacker> packersDos, packersOs2;
  std::vector<FeUnpacker> unpackersDos, unpackersOs2;
  std::vector<FeForwardRequest> fwdRequests;
  std::vector<FeGroupDefaults> groupDefaults;
  std::vector<FeNode> nodes;
  std::vector<FeAreaRec> areas;

  Fe146Setup() = default;
  Fe146Setup(const Fe146Setup &) = delete;
  Fe146Setup &operator=(const Fe146Setup &) = delete;
  ~Fe146Setup();
  void clear();
};

// Reads a whole fastecho.cfg from an open binary stream. Returns FE_READ_OK, or
// FE_READ_DAMAGED (wrong revision, truncated or damaged file) or FE_READ_NOMEM
// with the message for standard error in *message. fileName only names the file
// in messages.
int readFe146Setup(FILE *file, const char *fileName, Fe146Setup *setup, std::string *message);
