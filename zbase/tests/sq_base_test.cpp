// Squish base files: creating, opening, header checks, removal, the two locks, the
// limits, the high-water mark and the index operations.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "zbase/sq_help.h"
#include "zbase/tests/sq_check.h"

namespace {

using SquishBase = SquishTest;

// Reads the 80-byte name field straight from the .sqd, bytes 24 to 103, just before the
// first-frame offset at 104. The buffer has one zero byte more, so a name that fills the field
// still ends. A failed open or a short read gives an empty string.
std::string baseName(const std::string &base) {
  char name[81] = {};
  int fd = ::open((base + ".sqd").c_str(), O_RDONLY);
  if (fd < 0 || ::pread(fd, name, 80, 24) != 80) name[0] = '\0';
  if (fd >= 0) ::close(fd);
  return name;
}

TEST_F(SquishBase, CreatesMissingBaseWithItsDirectories) {
  base = dir + "/deeper/still/area";
  EXPECT_EQ(openBase(AREAMODE_EXISTING), nullptr);
  EXPECT_EQ(zbapiLastError, ZB_ERR_NOTFOUND);
  // The type argument carries the echo flag beside the base type. The open splits them: type comes
  // back as the bare AREATYPE_SQUISH and the flag as echo = 1.
  AreaHandle *area = openBase(AREAMODE_CREATE_IF_MISSING, AREATYPE_SQUISH | AREATYPE_ECHO);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->type, AREATYPE_SQUISH);
  EXPECT_EQ(area->echo, 1);
  EXPECT_EQ(area->headerSize, 238);
  EXPECT_EQ(area->count, 0u);
  EXPECT_EQ(area->ops->NextFreeUid(area), 1u);
  EXPECT_EQ(area->ops->ShutArea(area), 0);
  // An empty base is its header alone: 256 bytes of .sqd, an index without records, and the end of
  // the frame area, kept at byte 120, equal to 256, where the first frame will start.
  EXPECT_EQ(sizeOfFile(base + ".sqd"), 256u);
  EXPECT_EQ(sizeOfFile(base + ".sqi"), 0u);
  EXPECT_EQ(fileU32(base + ".sqd", 120), 256u);
  EXPECT_EQ(baseName(base), base);
  EXPECT_TRUE(AreaOfTypeExists(AREATYPE_SQUISH, base.c_str()));
  // A DOS drive letter names the one emulated drive.
  area = OpenAreaOfType(("C:" + base).c_str(), AREAMODE_EXISTING, AREATYPE_SQUISH);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

TEST_F(SquishBase, CreateModeRefusesAnExistingBase) {
  AreaHandle *area = openBase(AREAMODE_CREATE);
  ASSERT_NE(area, nullptr);
  ASSERT_NE(writeNew(area, "keep me"), 0u);
  ASSERT_EQ(area->ops->ShutArea(area), 0);
  // A refused create reports ZB_ERR_NOTFOUND although the base is there. The reopen below reads
  // the message back, which shows that the refusal neither emptied nor replaced the files.
  EXPECT_EQ(openBase(AREAMODE_CREATE), nullptr);
  EXPECT_EQ(zbapiLastError, ZB_ERR_NOTFOUND);
  area = openBase(AREAMODE_EXISTING);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->count, 1u);
  EXPECT_EQ(readText(area, 1), "keep me");
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

TEST_F(SquishBase, RefusesBadNamesAndModes) {
  EXPECT_EQ(OpenAreaOfType(std::string(116, 'a').c_str(), AREAMODE_CREATE, AREATYPE_SQUISH), nullptr);
  EXPECT_EQ(zbapiLastError, ZB_ERR_BADNAME);
  EXPECT_EQ(SquishAttachArea(nullptr, AREAMODE_CREATE, AREATYPE_SQUISH), nullptr);
  EXPECT_EQ(zbapiLastError, ZB_ERR_BADARG);
  EXPECT_EQ(openBase(7), nullptr);
  EXPECT_EQ(zbapiLastError, ZB_ERR_NOTFOUND);
  EXPECT_EQ(DeleteAreaOfType(std::string(116, 'a').c_str(), AREATYPE_SQUISH), 0);
}

// Each case breaks one rule of the header; the open must refuse it with error 2.
TEST_F(SquishBase, RefusesInconsistentHeaders) {
  struct Patch {
    uint64_t at;
    uint32_t value;
    int width;
  };
  // The patches of one case are applied together so that fields which must agree still do. The
  // case of 1,000,001 messages raises count and highest alike and the next unique id to 1,000,002;
  // with the count alone, its mismatch with highest would be reason enough to refuse.
  struct Case {
    const char *what;
    std::vector<Patch> patches;
  } cases[] = {
      {"5 messages, highest 6", {{8, 6, 4}}},
      {"more than 1,000,000 messages", {{4, 1000001, 4}, {8, 1000001, 4}, {20, 1000002, 4}}},
      {"header length 255", {{0, 255, 2}}},
      {"header length 1024", {{0, 1024, 2}}},
      {"first frame beyond the end", {{104, 100000, 4}}},
      {"last free frame beyond the end", {{116, 100000, 4}}},
      {"end of frame area 0", {{120, 0, 4}}},
      {"highest above the next unique id", {{20, 3, 4}}},
  };
  AreaHandle *area = openBase(AREAMODE_CREATE);
  ASSERT_NE(area, nullptr);
  for (int i = 0; i < 5; ++i) ASSERT_NE(writeNew(area, "m"), 0u);
  ASSERT_EQ(area->ops->ShutArea(area), 0);
  const std::string sqd = base + ".sqd";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Patch> undo;
    for (const Patch &p : c.patches) {
      uint32_t old = fileU32(sqd, p.at);
      // fileU32 brings four bytes, but a 2-byte field owns just the low half of them; the upper
      // half belongs to what follows it in the header, so it is masked off.
      undo.push_back({p.at, p.width == 2 ? old & 0xFFFF : old, p.width});
      p.width == 2 ? patchU16(sqd, p.at, static_cast<uint16_t>(p.value)) : patchU32(sqd, p.at, p.value);
    }
    EXPECT_EQ(openBase(AREAMODE_EXISTING), nullptr) << c.what;
    EXPECT_EQ(zbapiLastError, ZB_ERR_BADFILE) << c.what;
    // Create-if-missing has to treat the broken base as present. Were it to make a new one here,
    // the undo patches would land in an empty base and the final count of 5 would fail.
    EXPECT_EQ(openBase(AREAMODE_CREATE_IF_MISSING), nullptr) << c.what;
    for (const Patch &p : undo)
      p.width == 2 ? patchU16(sqd, p.at, static_cast<uint16_t>(p.value)) : patchU32(sqd, p.at, p.value);
  }
  area = openBase(AREAMODE_EXISTING);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->count, 5u);
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

