// Squish messages: writing and reading, access modes and positions, frame reuse from
// the free chain, rewriting in place and anew, erasing, and the base limit.
#include <cstring>
#include <string>
#include <vector>

#include "zbase/sq_help.h"
#include "zbase/tests/sq_check.h"

namespace {

using SquishMsgs = SquishTest;

// Takes the frame offset from the open area's index. The record starts zeroed, so a lookup that
// fills nothing in yields 0.
uint32_t frameOf(AreaHandle *area, uint32_t n) {
  SquishIndexRecord rec{};
  SidxGet(sqData(area)->index, n, &rec);
  return rec.ofs;
}

// A failed read marks the test as failed but does not stop it; the caller still gets the frame
// struct, zeroed beforehand.
SquishFrameHeader frameAt(AreaHandle *area, uint32_t offset) {
  SquishFrameHeader f{};
  EXPECT_EQ(_SquishGetFrame(area, offset, &f), 1);
  return f;
}

// The text is 12 bytes long, "Hello\r" and "World\r", and the offsets in the second half are
// counted from that.
TEST_F(SquishMsgs, WritesAndReadsHeaderControlAndText) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  const std::string ctrl = "\x01MSGID: 2:5020/1 12345678\x01PID: test";
  ASSERT_EQ(writeNew(area, "Hello\rWorld\r", ctrl, "Someone Else"), 1u);
  ASSERT_EQ(writeNew(area, "second", "", "Another"), 2u);
  EXPECT_EQ(area->count, 2u);
  EXPECT_EQ(area->highest, 2u);
  EXPECT_EQ(readText(area, 1), "Hello\rWorld\r");
  EXPECT_EQ(readCtrl(area, 1), ctrl);
  EXPECT_EQ(readCtrl(area, 2), "");
  MsgHeader h = readHeader(area, 1);
  EXPECT_STREQ(h.to, "Someone Else");
  EXPECT_STREQ(h.subject, "subject");
  EXPECT_EQ(h.orig.node, 1);
  EXPECT_EQ(h.dest.node, 2);
  EXPECT_EQ(h.uid, 1u);
  EXPECT_TRUE(h.attr & ATTR_UIDVALID);
  EXPECT_EQ(readHeader(area, 2).uid, 2u);
  EXPECT_EQ(area->ops->NextFreeUid(area), 3u);
  EXPECT_EQ(area->ops->RecipientHash(area, 2), MsgNameHash("Another"));
  // A name that fills its field has no terminator, on disk and in the hash.
  const std::string full(36, 'N');
  ASSERT_EQ(writeNew(area, "x", "", full.c_str()), 3u);
  // The length is given because the name takes all 36 bytes of the field; reading it as a C string
  // would run on into what follows.
  EXPECT_EQ(std::string(readHeader(area, 3).to, 36), full);
  EXPECT_EQ(area->ops->RecipientHash(area, 3), MsgNameHash(full.c_str()));

