// Nodediff application in memory: arguments, names, commands, the header and the engine.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "nodelist/nodediff.h"
#include "nodelist/tests/lstfixture.h"

namespace {

// Runs the steps of applying a nodediff on strings held in memory: reading the arguments, deriving
// the new list's name, reading commands, parsing the header, judging the result and the engine
// itself. Tables of cases feed a MemorySource through a PieceReader, and what the engine writes
// gathers in a MemorySink. The chunk and block sizes vary, since the results must not depend on
// where the input is cut. The last test joins the steps: it parses the header of the engine's
// output and checks it against the CRC that the engine summed on the way.
TEST(LstDiffArgs, OptionsAnywhereAndNames) {
  struct Case {
    std::vector<const char *> argv;
    bool ok;
    const char *list, *diff;
    bool n, d;
  };
  // Options count only when written exactly: "-nd", "-N" and a lone "-" refuse the whole line.
  // "/n" is no option but a name, so it becomes the list and L.253 the diff. A third name is
  // passed over.
  const Case cases[] = {
      {{"lstpatch", "NODELIST.253", "NODEDIFF.260"}, true, "NODELIST.253", "NODEDIFF.260", false,
       false},
      {{"lstpatch", "-d", "L.253", "-n", "D.260"}, true, "L.253", "D.260", true, true},
      {{"lstpatch", "L.253", "D.260", "third.999", "-n"}, true, "L.253", "D.260", true, false},
      {{"lstpatch", "L.253"}, false, nullptr, nullptr, false, false},
      {{"lstpatch"}, false, nullptr, nullptr, false, false},
      {{"lstpatch", "-nd", "L.253", "D.260"}, false, nullptr, nullptr, false, false},
      {{"lstpatch", "-N", "L.253", "D.260"}, false, nullptr, nullptr, false, false},
      {{"lstpatch", "-", "L.253", "D.260"}, false, nullptr, nullptr, false, false},
      {{"lstpatch", "/n", "L.253"}, true, "/n", "L.253", false, false},
  };
  for (const auto &c : cases) {
    // No closing null pointer is added, so the parser must stay within the count it is given.
    std::vector<char *> argv;
    for (const char *a : c.argv) argv.push_back(const_cast<char *>(a));
    DiffArgs args;
    bool ok = parseDiffArgs(static_cast<int>(argv.size()), argv.data(), &args);
    EXPECT_EQ(ok, c.ok) << c.argv.size();
    // A refused line has no names to compare, and a wrong verdict has already been reported above.
    if (!ok || !c.ok) continue;
    EXPECT_STREQ(args.listName, c.list);
    EXPECT_STREQ(args.diffName, c.diff);
    EXPECT_EQ(args.deleteList, c.n);
    EXPECT_EQ(args.deleteDiff, c.d);
  }
}

// The new name is the list's path with its three digits replaced by those of the diff; the diff's
// own folder plays no part. So /var/fido/nodelist.365 with in/nodediff.007 gives
// /var/fido/nodelist.007 and day 7.
TEST(LstDiffArgs, NewListName) {
  struct Case {
    const char *list, *diff;
    NewNameResult result;
    const char *name;
    int day;
  };
  // Both names must end in a point and three digits, and the list also needs something before the
  // point, so ".253" fails. Equal day numbers mean that the diff cannot lead to a new list.
  const Case cases[] = {
      {"NODELIST.253", "NODEDIFF.260", kNameOk, "NODELIST.260", 260},
      {"/var/fido/nodelist.365", "in/nodediff.007", kNameOk, "/var/fido/nodelist.007", 7},
      {"X.001", "Y.002", kNameOk, "X.002", 2},
      {".253", "NODEDIFF.260", kBadListName, nullptr, 0},
      {"NODELIST.25", "NODEDIFF.260", kBadListName, nullptr, 0},
      {"NODELIST_253", "NODEDIFF.260", kBadListName, nullptr, 0},
      {"NODELIST.2x3", "NODEDIFF.260", kBadListName, nullptr, 0},
      {"NODELIST.253", "NODEDIFF.26", kBadDiffName, nullptr, 0},
      {"NODELIST.253", "NODEDIFF.Z60", kBadDiffName, nullptr, 0},
      {"NODELIST.253", "NODEDIFF.253", kDiffNotApplying, nullptr, 0},
  };
  for (const auto &c : cases) {
    char *name = nullptr;
    // No case expects -1, so a day left unset on success shows up.
    int day = -1;
    EXPECT_EQ(makeNewListName(c.list, c.diff, &name, &day), c.result) << c.list << " " << c.diff;
    if (c.result != kNameOk) continue;
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(day, c.day);
    // On kNameOk the name belongs to the caller, who releases it with free.
    std::free(name);
  }
}

TEST(LstDiffCommands, Reader) {
  struct Case {
    std::string line;
    DiffRead result;
    char op;
    int count;
  };
  // An empty line, a NUL or ^Z in place of a command ends the diff quietly, while a malformed
  // command is illegal. Counts run from 1 to INT_MAX: 2147483647 passes, one more does not. The
  // NUL case gives its length because the literal would otherwise end at its first byte.
  const Case cases[] = {
      {"C12\r\n", kDiffCommand, 'C', 12},
      {"A1\n", kDiffCommand, 'A', 1},
      {"D 5\r\n", kDiffCommand, 'D', 5},
      {"C7 \r\n", kDiffCommand, 'C', 7},
      {"C2147483647\r\n", kDiffCommand, 'C', INT_MAX},
      {"A3", kDiffCommand, 'A', 3},  // the last line without its line end
      {"", kDiffEnd, 0, 0},
      {"\r\nC5\r\n", kDiffEnd, 0, 0},
      {"\nC5\r\n", kDiffEnd, 0, 0},
      {std::string("\0C5\r\n", 5), kDiffEnd, 0, 0},
      {"\x1a", kDiffEnd, 0, 0},
      {"C 0\r\n", kDiffIllegal, 0, 0},
      {"X 5\r\n", kDiffIllegal, 0, 0},
      {"c 5\r\n", kDiffIllegal, 0, 0},
      {"C\r\n", kDiffIllegal, 0, 0},
      {"C5x\r\n", kDiffIllegal, 0, 0},
      {"C-5\r\n", kDiffIllegal, 0, 0},
      {"C2147483648\r\n", kDiffIllegal, 0, 0},
      {"C" + std::string(70, '1') + "\r\n", kDiffIllegal, 0, 0},
  };
  for (const auto &c : cases) {
    // With a block of 16 bytes the command of 70 digits spans several blocks and must still be
    // refused as one line.
    MemorySource mem{c.line.data(), c.line.size(), 0, 2};
    PieceReader reader(memorySource(&mem), 16);
    DiffCommand cmd{0, 0};
    EXPECT_EQ(readDiffCommand(reader, &cmd), c.result) << c.line;
    if (c.result != kDiffCommand) continue;
    EXPECT_EQ(cmd.op, c.op) << c.line;
    EXPECT_EQ(cmd.count, c.count) << c.line;
  }
}

TEST(LstHeader, Parse) {
  struct Case {
    std::string text;
    int result;
    long day;
    bool hasCrc;
    unsigned long crc;
  };
  // The day is the number after "--", and the CRC follows the first colon after it that has a
  // blank before it: in "260 x: 1 : 777" the colon after x is skipped and 777 is taken. Numbers
  // are decimal despite leading zeros, so 00042 is 42. A missing CRC still leaves a valid header,
  // but a missing day or line feed does not.
  const Case cases[] = {
      {";A FidoNet Nodelist for Friday -- Day number 260 : 12345\r\n", 1, 260, true, 12345},
      {";A Nodelist -- Day number 003 :  00042\r\n", 1, 3, true, 42},
      {";A Nodelist -- Day number 260\r\n", 1, 260, false, 0},
      {";A Nodelist -- Day number 260:12345\r\n", 1, 260, false, 0},  // no blank before ":"
      {";A Nodelist -- 260 x: 1 : 777\r\n", 1, 260, true, 777},
      {";A Nodelist -- 260 : x5\r\n", 1, 260, false, 0},
      {";A 12:34 Nodelist -- Day 260 : 5\n", 1, 260, true, 5},
      {";A Nodelist -- Day number\r\n", 0, 0, false, 0},
      {";A Nodelist - Day number 260 : 1\r\n", 0, 0, false, 0},
      {";A Nodelist -- Day number 260 : 12345", 0, 0, false, 0},  // no line feed
      {"", 0, 0, false, 0},
      {"--1\n", 1, 1, false, 0},
  };
  for (const auto &c : cases) {
    // Both headers start zeroed, so their crc fields can be compared below even when the text
    // states none.
    NodelistHeader h{};
    EXPECT_EQ(parseNodelistHeader(c.text.data(), c.text.size(), &h), c.result) << c.text;
    MemorySource mem{c.text.data(), c.text.size(), 0, 3};
    // A block of 8 bytes is shorter than a usual header, so the reader form has to find the same
    // values across several pieces.
    PieceReader reader(memorySource(&mem), 8);
    NodelistHeader hf{};
    EXPECT_EQ(parseNodelistHeader(reader, &hf), c.result) << c.text;
    if (c.result != 1) continue;
    EXPECT_EQ(h.dayNumber, c.day) << c.text;
    EXPECT_EQ(h.hasCrc, c.hasCrc) << c.text;
    if (c.hasCrc) {
      EXPECT_EQ(h.crc, c.crc) << c.text;
    }
    EXPECT_EQ(hf.dayNumber, h.dayNumber);
    EXPECT_EQ(hf.crc, h.crc);
  }
}

TEST(LstHeader, CheckAgainstCrcAndDay) {
  // The fields are the day, whether a CRC is stated, and the CRC. Without one the summed value is
  // ignored, which is why 1 passes below.
  NodelistHeader withCrc{260, true, 4711}, withoutCrc{260, false, 0};
  EXPECT_EQ(checkNewList(1, withCrc, 4711, 260), NewListCheck::Ok);
  EXPECT_EQ(checkNewList(1, withoutCrc, 1, 260), NewListCheck::Ok);
  EXPECT_EQ(checkNewList(0, withCrc, 4711, 260), NewListCheck::NotValid);
  // A failed read (-1) is treated like a header that does not parse (0), even though the other
  // values match.
  EXPECT_EQ(checkNewList(-1, withCrc, 4711, 260), NewListCheck::NotValid);
  EXPECT_EQ(checkNewList(1, withCrc, 4712, 260), NewListCheck::CrcFails);
  EXPECT_EQ(checkNewList(1, withCrc, 4711, 261), NewListCheck::DayMismatch);
}

struct Applied {
  PatchOutcome outcome;
  std::string written;
};

// Applies diff to list with both read in the same chunks and blocks. A limit other than 0 caps
// what the sink takes, which stands for a failing write.
Applied patchInMemory(const std::string &list, const std::string &diff, size_t chunk = 0,
              size_t block = 1 << 16, size_t limit = 0) {
  // Sources and sink are handed over by address, so they must outlive the readers and the writer.
  MemorySource l{list.data(), list.size(), 0, chunk}, d{diff.data(), diff.size(), 0, chunk};
  PieceReader lr(memorySource(&l), block), dr(memorySource(&d), block);
  MemorySink sink{{}, limit};
  Applied a;
  {
    ListWriter w(memorySink(&sink), block);
    a.outcome = applyNodediff(lr, dr, w);
    (void)w.flush();
  }
  // Taken only after the inner scope has flushed and destroyed the writer; earlier, bytes could
  // still be waiting in its buffer.
  a.written = sink.bytes;
  return a;
}

// The stated CRC is not worked out from a body. Applying only needs this line to be the same in
// list and diff.
const char kHead[] = ";A Nodelist -- Day number 253 : 00000\r\n";

TEST(LstApply, CommandsAndFaults) {
  // Four lines count here, the header among them; the closing ^Z is not a line. Hence C9 fails
  // with 4 of 9 and D5 with 4 of 5.
  std::string list = std::string(kHead) + "one\r\ntwo\r\nthree\r\n\x1a";
  struct Case {
    const char *name;
    std::string diff;
    PatchFault fault;
    int done, count;
    std::string written;  // without the closing ^Z
  };
  std::string h = kHead;
  // In the first case C1 copies the header, D1 drops "one", A2 brings two lines from the diff and
  // the last C1 copies "two". "three" is left out, as no command reaches it.
  const Case cases[] = {
      {"copy delete add", h + "C1\r\nD1\r\nA2\r\nnew\r\nnewer\r\nC1\r\n", PatchFault::None, 0, 0,
       h + "new\r\nnewer\r\ntwo\r\n"},
      {"stops at empty line", h + "C2\r\n\r\nC1\r\n", PatchFault::None, 0, 0, h + "one\r\n"},
      {"stops at ^Z", h + "C2\r\n\x1a" "C1\r\n", PatchFault::None, 0, 0, h + "one\r\n"},
      {"ends without ^Z", h + "C4", PatchFault::None, 0, 0, h + "one\r\ntwo\r\nthree\r\n"},
      {"other first line", ";B Nodelist\r\nC4\r\n", PatchFault::NotApplying, 0, 0, ""},
      {"first line longer", h.substr(0, h.size() - 2) + "7\r\nC4\r\n", PatchFault::NotApplying, 0,
       0, ""},
      {"diff without first line", "", PatchFault::ReadError, 0, 0, ""},
      {"illegal", h + "C1\r\nc 1\r\n", PatchFault::IllegalCommand, 0, 0, ""},
      {"copy beyond the end", h + "C9\r\n", PatchFault::CopyFailed, 4, 9, ""},
      {"delete beyond the end", h + "D5\r\n", PatchFault::DeleteFailed, 4, 5, ""},
      {"add beyond the end", h + "A3\r\nx\r\ny\r\n", PatchFault::AddFailed, 2, 3, ""},
  };
  for (const auto &c : cases) {
    for (size_t chunk : {0, 1, 5}) {
      // The first line has 39 bytes, so with a block of 32 it cannot be compared in a single
      // piece.
      Applied a = patchInMemory(list, c.diff, chunk, 32);
      EXPECT_EQ(a.outcome.fault, c.fault) << c.name;
      if (c.fault != PatchFault::None) {
        EXPECT_EQ(a.outcome.done, c.done) << c.name;
        EXPECT_EQ(a.outcome.count, c.count) << c.name;
        continue;
      }
      // The engine adds the closing ^Z itself, also when the diff has none.
      EXPECT_EQ(a.written, c.written + "\x1a") << c.name;
      std::string body = c.written.substr(c.written.find('\n') + 1);
      EXPECT_EQ(a.outcome.crc, lstfix::crcRef(body)) << c.name;
    }
  }
}

// The first line counts for the CRC only once complete, also when it is longer than a piece
// and when it came from the nodediff.
TEST(LstApply, CrcStartsAfterFirstLine) {
  std::string longHead = ";A " + std::string(300, 'x') + " -- Day number 253 : 1\r\n";
  std::string list = longHead + "a\r\nb\r\n";
  Applied copied = patchInMemory(list, longHead + "C3\r\n");
  EXPECT_EQ(copied.outcome.fault, PatchFault::None);
  EXPECT_EQ(copied.outcome.crc, lstfix::crcRef("a\r\nb\r\n"));
  // The same list by another way: D1 drops the header, A1 takes it from the diff and C2 copies the
  // two body lines, so the CRC must equal the one above.
  Applied added = patchInMemory(list, longHead + "D1\r\nA1\r\n" + longHead + "C2\r\n");
  EXPECT_EQ(added.outcome.fault, PatchFault::None);
  EXPECT_EQ(added.written, list + "\x1a");
  EXPECT_EQ(added.outcome.crc, lstfix::crcRef("a\r\nb\r\n"));
}

TEST(LstApply, WriteFailureIsACopyFailure) {
  lstfix::DiffPair pair = lstfix::makeDiff(253, 260, lstfix::makeBody(2000, 1), 2);
  Applied a = patchInMemory(pair.oldList, pair.diff, 0, 4096, 20000);
  // The random script decides whether a copy or an addition meets the limit. A deletion writes
  // nothing and so cannot be the one to fail.
  EXPECT_TRUE(a.outcome.fault == PatchFault::CopyFailed || a.outcome.fault == PatchFault::AddFailed);
}

TEST(LstApply, GeneratedListsOfRealSize) {
  for (unsigned seed : {1u, 2u, 3u}) {
    lstfix::DiffPair pair = lstfix::makeDiff(253, 260, lstfix::makeBody(30000, seed), seed * 11);
    // 4093 does not divide the block size, so the cuts drift through the lines.
    for (size_t chunk : {0, 4093}) {
      Applied a = patchInMemory(pair.oldList, pair.diff, chunk);
      ASSERT_EQ(a.outcome.fault, PatchFault::None) << seed;
      EXPECT_EQ(a.written, pair.newList) << seed;
      NodelistHeader h{};
      ASSERT_EQ(parseNodelistHeader(a.written.data(), a.written.size(), &h), 1);
      // The header's CRC came from the bitwise oracle in makeDiff, so Ok means that the engine's
      // running sum agrees with it.
      EXPECT_EQ(checkNewList(1, h, a.outcome.crc, 260), NewListCheck::Ok);
    }
  }
}

}  // namespace
