// FastEcho 1.46 records decoded field by field from little-endian bytes, and the
// walk over the whole file with its size and position checks.
#include "converters/fecfg146.h"

#include <sys/types.h>

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ferronlib/lefield.h"

// Turns the raw bytes of a configuration file into an Fe146Setup. The read_ functions take one
// record from the stream's current position, and the Walk functions call them in file order.
// readFe146Setup clears the target and runs readAll, which measures the file, decodes the CONFIG
// record, checks that its counts and sizes fit, and lets readExtensions, readNodes and readAreas
// fill the tables. The CONFIG record has to come first, because the later steps take their counts
// and record sizes from it.
int read_fe146_config(Fe146Config *c, FILE *file) {
  unsigned char b[FE146_CONFIG_SIZE];
  if (!feReadWhole(b, sizeof b, file)) return -1;
  c->revision = getLE16(b + 0);
  c->flags = getLE32(b + 2);
  c->nodeCount = getLE16(b + 6);
  c->areaCount = getLE16(b + 8);
  feText(c->netmailPath, b + 12);
  feText(c->protInbound, b + 124);
  feText(c->outbound, b + 180);
  feText(c->unpackerDos, b + 236);
  feText(c->logFile, b + 292);
  feText(c->rulesDir, b + 628);
  feText(c->unpackerOs2, b + 684);
  feText(c->inbound, b + 740);
  feText(c->tempDir, b + 852);
  feText(c->busyDir, b + 908);
  feText(c->rulesPrefix, b + 1076);
  feText(c->localInbound, b + 1148);
  feText(c->afterUnpack, b + 1204);
  feText(c->beforePack, b + 1256);
  // A record has 34 bytes: the kind, 31 bytes of text and the area number at offset 32. Record 1
  // starts at 1788 + 34 = 1822, and the tenth ends at 2128, where the next field lies.
  for (size_t i = 0; i < FE146_CARBONS; ++i) {
    const unsigned char *r = b + 1788 + 34 * i;
    c->carbons[i].kind = r[0];
    feText(c->carbons[i].text, r + 1);
    c->carbons[i].areaNumber = getLE16(r + 32);
  }
  c->security = b[2128];
  c->logLevel = b[2129];
  c->defPurgeDays = getLE16(b + 2130);
  c->defMaxMsgs = getLE16(b + 2132);
  c->defPurgeAfterReceipt = getLE16(b + 2598);
  c->minDiskFree = getLE16(b + 2606);
  feText(c->tempOutbound, b + 2608);
  c->logEchoToScreen = b[2664];
  feText(c->areafixHelp, b + 2666);
  c->areafixFlags1 = b[3226];
  c->areafixFlags2 = b[3227];
  c->fwdReqCount = b[3230];
  c->grpDefCount = b[3231];
  c->akaCount = b[3250];
  c->areafixMsgSize = getLE16(b + 3252);
  for (size_t i = 0; i < FE146_SYSOPS; ++i) feText(c->sysops[i], b + 3256 + 40 * i);
  feText(c->tempInbound, b + 3752);
  c->arcmailSize = getLE32(b + 3820);
  c->grpDefSize = getLE16(b + 4632);
  c->nodeSize = getLE16(b + 4638);
  c->extLength = getLE32(b + 4640);
  return 0;
}

int read_fe146_packer(FePacker *rec, FILE *file) {
  unsigned char b[FE_PACKER_SIZE];
  if (!feReadWhole(b, sizeof b, file)) return -1;
  feText(rec->tag, b);
  feText(rec->command, b + 6);
  return 0;
}

int read_fe146_unpacker(FeUnpacker *rec, FILE *file) {
  unsigned char b[FE_UNPACKER_SIZE];
  if (!feReadWhole(b, sizeof b, file)) return -1;
  feText(rec->command, b);
  rec->callingType = b[56];
  return 0;
}

