// The nodelist CRC-16 and the two halves of the checksum test, on data held in memory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "nodelist/tests/lstfixture.h"
#include "nodelist/nlcheck.h"
#include "nodelist/listcrc.h"

namespace {

uint16_t crcOf(const std::string &s, uint16_t start = 0) {
  uint16_t crc = start;
  crc16Update(&crc, s.data(), s.size());
  return crc;
}

TEST(LstCrc, KnownValues) {
  uint16_t crc = 0xBEEF;
  crc16Init(&crc);
  EXPECT_EQ(crc, 0);
  EXPECT_EQ(crcOf("123456789"), 0x31C3);
  EXPECT_EQ(crcOf(""), 0);
  EXPECT_EQ(crcOf("", 0x1234), 0x1234);  // a length of 0 changes nothing
  EXPECT_EQ(crcOf(std::string(1, '\0')), 0);
  EXPECT_EQ(crcOf("A"), lstfix::crcRef("A"));
}

// Every form must agree with the bitwise oracle for every length around its block
// boundaries, every alignment and any running value, and when fed in parts.
TEST(LstCrc, EveryFormMatchesBitwiseOracle) {
  std::mt19937 rng(7);
  std::string data(5000, '\0');
  for (auto &c : data) c = static_cast<char>(rng());
  const Crc16Form forms[] = {Crc16Form::Table, Crc16Form::Clmul128, Crc16Form::Clmul512};
  for (Crc16Form form : forms) {
    uint16_t probe = 0;
    if (!crc16UpdateVia(form, &probe, "", 0)) continue;  // not on this processor
    for (size_t len : {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 255, 256, 257, 511, 512, 513,
                       767, 768, 1000, 4096, 4097, 4999}) {
      for (size_t off = 0; off < 4 && off + len <= data.size(); ++off) {
        uint16_t start = static_cast<uint16_t>(rng());
        std::string part = data.substr(off, len);
        uint16_t crc = start;
        ASSERT_TRUE(crc16UpdateVia(form, &crc, part.data(), part.size()));
        EXPECT_EQ(crc, lstfix::crcRef(part, start))
            << "form " << static_cast<int>(form) << " len " << len << " off " << off;
      }
    }
  }
  uint16_t split = 0;
  for (size_t pos = 0; pos < data.size();) {
    size_t n = std::min<size_t>(data.size() - pos, 1 + rng() % 1500);
    crc16Update(&split, data.data() + pos, n);
    pos += n;
  }
  EXPECT_EQ(split, lstfix::crcRef(data));
}

// Feeding up to a stop byte gives the CRC of the bytes before its first one, wherever it
// lies against the folding's blocks, and all of them without one.
TEST(LstCrc, UpdateUntilStopsAtTheFirstStopByte) {
  std::mt19937 rng(11);
  std::string data(3000, '\0');
  for (auto &c : data) c = static_cast<char>('a' + rng() % 26);
  for (size_t len : {0, 1, 64, 127, 128, 129, 200, 1000, 2999}) {
    for (size_t stopAt : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{63}, size_t{64}, size_t{65}, size_t{127},
                          size_t{128}, size_t{191}, size_t{200}, size_t{999}, len - 1, len, std::string::npos}) {
      if (len == 0 && stopAt != std::string::npos) continue;
      if (stopAt != std::string::npos && stopAt >= len) continue;
      std::string part = data.substr(0, len);
      if (stopAt != std::string::npos) {
        part[stopAt] = '\x1a';
        if (stopAt + 40 < len) part[stopAt + 40] = '\x1a';  // only the first counts
      }
      uint16_t start = static_cast<uint16_t>(rng());
      uint16_t crc = start;
      size_t fed = crc16UpdateUntil(&crc, part.data(), part.size(), 0x1A);
      size_t want = stopAt == std::string::npos ? len : stopAt;
      EXPECT_EQ(fed, want) << "len " << len << " stop " << stopAt;
      EXPECT_EQ(crc, lstfix::crcRef(part.substr(0, want), start)) << "len " << len << " stop " << stopAt;
    }
  }
}

struct HeaderCrcCase {
  const char *name;
  std::string text;
  int result;
  unsigned long crc;
};

