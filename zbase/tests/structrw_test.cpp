// On-disk records: byte positions against the published layouts, round trips,
// short reads, and the JAM subfield decoder on damaged areas.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ferronlib/lefield.h"
#include "zbase/zbase.h"

namespace {

// A scratch file: write records, then inspect its bytes or read them back.
class RecordFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char path[] = "/tmp/zbase-rec-XXXXXX";
    fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The name goes at once, but the file lives on until fd is closed, so nothing stays in /tmp
    // even when a test stops at a failed assertion.
    unlink(path);
  }
  void TearDown() override { close(fd); }
  // Seeking to the end yields the size and leaves the descriptor there; pread does not move it
  // back. A test must call rewind() before it reads records after looking at the bytes.
  std::vector<uint8_t> bytes() {
    off_t size = lseek(fd, 0, SEEK_END);
    std::vector<uint8_t> out(static_cast<size_t>(size));
    EXPECT_EQ(pread(fd, out.data(), out.size(), 0), size);
    return out;
  }
  void rewind() { lseek(fd, 0, SEEK_SET); }
  // pwrite leaves the file position alone, so the final rewind() is what makes the next read start
  // at 0. A failed ASSERT returns from this helper only, not from the calling test.
  void reset(const std::vector<uint8_t> &content) {
    ASSERT_EQ(ftruncate(fd, 0), 0);
    ASSERT_EQ(pwrite(fd, content.data(), content.size(), 0), static_cast<ssize_t>(content.size()));
    rewind();
  }
  // The offset is not checked against the vector, so tests assert the size before they use u16 or
  // u32.
  static uint16_t u16(const std::vector<uint8_t> &b, size_t at) { return getLE16(&b[at]); }
  static uint32_t u32(const std::vector<uint8_t> &b, size_t at) { return getLE32(&b[at]); }
  int fd = -1;
};

// Every word gets a different value, so two swapped fields cannot pass the offset checks.
TEST_F(RecordFile, FidoHeaderLayout) {
  FidoMsgHeader rec;
  // Gives the bytes behind the short strings a known value, since the memcmp below covers the
  // whole arrays.
  std::memset(&rec, 0, sizeof rec);
  std::strcpy(rec.from, "Sender");
  std::strcpy(rec.to, "Recipient");
  std::strcpy(rec.subject, "Subject");
  std::strcpy(rec.date, "05 Mar 24  13:17:42");
  rec.timesRead = 0x1101;
  rec.destNode = 0x1102;
  rec.origNode = 0x1103;
  rec.cost = 0x1104;
  rec.origNet = 0x1105;
  rec.destNet = 0x1106;
  // The same moment as the date text: 0x5865 is day 5, month 3, year 44 + 1980 = 2024; 0x6A35 is
  // hour 13, minute 17 and 21 * 2 = 42 seconds.
  rec.dateWritten = {0x5865, 0x6A35};
  rec.dateArrived = {0x1107, 0x1108};
  rec.replyTo = 0x1109;
  rec.attr = 0x110A;
  rec.nextReply = 0x110B;
  ASSERT_EQ(put_fido_msghdr(fd, &rec), 1);
  std::vector<uint8_t> b = bytes();
  ASSERT_EQ(b.size(), 190u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(&b[36])), "Recipient");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(&b[72])), "Subject");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(&b[144])), "05 Mar 24  13:17:42");
  // The words start behind 36 + 36 + 72 + 20 = 164 bytes of text and follow every 2 bytes, a stamp
  // with its date before its time. The last one at 188 ends the record at 190.
  const std::pair<size_t, uint16_t> words[] = {{164, 0x1101}, {166, 0x1102}, {168, 0x1103}, {170, 0x1104},
                                               {172, 0x1105}, {174, 0x1106}, {176, 0x5865}, {178, 0x6A35},
                                               {180, 0x1107}, {182, 0x1108}, {184, 0x1109}, {186, 0x110A},
                                               {188, 0x110B}};
  for (auto [at, want] : words) EXPECT_EQ(u16(b, at), want) << "offset " << at;
  rewind();
  FidoMsgHeader back;
  ASSERT_EQ(get_fido_msghdr(fd, &back), 1);
  // The four text fields are adjacent char arrays without padding, so one compare from the first
  // covers all 164 bytes.
  EXPECT_EQ(std::memcmp(&back.from, &rec.from, 164), 0);
  EXPECT_EQ(back.nextReply, 0x110B);
  EXPECT_EQ(get_fido_msghdr(fd, &back), 0) << "nothing left to read";
}