int read_fe146_fwdreq(FeForwardRequest *rec, FILE *file) {
  unsigned char b[FE_FWDREQ_SIZE];
  if (!feReadWhole(b, sizeof b, file)) return -1;
  rec->nodeIndex = getLE16(b);
  feText(rec->fileName, b + 4);
  return 0;
}

int read_fe146_node(FeNode *n, FILE *file, size_t nodeSize) {
  // Cleared before the first check, so that free_fe146_node may be called on the record after any
  // of the failures below.
  n->areas = nullptr;
  n->areaBytes = 0;
  // From 96 on, at least one byte of bits follows the fixed part: the subtraction below cannot
  // wrap, and malloc is not asked for zero bytes, where a null result would pass for lack of
  // memory.
  if (nodeSize < FE146_NODE_MIN) return -1;
  unsigned char b[FE146_NODE_FIXED];
  if (!feReadWhole(b, sizeof b, file)) return -1;
  n->address = feAddrAt(b);
  n->packAddress = feAddrAt(b + 8);
  n->akaIndex = b[16];
  n->autoPause = b[17];
  n->group = b[18];
  n->flags = b[20];
  n->flavour = b[21];
  n->packer = b[22];
  n->areafix = b[23];
  n->robot = b[24];
  feText(n->packetPwd, b + 27);
  feText(n->areafixPwd, b + 36);
  n->level = getLE16(b + 45);
  std::memcpy(n->accessGroups, b + 47, 4);
  n->arcmailSize = getLE16(b + 57);
  feText(n->name, b + 59);
  // What follows the fixed 95 bytes is the membership bits: a record of 100 bytes leaves 5, enough
  // for 40 areas.
  size_t rest = nodeSize - FE146_NODE_FIXED;
  auto *bits = static_cast<unsigned char *>(std::malloc(rest));
  if (!bits) return -2;
  if (!feReadWhole(bits, rest, file)) {
    std::free(bits);
    return -1;
  }
  n->areas = bits;
  n->areaBytes = rest;
  return 0;
}

void free_fe146_node(FeNode *n) {
  std::free(n->areas);
  n->areas = nullptr;
  n->areaBytes = 0;
}

int read_fe146_grpdef(FeGroupDefaults *g, FILE *file, size_t size) {
  g->rest = nullptr;
  g->restSize = 0;
  // The 16 lead bytes and the 190-byte area record make 206, so a record needs at least 207 to
  // leave a remainder. A size of 216 leaves 10.
  if (size <= FE146_GRPDEF_LEAD + FE_AREAREC_SIZE) return -1;
  unsigned char b[FE146_GRPDEF_LEAD + FE_AREAREC_SIZE];
  if (!feReadWhole(b, sizeof b, file)) return -1;
  g->group = b[0];
  feDecodeArea(&g->area, b + FE146_GRPDEF_LEAD);
  size_t rest = size - sizeof b;
  auto *block = static_cast<unsigned char *>(std::malloc(rest));
  if (!block) return -2;
  if (!feReadWhole(block, rest, file)) {
    std::free(block);
    return -1;
  }
  g->rest = block;
  g->restSize = rest;
  return 0;
}

void free_fe146_grpdef(FeGroupDefaults *g) {
  std::free(g->rest);
  g->rest = nullptr;
  g->restSize = 0;
}

// No length is passed, so the caller must keep i / 8 inside the buffer. Bit 9 goes to byte 1 with
// the mask 0x80 >> 1 = 0x40. The old state has to be taken before the write.
int feBitSet(unsigned char *bits, unsigned i) {
  int old = feBitTest(bits, i);
  bits[i / 8] |= static_cast<unsigned char>(0x80u >> (i % 8));
  return old;
}

void feBitClear(unsigned char *bits, unsigned i) {
  bits[i / 8] &= static_cast<unsigned char>(~(0x80u >> (i % 8)));
}

int feBitTest(const unsigned char *bits, unsigned i) { return (bits[i / 8] & (0x80u >> (i % 8))) != 0; }

