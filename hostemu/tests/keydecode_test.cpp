// The terminal input decoder: byte sequences to BIOS (character, scan) pairs and mouse reports.
#include "hostemu/keydecode.h"

#include <gtest/gtest.h>

#include <string>

#include "hostemu/cp437.h"

namespace {

// Feeds byte strings to the key, paste and mouse decoders and compares the bytes used, the kind of
// result and its fields. Most cases go through tables; decode_all gives its input as final, while
// the tests for waiting pass false themselves. The remaining tests fold mouse reports into a
// HostMouse and check the code page 437 table in both directions.
struct KeyCase {
  const char *name;
  std::string bytes;
  int ch, scan;
};

// Because the input is final, an unfinished sequence is settled at once instead of waiting. used
// must not be null.
DecodedInput decode_all(const std::string &bytes, size_t *used) {
  DecodedInput in{};
  *used = decode_input(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                       true, &in);
  return in;
}

// Keys without a character expect ch 0 and are told apart by scan; the UTF-8 characters expect
// scan 0. In sequences such as 1;5D the modifier is 1 plus shift 1, alt 2 and ctrl 4, so 7 is ctrl
// with alt. The literals for alt with a digit are split because a hex escape would swallow the
// digit after it.
const KeyCase key_cases[] = {
    {"letter", "a", 'a', 0x1E},
    {"capital", "X", 'X', 0x2D},
    {"digit", "7", '7', 0x08},
    {"blank", " ", ' ', 0x39},
    {"enter", "\r", 13, 0x1C},
    {"tab", "\t", 9, 0x0F},
    {"backspace as DEL", "\x7f", 8, 0x0E},
    {"backspace as ^H", "\x08", 8, 0x0E},
    {"ctrl-a", "\x01", 1, 0x1E},
    {"ctrl-y", "\x19", 25, 0x15},
    {"lone esc", "\x1b", 27, 0x01},
    {"up", "\x1b[A", 0, 0x48},
    {"down", "\x1b[B", 0, 0x50},
    {"right", "\x1b[C", 0, 0x4D},
    {"left", "\x1b[D", 0, 0x4B},
    {"up, application mode", "\x1bOA", 0, 0x48},
    {"home", "\x1b[H", 0, 0x47},
    {"end", "\x1b[F", 0, 0x4F},
    {"home, vt", "\x1b[1~", 0, 0x47},
    {"end, vt", "\x1b[4~", 0, 0x4F},
    {"home, rxvt", "\x1b[7~", 0, 0x47},
    {"insert", "\x1b[2~", 0, 0x52},
    {"delete", "\x1b[3~", 0, 0x53},
    {"page up", "\x1b[5~", 0, 0x49},
    {"page down", "\x1b[6~", 0, 0x51},
    {"ctrl-left", "\x1b[1;5D", 0, 0x73},
    {"ctrl-right", "\x1b[1;5C", 0, 0x74},
    {"ctrl-end", "\x1b[1;5F", 0, 0x75},
    {"ctrl-home", "\x1b[1;5H", 0, 0x77},
    {"ctrl-page down", "\x1b[6;5~", 0, 0x76},
    {"ctrl-page up", "\x1b[5;5~", 0, 0x84},
    {"ctrl-delete", "\x1b[3;5~", 0, 0x93},
    {"shift-up is up", "\x1b[1;2A", 0, 0x48},
    {"alt-up", "\x1b[1;3A", 0, 0x98},
    {"alt-up, esc prefix", "\x1b\x1b[A", 0, 0x98},
    {"f1", "\x1bOP", 0, 0x3B},
    {"f4", "\x1bOS", 0, 0x3E},
    {"f1, vt", "\x1b[11~", 0, 0x3B},
    {"f5", "\x1b[15~", 0, 0x3F},
    {"f6", "\x1b[17~", 0, 0x40},
    {"f10", "\x1b[21~", 0, 0x44},
    {"f12", "\x1b[24~", 0, 0x86},
    {"shift-f1", "\x1b[1;2P", 0, 0x54},
    {"shift-f10", "\x1b[21;2~", 0, 0x5D},
    {"ctrl-f1", "\x1b[1;5P", 0, 0x5E},
    {"ctrl-f10", "\x1b[21;5~", 0, 0x67},
    {"alt-f1", "\x1b[1;3P", 0, 0x68},
    {"alt-f10", "\x1b[21;3~", 0, 0x71},
    {"ctrl-alt-f2 takes alt", "\x1b[1;7Q", 0, 0x69},
    {"shift-tab", "\x1b[Z", 0, 0x0F},
    {"alt-x", "\x1bx", 0, 0x2D},
    {"alt-shift-x", "\x1bX", 0, 0x2D},
    {"alt-q", "\x1bq", 0, 0x10},
    {"alt-m", "\x1bm", 0, 0x32},
    {"alt-1", "\x1b" "1", 0, 0x78},
    {"alt-9", "\x1b" "9", 0, 0x80},
    {"alt-0", "\x1b" "0", 0, 0x81},
    {"alt-backspace", "\x1b\x7f", 0, 0x0E},
    {"utf-8 a-umlaut", "\xc3\xa4", 0x84, 0},
    {"utf-8 box corner", "\xe2\x95\x94", 0xC9, 0},
    {"unfinished csi at the end is alt-[", "\x1b[", 0, 0x1A},
};

TEST(KeyDecode, SequencesGiveBiosPairs) {
  for (const KeyCase &c : key_cases) {
    size_t used = 0;
    DecodedInput in = decode_all(c.bytes, &used);
    // Every byte must be used up, or the rest would come out as further keys.
    EXPECT_EQ(used, c.bytes.size()) << c.name;
    // The key fields mean something only for this kind, so a mismatch ends the test here.
    ASSERT_EQ(in.kind, DECODE_KEY) << c.name;
    EXPECT_EQ(in.key.ch, c.ch) << c.name;
    EXPECT_EQ(in.key.scan, c.scan) << c.name;
  }
}

// Bytes that begin a longer sequence wait for the rest unless nothing more came.
TEST(KeyDecode, PartialSequencesWait) {
  // Zero bytes used is the sign to wait. Even two ESCs must wait, since they may grow into the
  // esc-prefixed alt-up in key_cases.
  for (std::string partial : {"\x1b", "\x1b[", "\x1b[1;5", "\x1b[<0;3", "\xe2\x95", "\x1b\x1b"}) {
    DecodedInput in{};
    EXPECT_EQ(decode_input(reinterpret_cast<const unsigned char *>(partial.data()),
                           partial.size(), false, &in), 0u)
        << partial.size();
  }
}

// Esc pressed twice: the first ESC is the Esc key, the second starts afresh.
TEST(KeyDecode, DoubleEscIsTwoEscKeys) {
  std::string bytes = "\x1b\x1b";
  DecodedInput in{};
  // As final input, the two bytes that wait in the test above give one key and use one byte,
  // leaving the second for the next call.
  size_t used = decode_input(reinterpret_cast<const unsigned char *>(bytes.data()), 2, true, &in);
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(in.key.ch, 27);
}

TEST(KeyDecode, UnknownAndUnmappedInputIsDropped) {
  // Dropped input must still be used up, since zero would mean waiting for more. The pictured
  // control code is U+263A, the glyph of byte 1: the table maps it back to 1, yet the decoder must
  // not turn it into Ctrl-A.
  struct {
    const char *name;
    std::string bytes;
    size_t used;
  } cases[] = {
      {"unknown csi", "\x1b[299~", 6},
      {"focus report", "\x1b[I", 3},
      {"keypad 5", "\x1b[E", 3},
      {"character outside code page 437", "\xe2\x82\xac", 3},
      {"pictured control code", "\xe2\x98\xba", 3},
      {"stray continuation byte", "\x80", 1},
      {"invalid lead byte", "\xff", 1},
  };
  for (const auto &c : cases) {
    size_t used = 0;
    DecodedInput in = decode_all(c.bytes, &used);
    EXPECT_EQ(in.kind, DECODE_NOTHING) << c.name;
    EXPECT_EQ(used, c.used) << c.name;
  }
}

// Pasted text between the terminal's marks is text: line ends are Enter, tabs stay tabs,
// and nothing in it can act as a command key.
TEST(KeyDecode, PastedTextIsText) {
  size_t used = 0;
  // The start mark is found by decode_input; from there on the caller has to switch to
  // decode_paste.
  EXPECT_EQ(decode_all("\x1b[200~", &used).kind, DECODE_PASTE_START);
  EXPECT_EQ(used, 6u);
  // With final false, a lone carriage return or a cut end mark uses nothing and waits. A dropped
  // escape uses only its own byte, so the [A after it is left for the next call. ch is 0 where no
  // key is expected.
  struct {
    const char *name;
    std::string bytes;
    bool final;
    int kind;
    size_t used;
    int ch;
  } cases[] = {
      {"a letter", "a", true, DECODE_KEY, 1, 'a'},
      {"carriage return", "\rx", true, DECODE_KEY, 1, 13},
      {"carriage return and line feed are one line end", "\r\nx", true, DECODE_KEY, 2, 13},
      {"line feed", "\nx", true, DECODE_KEY, 1, 13},
      {"a carriage return waits for its line feed", "\r", false, DECODE_NOTHING, 0, 0},
      {"tab", "\t", true, DECODE_KEY, 1, 9},
      {"a control byte is dropped", "\x0b", true, DECODE_NOTHING, 1, 0},
      {"DEL is dropped", "\x7f", true, DECODE_NOTHING, 1, 0},
      {"an escape is dropped", "\x1bx", true, DECODE_NOTHING, 1, 0},
      {"an escape sequence is no key", "\x1b[A", true, DECODE_NOTHING, 1, 0},
      {"the end mark", "\x1b[201~a", true, DECODE_PASTE_END, 6, 0},
      {"the end mark may still be arriving", "\x1b[20", false, DECODE_NOTHING, 0, 0},
      {"a character of the code page", "\xc3\xa9", true, DECODE_KEY, 2, 0x82},
  };
  for (const auto &c : cases) {
    DecodedInput in{};
    EXPECT_EQ(decode_paste(reinterpret_cast<const unsigned char *>(c.bytes.data()),
                           c.bytes.size(), c.final, &in),
              c.used)
        << c.name;
    EXPECT_EQ(in.kind, c.kind) << c.name;
    if (c.kind == DECODE_KEY) {
      EXPECT_EQ(in.key.ch, c.ch) << c.name;
    }
  }
}

// Reports count columns and rows from 1 and the decoder from 0, so 5;3 gives 4, 2. A final M is a
// press and m a release. Adding 32 to the button marks motion: 35 is button 3 moving.
TEST(KeyDecode, SgrMouseReports) {
  struct {
    std::string bytes;
    int button, press, motion, x, y;
  } cases[] = {
      {"\x1b[<0;5;3M", 0, 1, 0, 4, 2},
      {"\x1b[<0;5;3m", 0, 0, 0, 4, 2},
      {"\x1b[<2;80;25M", 2, 1, 0, 79, 24},
      {"\x1b[<32;10;4M", 0, 1, 1, 9, 3},
      {"\x1b[<35;1;1M", 3, 1, 1, 0, 0},
  };
  for (const auto &c : cases) {
    size_t used = 0;
    DecodedInput in = decode_all(c.bytes, &used);
    // Leaves the ESC out of the message, so a failure does not send a live control sequence to the
    // terminal.
    ASSERT_EQ(in.kind, DECODE_MOUSE) << c.bytes.substr(1);
    EXPECT_EQ(used, c.bytes.size());
    EXPECT_EQ(in.mouse.button, c.button);
    EXPECT_EQ(in.mouse.press, c.press);
    EXPECT_EQ(in.mouse.motion, c.motion);
    EXPECT_EQ(in.mouse.x, c.x);
    EXPECT_EQ(in.mouse.y, c.y);
  }
}

// Each step builds on the state before it. Buttons are bits: report button 0 sets 1 and button 2
// sets 2, so both held give 3, and releasing button 0 leaves 2.
TEST(KeyDecode, MouseReportsFoldIntoDriverState) {
  HostMouse m{0, 0, 0};
  m = apply_mouse_report(m, MouseReport{0, 1, 0, 0, 4, 2});
  EXPECT_EQ(m.buttons, 1);
  m = apply_mouse_report(m, MouseReport{2, 1, 0, 0, 4, 2});
  EXPECT_EQ(m.buttons, 3);
  m = apply_mouse_report(m, MouseReport{0, 1, 1, 0, 9, 7});  // drag
  EXPECT_EQ(m.buttons, 3);
  EXPECT_EQ(m.x, 9);
  EXPECT_EQ(m.y, 7);
  m = apply_mouse_report(m, MouseReport{0, 0, 0, 0, 9, 7});
  EXPECT_EQ(m.buttons, 2);
  m = apply_mouse_report(m, MouseReport{0, 1, 0, 1, 1, 1});  // wheel: nothing
  EXPECT_EQ(m.buttons, 2);
  // The wheel report carried position 1, 1, but the pointer stays where the last release left it.
  EXPECT_EQ(m.x, 9);
}

// No cell byte may reach the terminal as a control code: every glyph is printable.
TEST(Cp437, EveryByteHasAPrintableGlyph) {
  for (int b = 0; b < 256; ++b) {
    uint16_t g = cp437_unicode[b];
    EXPECT_GE(g, 0x20) << b;
    // 0x7F to 0x9F are DEL and the C1 controls, which a terminal may act on just like those below
    // 0x20.
    EXPECT_FALSE(g >= 0x7F && g < 0xA0) << b;
  }
  EXPECT_EQ(cp437_unicode[0x1B], 0x2190);  // ESC shows as an arrow
  EXPECT_EQ(cp437_unicode[0xC9], 0x2554);
  EXPECT_EQ(cp437_unicode[0xB1], 0x2592);
}

TEST(Cp437, RoundTrip) {
  // This also proves that no two bytes from 1 to 255 share a glyph. Byte 0 is left out; the test
  // above asks only that its glyph be printable.
  for (int b = 1; b < 256; ++b) EXPECT_EQ(unicode_to_cp437(cp437_unicode[b]), b) << b;
  EXPECT_EQ(unicode_to_cp437(' '), ' ');
  EXPECT_EQ(unicode_to_cp437(0x20AC), -1);
  // This one needs more than 16 bits, so the lookup must not shorten its argument to the width of
  // a table entry.
  EXPECT_EQ(unicode_to_cp437(0x1F600), -1);
}

}  // namespace