TEST_F(RecordFile, SquishMessageHeaderKeepsDomainsAndFullNames) {
  MsgHeader h;
  std::memset(&h, 0, sizeof h);
  std::memset(h.from, 'F', 36);  // 36 characters, no terminator
  std::strcpy(h.to, "To");
  h.attr = 0x80000101;
  // On disk an address is four 16-bit words, orig at 148 to 155 and dest at 156 to 163. The 238
  // bytes have no place for the domain.
  h.orig = {2, 5020, 100, 7, "fidonet"};
  // The -1 must be stored as 0xFFFF at offset 158 and come back as -1, so the sign has to survive
  // the round trip.
  h.dest = {2, -1, 3, 0, "x"};
  h.dateWritten = {0x5865, 0x6A35};
  h.utcOffset = -60;
  h.replyTo = 42;
  for (int i = 0; i < 9; ++i) h.replies[i] = 100u + static_cast<uint32_t>(i);
  h.uid = 77;
  std::strcpy(h.ftsDate, "05 Mar 24  13:17:42");
  ASSERT_EQ(put_squish_msghdr(fd, &h), 1);
  std::vector<uint8_t> b = bytes();
  ASSERT_EQ(b.size(), 238u);
  EXPECT_EQ(u32(b, 0), 0x80000101u);
  // The explicit length is needed because the name fills its field; a read up to a NUL would run
  // on into the recipient at offset 40.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(&b[4]), 36), std::string(36, 'F'));
  EXPECT_EQ(b[40], 'T');
  EXPECT_EQ(u16(b, 148), 2);
  EXPECT_EQ(u16(b, 154), 7);
  EXPECT_EQ(u16(b, 158), 0xFFFF);
  EXPECT_EQ(u16(b, 164), 0x5865);
  // -60 is stored in two's complement as 0xFFC4.
  EXPECT_EQ(u16(b, 172), static_cast<uint16_t>(-60));
  EXPECT_EQ(u32(b, 174), 42u);
  EXPECT_EQ(u32(b, 178), 100u);
  // The nine replies start at 178, so the last one, 100 + 8, sits at 178 + 8 * 4 = 210.
  EXPECT_EQ(u32(b, 210), 108u);
  EXPECT_EQ(u32(b, 214), 77u);
  EXPECT_EQ(b[218], '0');
  rewind();
  MsgHeader back;
  std::memset(&back, 0, sizeof back);
  // A marker in the one part the record does not carry: reading must leave it alone rather than
  // clear it.
  std::strcpy(back.orig.domain, "keep");
  ASSERT_EQ(get_squish_msghdr(fd, &back), 1);
  EXPECT_STREQ(back.orig.domain, "keep");
  EXPECT_EQ(std::memcmp(back.from, h.from, 36), 0);
  EXPECT_EQ(back.dest.net, -1);
  EXPECT_EQ(back.replies[8], 108u);
}