TEST(LstCrc, HeaderChecksumScan) {
  const HeaderCrcCase cases[] = {
      {"usual", ";A Nodelist for Friday -- Day number 260 : 12345\r\nbody", 1, 12345},
      {"no blank before colon", ";A Nodelist -- Day number 260:04711\r\n", 1, 4711},
      {"first colon counts", "x: 1 : 2\n", 1, 1},
      {"anything skipped", ";A : day 77x9\n", 1, 77},
      {"no colon", ";A Nodelist -- Day number 260 12345\r\n", 0, 0},
      {"no digit after colon", ";A Nodelist -- Day number 260 : \r\n1\n", 0, 0},
      {"end before line end", ";A Nodelist -- Day number 260 : 12345", 0, 0},
      {"empty file", "", 0, 0},
      {"overflow kept apart", "x : 99999999999999999999999999\n", 1, ULONG_MAX},
  };
  for (const auto &c : cases) {
    MemorySource mem{c.text.data(), c.text.size(), 0, 3};
    PieceReader reader(memorySource(&mem), 5);
    unsigned long crc = 0;
    EXPECT_EQ(scanHeaderCrc(reader, &crc), c.result) << c.name;
    if (c.result == 1) {
      EXPECT_EQ(crc, c.crc) << c.name;
    }
  }
}

TEST(LstCrc, BodyStopsAtFirstEofMark) {
  struct Case {
    std::string body;
    std::string counted;
  };
  std::string longBody(70000, 'n');
  longBody[32767] = '\x1a';  // the last byte of the first block
  const Case cases[] = {
      {"abc\r\ndef\r\n\x1a", "abc\r\ndef\r\n"},
      {"abc\r\n\x1a" "def\r\n\x1a", "abc\r\n"},
      {"no mark at all\r\n", "no mark at all\r\n"},
      {"", ""},
      {longBody, longBody.substr(0, 32767)},
  };
  for (const auto &c : cases) {
    std::string file = "header : 1\r\n" + c.body;
    for (size_t chunk : {0, 1, 7}) {
      MemorySource mem{file.data(), file.size(), 0, chunk};
      PieceReader reader(memorySource(&mem), kListBodyBlock);
      unsigned long stated = 0;
      ASSERT_EQ(scanHeaderCrc(reader, &stated), 1);
      EXPECT_EQ(crcOfListBody(reader), lstfix::crcRef(c.counted)) << c.counted.size();
    }
  }
}

// A file's body summed by position, in parts side by side when it is long, gives the
// CRC up to the first ^Z wherever that lies (in a part, on a seam between parts,
// nowhere) and the bytes the first line takes are left out.
TEST(LstCrc, FileBodyInPartsMatchesTheOracle) {
  TempDir dir;
  std::mt19937 rng(5);
  const std::string header = "header : 1\r\n";
  for (size_t body : {size_t{0}, size_t{100}, size_t{70000}, size_t{(9u << 20) + 12345}}) {
    std::string text(body, '\0');
    for (auto &c : text) c = static_cast<char>('a' + rng() % 26);
    // Around the seams of two, three and four parts.
    std::vector<size_t> marks = {std::string::npos, 0, 40000, body - 1};
    for (size_t parts = 2; parts <= 4; ++parts)
      for (size_t k = 1; k < parts; ++k)
        for (size_t seam = k * (body / parts); size_t at : {seam - 1, seam, seam + 1}) marks.push_back(at);
    for (size_t mark : marks) {
      if (mark != std::string::npos && mark >= body) continue;
      std::string withMark = text;
      if (mark != std::string::npos) withMark[mark] = '\x1a';
      if (mark != std::string::npos && mark + 9 < body) withMark[mark + 9] = '\x1a';
      const std::string path = dir.path("list");
      ASSERT_TRUE(spit(path, header + withMark));
      int fd = ::open(path.c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      // The one-table form (held against the bitwise oracle above) as the reference.
      uint16_t want = 0;
      crc16UpdateBytewise(&want, withMark.data(), mark == std::string::npos ? body : mark);
      EXPECT_EQ(crcOfListBody(fd, header.size()), want) << "body " << body << " mark " << mark;
      ::close(fd);
    }
  }
  int bad = ::open(dir.path().c_str(), O_RDONLY);  // a directory: reading fails
  ASSERT_GE(bad, 0);
  EXPECT_EQ(crcOfListBody(bad, 0), -1);
  ::close(bad);
}

TEST(LstCrc, ReadErrorIsReported) {
  ByteSource failing{nullptr, [](void *, char *, size_t) -> long { return -1; },
                     [](void *) { return 0; }};
  PieceReader reader(failing, 64);
  unsigned long crc = 0;
  EXPECT_EQ(scanHeaderCrc(reader, &crc), -1);
  EXPECT_EQ(crcOfListBody(reader), -1);
}

}  // namespace