  MsgHandle *msg = area->ops->AccessMsg(area, MSGMODE_READ, 1);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(area->ops->TextSize(msg), 12u);
  EXPECT_EQ(area->ops->CtrlSize(msg), ctrl.size());
  char buf[8];
  // Offset 6 skips "Hello\r". The five bytes read leave the offset at 11, just before the last
  // "\r".
  EXPECT_EQ(area->ops->FetchMsg(msg, nullptr, 6, 5, buf, 0, nullptr), 5);
  EXPECT_EQ(std::string(buf, 5), "World");
  EXPECT_EQ(area->ops->GetReadOffset(msg), 11u);
  // A start past the end reads nothing, and the offset is brought back to the text's length, 12.
  EXPECT_EQ(area->ops->FetchMsg(msg, nullptr, 40, 5, buf, 0, nullptr), 0);
  EXPECT_EQ(area->ops->GetReadOffset(msg), 12u);
  EXPECT_EQ(area->ops->SetReadOffset(msg, 3), 0);
  EXPECT_EQ(area->ops->GetReadOffset(msg), 3u);
  // A short control buffer takes what fits and nothing beyond.
  std::memset(buf, 'z', sizeof buf);
  // The result counts text bytes alone, so it is 0 although four control bytes are copied. The
  // fifth byte of buf keeps its 'z', which shows that the copy stopped at the given size.
  EXPECT_EQ(area->ops->FetchMsg(msg, nullptr, 0, 0, nullptr, 4, buf), 0);
  EXPECT_EQ(std::string(buf, 5), "\x01MSGz");
  EXPECT_EQ(area->ops->ReleaseMsg(msg), 0);
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

// The reader's way: header, control and text first, the total one longer, then the
// closing NUL appended; read back in chunks.
TEST_F(SquishMsgs, AppendedTextReadsBackInChunks) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  std::string text;
  // At least 40000 bytes and the closing NUL take three reads of up to 16383 bytes, so the loop
  // below crosses chunk borders twice before a read returns 0.
  for (int i = 0; text.size() < 40000; ++i) text += "line " + std::to_string(i) + "\r";
  MsgHandle *msg = area->ops->AccessMsg(area, MSGMODE_CREATE, MSGNUM_NEW);
  ASSERT_NE(msg, nullptr);
  MsgHeader h = squishHeader("All");
  const auto size = static_cast<uint32_t>(text.size());
  // The control literal is split because the letters A to D are hex digits and would otherwise be
  // taken into the \x01 escape; joined, it is 5 bytes.
  ASSERT_EQ(area->ops->WriteMsg(msg, 0, &h, text.data(), size, size + 1, 5, "\x01" "ABCD"), 0);
  // The one byte appended is the terminator of the empty literal. Appending passes no header and
  // repeats the same total as the first write.
  ASSERT_EQ(area->ops->WriteMsg(msg, 1, nullptr, "", 1, size + 1, 0, nullptr), 0);
  // Nothing beyond the total is taken.
  ASSERT_EQ(area->ops->WriteMsg(msg, 1, nullptr, "overflow", 8, size + 1, 0, nullptr), 0);
  ASSERT_EQ(area->ops->ReleaseMsg(msg), 0);

  msg = area->ops->AccessMsg(area, MSGMODE_READ, 1);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(area->ops->TextSize(msg), size + 1);
  std::string back;
  std::vector<char> chunk(16383);
  // Each read starts where the last one ended, so the loop depends on FetchMsg moving the read
  // offset.
  for (int32_t got; (got = area->ops->FetchMsg(msg, nullptr, area->ops->GetReadOffset(msg), 16383, chunk.data(), 0,
                                               nullptr)) > 0;)
    back.append(chunk.data(), static_cast<size_t>(got));
  EXPECT_EQ(back, text + std::string(1, '\0'));
  EXPECT_EQ(area->ops->ReleaseMsg(msg), 0);
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

// WriteMsg also changes the caller's header: the empty date text is filled in, and the uid of 77
// gives way to the one the message really has.
TEST_F(SquishMsgs, DateTextAndStampAreBroughtIntoLine) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  MsgHandle *msg = area->ops->AccessMsg(area, MSGMODE_CREATE, MSGNUM_NEW);
  ASSERT_NE(msg, nullptr);
  MsgHeader h = squishHeader("All");
  h.ftsDate[0] = '\0';
  h.uid = 77;
  ASSERT_EQ(area->ops->WriteMsg(msg, 0, &h, "x", 1, 1, 0, nullptr), 0);
  EXPECT_STREQ(h.ftsDate, "14 Mar 23  12:30:00");
  EXPECT_EQ(h.uid, 1u);
  ASSERT_EQ(area->ops->ReleaseMsg(msg), 0);
  EXPECT_STREQ(readHeader(area, 1).ftsDate, "14 Mar 23  12:30:00");
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

// A handle opened for reading refuses writes, and one opened for writing refuses reads. A second
// release of the same handle is reported as a bad handle. The second half follows the area's
// position through relative numbers.
TEST_F(SquishMsgs, AccessModesAndRelativeNumbers) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  for (const char *t : {"one", "two", "three"}) ASSERT_NE(writeNew(area, t), 0u);
  MsgHandle *reader = area->ops->AccessMsg(area, MSGMODE_READ, 2);
  ASSERT_NE(reader, nullptr);
  MsgHeader h = squishHeader("x");
  EXPECT_EQ(area->ops->WriteMsg(reader, 0, &h, "y", 1, 1, 0, nullptr), -1);
  EXPECT_EQ(zbapiLastError, ZB_ERR_DENIED);
  ASSERT_EQ(area->ops->ReleaseMsg(reader), 0);
  MsgHandle *writer = area->ops->AccessMsg(area, MSGMODE_WRITE, 2);
  ASSERT_NE(writer, nullptr);
  char buf[4];
  EXPECT_EQ(area->ops->FetchMsg(writer, nullptr, 0, 4, buf, 0, nullptr), -1);
  EXPECT_EQ(zbapiLastError, ZB_ERR_DENIED);
  EXPECT_EQ(area->ops->TextSize(writer), ZB_BADVALUE);
  ASSERT_EQ(area->ops->ReleaseMsg(writer), 0);
  EXPECT_EQ(area->ops->ReleaseMsg(writer), -1);
  EXPECT_EQ(zbapiLastError, ZB_ERR_BADHANDLE);