TEST_F(SquishBase, RemoveDeletesEveryFileOfTheBase) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(area->ops->ShutArea(area), 0);
  for (const char *ext : {".sql", ".lck"}) ::close(::open((base + ext).c_str(), O_CREAT | O_WRONLY, 0600));
  EXPECT_EQ(DeleteAreaOfType(base.c_str(), AREATYPE_SQUISH), 1);
  for (const char *ext : {".sqd", ".sqi", ".sql", ".lck"}) EXPECT_FALSE(std::filesystem::exists(base + ext)) << ext;
  EXPECT_FALSE(AreaOfTypeExists(AREATYPE_SQUISH, base.c_str()));
  EXPECT_EQ(DeleteAreaOfType(base.c_str(), AREATYPE_SQUISH), 0);
}

TEST_F(SquishBase, ExclusiveAccessAndLockBaseCountTheirHolders) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  SquishAreaData *d = sqData(area);
  // Exclusive access does not nest. Leaving it unheld and taking it twice both return 0, with
  // different errors, and the refused second take leaves fileLockLevel at 1, so a single leave
  // brings it to 0.
  EXPECT_EQ(_SquishLeaveExclusive(area), 0);
  EXPECT_EQ(zbapiLastError, ZB_ERR_NEEDLOCK);
  ASSERT_EQ(_SquishGainExclusive(area), 1);
  EXPECT_EQ(_SquishGainExclusive(area), 0);
  EXPECT_EQ(zbapiLastError, ZB_ERR_INUSE);
  EXPECT_EQ(d->fileLockLevel, 1);
  EXPECT_EQ(_SquishLeaveExclusive(area), 1);
  EXPECT_EQ(d->fileLockLevel, 0);

  EXPECT_EQ(area->ops->UnlockBase(area), -1);
  EXPECT_EQ(zbapiLastError, ZB_ERR_NEEDLOCK);
  // LockBase does nest: two calls raise lockBaseLevel to 2 over a single file lock, and the write
  // made meanwhile leaves that lock level as it found it.
  ASSERT_EQ(area->ops->LockBase(area), 0);
  ASSERT_EQ(area->ops->LockBase(area), 0);
  EXPECT_EQ(d->lockBaseLevel, 2);
  EXPECT_EQ(d->fileLockLevel, 1);
  ASSERT_NE(writeNew(area, "under lock"), 0u);
  EXPECT_EQ(d->fileLockLevel, 1);
  EXPECT_EQ(area->ops->UnlockBase(area), 0);
  // After the inner unlock the index is still held in memory. The outer unlock brings both levels
  // to 0 and writes the index out, so the file size is tested after that one.
  EXPECT_EQ(d->index->bufferLevel, 1);
  EXPECT_EQ(area->ops->UnlockBase(area), 0);
  EXPECT_EQ(d->fileLockLevel, 0);
  EXPECT_EQ(d->index->bufferLevel, 0);
  // The index written back holds exactly the message.
  EXPECT_EQ(sizeOfFile(base + ".sqi"), 12u);
  ASSERT_EQ(area->ops->LockBase(area), 0);
  // Closing a locked area forces the lock down and writes the index.
  ASSERT_NE(writeNew(area, "second"), 0u);
  EXPECT_EQ(area->ops->ShutArea(area), 0);
  area = openBase(AREAMODE_EXISTING);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->count, 2u);
  EXPECT_EQ(readText(area, 2), "second");
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