Fe146Setup::~Fe146Setup() { clear(); }

void Fe146Setup::clear() {
  // The records are plain structs without destructors, so their heap blocks must be freed while
  // the vectors still hold the pointers.
  for (auto &n : nodes) free_fe146_node(&n);
  for (auto &g : groupDefaults) free_fe146_grpdef(&g);
  config = Fe146Config{};
  akas.clear();
  packersDos.clear();
  packersOs2.clear();
  unpackersDos.clear();
  unpackersOs2.clear();
  fwdRequests.clear();
  groupDefaults.clear();
  nodes.clear();
  areas.clear();
}

namespace {

// One reading run: the stream, the name for messages and the first failure.
struct Walk {
  FILE *file;
  const char *name;
  std::string *message;

  // The file name goes in whole: it may be longer than any fixed buffer.
  int corrupt(int64_t expected, int64_t found) {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "(exp %" PRId64 ", found %" PRId64 ")\n", expected, found);
    *message = std::string(name) + " file seems to be currupt " + numbers;
    return FE_READ_DAMAGED;
  }
  int corruptBecause(const char *why, unsigned value) {
    *message = std::string(name) + " file seems to be currupt (" + why + " " + std::to_string(value) + ")\n";
    return FE_READ_DAMAGED;
  }
  int noMemory() {
    *message = "No memory!\n";
    return FE_READ_NOMEM;
  }
  int64_t tell() { return static_cast<int64_t>(ftello(file)); }
  bool seek(int64_t pos) { return fseeko(file, static_cast<off_t>(pos), SEEK_SET) == 0; }
};

// Reads `count` records of one fixed size into `table`, which the last block of
// its type replaces.
template <class Rec>
int readTable(Walk &w, std::vector<Rec> &table, size_t count, int (*reader)(Rec *, FILE *),
              int64_t blockEnd) {
  table.clear();
  table.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    Rec r{};
    if (reader(&r, w.file) != 0) return w.corrupt(blockEnd, w.tell());
    table.push_back(r);
  }
  return FE_READ_OK;
}

int readGroupDefaults(Walk &w, Fe146Setup *s, int64_t blockEnd) {
  // An earlier block of this type may have filled the table; its heap parts are freed before
  // clear() drops the pointers to them.
  for (auto &g : s->groupDefaults) free_fe146_grpdef(&g);
  s->groupDefaults.clear();
  const Fe146Config &c = s->config;
  // With the room taken beforehand, push_back does not allocate and so cannot throw between the
  // malloc in the record reader and the hand-over to the vector, which would lose the block.
  s->groupDefaults.reserve(c.grpDefCount);
  for (unsigned i = 0; i < c.grpDefCount; ++i) {
    FeGroupDefaults g{};
    int rc = read_fe146_grpdef(&g, w.file, c.grpDefSize);
    if (rc == -2) return w.noMemory();
    if (rc != 0) return w.corrupt(blockEnd, w.tell());
    s->groupDefaults.push_back(g);
  }
  return FE_READ_OK;
}

// Zero stands for a type without a fixed record size: the group defaults, whose size is in the
// CONFIG record, and the types that are skipped.
size_t recordSizeOf(uint16_t type) {
  switch (type) {
    case FE_EXT_AKAS: return FE_SYSADDR_SIZE;
    case FE_EXT_PACKERS_DOS:
    case FE_EXT_PACKERS_OS2: return FE_PACKER_SIZE;
    case FE_EXT_UNPACKERS_DOS:
    case FE_EXT_UNPACKERS_OS2: return FE_UNPACKER_SIZE;
    case FE_EXT_FWDREQ: return FE_FWDREQ_SIZE;
    default: return 0;
  }
}