  // The position was set by opening message 2. Each relative read below moves it or stays on it,
  // so the order of these lines matters.
  EXPECT_EQ(area->current, 2u);
  EXPECT_EQ(readText(area, MSGNUM_NEXT), "three");
  EXPECT_EQ(readText(area, MSGNUM_PREVIOUS), "two");
  EXPECT_EQ(readText(area, MSGNUM_CURRENT), "two");
  EXPECT_EQ(area->ops->AccessMsg(area, MSGMODE_READ, 4), nullptr);
  EXPECT_EQ(zbapiLastError, ZB_ERR_NOTFOUND);
  // Access to number 0 returns no handle but still moves the position before the first message, so
  // the next MSGNUM_NEXT reads message 1.
  EXPECT_EQ(area->ops->AccessMsg(area, MSGMODE_READ, 0), nullptr);
  EXPECT_EQ(zbapiLastError, ZB_ERR_NOTFOUND);
  EXPECT_EQ(area->current, 0u);
  EXPECT_EQ(readText(area, MSGNUM_NEXT), "one");
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

// The stored length of a message is 238 bytes plus its text, so 62 and 562 characters make 300 and
// 800.
TEST_F(SquishMsgs, FreeFramesAreReusedFirstFit) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  // Message lengths 300 and 800 (238 of header each), a third one keeps them off the end.
  ASSERT_NE(writeNew(area, std::string(62, 'a')), 0u);
  ASSERT_NE(writeNew(area, std::string(562, 'b')), 0u);
  ASSERT_NE(writeNew(area, "keep"), 0u);
  const uint32_t small = frameOf(area, 1), large = frameOf(area, 2);
  ASSERT_EQ(area->ops->EraseMsg(area, 1), 0);
  // Number 1 again: the first erase moved the large message down from 2 to 1. The frames are freed
  // small first, and the free chain keeps that order.
  ASSERT_EQ(area->ops->EraseMsg(area, 1), 0);
  EXPECT_EQ(sqData(area)->foFree, small);
  EXPECT_EQ(sqData(area)->foLastFree, large);
  const uint32_t end = sqData(area)->foEnd;

  // 238 + 262 = 500 passes over the free frame of 300 and takes the one of 800. The frame is not
  // split: its frameLength stays 800 while msgLength becomes 500.
  ASSERT_EQ(writeNew(area, std::string(262, 'c')), 2u);  // needs 500
  EXPECT_EQ(frameOf(area, 2), large);
  EXPECT_EQ(frameAt(area, large).frameLength, 800u);
  EXPECT_EQ(frameAt(area, large).msgLength, 500u);
  EXPECT_EQ(sqData(area)->foFree, small);
  EXPECT_EQ(sqData(area)->foEnd, end);

  // 238 + 662 = 900, but only the frame of 300 is still free, so the message goes to the end of
  // the frame area, which grows by a frame header of 28 bytes and the 900.
  ASSERT_EQ(writeNew(area, std::string(662, 'd')), 3u);  // needs 900: nothing fits
  EXPECT_EQ(frameOf(area, 3), end);
  EXPECT_EQ(sqData(area)->foEnd, end + 28 + 900);
  EXPECT_EQ(readText(area, 2), std::string(262, 'c'));
  EXPECT_EQ(readText(area, 1), "keep");
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

// A message opened for reading and writing keeps its size. The 21 bytes do not fit into the 11 of
// "second text" and are refused before anything changes, while the 6 of "SECOND" replace just the
// start.
TEST_F(SquishMsgs, RewriteInPlaceKeepsWithinTheOldMessage) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  for (const char *t : {"first", "second text", "third"}) ASSERT_NE(writeNew(area, t), 0u);
  MsgHandle *msg = area->ops->AccessMsg(area, MSGMODE_READWRITE, 2);
  ASSERT_NE(msg, nullptr);
  MsgHeader h = readHeader(area, 2);
  EXPECT_EQ(area->ops->WriteMsg(msg, 0, &h, "much longer text here", 21, 21, 0, nullptr), -1);
  EXPECT_EQ(zbapiLastError, ZB_ERR_TOOBIG);
  EXPECT_EQ(readText(area, 2), "second text");

