// The FastEcho 1.46 reader: decoded fields, bit helpers, and damaged files that
// must end in a message and status 4.
#include "converters/fecfg146.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "converters/tests/fecfgfix.h"

namespace {

using fecfgfix::Config;

// Checks the reader against files built in memory. fecfgfix::build turns a Config description into
// the bytes of a file, a test may patch them, and readBytes runs readFe146Setup over them through
// fmemopen and returns the status with the message. Two tests call the bit helpers and the record
// readers directly. The damaged files must also leave the setup's tables empty.
struct ReadResult {
  int rc;
  std::string message;
};

// The bytes are taken by value, since fmemopen wants a writable buffer and the empty case adds to
// it. The name fe.cfg passed below is the one the expected messages start with.
ReadResult readBytes(std::vector<uint8_t> bytes, Fe146Setup *setup) {
  if (bytes.empty()) bytes.push_back(0);  // fmemopen needs a buffer; a 1-byte file is still short
  FILE *f = fmemopen(bytes.data(), bytes.size(), "rb");
  EXPECT_NE(f, nullptr);
  ReadResult r;
  r.rc = readFe146Setup(f, "fe.cfg", setup, &r.message);
  std::fclose(f);
  return r;
}

TEST(Fe146Reader, SampleDecodesEveryRecordKind) {
  Fe146Setup s;
  ReadResult r = readBytes(fecfgfix::build(fecfgfix::sample()), &s);
  // Fatal on failure, because the lines below index tables that stay empty after a failed read.
  ASSERT_EQ(r.rc, FE_READ_OK) << r.message;

  const Fe146Config &c = s.config;
  EXPECT_EQ(c.revision, 6);
  EXPECT_EQ(c.flags, 0x08u);
  EXPECT_STREQ(c.netmailPath, "C:\\FE\\NETMAIL");
  EXPECT_STREQ(c.tempInbound, "C:\\FE\\TMPIN");
  EXPECT_STREQ(c.sysops[0], "Pavel Sysop");
  EXPECT_STREQ(c.sysops[1], "Second Name");
  // The value is above 0xFFFF, so a decoder that took 16 of the 32 bits would give 0x0200 and
  // fail.
  EXPECT_EQ(c.arcmailSize, 0x10200u);
  EXPECT_EQ(c.defPurgeAfterReceipt, 21);
  EXPECT_EQ(c.akaCount, 3);
  EXPECT_EQ(c.carbons[1].kind, 3);
  EXPECT_STREQ(c.carbons[1].text, "Weekly report");
  EXPECT_EQ(c.carbons[1].areaNumber, 9);

  ASSERT_EQ(s.akas.size(), 3u);
  EXPECT_EQ(s.akas[1].main.point, 1);
  EXPECT_STREQ(s.akas[0].domain, "fidonet");
  ASSERT_EQ(s.packersDos.size(), 3u);
  EXPECT_STREQ(s.packersDos[1].command, "ARJ a -e");
  ASSERT_EQ(s.packersOs2.size(), 1u);
  ASSERT_EQ(s.unpackersDos.size(), 8u);
  EXPECT_EQ(s.unpackersDos[7].callingType, 4);
  EXPECT_TRUE(s.unpackersOs2.empty());
  ASSERT_EQ(s.fwdRequests.size(), 1u);
  EXPECT_STREQ(s.fwdRequests[0].fileName, "C:\\FE\\UPLINK.NA");
  ASSERT_EQ(s.groupDefaults.size(), 1u);
  EXPECT_EQ(s.groupDefaults[0].area.readLevel, 10);
  EXPECT_EQ(s.groupDefaults[0].area.purgeAfterReceipt, 30);
  // A record of 216 bytes less 16 lead bytes and the 190-byte area record leaves 10.
  EXPECT_EQ(s.groupDefaults[0].restSize, 216u - 206u);

  ASSERT_EQ(s.nodes.size(), 2u);
  const FeNode &up = s.nodes[0];
  EXPECT_EQ(up.address.node, 1);
  EXPECT_EQ(up.packAddress.node, 10);
  EXPECT_EQ(up.flags, 0x41);
  EXPECT_EQ(up.flavour, 0x6D);
  EXPECT_EQ((up.packer >> 1) & 15, 0);
  EXPECT_STREQ(up.packetPwd, "SECRET");
  EXPECT_EQ(up.level, 100);
  EXPECT_EQ(up.accessGroups[0], 0x3F);
  EXPECT_EQ(up.arcmailSize, 512);
  EXPECT_STREQ(up.name, "Uplink");
  ASSERT_EQ(up.areaBytes, 5u);
  for (unsigned area : {0u, 1u, 2u, 9u}) EXPECT_TRUE(feBitTest(up.areas, area)) << area;
  EXPECT_FALSE(feBitTest(up.areas, 3));
  EXPECT_EQ(up.areas[1], 0x40) << "area 9 is bit 6 of the second byte";
  EXPECT_EQ((s.nodes[1].packer >> 1) & 15, 1);

  ASSERT_EQ(s.areas.size(), 8u);
  const FeAreaRec &echo = s.areas[2];
  EXPECT_STREQ(echo.name, "RU.LINUX");
  EXPECT_EQ(echo.areaNumber, 2);
  EXPECT_EQ(feAreaBaseType(echo), 3u);
  EXPECT_EQ(feAreaKind(echo), 0u);
  EXPECT_EQ(feAreaKind(s.areas[0]), 3u);
  EXPECT_EQ(echo.purgeDays, 30);
  EXPECT_EQ(s.areas[3].purgeDays, -1);
  EXPECT_STREQ(echo.description, "Linux talk");
}

// A text that fills its field has no NUL in the file, so the decoder has to stop at the field's
// width: 56 characters of path go into a char[57] with the terminator added. If it ran on, the
// comparison would show the bytes that follow.
TEST(Fe146Reader, FullWidthTextsEndAtTheirField) {
  Config c;
  c.netmail = std::string(56, 'N');
  c.akas = {{{2, 1, 1, 0}, std::string(28, 'd')}};
  fecfgfix::Area a;
  a.name = std::string(52, 'A');
  a.path = std::string(56, 'P');
  a.description = std::string(52, 'D');
  c.areas = {a};
  fecfgfix::Node n;
  n.packetPwd = "12345678";
  n.name = std::string(36, 'x');
  c.nodes = {n};
  Fe146Setup s;
  ReadResult r = readBytes(fecfgfix::build(c), &s);
  ASSERT_EQ(r.rc, FE_READ_OK) << r.message;
  EXPECT_EQ(std::string(s.config.netmailPath), std::string(56, 'N'));
  EXPECT_EQ(std::string(s.akas[0].domain), std::string(28, 'd'));
  EXPECT_EQ(std::string(s.areas[0].name), std::string(52, 'A'));
  EXPECT_EQ(std::string(s.areas[0].path), std::string(56, 'P'));
  EXPECT_EQ(std::string(s.areas[0].description), std::string(52, 'D'));
  EXPECT_EQ(std::string(s.nodes[0].packetPwd), "12345678");
  EXPECT_EQ(std::string(s.nodes[0].name), std::string(36, 'x'));
}

TEST(Fe146Reader, UnknownBlocksAreSkippedBySize) {
  Config c;
  // Neither type has a reader. One block has 37 bytes to step over and the other has none, so an
  // empty block is walked as well.
  c.rawBlocks = {{8, std::vector<uint8_t>(37, 0xEE)}, {0x2000, {}}};
  c.akas = {{{2, 5020, 1, 0}, ""}};
  fecfgfix::Node n;
  n.addr = {2, 5020, 77, 0};
  c.nodes = {n};
  Fe146Setup s;
  ReadResult r = readBytes(fecfgfix::build(c), &s);
  ASSERT_EQ(r.rc, FE_READ_OK) << r.message;
  ASSERT_EQ(s.nodes.size(), 1u);
  EXPECT_EQ(s.nodes[0].address.node, 77);
}

// The raw block of type 7 is a second AKA table, and the test depends on build putting it behind
// the one made from akas. One entry of zone 3 remains, not three entries, since readTable clears
// the table before filling it.
TEST(Fe146Reader, LaterBlockOfATypeReplacesTheEarlier) {
  Config c;
  std::vector<uint8_t> aka(42);
  fecfgfix::putU16(aka, 0, 3);
  c.akas = {{{2, 1, 1, 0}, ""}, {{2, 1, 2, 0}, ""}};
  c.rawBlocks = {{7, aka}};
  Fe146Setup s;
  ASSERT_EQ(readBytes(fecfgfix::build(c), &s).rc, FE_READ_OK);
  ASSERT_EQ(s.akas.size(), 1u);
  EXPECT_EQ(s.akas[0].main.zone, 3);
}

// The cases take both ends of a byte and the step into the next one: bit 31 lies in byte 3, and 31
// % 8 = 7 gives the mask 0x01.
TEST(Fe146Reader, BitHelpers) {
  struct Case {
    unsigned bit;
    size_t byte;
    unsigned char mask;
  } const cases[] = {{0, 0, 0x80}, {7, 0, 0x01}, {8, 1, 0x80}, {9, 1, 0x40}, {31, 3, 0x01}};
  for (const Case &k : cases) {
    unsigned char bits[4] = {};
    EXPECT_EQ(feBitSet(bits, k.bit), 0) << k.bit;
    EXPECT_EQ(bits[k.byte], k.mask) << k.bit;
    EXPECT_EQ(feBitSet(bits, k.bit), 1) << k.bit;
    EXPECT_EQ(feBitTest(bits, k.bit), 1) << k.bit;
    feBitClear(bits, k.bit);
    // The whole array is compared, so a bit left set in any of the four bytes shows.
    EXPECT_EQ(std::memcmp(bits, "\0\0\0\0", 4), 0) << k.bit;
  }
}

TEST(Fe146Reader, RecordReadersFailOnShortInput) {
  unsigned char bytes[100] = {};
  FILE *f = fmemopen(bytes, 41, "rb");
  FeSysAddress aka;
  EXPECT_EQ(read_fe146_sysaddr(&aka, f), -1);
  std::fclose(f);
  f = fmemopen(bytes, sizeof bytes, "rb");
  FeNode n;
  // Size 95 is refused before anything is read, so the next call still starts at byte 0: it takes
  // 95 bytes, wants 6 more and finds 5.
  EXPECT_EQ(read_fe146_node(&n, f, 95), -1) << "a node record is at least 96 bytes";
  EXPECT_EQ(read_fe146_node(&n, f, 101), -1) << "only 100 bytes there";
  EXPECT_EQ(n.areas, nullptr);
  std::fclose(f);
  // A fresh stream is needed, since the failed node read used up the last one. Here 206 is refused
  // for its size, before the short input matters.
  f = fmemopen(bytes, sizeof bytes, "rb");
  FeGroupDefaults g;
  EXPECT_EQ(read_fe146_grpdef(&g, f, 206), -1);
  std::fclose(f);
}

// Damaged variants of one small valid file, each patched from the built bytes.
TEST(Fe146Reader, DamagedFilesEndWithStatus4AndAMessage) {
  Config base;
  base.akas = {{{2, 5020, 1, 0}, "fidonet"}};
  base.groupDefaults = {fecfgfix::GroupDefaults{}};
  fecfgfix::Node n;
  n.areas = {1};
  base.nodes = {n};
  base.areas = {fecfgfix::Area{}};
  const std::vector<uint8_t> good = fecfgfix::build(base);
  static constexpr uint32_t extLen = 6 + 42 + 6 + 216;
  const size_t nodesAt = 4644 + extLen;
  // Guards the offsets the patches rely on: 4644 + 270 puts the nodes at 4914, and the whole file
  // has 5204 bytes.
  ASSERT_EQ(good.size(), nodesAt + 100 + 190);

  using Bytes = std::vector<uint8_t>;
  // The first extension header lies at 4644, so its size field is at 4646 and its data at 4650. A
  // size of 265 ends at 4915, one past the end of the extension data at 4914. A size of 43 expects
  // 4693, while whole records of 42 bytes reach 4692.
  struct Case {
    const char *what;
    std::function<void(Bytes &)> damage;
    const char *message;  // exact, or null to check only the prefix
  } const cases[] = {
      {"config cut short", [](Bytes &b) { b.resize(100); },
       "fe.cfg file seems to be currupt (exp 4644, found 100)\n"},
      {"empty file", [](Bytes &b) { b.clear(); }, nullptr},
      {"wrong revision", [](Bytes &b) { fecfgfix::putU16(b, 0, 5); }, "fe.cfg file is not fastecho.cfg 1.46\n"},
      {"node count past the end", [](Bytes &b) { fecfgfix::putU16(b, 6, 40000); }, nullptr},
      {"area count past the end", [](Bytes &b) { fecfgfix::putU16(b, 8, 2); }, nullptr},
      {"extension length past the end", [](Bytes &b) { fecfgfix::putU32(b, 4640, 0xFFFFFFF0u); }, nullptr},
      {"block longer than the extension data",
       [](Bytes &b) { fecfgfix::putU32(b, 4644 + 2, 42 + 6 + 216 + 1); },
       "fe.cfg file seems to be currupt (exp 4914, found 4915)\n"},
      {"block size of 4 GiB", [](Bytes &b) { fecfgfix::putU32(b, 4644 + 2, 0xFFFFFFFFu); }, nullptr},
      {"block size not a whole number of records",
       [](Bytes &b) {
         // The AKA block claims 43 bytes; the group defaults header moves one byte on.
         fecfgfix::putU32(b, 4644 + 2, 43);
       },
       "fe.cfg file seems to be currupt (exp 4693, found 4692)\n"},
      {"group defaults count beyond its block", [](Bytes &b) { b[3231] = 2; }, nullptr},
      {"group defaults record of 206 bytes",
       [](Bytes &b) { fecfgfix::putU16(b, 4632, 206); },
       "fe.cfg file seems to be currupt (group defaults record size 206)\n"},
      {"node record below 96 bytes", [](Bytes &b) { fecfgfix::putU16(b, 4638, 95); },
       "fe.cfg file seems to be currupt (node record size 95)\n"},
      {"last area cut short", [](Bytes &b) { b.pop_back(); }, nullptr},
      {"a header that does not fit",
       [](Bytes &b) {
         // Three more bytes are both claimed and inserted, so the check against the file size
         // passes. After the two blocks readExtensions then has 3 bytes left, too few for a 6-byte
         // header.
         fecfgfix::putU32(b, 4640, extLen + 3);
         b.insert(b.begin() + 4644 + extLen, 3, 0);
       },
       nullptr},
  };
  for (const Case &k : cases) {
    Bytes b = good;
    k.damage(b);
    Fe146Setup s;
    ReadResult r = readBytes(b, &s);
    EXPECT_EQ(r.rc, FE_READ_DAMAGED) << k.what;
    if (k.message)
      EXPECT_EQ(r.message, k.message) << k.what;
    else
      EXPECT_EQ(r.message.rfind("fe.cfg file seems to be currupt (exp ", 0), 0u) << k.what << ": " << r.message;
    // Some cases fail after a table has been filled, and that table must not stay behind.
    EXPECT_TRUE(s.nodes.empty() && s.areas.empty() && s.akas.empty()) << k.what;
  }
}

// With a count of 0 and no data in the block, the walk must accept a record size that it would
// refuse for a count above 0.
TEST(Fe146Reader, EmptyGroupDefaultsBlockNeedsNoRecordSize) {
  Config c;
  c.grpDefSize = 0;
  c.rawBlocks = {{6, {}}};
  Fe146Setup s;
  EXPECT_EQ(readBytes(fecfgfix::build(c), &s).rc, FE_READ_OK);
}

}  // namespace
