// Control information helpers and the recipient-name hash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "zbase/zbase.h"

namespace {

// Takes ownership of a string from malloc and frees it after copying. A null result becomes
// "<null>", so it cannot be mistaken for an empty string.
std::string take(char *s) {
  std::string out = s ? s : "<null>";
  std::free(s);
  return out;
}

struct ScanCase {
  const char *name;
  std::string text;
  std::string ctrl;
  // Offset in text where the message proper begins.
  size_t textStart;
  // Expected return value, in bytes. In each case it is two more than the length of ctrl: 24
  // characters give 26, and no kludges at all give 2.
  size_t size;
};

TEST(ScanKludgeLines, SplitsKludgesFromText) {
  // Only one line end is taken after the last kludge. In the first case the kludges and their line
  // ends fill 26 bytes, so the second CR is the first character of the text.
  const ScanCase cases[] = {
      {"two kludges, empty line kept", "\x01MSGID: 1:2/3 abc\r\x01PID: x\r\rHello", "\x01MSGID: 1:2/3 abc\x01PID: x", 26,
       26},
      {"no kludge at all", "Hello\rWorld", "", 0, 2},
      {"leading line ends skipped", "\r\n\x01PID: x\rText", "\x01PID: x", 10, 9},
      {"AREA line copied whole", "AREA:NET\r\x01PID: y\rBody", "\x01" "AREA:NET\x01PID: y", 17, 18},
      {"LF CR pair is one line end", "\x01" "A\n\rB", "\x01" "A", 4, 4},
      {"CR LF pair, then empty lines", "\x01" "A\r\n\r\nB", "\x01" "A", 4, 4},
      {"kludges only", "\x01" "A\r\x01" "B", "\x01" "A\x01" "B", 5, 6},
      {"empty lines between kludges skipped", "\x01" "A\r\r\x01" "B\rT", "\x01" "A\x01" "B", 7, 6},
  };
  for (const ScanCase &c : cases) {
    char out[128];
    const char *start = nullptr;
    size_t size = ScanKludgeLines(c.text.c_str(), out, &start);
    EXPECT_EQ(std::string(out), c.ctrl) << c.name;
    EXPECT_EQ(static_cast<size_t>(start - c.text.c_str()), c.textStart) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
    // The returned size must at least cover the string and its NUL, so that a buffer of that size
    // can hold the result.
    EXPECT_GE(size, std::string(out).size() + 1) << c.name;
  }
}

// The text has 32 bytes, of which 26 are kludge lines, so length drops to 6: the kept CR and
// "Hello".
TEST(KludgesToCtrl, ReducesLengthByKludgeBytes) {
  std::string text = "\x01MSGID: 1:2/3 abc\r\x01PID: x\r\rHello";
  size_t length = text.size();
  const char *start = nullptr;
  std::string ctrl = take(KludgesToCtrl(text.c_str(), &start, &length));
  EXPECT_EQ(ctrl, "\x01MSGID: 1:2/3 abc\x01PID: x");
  EXPECT_EQ(std::string(start), "\rHello");
  EXPECT_EQ(length, 6u);
}

// Names match with their case and from the start of a field. "MSGID: xyz" is longer than the field
// "MSGID: x", so the comparison must fail at the field's end and not run on into the next.
TEST(CtrlGetField, PicksFirstMatchingField) {
  const char *ctrl = "\x01MSGID: x\x01PID: y\x01PID: z";
  EXPECT_EQ(take(CtrlGetField(ctrl, "PID")), "PID: y");
  EXPECT_EQ(take(CtrlGetField(ctrl, "MSGID")), "MSGID: x");
  EXPECT_EQ(take(CtrlGetField(ctrl, "MSGID: xyz")), "<null>");
  EXPECT_EQ(take(CtrlGetField(ctrl, "pid")), "<null>");
  EXPECT_EQ(take(CtrlGetField(nullptr, "PID")), "<null>");
  // A CR ends the field, and a CR of a later field never stretches the copy.
  EXPECT_EQ(take(CtrlGetField("\x01" "A: 1\x01" "B: 2\r3", "A")), "A: 1");
  EXPECT_EQ(take(CtrlGetField("\x01" "B: 2\r3\x01" "C", "B")), "B: 2");
}

// Every field ends up with a CR; the AREA field alone loses its leading 0x01. Two 0x01 in a row
// make an empty field and so a line of its own, and text without a leading 0x01 gives an empty
// string, not null.
TEST(CtrlToKludgeText, OneLinePerField) {
  EXPECT_EQ(take(CtrlToKludgeText("\x01" "AREA:NET\x01PID: y")), "AREA:NET\r\x01PID: y\r");
  EXPECT_EQ(take(CtrlToKludgeText("\x01MSGID: 1:2/3 1\x01\x01PID: z")), "\x01MSGID: 1:2/3 1\r\x01\r\x01PID: z\r");
  EXPECT_EQ(take(CtrlToKludgeText("no leading byte")), "");
  EXPECT_EQ(take(CtrlToKludgeText("")), "");
}

TEST(CtrlDeleteField, RemovesEveryMatch) {
  // An array, not a pointer to a literal, because the fields are removed in place.
  char ctrl[] = "\x01PID: a\x01MSGID: b\x01PID: c";
  CtrlDeleteField(ctrl, "PID");
  EXPECT_STREQ(ctrl, "\x01MSGID: b");
  EXPECT_EQ(CtrlFieldCount(ctrl), 1);
  // A final 0x01 with nothing after it still counts as a field, which makes three.
  EXPECT_EQ(CtrlFieldCount("\x01" "a\x01" "b\x01"), 3);
}

struct AddrCase {
  const char *name;
  const char *ctrl;
  FtnAddr orig, dest;
  FtnAddr wantOrig, wantDest;
};

TEST(CtrlApplyAddrKludges, ChangesOnlyZonesAndPoints) {
  // INTL names the destination first and the origin second. In the first case 2:4/5 matches the
  // destination's net and node and 3:2/3 the origin's, so the zones become 2 and 3. If either pair
  // differs, both zones stay.
  const AddrCase cases[] = {
      {"INTL sets both zones", "\x01INTL 2:4/5 3:2/3", {1, 2, 3, 0, {}}, {1, 4, 5, 0, {}}, {3, 2, 3, 0, {}},
       {2, 4, 5, 0, {}}},
      {"INTL naming another node is ignored", "\x01INTL 2:4/6 3:2/3", {1, 2, 3, 0, {}}, {1, 4, 5, 0, {}},
       {1, 2, 3, 0, {}}, {1, 4, 5, 0, {}}},
      {"INTL with a mismatching origin changes neither", "\x01INTL 2:4/5 3:9/9", {1, 2, 3, 0, {}}, {1, 4, 5, 0, {}},
       {1, 2, 3, 0, {}}, {1, 4, 5, 0, {}}},
      {"FMPT and TOPT", "\x01" "FMPT 7\x01TOPT 9", {1, 2, 3, 0, {}}, {1, 4, 5, 0, {}}, {1, 2, 3, 7, {}},
       {1, 4, 5, 9, {}}},
      {"damaged INTL", "\x01INTL junk", {1, 2, 3, 0, {}}, {1, 4, 5, 0, {}}, {1, 2, 3, 0, {}}, {1, 4, 5, 0, {}}},
  };
  for (const AddrCase &c : cases) {
    // Copies, because the call changes the addresses in place and the cases are const.
    FtnAddr o = c.orig, d = c.dest;
    CtrlApplyAddrKludges(c.ctrl, &o, &d);
    EXPECT_EQ(o.zone, c.wantOrig.zone) << c.name;
    EXPECT_EQ(o.net, c.wantOrig.net) << c.name;
    EXPECT_EQ(o.point, c.wantOrig.point) << c.name;
    EXPECT_EQ(d.zone, c.wantDest.zone) << c.name;
    EXPECT_EQ(d.node, c.wantDest.node) << c.name;
    EXPECT_EQ(d.point, c.wantDest.point) << c.name;
  }
}

TEST(MsgNameHash, FoldsCaseAndKeepsTopBits) {
  EXPECT_EQ(MsgNameHash(""), 0u);
  // Worked by hand: 'a' is 0x61, shifted left by 4 it is 0x610, and adding 'b', 0x62, gives 0x672.
  EXPECT_EQ(MsgNameHash("AB"), 0x672u);
  EXPECT_EQ(MsgNameHash("ab"), 0x672u);
  // Long names fold the top nibble back in with OR and never set bit 31.
  uint32_t h = 0;
  for (const char *p = "Sysop of the node"; *p; ++p) {
    unsigned c = static_cast<unsigned char>(*p);
    if (c >= 'A' && c <= 'Z') c += 32;
    h = (h << 4) + c;
    // Bits 28 to 31 are combined into bits 4 to 7, so 0x10000000 sets 0x10. The top bits stay in h
    // until the next shift pushes them out, which is why the result is masked with 0x7FFFFFFF at
    // the end.
    if (h & 0xF0000000u) h |= (h & 0xF0000000u) >> 24;
  }
  EXPECT_EQ(MsgNameHash("Sysop of the node"), h & 0x7FFFFFFFu);
  EXPECT_EQ(MsgNameHash("Sysop of the node") & 0x80000000u, 0u);
  EXPECT_NE(MsgNameHash("\xC0\xC1"), MsgNameHash("\xE0\xE1"));  // only A-Z fold
}

TEST(BlankCtrlChars, BlanksBelow32Only) {
  // The literal is split after \x01 because a following c would be read as another hex digit. The
  // byte 0xE9 must stay: as a signed char it is negative, and a plain comparison with 32 would
  // blank it.
  char s[] = "a\tb\x01" "c\xE9";
  EXPECT_STREQ(BlankCtrlChars(s), "a b c\xE9");
  EXPECT_EQ(BlankCtrlChars(nullptr), nullptr);
}

}  // namespace
