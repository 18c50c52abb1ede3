// Damaged Squish bases: each damage is reported with its error code, never a crash,
// a hang or a read outside the files.
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "ferronlib/locking.h"
#include "zbase/sq_help.h"
#include "zbase/tests/sq_check.h"

namespace {

using SquishDamage = SquishTest;

// Where the three messages' frames start and where the frame area ends, taken from the sound base
// so that a damage function can aim at one field.
struct Frames {
  std::string sqd, sqi;
  uint32_t f1, f2, f3, end;
};

// What a damaged base gives for one operation.
enum class Op { Open, Read2, Read3, Erase2, LockBase, WriteBig, WriteNew };

// The damage is done to a closed base, then op runs on it; error is the code it must leave in
// zbapiLastError.
struct Case {
  const char *what;
  std::function<void(const Frames &)> damage;
  Op op;
  uint16_t error;
};

// Gives 0 when the operation works, -1 when it fails and -2 when the base would not even open for
// it. An opened area is handed back through area, still open, for the caller to close.
int runOp(SquishTest *t, AreaHandle **area, Op op, const std::string &base) {
  *area = OpenAreaOfType(base.c_str(), AREAMODE_EXISTING, AREATYPE_SQUISH);
  if (op == Op::Open) return *area ? 0 : -1;
  if (!*area) return -2;
  AreaHandle *a = *area;
  switch (op) {
    case Op::Read2:
    case Op::Read3: {
      MsgHandle *msg = a->ops->AccessMsg(a, MSGMODE_READ, op == Op::Read2 ? 2 : 3);
      if (!msg) return -1;
      char buf[64];
      int32_t got = a->ops->FetchMsg(msg, nullptr, 0, sizeof buf, buf, 0, nullptr);
      a->ops->ReleaseMsg(msg);
      return got < 0 ? -1 : 0;
    }
    case Op::Erase2:
      return a->ops->EraseMsg(a, 2);
    case Op::LockBase:
      return a->ops->LockBase(a);
    case Op::WriteBig:
      // 5000 bytes fit none of the small frames here, so the search for room has to go through the
      // whole free chain, where the loop waits. The one-byte text of WriteNew would fit the first
      // free frame.
      return t->writeNew(a, std::string(5000, 'w')) ? 0 : -1;
    case Op::WriteNew:
      return t->writeNew(a, "w") ? 0 : -1;
    case Op::Open:
      break;
  }
  return 0;
}

TEST_F(SquishDamage, ReportsEachDamage) {
  // Some cases leave the base damaged, and a case that stops early would leave it behind for
  // TearDown to check.
  checkAtEnd = false;
  const std::vector<Case> cases = {
      {"sqd shorter than its header", [](const Frames &f) { truncateFile(f.sqd, 100); }, Op::Open, ZB_ERR_BADFILE},
      {"sqd cut inside the last frame", [](const Frames &f) { truncateFile(f.sqd, f.f3 + 40); }, Op::Read3,
       ZB_ERR_BADFILE},
      {"sqd cut to its header", [](const Frames &f) { truncateFile(f.sqd, 256); }, Op::Read2, ZB_ERR_BADFILE},
      {"index names a frame past the data", [](const Frames &f) { patchU32(f.sqi, 12, f.end + 4096); }, Op::Read2,
       ZB_ERR_BADFILE},
      {"index names a frame past the data (erase)", [](const Frames &f) { patchU32(f.sqi, 12, f.end + 4096); },
       Op::Erase2, ZB_ERR_BADFILE},
      {"header counts more than the index holds", [](const Frames &f) { truncateFile(f.sqi, 12); }, Op::LockBase,
       ZB_ERR_BADFILE},
      {"index cut short", [](const Frames &f) { truncateFile(f.sqi, 12); }, Op::Read3, ZB_ERR_BADFILE},
      {"index record inside the header", [](const Frames &f) { patchU32(f.sqi, 12, 100); }, Op::Read2, ZB_ERR_BADARG},
      {"next link past the end", [](const Frames &f) { patchU32(f.sqd, f.f2 + 4, f.end + 28); }, Op::Read2,
       ZB_ERR_BADFILE},
      {"previous link past the end", [](const Frames &f) { patchU32(f.sqd, f.f2 + 8, 0xFFFFFF00u); }, Op::Read2,
       ZB_ERR_BADFILE},
      {"frame length past the end", [](const Frames &f) { patchU32(f.sqd, f.f2 + 12, 0x7FFFFFFF); }, Op::Read2,
       ZB_ERR_BADFILE},
      {"message longer than its frame", [](const Frames &f) { patchU32(f.sqd, f.f2 + 16, 100000); }, Op::Read2,
       ZB_ERR_BADFILE},
      {"control longer than the message", [](const Frames &f) { patchU32(f.sqd, f.f2 + 20, 100000); }, Op::Read2,
       ZB_ERR_BADFILE},
      {"frame without its id", [](const Frames &f) { patchU32(f.sqd, f.f2, 0x12345678); }, Op::Read2, ZB_ERR_BADFILE},
      {"free frame in the message index", [](const Frames &f) { patchU16(f.sqd, f.f2 + 24, 1); }, Op::Read2,
       ZB_ERR_BADFRAME},
      {"frame being rewritten", [](const Frames &f) { patchU16(f.sqd, f.f2 + 24, 3); }, Op::Read2, ZB_ERR_INUSE},
      {"unknown frame type", [](const Frames &f) { patchU16(f.sqd, f.f2 + 24, 7); }, Op::Erase2, ZB_ERR_BADFILE},
      {"loop in the free chain",
       [](const Frames &f) {
         // Frames 1 and 2 become a free chain whose second frame points back at the first.
         for (uint32_t at : {f.f1, f.f2}) patchU16(f.sqd, at + 24, 1);
         patchU32(f.sqd, f.f1 + 8, 0);
         patchU32(f.sqd, f.f1 + 4, f.f2);
         patchU32(f.sqd, f.f2 + 8, f.f1);
         // Up to here the two frames form a proper free chain. This link sends the second back to
         // the first, where 0 should end it, so following next links alone would go round for
         // good.
         patchU32(f.sqd, f.f2 + 4, f.f1);
         patchU32(f.sqd, 112, f.f1);
         patchU32(f.sqd, 116, f.f2);
       },
       Op::WriteBig, ZB_ERR_BADFILE},
      {"free chain end disagrees with the header",
       [](const Frames &f) {
         patchU16(f.sqd, f.f1 + 24, 1);
         patchU32(f.sqd, f.f1 + 4, 0);
         patchU32(f.sqd, f.f1 + 8, 0);
         patchU32(f.sqd, 112, f.f1);
         // Frame 1 is a complete chain by itself, with both links 0, but the header names frame 2
         // as the last free one.
         patchU32(f.sqd, 116, f.f2);
       },
       Op::WriteNew, ZB_ERR_BADFILE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    AreaHandle *area = openBase(AREAMODE_CREATE);
    ASSERT_NE(area, nullptr);
    for (const char *t : {"one", "two", "three"}) ASSERT_NE(writeNew(area, t), 0u);
    Frames f{base + ".sqd", base + ".sqi", 0, 0, 0, sqData(area)->foEnd};
    f.f1 = fileU32(f.sqi, 0);
    f.f2 = fileU32(f.sqi, 12);
    f.f3 = fileU32(f.sqi, 24);
    // Closed before the damage is done, so that nothing the area writes on closing can cover it.
    ASSERT_EQ(area->ops->ShutArea(area), 0);
    c.damage(f);
    zbapiLastError = 0;
    EXPECT_NE(runOp(this, &area, c.op, base), 0) << c.what;
    EXPECT_EQ(zbapiLastError, c.error) << c.what;
    // An area that did open must also close without error despite the damage. This comes after the
    // error test, so the close cannot change the code being tested.
    if (area) {
      EXPECT_EQ(area->ops->ShutArea(area), 0) << c.what;
    }
    ASSERT_EQ(DeleteAreaOfType(base.c_str(), AREATYPE_SQUISH), 1);
  }
}

// What a killed writer leaves, and a link back to its own frame: every message reads,
// by number and in order, under LockBase as a tosser takes it; a new message can be
// written; and where the damage is a writer's trace, the base is sound afterwards.
TEST_F(SquishDamage, WhatStillReads) {
  checkAtEnd = false;
  // texts is what must be readable, in order, so its size is also the message count expected once
  // the base is locked. soundAfter says whether the checker must accept the base after one more
  // message has been written.
  struct Reads {
    const char *what;
    std::function<void(const Frames &)> damage;
    std::vector<std::string> texts;
    bool soundAfter;
  };
  const std::vector<Reads> cases = {
      {"next link at the end of the frame area", [](const Frames &f) { patchU32(f.sqd, f.f3 + 4, f.end); },
       {"one", "two", "three"}, true},
      {"a number without a frame at the end",
       [](const Frames &f) {
         // The record AccessMsg adds for a new message, counted in the header.
         patchU32(f.sqi, 36, 0);
         patchU32(f.sqi, 40, 4);
         patchU32(f.sqi, 44, 0xFFFFFFFFu);
         for (uint64_t at : {4, 8}) patchU32(f.sqd, at, 4);
         // Record 4 at byte 36 has no frame, id 4 and a blank hash. With count and highest at 4,
         // the next id must be 5 for the header to stay consistent.
         patchU32(f.sqd, 20, 5);
       },
       {"one", "two", "three"}, true},
      {"a number without a frame in the middle",
       [](const Frames &f) {
         // Message 2's frame is free and out of the chain; its record is a bare number.
         patchU32(f.sqd, f.f1 + 4, f.f3);
         // Frames 1 and 3 now point at each other and frame 2 becomes the sole free frame. The
         // count stays 3, so the header counts one message more than the chain holds until the
         // bare record is dropped.
         patchU32(f.sqd, f.f3 + 8, f.f1);
         patchU16(f.sqd, f.f2 + 24, 1);
         patchU32(f.sqd, f.f2 + 4, 0);
         patchU32(f.sqd, f.f2 + 8, 0);
         patchU32(f.sqd, 112, f.f2);
         patchU32(f.sqd, 116, f.f2);
         patchU32(f.sqi, 12, 0);
         patchU32(f.sqi, 20, 0xFFFFFFFFu);
       },
       {"one", "three"}, true},
      {"next link back to its own frame", [](const Frames &f) { patchU32(f.sqd, f.f2 + 4, f.f2); },
       {"one", "two", "three"}, false},
  };
  for (const Reads &c : cases) {
    SCOPED_TRACE(c.what);
    AreaHandle *area = openBase(AREAMODE_CREATE);
    ASSERT_NE(area, nullptr);
    for (const char *t : {"one", "two", "three"}) ASSERT_NE(writeNew(area, t), 0u);
    Frames f{base + ".sqd", base + ".sqi", fileU32(base + ".sqi", 0), fileU32(base + ".sqi", 12),
             fileU32(base + ".sqi", 24), sqData(area)->foEnd};
    ASSERT_EQ(area->ops->ShutArea(area), 0);
    c.damage(f);
    area = openBase(AREAMODE_EXISTING);
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->ops->LockBase(area), 0);
    std::vector<std::string> byNumber, inOrder;
    for (uint32_t n = 1; n <= area->count; ++n) byNumber.push_back(readText(area, n));
    // Number 0 names no message; the call puts the reading position before the first one. Without
    // it MSGNUM_NEXT would go on from where the reads by number stopped, at the last message.
    area->ops->AccessMsg(area, MSGMODE_READ, 0);
    for (uint32_t n = 1; n <= area->count; ++n) inOrder.push_back(readText(area, MSGNUM_NEXT));
    EXPECT_EQ(byNumber, c.texts);
    EXPECT_EQ(inOrder, c.texts);
    ASSERT_EQ(area->ops->UnlockBase(area), 0);
    const uint32_t added = writeNew(area, "four");
    // The new message follows those that could be read, so bare numbers must be gone from the
    // count by now: with "one" and "three" left it gets number 3.
    EXPECT_EQ(added, c.texts.size() + 1);
    EXPECT_EQ(readText(area, added), "four");
    EXPECT_EQ(area->ops->ShutArea(area), 0);
    if (c.soundAfter) {
      EXPECT_EQ(checkSquishBase(base), "");
    }
    ASSERT_EQ(DeleteAreaOfType(base.c_str(), AREATYPE_SQUISH), 1);
  }
}

// While another process holds the base nothing is put right, and the message whose
// next link ends at the frame area's end still reads.
TEST_F(SquishDamage, LinkAtTheEndReadsWhileTheBaseIsHeld) {
  AreaHandle *area = openBase(AREAMODE_CREATE);
  ASSERT_NE(area, nullptr);
  for (const char *t : {"one", "two"}) ASSERT_NE(writeNew(area, t), 0u);
  const uint32_t f2 = fileU32(base + ".sqi", 12), end = sqData(area)->foEnd;
  ASSERT_EQ(area->ops->ShutArea(area), 0);
  patchU32(base + ".sqd", f2 + 4, end);
  // A second descriptor plays the other process. It locks the first byte of the .sqd, and the area
  // opened next finds the base held.
  int holder = ::open((base + ".sqd").c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(lockRegion(holder, 0, 1), 0);
  area = openBase(AREAMODE_EXISTING);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(readText(area, 1), "one");
  EXPECT_EQ(readText(area, 2), "two");
  // The link is as it was damaged, so both texts were read without a repair.
  EXPECT_EQ(fileU32(base + ".sqd", f2 + 4), end);
  EXPECT_EQ(area->ops->ShutArea(area), 0);
  ::close(holder);
  EXPECT_NE(checkSquishBase(base), "");
  // With the holder gone, opening and closing must be enough to put the link right: checkAtEnd is
  // still true here, so TearDown demands a sound base.
  area = openBase(AREAMODE_EXISTING);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

// A loop in the message chain cannot stop a reader going through every message.
TEST_F(SquishDamage, ChainLoopDoesNotTrapAReader) {
  checkAtEnd = false;
  AreaHandle *area = openBase(AREAMODE_CREATE);
  ASSERT_NE(area, nullptr);
  for (const char *t : {"one", "two", "three"}) ASSERT_NE(writeNew(area, t), 0u);
  const uint32_t f1 = fileU32(base + ".sqi", 0), f3 = fileU32(base + ".sqi", 24);
  ASSERT_EQ(area->ops->ShutArea(area), 0);
  // Both directions are closed into a ring, so the links of neighbouring frames agree and no
  // single pair of them shows the damage.
  patchU32(base + ".sqd", f3 + 4, f1);
  patchU32(base + ".sqd", f1 + 8, f3);
  EXPECT_NE(checkSquishBase(base), "");
  area = openBase(AREAMODE_EXISTING);
  ASSERT_NE(area, nullptr);
  int read = 0;
  // One step more than there are messages. With three, the fourth step must find nothing; a reader
  // that followed the ring would come to message 1 again and count 4.
  for (uint32_t n = 1; n <= area->count + 1; ++n) {
    MsgHandle *msg = area->ops->AccessMsg(area, MSGMODE_READ, MSGNUM_NEXT);
    if (!msg) continue;
    ++read;
    area->ops->ReleaseMsg(msg);
  }
  EXPECT_EQ(read, 3);
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

}  // namespace
