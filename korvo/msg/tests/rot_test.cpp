// The rot13 and rot47 view filter: the documented examples, what stays, and every byte coming
// back after two passes.
#include <gtest/gtest.h>

#include <string>

#include "korvo/msg/msgdrv.h"

namespace {

// Passes strings through rot_char one byte at a time and compares them with fixed results for
// rot13 (mode 1), rot47 (mode 2) and no change (mode 0).
std::string rot(const std::string &text, int mode) {
  std::string out;
  // Reading as unsigned char keeps bytes above 127 from turning negative.
  for (unsigned char c : text) out += static_cast<char>(rot_char(c, mode));
  return out;
}

TEST(RotView, Tables) {
  struct Case {
    const char *name;
    int mode;
    std::string in, out;
  } cases[] = {
      {"rot13 letters keep their case", 1, "AbcMNz", "NopZAm"},
      {"rot13 leaves digits and signs", 1, "Hello, 42!", "Uryyb, 42!"},
      {"rot13 leaves letters of other code pages", 1, "\x8E\x99\x84", "\x8E\x99\x84"},
      {"rot47 turns 33 to 126", 2, "!O~P", "P~O!"},
      {"rot47 leaves blanks, controls and high bytes", 2, " \t\x7F\xC4", " \t\x7F\xC4"},
      {"rot47 of a sentence", 2, "Hello, World", "w6==@[ (@C=5"},
      {"mode 0 changes nothing", 0, "Hello", "Hello"},
  };
  for (const Case &c : cases) EXPECT_EQ(rot(c.in, c.mode), c.out) << c.name;
}

// Both rotations move by half their range, so a second pass undoes the first: in rot47 '!' (33)
// becomes 'P' (80), and 'P' becomes '!' again.
TEST(RotView, TwiceGivesEveryByteBack) {
  for (int mode : {1, 2})
    for (int c = 0; c < 256; ++c) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_EQ(rot_char(rot_char(byte, mode), mode), byte) << "mode " << mode << " byte " << c;
    }
  EXPECT_EQ(rot_char_hook, &rot_char);
}

}  // namespace