  h.attr |= MSGATTR_RECEIVED;
  ASSERT_EQ(area->ops->WriteMsg(msg, 0, &h, "SECOND", 6, 6, 0, nullptr), 0);
  ASSERT_EQ(area->ops->ReleaseMsg(msg), 0);
  // The text size stays the old one; the new bytes lead it.
  EXPECT_EQ(readText(area, 2), "SECOND text");
  EXPECT_TRUE(readHeader(area, 2).attr & MSGATTR_RECEIVED);
  // The index entry has to follow the header: marking the message received also sets the received
  // bit in its recipient hash.
  EXPECT_EQ(area->ops->RecipientHash(area, 2), MsgNameHash("Recipient") | RECEIVED_HASH_BIT);
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

// Reads under LockBase come from blocks of the data file, and a handle's header from
// its access: what this process writes meanwhile reads back at once all the same.
TEST_F(SquishMsgs, ReadsUnderLockSeeTheirOwnWrites) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  for (const char *t : {"first", "second", "third"}) ASSERT_NE(writeNew(area, t), 0u);
  ASSERT_EQ(area->ops->LockBase(area), 0);
  // Reading all the headers first gives any copy kept under the lock the chance to go stale, so
  // the checks after the writes would notice one that is not updated.
  for (uint32_t n = 1; n <= 3; ++n) EXPECT_FALSE(readHeader(area, n).attr & MSGATTR_RECEIVED);
  MsgHandle *msg = area->ops->AccessMsg(area, MSGMODE_READWRITE, 2);
  ASSERT_NE(msg, nullptr);
  MsgHeader h;
  ASSERT_EQ(area->ops->FetchMsg(msg, &h, 0, 0, nullptr, 0, nullptr), 0);
  h.attr |= MSGATTR_RECEIVED;
  std::strcpy(h.subject, "marked");
  // With no text and a size of 0 only the header is written; the text still reads "second" further
  // down.
  ASSERT_EQ(area->ops->WriteMsg(msg, 0, &h, nullptr, 0, 0, 0, nullptr), 0);
  MsgHeader again;
  // Read through the same handle, which must return the header it has just written and not the one
  // from its access.
  ASSERT_EQ(area->ops->FetchMsg(msg, &again, 0, 0, nullptr, 0, nullptr), 0);
  EXPECT_STREQ(again.subject, "marked");
  // A later write of the handle goes to the file without exclusive access.
  EXPECT_STREQ(readHeader(area, 2).subject, "marked");
  std::strcpy(h.subject, "marked again");
  ASSERT_EQ(area->ops->WriteMsg(msg, 0, &h, nullptr, 0, 0, 0, nullptr), 0);
  EXPECT_STREQ(readHeader(area, 2).subject, "marked again");
  // Puts back the subject that the check after the fourth message expects.
  std::strcpy(h.subject, "marked");
  ASSERT_EQ(area->ops->WriteMsg(msg, 0, &h, nullptr, 0, 0, 0, nullptr), 0);
  ASSERT_EQ(area->ops->ReleaseMsg(msg), 0);
  ASSERT_EQ(writeNew(area, "fourth"), 4u);
  EXPECT_TRUE(readHeader(area, 2).attr & MSGATTR_RECEIVED);
  EXPECT_STREQ(readHeader(area, 2).subject, "marked");
  EXPECT_EQ(readText(area, 2), "second");
  EXPECT_EQ(readText(area, 4), "fourth");
  // Erasing renumbers under the lock as well: "second" becomes message 1, and from there
  // MSGNUM_NEXT leads to "third".
  ASSERT_EQ(area->ops->EraseMsg(area, 1), 0);
  EXPECT_EQ(readText(area, 1), "second");
  EXPECT_EQ(readText(area, MSGNUM_NEXT), "third");
  ASSERT_EQ(area->ops->UnlockBase(area), 0);
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

// MSGMODE_CREATE with an existing number replaces that message. Until the write, other accesses to
// number 2 fail, for reading and for creating alike; afterwards the number and uid are the old
// ones and the neighbours are untouched.
TEST_F(SquishMsgs, WriteAnewKeepsNumberAndUid) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  for (const char *t : {"first", "second", "third"}) ASSERT_NE(writeNew(area, t), 0u);
  const uint32_t uid = area->ops->UidOfNumber(area, 2);
  MsgHandle *msg = area->ops->AccessMsg(area, MSGMODE_CREATE, 2);
  ASSERT_NE(msg, nullptr);
  // Meanwhile the index no longer names its frame.
  EXPECT_EQ(area->ops->AccessMsg(area, MSGMODE_READ, 2), nullptr);
  EXPECT_EQ(area->ops->AccessMsg(area, MSGMODE_CREATE, 2), nullptr);
  EXPECT_EQ(zbapiLastError, ZB_ERR_BADFILE);
  const std::string longer(1000, 'L');
  MsgHeader h = squishHeader("New Recipient");
  ASSERT_EQ(area->ops->WriteMsg(msg, 0, &h, longer.data(), 1000, 1000, 3, "\x01" "AB"), 0);
  ASSERT_EQ(area->ops->ReleaseMsg(msg), 0);
  EXPECT_EQ(area->count, 3u);
  EXPECT_EQ(area->ops->UidOfNumber(area, 2), uid);
  EXPECT_EQ(readText(area, 2), longer);
  EXPECT_EQ(readCtrl(area, 2), "\x01" "AB");
  EXPECT_EQ(readText(area, 3), "third");
  EXPECT_EQ(readText(area, 1), "first");
  // Equal and nonzero head and tail mean that exactly one frame is free. The old frame was made
  // for the 6 characters of "second", so the 1000 new ones had to go elsewhere.
  EXPECT_EQ(sqData(area)->foFree, sqData(area)->foLastFree);  // the old frame is free
  EXPECT_NE(sqData(area)->foFree, 0u);
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

// The frame being replaced may be the one that fits best; and the neighbours' links
// are taken as they are at the write, not as they were at the access.
TEST_F(SquishMsgs, WriteAnewReusesItsFrameAndFollowsNeighbours) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  ASSERT_NE(writeNew(area, "only message"), 0u);
  const uint32_t frame = frameOf(area, 1);
  MsgHandle *msg = area->ops->AccessMsg(area, MSGMODE_CREATE, 1);
  ASSERT_NE(msg, nullptr);
  MsgHeader h = squishHeader("All");
  ASSERT_EQ(area->ops->WriteMsg(msg, 0, &h, "shorter", 7, 7, 0, nullptr), 0);
  ASSERT_EQ(area->ops->ReleaseMsg(msg), 0);
  // The old frame is available to the message that replaces it: 7 characters fit where 12 were, so
  // the offset stays the same and the free chain ends up empty.
  EXPECT_EQ(frameOf(area, 1), frame);
  EXPECT_EQ(sqData(area)->foFree, 0u);
  EXPECT_EQ(readText(area, 1), "shorter");