int readBlock(Walk &w, Fe146Setup *s, const FeExtHeader &h, int64_t blockEnd) {
  size_t count = 0;
  // A record size of zero must not reach the division. An AKA block of 126 bytes with 42-byte
  // records gives a count of 3.
  if (size_t rs = recordSizeOf(h.type)) count = h.size / rs;
  switch (h.type) {
    case FE_EXT_GRPDEFAULTS: return readGroupDefaults(w, s, blockEnd);
    case FE_EXT_AKAS: return readTable(w, s->akas, count, read_fe_sysaddr, blockEnd);
    case FE_EXT_PACKERS_DOS: return readTable(w, s->packersDos, count, read_fe146_packer, blockEnd);
    case FE_EXT_PACKERS_OS2: return readTable(w, s->packersOs2, count, read_fe146_packer, blockEnd);
    case FE_EXT_UNPACKERS_DOS: return readTable(w, s->unpackersDos, count, read_fe146_unpacker, blockEnd);
    case FE_EXT_UNPACKERS_OS2: return readTable(w, s->unpackersOs2, count, read_fe146_unpacker, blockEnd);
    case FE_EXT_FWDREQ: return readTable(w, s->fwdRequests, count, read_fe146_fwdreq, blockEnd);
    default: return w.seek(blockEnd) ? FE_READ_OK : w.corrupt(blockEnd, w.tell());
  }
}

// The bytes a block's reader takes: a block whose size is not exactly that is
// damaged, and saying so before reading keeps a wrong size from steering memory.
uint64_t bytesConsumed(const Fe146Config &c, const FeExtHeader &h) {
  // Count and size come from the CONFIG record, not from the block: 2 records of 216 bytes make
  // 432, which a block of 216 bytes does not match.
  if (h.type == FE_EXT_GRPDEFAULTS) return uint64_t{c.grpDefCount} * c.grpDefSize;
  // Rounding down exposes an incomplete last record: 43 / 42 * 42 is 42, not 43.
  if (size_t rs = recordSizeOf(h.type)) return h.size / rs * rs;
  return h.size;
}

// Starts without a seek and relies on readAll having just read the CONFIG record. At the head of
// the loop the stream stands at base + sum, where sum counts the headers and data already passed.
int readExtensions(Walk &w, Fe146Setup *s) {
  const Fe146Config &c = s->config;
  const int64_t base = FE146_CONFIG_SIZE;
  const int64_t extEnd = base + c.extLength;
  int64_t sum = 0;
  while (sum < c.extLength) {
    if (c.extLength - sum < static_cast<int64_t>(FE_EXTHDR_SIZE))
      return w.corrupt(extEnd, base + sum + static_cast<int64_t>(FE_EXTHDR_SIZE));
    FeExtHeader h{};
    if (read_fe_exthdr(&h, w.file) != 0) return w.corrupt(base + sum + FE_EXTHDR_SIZE, w.tell());
    const int64_t dataStart = base + sum + static_cast<int64_t>(FE_EXTHDR_SIZE);
    // The sum is 64 bits wide, so a block size near 4 GiB does not wrap and fails the next check.
    const int64_t blockEnd = dataStart + h.size;
    if (blockEnd > extEnd) return w.corrupt(extEnd, blockEnd);
    // Tested before the byte comparison below, so that the message names the bad size itself. With
    // a count of 0 no record is read and the size does not matter.
    if (h.type == FE_EXT_GRPDEFAULTS && c.grpDefCount > 0 &&
        c.grpDefSize <= FE146_GRPDEF_LEAD + FE_AREAREC_SIZE)
      return w.corruptBecause("group defaults record size", c.grpDefSize);
    uint64_t used = bytesConsumed(c, h);
    if (used != h.size) return w.corrupt(blockEnd, dataStart + static_cast<int64_t>(used));
    if (int rc = readBlock(w, s, h, blockEnd)) return rc;
    sum += static_cast<int64_t>(FE_EXTHDR_SIZE) + h.size;
    // The next header is read from this position, so a reader that took more or less than its
    // block has to be noticed here.
    if (w.tell() != base + sum) return w.corrupt(base + sum, w.tell());
  }
  return FE_READ_OK;
}

