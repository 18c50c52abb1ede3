// Attribute words: the fixed order, the mode filters and the three-letter pieces.
#include <gtest/gtest.h>

#include <string>

#include "korvo/core/attrname.h"

namespace {

// Turns attribute bits into words and words back into bits, and checks that both directions agree.
// This helper sets the bits in an otherwise zeroed message, so its result depends on attributes,
// mode and full alone, and it copies the text into a string before the local buffer goes away.
std::string words(uint32_t attributes, int mode, int full) {
  MsgRec m{};
  m.attributes = attributes;
  char out[ATTR_TEXT_SIZE];
  return attr_to_text(out, &m, mode, full);
}

// Mode -1 shows each word whatever full says, and it is the only mode here that shows SNT and RCV.
// In the other modes full 1 shows all the rest, while full 0 hides a set that depends on the mode:
// DIR stays in modes 1 and 2 but goes in 0 and 3, and HLD and FRQ stay only in mode 1.
TEST(AttrNames, WordsByModeAndFull) {
  const uint32_t pcd = MSG_PRIVATE | MSG_CRASH | MSG_DIRECT;
  const uint32_t all = 0x00ffffff;
  struct {
    uint32_t attributes;
    int mode, full;
    const char *want;
  } cases[] = {
      {pcd, 0, 1, "PVT CRA DIR"},
      {pcd, 2, 0, "DIR"},
      {pcd, 0, 0, ""},
      {MSG_SENT | MSG_RECEIVED | MSG_PRIVATE, -1, 0, "PVT SNT RCV"},
      {MSG_SENT | MSG_RECEIVED | MSG_PRIVATE, 0, 1, "PVT"},
      {MSG_SENT | MSG_RECEIVED, -1, 1, "SNT RCV"},
      {all, -1, 0,
       "PVT HLD CRA K/S SNT RCV A/S DIR ZON HUB FIL FRQ IMM KFS TFS LOK RRQ CFM"},
      {all, 3, 1, "PVT HLD CRA K/S A/S DIR ZON HUB FIL FRQ IMM KFS TFS LOK RRQ CFM"},
      {all, 1, 0, "HLD A/S DIR ZON HUB FRQ IMM KFS TFS LOK CFM"},
      {all, 2, 0, "A/S DIR ZON HUB IMM KFS TFS LOK CFM"},
      {all, 3, 0, "A/S ZON HUB IMM KFS TFS LOK CFM"},
      {all, 0, 0, "A/S ZON HUB IMM KFS TFS LOK CFM"},
      // bits without a word never show
      {MSG_LOCAL | MSG_IN_TRANSIT | MSG_ORPHAN | MSG_IS_RETURN_RECEIPT | MSG_AUDIT_REQUEST |
           MSG_UPDATE_REQUEST,
       -1, 1, ""},
      {0, -1, 1, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.want, words(c.attributes, c.mode, c.full))
        << std::hex << c.attributes << " mode " << c.mode << " full " << c.full;
  // The longest text: 18 words of three letters and 17 blanks. ATTR_TEXT_SIZE must leave room for
  // these and the terminator.
  EXPECT_EQ(71u, words(all, -1, 1).size());
}

// Each blank-separated word is read in pieces of three letters, ignoring case. "K/SA/S" is K/S and
// A/S, "PVTX" is PVT and a short rest, and "XPVT" is XPV and T, so nothing matches.
TEST(AttrNames, TextToAttrSetsBitsOfWordsAndPieces) {
  struct {
    const char *text;
    uint32_t want;
  } cases[] = {
      {"pvt hld", MSG_PRIVATE | MSG_HOLD},
      {"PVTHLD", MSG_PRIVATE | MSG_HOLD},
      {"XYZ", 0},
      {"  \tK/SA/S\r\nDIR", MSG_KILL_SENT | MSG_ARCHIVE_SENT | MSG_DIRECT},
      {"PVTX CR", MSG_PRIVATE},  // short pieces never match
      {"XPVT", 0},               // pieces start at the word's start
      {"frq rrq cfm zon hub imm tfs lok kfs fil snt rcv cra",
       MSG_FILE_REQUEST | MSG_RETURN_RECEIPT_REQUEST | MSG_CONFIRM_RECEIPT | MSG_ZONE_GATE |
           MSG_HUB_ROUTE | MSG_IMMEDIATE | MSG_TRUNCATE_FILE_SENT | MSG_LOCK |
           MSG_KILL_FILE_SENT | MSG_FILE_ATTACHED | MSG_SENT | MSG_RECEIVED | MSG_CRASH},
      {"", 0},
  };
  for (const auto &c : cases) {
    MsgRec m{};
    text_to_attr(&m, c.text);
    EXPECT_EQ(c.want, m.attributes) << c.text;
  }
  MsgRec m{};
  // Bits are only added. MSG_LOCAL has no word, yet it must survive both calls.
  m.attributes = MSG_LOCAL;
  text_to_attr(&m, "IMM");
  EXPECT_EQ(MSG_LOCAL | MSG_IMMEDIATE, m.attributes);
  text_to_attr(&m, nullptr);
  EXPECT_EQ(MSG_LOCAL | MSG_IMMEDIATE, m.attributes);
}

TEST(AttrNames, WordsReadBack) {
  MsgRec m{};
  m.attributes = 0x00ffffff;
  char out[ATTR_TEXT_SIZE];
  MsgRec back{};
  text_to_attr(&back, attr_to_text(out, &m, -1, 1));
  // The bits without a word are lost on the way through text; the others must all return.
  EXPECT_EQ(0x00ffffffu & ~(MSG_IN_TRANSIT | MSG_ORPHAN | MSG_LOCAL | MSG_IS_RETURN_RECEIPT |
                            MSG_AUDIT_REQUEST | MSG_UPDATE_REQUEST),
            back.attributes);
}

}  // namespace