TEST_F(RecordFile, SquishBaseAndFrame) {
  SquishBaseHeader base;
  std::memset(&base, 0, sizeof base);
  base.len = 256;
  base.numMsg = 3;
  base.uid = 9;
  std::strcpy(base.base, "/spool/area");
  base.endFrame = 0x12345678;
  base.szSqhdr = 28;
  ASSERT_EQ(put_squish_base(fd, &base), 1);
  // The small numbers are the links and lengths in field order, which makes clen 5 and the frame
  // type 1.
  SquishFrameHeader frame{SQUISH_FRAME_ID, 1, 2, 3, 4, 5, 1, 0};
  ASSERT_EQ(put_squish_frame(fd, &frame), 1);
  std::vector<uint8_t> b = bytes();
  ASSERT_EQ(b.size(), 256u + 28u);
  EXPECT_EQ(u16(b, 0), 256);
  EXPECT_EQ(u32(b, 4), 3u);
  EXPECT_EQ(u32(b, 20), 9u);
  EXPECT_EQ(b[24], '/');
  EXPECT_EQ(u32(b, 120), 0x12345678u);
  EXPECT_EQ(u16(b, 130), 28);
  EXPECT_EQ(u32(b, 256), SQUISH_FRAME_ID);
  // The frame follows the 256-byte base directly; its type comes after six 32-bit fields, hence
  // 24.
  EXPECT_EQ(u16(b, 256 + 24), 1);
  rewind();
  SquishBaseHeader back;
  SquishFrameHeader fback;
  ASSERT_EQ(get_squish_base(fd, &back), 1);
  ASSERT_EQ(get_squish_frame(fd, &fback), 1);
  EXPECT_EQ(back.endFrame, 0x12345678u);
  EXPECT_EQ(fback.clen, 5u);
}

TEST_F(RecordFile, SquishIndexRunsRoundTrip) {
  // An empty run must succeed and write nothing; 3000 records make a run of 36000 bytes.
  for (size_t count : {size_t{0}, size_t{1}, size_t{3000}}) {
    // Truncating does not move the file position. Without the rewind the next run would be written
    // behind a gap left by the previous one.
    ASSERT_EQ(ftruncate(fd, 0), 0);
    rewind();
    std::vector<SquishIndexRecord> recs(count);
    for (size_t i = 0; i < count; ++i)
      recs[i] = {static_cast<uint32_t>(i * 100), static_cast<uint32_t>(i + 1), 0x80000000u | static_cast<uint32_t>(i)};
    ASSERT_EQ(put_squish_index(fd, recs.data(), count), 1);
    EXPECT_EQ(bytes().size(), count * 12);
    rewind();
    // The extra entry gives the deliberately too long read below room for count + 1 records.
    std::vector<SquishIndexRecord> back(count + 1);
    ASSERT_EQ(get_squish_index(fd, back.data(), count), 1);
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(back[i].umsgid, i + 1);
    if (count) {
      EXPECT_EQ(back[count - 1].hash, 0x80000000u | static_cast<uint32_t>(count - 1));
      rewind();
      EXPECT_EQ(get_squish_index(fd, back.data(), count + 1), 0) << "a short run fails";
    }
  }
}

// Three kinds of record are written back to back, so a record of the wrong size also shifts those
// behind it: base at 0, message header at 1024, index at 1100.
TEST_F(RecordFile, JamRecords) {
  JamBaseHeader base;
  std::memset(&base, 0, sizeof base);
  // Four bytes, so the signature's closing NUL is copied too.
  std::memcpy(base.signature, "JAM", 4);
  base.modCounter = 1;
  base.passwordCrc = 0xFFFFFFFF;
  base.baseMsgNum = 1;
  base.highWater = 5;
  ASSERT_EQ(put_jam_baseheader(fd, &base), 1);
  JamMsgHeader h;
  std::memset(&h, 0, sizeof h);
  std::memcpy(h.signature, "JAM", 4);
  h.revision = 1;
  h.subfieldLen = 20;
  h.msgNum = 7;
  h.txtLen = 400;
  h.cost = 9;
  ASSERT_EQ(put_jam_msghdr(fd, &h), 1);
  JamIndexRecord idx{0xFFFFFFFF, 1024};
  ASSERT_EQ(put_jam_indexrec(fd, &idx), 1);
  std::vector<uint8_t> b = bytes();
  ASSERT_EQ(b.size(), 1024u + 76u + 8u);
  EXPECT_EQ(std::memcmp(b.data(), "JAM\0", 4), 0);
  EXPECT_EQ(u32(b, 16), 0xFFFFFFFFu);
  EXPECT_EQ(u32(b, 24), 5u);
  EXPECT_EQ(u16(b, 1024 + 4), 1);
  EXPECT_EQ(u32(b, 1024 + 8), 20u);
  EXPECT_EQ(u32(b, 1024 + 48), 7u);
  EXPECT_EQ(u32(b, 1024 + 64), 400u);
  EXPECT_EQ(u32(b, 1024 + 72), 9u);
  EXPECT_EQ(u32(b, 1100 + 4), 1024u);
  rewind();
  JamBaseHeader bb;
  JamMsgHeader hb;
  JamIndexRecord ib;
  ASSERT_EQ(get_jam_baseheader(fd, &bb), 1);
  ASSERT_EQ(get_jam_msghdr(fd, &hb), 1);
  ASSERT_EQ(get_jam_indexrec(fd, &ib), 1);
  EXPECT_EQ(bb.highWater, 5u);
  EXPECT_EQ(hb.txtLen, 400u);
  EXPECT_EQ(ib.hdrOffset, 1024u);
  EXPECT_EQ(get_jam_indexrec(fd, &ib), 0);
}