  for (const char *t : {"two", "three", "four"}) ASSERT_NE(writeNew(area, t), 0u);
  msg = area->ops->AccessMsg(area, MSGMODE_CREATE, 2);
  ASSERT_NE(msg, nullptr);
  // While message 2 waits to be written, "three" goes and "four" becomes its next neighbour as
  // number 3. A link remembered from the access would lead to the erased frame; the MSGNUM_NEXT
  // below must reach "four".
  ASSERT_EQ(area->ops->EraseMsg(area, 3), 0);
  const std::string longer(600, 'T');
  ASSERT_EQ(area->ops->WriteMsg(msg, 0, &h, longer.data(), 600, 600, 0, nullptr), 0);
  ASSERT_EQ(area->ops->ReleaseMsg(msg), 0);
  EXPECT_EQ(area->count, 3u);
  EXPECT_EQ(readText(area, 2), longer);
  EXPECT_EQ(readText(area, MSGNUM_NEXT), "four");
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

// Two writers (here two handles) number their messages at the access and write them
// the other way round: the chain still follows the numbers, and a message given up
// unwritten leaves no gap.
TEST_F(SquishMsgs, MessagesWrittenOutOfOrderKeepTheirNumbers) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  ASSERT_NE(writeNew(area, "first"), 0u);
  MsgHandle *early = area->ops->AccessMsg(area, MSGMODE_CREATE, MSGNUM_NEW);
  MsgHandle *middle = area->ops->AccessMsg(area, MSGMODE_CREATE, MSGNUM_NEW);
  MsgHandle *late = area->ops->AccessMsg(area, MSGMODE_CREATE, MSGNUM_NEW);
  ASSERT_TRUE(early && middle && late);
  MsgHeader h = squishHeader("All");
  ASSERT_EQ(area->ops->WriteMsg(late, 0, &h, "late", 4, 4, 0, nullptr), 0);
  ASSERT_EQ(area->ops->WriteMsg(early, 0, &h, "early", 5, 5, 0, nullptr), 0);
  ASSERT_EQ(area->ops->ReleaseMsg(late), 0);
  ASSERT_EQ(area->ops->ReleaseMsg(middle), 0);
  ASSERT_EQ(area->ops->ReleaseMsg(early), 0);
  ASSERT_EQ(area->count, 3u);
  EXPECT_EQ(checkSquishBase(base), "");
  EXPECT_EQ(readText(area, 1), "first");
  EXPECT_EQ(readText(area, MSGNUM_NEXT), "early");
  EXPECT_EQ(readText(area, MSGNUM_NEXT), "late");
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

// A message opened to be written anew and released untouched is readable again, and
// a new message released untouched leaves no trace.
TEST_F(SquishMsgs, ReleaseWithoutWritingGivesTheMessageBack) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  for (const char *t : {"first", "second"}) ASSERT_NE(writeNew(area, t), 0u);
  MsgHandle *msg = area->ops->AccessMsg(area, MSGMODE_CREATE, 1);
  ASSERT_NE(msg, nullptr);
  ASSERT_EQ(area->ops->ReleaseMsg(msg), 0);
  EXPECT_EQ(readText(area, 1), "first");
  msg = area->ops->AccessMsg(area, MSGMODE_CREATE, MSGNUM_NEW);
  ASSERT_NE(msg, nullptr);
  // The unwritten message counts from its access on, 2 + 1 = 3, and the release takes it off
  // again.
  EXPECT_EQ(area->count, 3u);
  ASSERT_EQ(area->ops->ReleaseMsg(msg), 0);
  EXPECT_EQ(area->count, 2u);
  // The same under LockBase. The next message written must get number 3, which shows that the
  // abandoned one did not use it up.
  ASSERT_EQ(area->ops->LockBase(area), 0);
  msg = area->ops->AccessMsg(area, MSGMODE_CREATE, MSGNUM_NEW);
  ASSERT_NE(msg, nullptr);
  ASSERT_EQ(area->ops->ReleaseMsg(msg), 0);
  ASSERT_EQ(writeNew(area, "third"), 3u);
  ASSERT_EQ(area->ops->UnlockBase(area), 0);
  EXPECT_EQ(readText(area, 3), "third");
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

// Erasing patches the neighbours; the position follows as a reader expects.
TEST_F(SquishMsgs, EraseKeepsChainAndPosition) {
  struct Case {
    const char *what;
    uint32_t current;  // read before the erase (0: none)
    uint32_t erase;
    uint32_t currentAfter;
    const char *nextText;  // what MSGNUM_NEXT reads afterwards
  } cases[] = {
      {"erase the current message", 3, 3, 2, "four"},
      {"erase message 1 while current", 1, 1, 0, "two"},
      {"erase before the current", 3, 1, 2, "four"},
      {"erase after the current", 1, 3, 1, "two"},
      {"erase the last", 4, 4, 3, "<no message>"},
      {"erase the next one", 2, 3, 2, "four"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    AreaHandle *area = openBase(AREAMODE_CREATE_IF_MISSING);
    ASSERT_NE(area, nullptr);
    for (const char *t : {"one", "two", "three", "four"}) ASSERT_NE(writeNew(area, t), 0u);
    // Reading is what sets the position. Without it, the position would be whatever the four
    // writes left.
    if (c.current) readText(area, c.current);
    ASSERT_EQ(area->ops->EraseMsg(area, c.erase), 0) << c.what;
    EXPECT_EQ(area->count, 3u) << c.what;
    // This has to be checked before the next line, whose read moves the position.
    EXPECT_EQ(area->current, c.currentAfter) << c.what;
    EXPECT_EQ(readText(area, MSGNUM_NEXT), c.nextText) << c.what;
    ASSERT_EQ(area->ops->ShutArea(area), 0);
    EXPECT_EQ(checkSquishBase(base), "") << c.what;
    ASSERT_EQ(DeleteAreaOfType(base.c_str(), AREATYPE_SQUISH), 1);
  }
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  // On an empty base number 0 and number 1 are both refused.
  EXPECT_EQ(area->ops->EraseMsg(area, 0), -1);
  EXPECT_EQ(zbapiLastError, ZB_ERR_NOTFOUND);
  EXPECT_EQ(area->ops->EraseMsg(area, 1), -1);
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

// Room is made before the new message is added, so the limit includes it. With limit 2 and four
// messages, three are deleted and {"m4", "new"} remain. The first skip messages are spared even
// when that leaves the base over its limit: skip 5 covers all three old ones, and the count
// becomes 4.
TEST_F(SquishMsgs, BaseLimitDeletesTheOldestAfterTheSkipped) {
  struct Case {
    const char *what;
    long limit, skip;
    int before;  // messages written before the one that meets the limit
    std::vector<std::string> after;
  } cases[] = {
      {"limit 3, skip 1", 3, 1, 3, {"m1", "m3", "new"}},
      {"limit 1, skip 0", 1, 0, 1, {"new"}},
      {"limit 2, skip 0", 2, 0, 4, {"m4", "new"}},
      {"skip covers all", 2, 5, 3, {"m1", "m2", "m3", "new"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    AreaHandle *area = openBase(AREAMODE_CREATE_IF_MISSING);
    ASSERT_NE(area, nullptr);
    for (int i = 1; i <= c.before; ++i) ASSERT_NE(writeNew(area, "m" + std::to_string(i)), 0u);
    // The limits are set after the first messages are written, so a base may already be over its
    // limit when the new one arrives.
    ASSERT_EQ(SquishSetLimits(area, c.limit, c.skip, -1), 1);
    readText(area, 1);
    // The new message's number must be the one it has after the deletions, which equals the new
    // count.
    ASSERT_EQ(writeNew(area, "new"), c.after.size()) << c.what;
    ASSERT_EQ(area->count, c.after.size()) << c.what;
    for (uint32_t n = 1; n <= area->count; ++n) EXPECT_EQ(readText(area, n), c.after[n - 1]) << c.what << " " << n;
    ASSERT_EQ(area->ops->ShutArea(area), 0);
    EXPECT_EQ(checkSquishBase(base), "") << c.what;
    ASSERT_EQ(DeleteAreaOfType(base.c_str(), AREATYPE_SQUISH), 1);
  }
}

// The cached neighbours follow a limit run that took the current message.
TEST_F(SquishMsgs, BaseLimitMovesThePosition) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  for (int i = 1; i <= 5; ++i) ASSERT_NE(writeNew(area, "m" + std::to_string(i)), 0u);
  ASSERT_EQ(SquishSetLimits(area, 4, 1, -1), 1);
  readText(area, 2);
  // Limit 4 leaves room for three old messages out of five. With m1 skipped, m2 and m3 are deleted
  // and the base holds m1, m4, m5 and new. The current message, m2, is gone, so the position falls
  // back to m1.
  ASSERT_EQ(writeNew(area, "new"), 4u);  // m2 and m3 go
  EXPECT_EQ(area->current, 1u);
  // The next and previous numbers must lead to the surviving neighbours; links kept from before
  // the deletions would point at erased messages.
  EXPECT_EQ(readText(area, MSGNUM_NEXT), "m4");
  EXPECT_EQ(readText(area, MSGNUM_PREVIOUS), "m1");
  // Number 3 is now m5. The next write deletes m4 before it, so m5 stays current but becomes
  // number 2.
  readText(area, 3);
  ASSERT_EQ(writeNew(area, "newer"), 4u);  // m4 goes
  EXPECT_EQ(area->current, 2u);
  EXPECT_EQ(readText(area, MSGNUM_CURRENT), "m5");
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

}  // namespace
