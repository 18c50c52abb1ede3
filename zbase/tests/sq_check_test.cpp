// The Squish invariant checker and the test fixture; and a test that the checker
// itself notices broken bases.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "ferronlib/lefield.h"
#include "zbase/tests/areatest.h"
#include "zbase/tests/sq_check.h"

namespace {

// The offset of a frame in the .sqd and the length of its contents without the 28-byte frame
// header; the next frame therefore starts at at + 28 + length.
struct Frame {
  uint32_t at, length;
};

// Walks one chain from first; the frames visited, or a problem text.
std::string walkChain(const std::string &sqd, uint32_t first, uint32_t last, uint32_t end, uint16_t type,
                      uint64_t limit, const char *name, std::vector<Frame> *frames) {
  // Starting from 0 demands that the first frame has no previous link. It also covers an empty
  // chain: with first 0 the loop is skipped, and last must be 0 too.
  uint32_t prev = 0;
  for (uint32_t at = first; at != 0;) {
    if (frames->size() > limit) return std::string(name) + " chain longer than possible (loop?)";
    // The bounds come before the reads below, which use the offset unchecked. The sum is made in
    // 64 bits because a damaged link such as 0xFFFFFFF0 plus 28 would wrap to 12 in 32 bits and
    // pass.
    if (at < 256 || uint64_t{at} + 28 > end) return std::string(name) + " frame outside the frame area";
    if (le32(sqd, at) != 0xAFAE4453u) return std::string(name) + " frame without its id";
    if (le16(sqd, at + 24) != type) return std::string(name) + " frame of type " + std::to_string(le16(sqd, at + 24));
    if (le32(sqd, at + 8) != prev) return std::string(name) + " chain: previous link does not match";
    uint32_t length = le32(sqd, at + 12), used = le32(sqd, at + 16), clen = le32(sqd, at + 20);
    if (uint64_t{at} + 28 + length > end) return std::string(name) + " frame runs past the frame area";
    // A message holds its 238-byte header, then control and text, so the used length must cover
    // header and control and still fit the frame. Free frames are not held to this.
    if (type == 0 && (used > length || uint64_t{clen} + 238 > used))
      return std::string(name) + " frame lengths inconsistent";
    frames->push_back({at, length});
    prev = at;
    at = le32(sqd, at + 4);
  }
  if (prev != last) return std::string(name) + " chain ends elsewhere than the header says";
  return "";
}

}  // namespace

// Works in stages, each leaning on the one before: header fields, the two chains, the tiling of
// the frame area, then the index. It returns at the first problem, so later stages can use offsets
// and counts already proved to lie within the file.
std::string checkSquishBase(const std::string &basePath) {
  const std::string sqd = slurp(basePath + ".sqd"), sqi = slurp(basePath + ".sqi");
  if (sqd.size() < 256) return "sqd shorter than its header";
  const uint32_t count = le32(sqd, 4), highest = le32(sqd, 8), nextUid = le32(sqd, 20);
  const uint32_t first = le32(sqd, 104), last = le32(sqd, 108), firstFree = le32(sqd, 112),
                 lastFree = le32(sqd, 116), end = le32(sqd, 120);
  if (le16(sqd, 0) < 256 || le16(sqd, 0) > 1023) return "header length";
  if (count != highest) return "count differs from highest";
  if (le16(sqd, 130) != 28) return "frame header size not 28";
  if (end < 256 || end > sqd.size()) return "end of frame area beyond the file";
  // A frame takes at least its 28-byte header, which caps how many can fit: a frame area ending at
  // 536 has room for 280 / 28 = 10, and the limit is 11. This stops a walk that would go round for
  // good.
  const uint64_t limit = (end - 256) / 28 + 1;
  std::vector<Frame> messages, free;
  std::string problem = walkChain(sqd, first, last, end, 0, limit, "message", &messages);
  if (!problem.empty()) return problem;
  // Besides comparing the header with the chain, this makes messages[n - 1] valid for each n in
  // the index loop below.
  if (messages.size() != count)
    return "message chain holds " + std::to_string(messages.size()) + " frames, header " + std::to_string(count);
  problem = walkChain(sqd, firstFree, lastFree, end, 1, limit, "free", &free);
  if (!problem.empty()) return problem;

  std::vector<Frame> all = messages;
  all.insert(all.end(), free.begin(), free.end());
  std::sort(all.begin(), all.end(), [](const Frame &a, const Frame &b) { return a.at < b.at; });
  // Sorted by offset, a frame must start exactly where the one before ended, so one comparison
  // finds both gaps and overlaps. A frame at 256 with length 300 puts the next at 584.
  uint64_t expect = 256;
  for (const Frame &f : all) {
    if (f.at != expect) return "frames do not tile the frame area at " + std::to_string(f.at);
    expect = uint64_t{f.at} + 28 + f.length;
  }
  if (expect != end) return "frames end at " + std::to_string(expect) + ", frame area at " + std::to_string(end);

  if (sqi.size() % 12 != 0) return "index size not a multiple of 12";
  // A longer index passes, since blank records may follow the count; a shorter one would send the
  // reads below past its end.
  if (sqi.size() < uint64_t{count} * 12) return "index shorter than the count";
  uint32_t prevUid = 0;
  for (uint32_t n = 1; n <= count; ++n) {
    const uint64_t at = uint64_t{n - 1} * 12;
    const uint32_t ofs = le32(sqi, at), uid = le32(sqi, at + 4), hash = le32(sqi, at + 8);
    const uint32_t frame = messages[n - 1].at;
    if (ofs != frame) return "index record " + std::to_string(n) + " names another frame";
    // Strictly ascending from 1, so a duplicate or a zero id fails, and below the next id, which
    // otherwise could be given out twice.
    if (uid <= prevUid || uid >= nextUid) return "index unique ids out of order at " + std::to_string(n);
    prevUid = uid;
    const uint32_t attr = le32(sqd, frame + 28);
    if (le32(sqd, frame + 28 + 214) != uid || !(attr & ATTR_UIDVALID))
      return "message " + std::to_string(n) + " header uid differs from the index";
    // The recipient field is 36 bytes and has no terminator when the name fills it; the zeroed
    // 37th byte supplies one for MsgNameHash.
    char to[37] = {};
    std::memcpy(to, &sqd[frame + 28 + 40], 36);
    uint32_t want = MsgNameHash(to) | ((attr & MSGATTR_RECEIVED) ? RECEIVED_HASH_BIT : 0);
    if (hash != want) return "index hash of message " + std::to_string(n);
  }
  return "";
}