int readNodes(Walk &w, Fe146Setup *s, int64_t start) {
  const Fe146Config &c = s->config;
  if (!w.seek(start)) return w.corrupt(start, w.tell());
  s->nodes.reserve(c.nodeCount);
  for (unsigned i = 0; i < c.nodeCount; ++i) {
    FeNode n{};
    int rc = read_fe146_node(&n, w.file, c.nodeSize);
    if (rc == -2) return w.noMemory();
    // The expected position is the end of the record that failed: with 100-byte records the second
    // one, i = 1, should end at start + 200.
    if (rc != 0) return w.corrupt(start + static_cast<int64_t>(i + 1) * c.nodeSize, w.tell());
    s->nodes.push_back(n);
  }
  return FE_READ_OK;
}

int readAreas(Walk &w, Fe146Setup *s, int64_t start) {
  if (!w.seek(start)) return w.corrupt(start, w.tell());
  s->areas.reserve(s->config.areaCount);
  for (unsigned i = 0; i < s->config.areaCount; ++i) {
    FeAreaRec a{};
    if (read_fe_arearec(&a, w.file) != 0)
      return w.corrupt(start + static_cast<int64_t>(i + 1) * FE_AREAREC_SIZE, w.tell());
    s->areas.push_back(a);
  }
  return FE_READ_OK;
}

int readAll(Walk &w, Fe146Setup *s) {
  // The stream must be seekable, as the file size is taken from its end position; a pipe fails at
  // this first seek. Where the caller left the position does not matter.
  if (!w.seek(0)) return w.corrupt(0, w.tell());
  if (fseeko(w.file, 0, SEEK_END) != 0) return w.corrupt(0, w.tell());
  const int64_t fileSize = w.tell();
  if (!w.seek(0)) return w.corrupt(0, w.tell());

  Fe146Config &c = s->config;
  if (read_fe146_config(&c, w.file) != 0)
    return w.corrupt(static_cast<int64_t>(FE146_CONFIG_SIZE), fileSize);
  // Tested before any count is used, because the offsets above hold for this layout.
  if (c.revision != 6) {
    *w.message = std::string(w.name) + " file is not fastecho.cfg 1.46\n";
    return FE_READ_DAMAGED;
  }
  if (c.nodeCount > 0 && c.nodeSize < FE146_NODE_MIN)
    return w.corruptBecause("node record size", c.nodeSize);

  // Every count and length is held against the real size before anything is
  // taken for it.
  const int64_t nodesStart = static_cast<int64_t>(FE146_CONFIG_SIZE) + c.extLength;
  const int64_t areasStart = nodesStart + static_cast<int64_t>(c.nodeCount) * c.nodeSize;
  const int64_t end = areasStart + static_cast<int64_t>(c.areaCount) * FE_AREAREC_SIZE;
  // Missing bytes are an error here, while extra bytes behind the last area are accepted.
  if (end > fileSize) return w.corrupt(end, fileSize);

  if (int rc = readExtensions(w, s)) return rc;
  if (int rc = readNodes(w, s, nodesStart)) return rc;
  return readAreas(w, s, areasStart);
}

}  // namespace

int readFe146Setup(FILE *file, const char *fileName, Fe146Setup *setup, std::string *message) {
  setup->clear();
  message->clear();
  Walk w{file, fileName ? fileName : "", message};
  int rc;
  try {
    // The vectors throw when they cannot get memory, while a failed malloc comes back as -2 from
    // the record readers; both end in the same status and message.
    rc = readAll(w, setup);
  } catch (const std::bad_alloc &) {
    rc = w.noMemory();
  }
  // Tables filled before the failure are dropped, so the caller gets a complete setup or an empty
  // one.
  if (rc != FE_READ_OK) setup->clear();
  return rc;
}