TEST_F(SquishBase, LimitsAndHighWaterAreKeptInTheHeader) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  for (int i = 0; i < 4; ++i) ASSERT_NE(writeNew(area, "m"), 0u);
  EXPECT_EQ(SquishSetLimits(area, 100, 2, 30), 1);
  // StoreHighWater takes a message number, so 5 is refused with four messages there. What it keeps
  // is the unique id of the message; in this fresh base message 3 has id 3, found at header byte
  // 16 after the close.
  EXPECT_EQ(area->ops->StoreHighWater(area, 5), -1);
  EXPECT_EQ(zbapiLastError, ZB_ERR_NOTFOUND);
  ASSERT_EQ(area->ops->StoreHighWater(area, 3), 0);
  EXPECT_EQ(area->highWater, area->ops->UidOfNumber(area, 3));
  EXPECT_EQ(area->ops->FetchHighWater(area), 3u);
  EXPECT_EQ(area->ops->ShutArea(area), 0);
  EXPECT_EQ(fileU32(base + ".sqd", 16), 3u);
  EXPECT_EQ(fileU32(base + ".sqd", 124), 100u);
  EXPECT_EQ(fileU32(base + ".sqd", 12), 2u);

  area = openBase(AREAMODE_EXISTING);
  ASSERT_NE(area, nullptr);
  uint32_t maxMsgs = 0, skip = 0, keep = 0;
  SquishGetLimits(area, &maxMsgs, &skip, &keep);
  EXPECT_EQ(maxMsgs, 100u);
  EXPECT_EQ(skip, 2u);
  EXPECT_EQ(keep, 30u);
  // A limit given as -1 stays as it is: the maximum remains 100 while keep goes from 30 to 7.
  // SquishGetLimits takes null for a value the caller does not want.
  EXPECT_EQ(SquishSetLimits(area, -1, -1, 7), 1);
  SquishGetLimits(area, &maxMsgs, nullptr, &keep);
  EXPECT_EQ(maxMsgs, 100u);
  EXPECT_EQ(keep, 7u);
  ASSERT_EQ(area->ops->StoreHighWater(area, 0), 0);
  EXPECT_EQ(area->highWater, 0u);
  EXPECT_EQ(area->ops->FetchHighWater(area), 0u);
  EXPECT_EQ(area->ops->ShutArea(area), 0);
  // The base name written at creation survives the header rewrites.
  EXPECT_EQ(baseName(base), base);
}