// Appends an 8-byte header (id, a zero high id, length) and the data. The claimed length is
// separate from the data's real size, so that tests can build damaged areas.
void addSubfield(std::vector<uint8_t> &raw, uint16_t id, uint32_t claimed, const std::string &data) {
  uint8_t head[8] = {};
  putLE16(head, id);
  putLE32(head + 4, claimed);
  raw.insert(raw.end(), head, head + 8);
  raw.insert(raw.end(), data.begin(), data.end());
}

TEST(DecodeSubfield, BuildsOneSelfContainedBlock) {
  std::vector<uint8_t> raw;
  addSubfield(raw, 2, 5, "Alice");
  addSubfield(raw, 4, 0, "");
  addSubfield(raw, 2000, 9, "PID: test");
  // The length goes in as the bytes available and comes out as the bytes covered, here all 13 + 8
  // + 17 = 38.
  uint32_t len = static_cast<uint32_t>(raw.size());
  JamSubfieldList *list = nullptr;
  ASSERT_EQ(decode_subfield(raw.data(), &list, &len), 1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(len, raw.size());
  ASSERT_EQ(list->subfieldCount, 3u);
  const JamSubfield *e = jamSubfields(list);
  EXPECT_EQ(e[0].LoID, 2);
  EXPECT_STREQ(reinterpret_cast<char *>(e[0].Buffer), "Alice");
  EXPECT_EQ(e[1].DatLen, 0u);
  EXPECT_STREQ(reinterpret_cast<char *>(e[2].Buffer), "PID: test");
  auto *block = reinterpret_cast<const uint8_t *>(list);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_GE(e[i].Buffer, reinterpret_cast<const uint8_t *>(e + 4)) << "one spare entry before the data";
    // The added 1 is the closing NUL, which must also lie inside the block.
    EXPECT_LE(e[i].Buffer + e[i].DatLen + 1, block + list->arraySize);
  }
  JamSubfieldList *copy = nullptr;
  clone_subfields(&copy, list);
  ASSERT_NE(copy, nullptr);
  // The original goes first, so the copy's Buffer pointers must lead into its own block and not
  // into the freed one.
  std::free(list);
  EXPECT_STREQ(reinterpret_cast<char *>(jamSubfields(copy)[2].Buffer), "PID: test");
  std::free(copy);
}

// Every data length comes out byte for byte, each with its NUL, the spare entry zero.
TEST(DecodeSubfield, EveryShortLengthCopiedWhole) {
  std::vector<uint8_t> raw;
  std::vector<std::string> texts;
  for (uint32_t n = 0; n <= 70; ++n) {
    std::string text;
    // Letters run from 'A' to 'r', never NUL, and the starting letter shifts with the length, so
    // data taken from a neighbouring subfield shows up.
    for (uint32_t k = 0; k < n; ++k) text += static_cast<char>('A' + (n * 7 + k) % 50);
    addSubfield(raw, static_cast<uint16_t>(n), n, text);
    texts.push_back(text);
  }
  uint32_t len = static_cast<uint32_t>(raw.size());
  JamSubfieldList *list = nullptr;
  ASSERT_EQ(decode_subfield(raw.data(), &list, &len), 1);
  ASSERT_EQ(list->subfieldCount, texts.size());
  const JamSubfield *e = jamSubfields(list);
  for (size_t k = 0; k < texts.size(); ++k) {
    ASSERT_EQ(e[k].DatLen, texts[k].size());
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(e[k].Buffer), e[k].DatLen), texts[k]) << k;
    EXPECT_EQ(e[k].Buffer[e[k].DatLen], 0) << k;
  }
  // Index 71, one past the entries for lengths 0 to 70, is the spare one.
  EXPECT_EQ(e[texts.size()].Buffer, nullptr);
  EXPECT_EQ(e[texts.size()].DatLen, 0u);
  std::free(list);
}

