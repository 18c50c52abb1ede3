// Checksums, the token table and the same-file test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "testsupport/scratch.h"
#include "veldra/veldra.h"

namespace {

// Pins the checksum functions to known values and then compares their text, buffer and file forms
// with each other. The token tests fill a table with initTokenTable before lookupToken searches
// it, once with sorted rows and once without. The last test compares path names inside a scratch
// directory that is made the current one.
TEST(VeldraChecksums, CheckValuesOfTheStandardAlgorithms) {
  // The text form leaves the final inversion to the caller, which is what lets calls be chained.
  EXPECT_EQ(~crc32OfText("123456789", 0xFFFFFFFFu), 0xCBF43926u);
  EXPECT_EQ(crc16OfText("123456789", 0), 0x31C3);
  // Start values pass through untouched for empty input.
  EXPECT_EQ(crc32OfBuffer(nullptr, 5, 0x1234u), 0x1234u);
  EXPECT_EQ(crc32OfBuffer("abc", 0, 0x1234u), 0x1234u);
  EXPECT_EQ(crc16OfText(nullptr, 0x77), 0x77);
  // Chained updates equal one update over the whole.
  EXPECT_EQ(crc32OfText("6789", crc32OfText("12345", 0xFFFFFFFFu)), crc32OfText("123456789", 0xFFFFFFFFu));
}

TEST(VeldraChecksums, Sums) {
  EXPECT_EQ(rotSum16OfText("A"), 'A');
  EXPECT_EQ(rotSum16OfText(""), 0);
  EXPECT_EQ(rotSum16OfText(nullptr), 0);
  // "AB": 0x41 rotated right is 0x8020, plus 0x42.
  EXPECT_EQ(rotSum16OfText("AB"), 0x8062);
  // Bytes of 0x80 and above count negative.
  const unsigned char high[] = {0x01, 0xFF};
  // 0x01 rotated right is 0x8000, and 0xFF counts as -1, so the sum is 0x7FFF.
  EXPECT_EQ(rotSum16OfBuffer(high, 2), static_cast<uint16_t>(0x8000 - 1));
  EXPECT_EQ(byteSum32OfBuffer("abc", 0), 0u);
  EXPECT_EQ(byteSum32OfText("abc"), 0x61u + 0x62u + 0x63u);
  // One byte 0xFF: S = 0xFFFFFFFF, folded 0xFFFF + 0xFFFF.
  const unsigned char ff = 0xFF;
  EXPECT_EQ(byteSum32OfBuffer(&ff, 1), 0x1FFFEu);
}

TEST(VeldraChecksums, FileFormsEqualBufferFormsAcrossBlocks) {
  TempDir dir;
  // A missing file gives 0, the same as an empty one, so the result alone cannot tell them apart.
  EXPECT_EQ(crc32OfFile(dir.path("missing").c_str()), 0u);
  EXPECT_EQ(crc16OfFile(dir.path("missing").c_str()), 0);
  EXPECT_EQ(byteSum32OfFile(dir.path("missing").c_str(), nullptr), 0u);
  dir.write("empty", "");
  EXPECT_EQ(crc32OfFile(dir.path("empty").c_str()), 0u);

  std::string big;
  // The odd factor runs through all 256 byte values. The product stays within int up to an i of
  // 271181, so a much longer text needs a wider type.
  for (int i = 0; i < 200000; ++i) big += static_cast<char>((i * 7919) & 0xFF);
  dir.write("big", big);
  const std::string path = dir.path("big");
  // The file form starts from all ones and inverts the result itself; the buffer form does
  // neither.
  EXPECT_EQ(crc32OfFile(path.c_str()), ~crc32OfBuffer(big.data(), big.size(), 0xFFFFFFFFu));
  EXPECT_EQ(crc16OfFile(path.c_str()), crc16OfBuffer(big.data(), big.size(), 0));
  EXPECT_EQ(rotSum16OfFile(path.c_str()), rotSum16OfBuffer(big.data(), big.size()));
  uint32_t count = 0;
  EXPECT_EQ(byteSum32OfFile(path.c_str(), &count), byteSum32OfBuffer(big.data(), big.size()));
  EXPECT_EQ(count, big.size());
}

TEST(VeldraTokenTable, SortedTableUsesExactNames) {
  // The row with a null name ends the table and is not counted.
  static const CfgTokenRow rows[] = {{"address", 4}, {"echoarea", 1}, {"tearline", 7}, {nullptr, 0}};
  CfgTokenTable table;
  testing::internal::CaptureStderr();
  initTokenTable(&table, rows);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(table.count, 3);
  EXPECT_EQ(table.sorted, 1);
  EXPECT_EQ(lookupToken(&table, "address"), 4);
  EXPECT_EQ(lookupToken(&table, "tearline"), 7);
  EXPECT_EQ(lookupToken(&table, "TearLine"), -1);
  EXPECT_EQ(lookupToken(&table, "zzz"), -1);
}

TEST(VeldraTokenTable, UnsortedTableWarnsAndStillFindsEveryRow) {
  // "a" is the first row that sorts below the one before it, so the warning names it.
  static const CfgTokenRow rows[] = {{"b", 1}, {"a", 2}, {"c", 3}, {nullptr, 0}};
  CfgTokenTable table;
  testing::internal::CaptureStderr();
  initTokenTable(&table, rows);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: Token array is not bsearchable. This will result in a performance\n"
            "penalty. The offending token is: a\n");
  EXPECT_EQ(table.sorted, 0);
  EXPECT_EQ(lookupToken(&table, "a"), 2);
  EXPECT_EQ(lookupToken(&table, "b"), 1);
  EXPECT_EQ(lookupToken(&table, "c"), 3);

  static const CfgTokenRow empty[] = {{nullptr, 0}};
  initTokenTable(&table, empty);
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(lookupToken(&table, "a"), -1);
}

TEST(VeldraSamePath, RelativeAndAbsoluteNamesOfOneFile) {
  TempDir dir;
  dir.write("Main.cfg", "x");
  dir.write("main.cfg", "y");
  // Declared after dir and so destroyed before it, while the directory still exists.
  CwdGuard cwd(dir.path());
  EXPECT_EQ(samePath("Main.cfg", dir.path("Main.cfg").c_str()), 0);
  EXPECT_EQ(samePath("./Main.cfg", "Main.cfg"), 0);
  // Two files whose names differ only in case are two files here.
  EXPECT_NE(samePath("Main.cfg", "main.cfg"), 0);
  // Names that do not resolve fall back to the names ignoring case.
  EXPECT_EQ(samePath("Gone.cfg", "gone.CFG"), 0);
  EXPECT_NE(samePath("gone1", "gone2"), 0);
  // Two null names count as equal, a null and a real name do not.
  EXPECT_EQ(samePath(nullptr, nullptr), 0);
  EXPECT_NE(samePath(nullptr, "a"), 0);
}

}  // namespace