TEST_F(SquishBase, UnbufferedRemovalShiftsRecordsAndBlanksTheLast) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  for (int i = 0; i < 5; ++i) ASSERT_NE(writeNew(area, "m"), 0u);
  ASSERT_EQ(area->ops->ShutArea(area), 0);
  const std::string sqi = base + ".sqi";
  truncateFile(sqi, 60);  // drop the room kept ahead
  // Record n starts at (n - 1) * 12 with its unique id four bytes in, so the ids of messages 4 and
  // 5 sit at bytes 40 and 52. They are noted now to be found one record lower after the removal.
  const uint32_t uid4 = fileU32(sqi, 3 * 12 + 4), uid5 = fileU32(sqi, 4 * 12 + 4);
  area = openBase(AREAMODE_EXISTING);
  ASSERT_NE(area, nullptr);
  // No LockBase is held, so the erase works on the .sqi itself: records 4 and 5 move down to bytes
  // 24 and 36, and the vacated fifth gets offset 0 and all ones in its other two fields. The file
  // keeps its 60 bytes; the count of 4 tells where the used records end.
  ASSERT_EQ(area->ops->EraseMsg(area, 3), 0);
  EXPECT_EQ(sizeOfFile(sqi), 60u);
  EXPECT_EQ(fileU32(sqi, 2 * 12 + 4), uid4);
  EXPECT_EQ(fileU32(sqi, 3 * 12 + 4), uid5);
  EXPECT_EQ(fileU32(sqi, 4 * 12 + 0), 0u);
  EXPECT_EQ(fileU32(sqi, 4 * 12 + 4), 0xFFFFFFFFu);
  EXPECT_EQ(fileU32(sqi, 4 * 12 + 8), 0xFFFFFFFFu);
  EXPECT_EQ(area->count, 4u);
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

TEST_F(SquishBase, BufferedIndexTakesOnlyTheNextRecord) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_NE(writeNew(area, "m"), 0u);
  SquishIndex *hix = sqData(area)->index;
  ASSERT_EQ(area->ops->LockBase(area), 0);
  SquishIndexRecord rec = {0, 99, 0};
  // With three messages the next record is 4. A put at 5 would leave a hole and is refused, and so
  // is a get at 4, which is not filled yet. The size stays 3 * 12 = 36, so the refused put has not
  // grown the index.
  EXPECT_EQ(SidxPut(hix, area->count + 2, &rec), 0);
  EXPECT_EQ(SidxGet(hix, area->count + 1, &rec), 0);
  EXPECT_EQ(_SquishIndexSize(hix), 36u);
  EXPECT_EQ(area->ops->UnlockBase(area), 0);
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