TEST(DecodeSubfield, DamagedAreasStopTheWalk) {
  {
    std::vector<uint8_t> raw;
    // All 70000 bytes are present, so it is the size itself that is refused. The call still
    // returns 1, with an empty list that must be freed.
    addSubfield(raw, 2, 70000, std::string(70000, 'x'));
    uint32_t len = static_cast<uint32_t>(raw.size());
    JamSubfieldList *list = nullptr;
    testing::internal::CaptureStdout();
    ASSERT_EQ(decode_subfield(raw.data(), &list, &len), 1);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("JAM ERROR: subfield is suspiciously large! (70000 bytes)"), std::string::npos) << log;
    EXPECT_EQ(list->subfieldCount, 0u);
    EXPECT_EQ(len, 0u);
    std::free(list);
  }
  {
    std::vector<uint8_t> raw;
    addSubfield(raw, 3, 2, "Bo");
    // Claims 10 bytes where 4 remain. The walk keeps what came before, so the length becomes 8 + 2
    // = 10.
    addSubfield(raw, 6, 10, "abcd");
    uint32_t len = static_cast<uint32_t>(raw.size());
    JamSubfieldList *list = nullptr;
    testing::internal::CaptureStdout();
    ASSERT_EQ(decode_subfield(raw.data(), &list, &len), 1);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("JAM ERROR: wrongly sized subfield occured!"), std::string::npos) << log;
    ASSERT_EQ(list->subfieldCount, 1u);
    EXPECT_STREQ(reinterpret_cast<char *>(jamSubfields(list)[0].Buffer), "Bo");
    EXPECT_EQ(len, 10u);
    std::free(list);
  }
  {
    std::vector<uint8_t> raw;
    addSubfield(raw, 3, 2, "Bo");
    raw.insert(raw.end(), {1, 2, 3});  // less than a subfield header: silently ignored
    uint32_t len = static_cast<uint32_t>(raw.size());
    JamSubfieldList *list = nullptr;
    testing::internal::CaptureStdout();
    ASSERT_EQ(decode_subfield(raw.data(), &list, &len), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(list->subfieldCount, 1u);
    EXPECT_EQ(len, 10u);
    std::free(list);
  }
}

TEST_F(RecordFile, SubfieldsThroughAFile) {
  std::vector<uint8_t> raw;
  addSubfield(raw, 2, 5, "Alice");
  addSubfield(raw, 3, 3, "Bob");
  reset(raw);
  JamSubfieldList *list = nullptr;
  uint32_t len = 1u << 30;  // a damaged header's length: more than the file holds
  EXPECT_EQ(get_jam_subfields(fd, &list, &len), 0);
  EXPECT_EQ(list, nullptr);
  // The failed call may have moved the position, and len is both input and output, so both are set
  // anew.
  rewind();
  len = static_cast<uint32_t>(raw.size());
  ASSERT_EQ(get_jam_subfields(fd, &list, &len), 1);
  ASSERT_EQ(list->subfieldCount, 2u);
  ASSERT_EQ(ftruncate(fd, 0), 0);
  rewind();
  ASSERT_EQ(put_jam_subfields(fd, list, static_cast<uint32_t>(raw.size())), 1);
  // The list holds its own copy of the data, so it can be written after the file was emptied, and
  // must give the same 24 bytes.
  EXPECT_EQ(bytes(), raw);
  std::free(list);
}

}  // namespace