// Loads the file anew on each call, so it sees the latest writes. An offset past the end gives 0,
// the same as a stored zero.
uint32_t fileU32(const std::string &path, uint64_t offset) {
  const std::string b = slurp(path);
  return offset + 4 <= b.size() ? le32(b, offset) : 0;
}

namespace {
// Writing past the end extends the file, which tests use to add index records, but a missing file
// is not created. A failed assertion returns from this helper, not from the test that called it.
void patchBytes(const std::string &path, uint64_t offset, const uint8_t *bytes, size_t n) {
  int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes, n, static_cast<off_t>(offset)), static_cast<ssize_t>(n));
  ::close(fd);
}
}  // namespace

void patchU32(const std::string &path, uint64_t offset, uint32_t v) {
  uint8_t b[4];
  putLE32(b, v);
  patchBytes(path, offset, b, 4);
}

void patchU16(const std::string &path, uint64_t offset, uint16_t v) {
  uint8_t b[2];
  putLE16(b, v);
  patchBytes(path, offset, b, 2);
}

void truncateFile(const std::string &path, uint64_t size) { ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0); }

// A missing file gives 0, just as an empty one does.
uint64_t sizeOfFile(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

namespace {
// A text field as the header keeps it: unterminated when the text fills it.
template <size_t N>
void setField(char (&field)[N], const char *text) {
  size_t n = std::min(std::strlen(text), N);
  std::memcpy(field, text, n);
  if (n < N) field[n] = '\0';
}
}  // namespace

MsgHeader squishHeader(const char *to, const char *subject, uint32_t attr) {
  MsgHeader h;
  std::memset(&h, 0, sizeof h);
  h.attr = attr;
  setField(h.from, "Sender");
  setField(h.to, to);
  setField(h.subject, subject);
  h.orig = {2, 5020, 1, 0, ""};
  h.dest = {2, 5020, 2, 0, ""};
  // Packed DOS date and time: years since 1980, month and day, then hours and minutes. 43, 3, 14
  // and 12, 30 give 14 March 2023, 12:30, the moment that ftsDate spells out below.
  h.dateWritten = {static_cast<uint16_t>((43 << 9) | (3 << 5) | 14), static_cast<uint16_t>((12 << 11) | (30 << 5))};
  setField(h.ftsDate, "14 Mar 23  12:30:00");
  return h;
}

void SquishTest::SetUp() {
  ZbapiInfo info = {0, 2, 0, 0, 0};
  ZbapiStartup(&info);
}

void SquishTest::TearDown() {
  // Shutdown comes first because it closes areas a test left open, and closing writes the index
  // and header that the checker is about to read from disk.
  ZbapiShutdown();
  if (checkAtEnd && std::filesystem::exists(base + ".sqd")) {
    EXPECT_EQ(checkSquishBase(base), "");
  }
  TempDirTest::TearDown();
}

AreaHandle *SquishTest::openBase(int mode, uint32_t type) { return OpenAreaOfType(base.c_str(), mode, type); }

uint32_t SquishTest::writeNew(AreaHandle *area, const std::string &text, const std::string &ctrl, const char *to) {
  MsgHandle *msg = area->ops->AccessMsg(area, MSGMODE_CREATE, MSGNUM_NEW);
  if (!msg) return 0;
  MsgHeader h = squishHeader(to);
  int rc = area->ops->WriteMsg(msg, 0, &h, text.data(), static_cast<uint32_t>(text.size()),
                               static_cast<uint32_t>(text.size()), static_cast<uint32_t>(ctrl.size()), ctrl.data());
  // A new message is the last one, so the count is its number. It is read while the message is
  // still open.
  uint32_t number = area->count;
  // ReleaseMsg stands first in the condition so that the handle is given back even when the write
  // has failed.
  if (area->ops->ReleaseMsg(msg) != 0 || rc != 0) return 0;
  return number;
}

std::string SquishTest::readText(AreaHandle *area, uint32_t number) {
  MsgHandle *msg = area->ops->AccessMsg(area, MSGMODE_READ, number);
  if (!msg) return "<no message>";
  std::string text(area->ops->TextSize(msg), '\0');
  int32_t got = text.empty() ? 0 : area->ops->FetchMsg(msg, nullptr, 0, static_cast<uint32_t>(text.size()),
                                                       text.data(), 0, nullptr);
  area->ops->ReleaseMsg(msg);
  if (got < 0) return "<fetch failed>";
  text.resize(static_cast<size_t>(got));
  return text;
}

std::string SquishTest::readCtrl(AreaHandle *area, uint32_t number) {
  MsgHandle *msg = area->ops->AccessMsg(area, MSGMODE_READ, number);
  if (!msg) return "<no message>";
  // One byte more than CtrlSize is offered to the fetch and dropped again at the end, so the
  // result has exactly CtrlSize characters. The fetch result counts text, not control, so just its
  // sign is tested.
  std::string ctrl(area->ops->CtrlSize(msg) + 1, '\0');
  int32_t got = area->ops->FetchMsg(msg, nullptr, 0, 0, nullptr, static_cast<uint32_t>(ctrl.size()), ctrl.data());
  area->ops->ReleaseMsg(msg);
  if (got < 0) return "<fetch failed>";
  ctrl.resize(ctrl.size() - 1);
  return ctrl;
}

MsgHeader SquishTest::readHeader(AreaHandle *area, uint32_t number) {
  MsgHeader h;
  std::memset(&h, 0, sizeof h);
  MsgHandle *msg = area->ops->AccessMsg(area, MSGMODE_READ, number);
  if (!msg) return h;
  EXPECT_EQ(area->ops->FetchMsg(msg, &h, 0, 0, nullptr, 0, nullptr), 0);
  area->ops->ReleaseMsg(msg);
  return h;
}

// The checker must see the faults it exists to catch.
using SquishChecker = SquishTest;

TEST_F(SquishChecker, NoticesBrokenBases) {
  AreaHandle *area = openBase();
  ASSERT_NE(area, nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_NE(writeNew(area, "text " + std::to_string(i)), 0u);
  // Erasing the middle message leaves messages 1 and 3 chained together and one free frame, so
  // both chains have something to damage.
  ASSERT_EQ(area->ops->EraseMsg(area, 2), 0);
  ASSERT_EQ(area->ops->ShutArea(area), 0);
  ASSERT_EQ(checkSquishBase(base), "");

  const std::string sqd = base + ".sqd", sqi = base + ".sqi";
  const uint32_t frame1 = fileU32(sqd, 104), frame3 = fileU32(sqd, 108);
  // One 4-byte value to overwrite. A count of 1 disagrees with highest 2; index byte 12 is record
  // 2, made to name frame 1 instead of frame 3; a first free frame of 0 leaves the last free frame
  // unreached.
  struct Damage {
    const char *what;
    std::string file;
    uint64_t at;
    uint32_t value;
  } cases[] = {
      {"previous link", sqd, frame3 + 8, 0},
      {"count", sqd, 4, 1},
      {"index offset", sqi, 12, frame1},
      {"free chain", sqd, 112, 0},
      {"end of frame area", sqd, 120, fileU32(sqd, 120) + 28},
  };
  for (const Damage &c : cases) {
    const uint32_t old = fileU32(c.file, c.at);
    patchU32(c.file, c.at, c.value);
    EXPECT_NE(checkSquishBase(base), "") << c.what;
    patchU32(c.file, c.at, old);
  }
  EXPECT_EQ(checkSquishBase(base), "");
}