// Unique ids 10, 20, 30: exact, next above and last below.
TEST_F(SquishBase, NumberOfUidSearchesTheIndex) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->ops->NumberOfUid(area, 5, 1), 0u);  // empty base: no such message
  EXPECT_EQ(area->ops->NumberOfUid(area, 5, 2), 0u);
  EXPECT_EQ(area->ops->NumberOfUid(area, 5, 0), 0u);
  for (int i = 0; i < 3; ++i) ASSERT_NE(writeNew(area, "m"), 0u);
  ASSERT_EQ(area->ops->ShutArea(area), 0);
  for (uint32_t n = 0; n < 3; ++n) {
    patchU32(base + ".sqi", n * 12 + 4, (n + 1) * 10);
    // The id is stored twice and both copies must agree: in the index record, and 214 bytes into
    // the message header that follows the 28-byte frame header. For n = 1 the index copy is at
    // byte 16 and both become 20.
    patchU32(base + ".sqd", fileU32(base + ".sqi", n * 12) + 28 + 214, (n + 1) * 10);
  }
  patchU32(base + ".sqd", 20, 31);
  area = openBase(AREAMODE_EXISTING);
  ASSERT_NE(area, nullptr);
  // Mode 0 wants the exact id, 1 the nearest at or above, 2 the nearest at or below. For 25 that
  // gives 0, message 3 (id 30) and message 2 (id 20). Beyond the highest id, 35 in mode 1 settles
  // for the last message; 5 in mode 2 has nothing below it; id 0 gives 0 even in mode 1.
  struct Case {
    uint32_t uid;
    int mode;
    uint32_t number;
  } cases[] = {{20, 0, 2}, {20, 1, 2}, {20, 2, 2}, {25, 0, 0}, {25, 1, 3}, {25, 2, 2},
               {35, 1, 3}, {35, 2, 3}, {5, 2, 0},  {5, 1, 1},  {0, 1, 0}};
  for (const Case &c : cases) {
    zbapiLastError = 0;
    EXPECT_EQ(area->ops->NumberOfUid(area, c.uid, c.mode), c.number) << c.uid << " mode " << c.mode;
    if (c.number == 0 && c.mode == 0) {
      EXPECT_EQ(zbapiLastError, ZB_ERR_NOTFOUND);
    }
  }
  EXPECT_EQ(area->ops->UidOfNumber(area, 0), 0u);
  EXPECT_EQ(area->ops->UidOfNumber(area, 2), 20u);
  EXPECT_EQ(area->ops->UidOfNumber(area, 4), 0u);
  EXPECT_EQ(zbapiLastError, ZB_ERR_NOTFOUND);
  EXPECT_EQ(area->ops->RecipientHash(area, 1), MsgNameHash("Recipient"));
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

