// The shared text helpers of the drivers: normalising raw text, the line reader over
// chunks, and names from DOS bases found whatever their case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korvo/core/groups.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/tests/msgdrv_fixture.h"

namespace {

// In the cases below, CR LF and a lone CR both become a newline, and the line end that closes the
// text is dropped. The soft return 0x8D disappears only when the gate is on and no replacement
// character is set.
TEST(NormaliseText, LineEndsSoftReturnsAndTheEnd) {
  struct Case {
    std::string in;
    int gate, replacement;
    std::string out;
  } cases[] = {
      {"a\r\nb\rc\n", 1, 0, "a\nb\nc"},
      {"soft\x8Dreturn", 1, 0, "softreturn"},
      {"soft\x8Dreturn", 0, 0, "soft\x8Dreturn"},
      {"soft\x8Dreturn", 1, '-', "soft\x8Dreturn"},
      {std::string("stop\0after", 10), 1, 0, "stop"},
  };
  for (const Case &c : cases) {
    soft_cr_gate = c.gate;
    soft_cr_char = c.replacement;
    // The text is changed in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buf(c.in.begin(), c.in.end());
    buf.push_back('\0');
    const int n = normalise_text(buf.data());
    EXPECT_EQ(std::string(buf.data(), static_cast<size_t>(n)), c.out) << c.in;
  }
  // Both are globals and would otherwise affect later tests in the same process.
  soft_cr_gate = 0;
  soft_cr_char = 0;
}

struct Source {
  std::string bytes;
  size_t at = 0;
  size_t step;
};

// Hands out at most step bytes per call and 0 at the end. With a step of 7, the first chunk is
// "one\rhhh", so lines straddle chunks.
size_t fetch(void *context, char *out, size_t max) {
  Source *s = static_cast<Source *>(context);
  const size_t n = std::min({max, s->step, s->bytes.size() - s->at});
  std::memcpy(out, s->bytes.data() + s->at, n);
  s->at += n;
  return n;
}

// The 40000-byte line exceeds the 16384-byte limit and must arrive in at least three pieces. The
// pieces are joined before comparing, so the split points are left open.
TEST(LineReader, LongLinesAndSmallChunks) {
  const std::string huge(40000, 'h');
  for (size_t step : {size_t{7}, size_t{16383}}) {
    Source src{"one\r" + huge + "\rtwo\rlast", 0, step};
    LineReader reader;
    std::vector<std::string> lines;
    while (char *l = reader.next_line(fetch, &src)) {
      lines.emplace_back(l);
      // Each returned line is a separate heap block that the caller frees.
      std::free(l);
    }
    std::string joined;
    for (const std::string &l : lines) joined += l;
    EXPECT_EQ(joined, "one\n" + huge + "\ntwo\nlast") << step;
    EXPECT_EQ(lines.front(), "one\n");
    EXPECT_EQ(lines.back(), "last");
    for (const std::string &l : lines) EXPECT_LE(l.size(), 16384u);
  }
}

TEST(ResolveCase, FindsAnExistingNameIgnoringCase) {
  TempDir dir;
  spit(dir.path("MSGINFO.BBS"), "x");
  EXPECT_EQ(resolve_case(dir.path("msginfo.bbs")), dir.path("MSGINFO.BBS"));
  // A name without any match comes back unchanged, so a caller can still use it to create the
  // file.
  EXPECT_EQ(resolve_case(dir.path("missing.bbs")), dir.path("missing.bbs"));
}

}  // namespace