// Outside LockBase the search reads the records it looks at from the file: on any
// index, in order or not, it gives what the search over the loaded index gives, it
// sees what another handle added meanwhile, and it leaves the .sqi as the end of
// LockBase does, cut to the count.
TEST_F(SquishBase, NumberOfUidFromTheFileAgreesWithTheLoadedIndex) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  for (int i = 0; i < 7; ++i) ASSERT_NE(writeNew(area, "m"), 0u);
  ASSERT_EQ(area->ops->ShutArea(area), 0);
  // With ids out of order the answer depends on which records a search looks at, so the two
  // searches are held to the same steps and not merely to the same sorted result.
  const uint32_t uids[] = {10, 40, 20, 30, 70, 50, 60};
  for (uint32_t n = 0; n < 7; ++n) {
    patchU32(base + ".sqi", n * 12 + 4, uids[n]);
    patchU32(base + ".sqd", fileU32(base + ".sqi", n * 12) + 28 + 214, uids[n]);
  }
  patchU32(base + ".sqd", 20, 71);
  checkAtEnd = false;  // the checker wants ascending unique ids
  area = openBase(AREAMODE_EXISTING);
  ASSERT_NE(area, nullptr);
  for (uint32_t uid = 1; uid <= 75; ++uid) {
    for (int mode = 0; mode <= 2; ++mode) {
      zbapiLastError = 0;
      const uint32_t fromFile = area->ops->NumberOfUid(area, uid, mode);
      // The error is copied before LockBase and the reset below can change it. The unlock that
      // ends the round drops the loaded index, so the next round asks the file again.
      const uint16_t error = zbapiLastError;
      ASSERT_EQ(area->ops->LockBase(area), 0);
      zbapiLastError = 0;
      EXPECT_EQ(area->ops->NumberOfUid(area, uid, mode), fromFile) << uid << " mode " << mode;
      EXPECT_EQ(zbapiLastError, error) << uid << " mode " << mode;
      ASSERT_EQ(area->ops->UnlockBase(area), 0);
    }
  }
  AreaHandle *other = openBase(AREAMODE_EXISTING);
  ASSERT_NE(other, nullptr);
  // This message gets number 8 and the next free id, 71. The first handle was opened with seven
  // messages, so finding it there later shows that the count is read anew.
  ASSERT_EQ(writeNew(other, "from the other handle"), 8u);
  ASSERT_EQ(other->ops->ShutArea(other), 0);
  // Room ahead, as a writer keeps it: blank records past the count.
  for (uint32_t n = 8; n < 20; ++n) {
    patchU32(base + ".sqi", n * 12, 0);
    patchU32(base + ".sqi", n * 12 + 4, 0xFFFFFFFFu);
    patchU32(base + ".sqi", n * 12 + 8, 0xFFFFFFFFu);
  }
  // The .sqi now holds 20 records, 240 bytes. Blank ids are 0xFFFFFFFF, so a search running past
  // the count would find a blank record for id 1000; kept to eight records, it settles for the
  // last one. The size test below then sees the file cut to 96 bytes.
  EXPECT_EQ(area->ops->NumberOfUid(area, 1000, 1), 8u) << "the records past the count are not searched";
  EXPECT_EQ(area->count, 8u);
  EXPECT_EQ(area->ops->NumberOfUid(area, 71, 0), 8u);
  EXPECT_EQ(sizeOfFile(base + ".sqi"), 8u * 12);
  EXPECT_EQ(readText(area, 8), "from the other handle");
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

TEST_F(SquishBase, StaleHandlesAreRefused) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  // The table is copied by value so that the calls after ShutArea need not reach it through the
  // closed handle.
  const AreaOps ops = *area->ops;
  ASSERT_EQ(ops.ShutArea(area), 0);
  EXPECT_EQ(ops.ShutArea(area), -1);
  EXPECT_EQ(zbapiLastError, ZB_ERR_BADHANDLE);
  EXPECT_EQ(ops.NextFreeUid(area), 0u);
  EXPECT_EQ(ops.AccessMsg(area, MSGMODE_READ, 1), nullptr);
  EXPECT_EQ(zbapiLastError, ZB_ERR_BADHANDLE);
}

TEST_F(SquishBase, ShutdownClosesEveryOpenArea) {
  AreaHandle *one = openBase();
  ASSERT_NE(one, nullptr);
  ASSERT_NE(writeNew(one, "x"), 0u);
  MsgHandle *open = one->ops->AccessMsg(one, MSGMODE_READ, 1);
  ASSERT_NE(open, nullptr);
  // The first area is left busy, with a message open and the base lock held, so shutdown has to
  // undo both by itself.
  ASSERT_EQ(one->ops->LockBase(one), 0);
  const std::string other = dir + "/other";
  AreaHandle *two = OpenAreaOfType(other.c_str(), AREAMODE_CREATE, AREATYPE_SQUISH);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(ZbapiShutdown(), 0);
  EXPECT_TRUE(BadAreaHandle(one));
  EXPECT_TRUE(BadAreaHandle(two));
  EXPECT_TRUE(BadMsgHandle(open));
  // TearDown checks the base at the fixture's own path, so the second one is checked here.
  EXPECT_EQ(checkSquishBase(other), "");
}

}  // namespace
