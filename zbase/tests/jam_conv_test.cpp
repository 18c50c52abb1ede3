// JAM conversions: name CRC, attribute map, kludge prefixes, control information and
// text into subfields and back, dates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zbase/api_jam.h"
#include "zbase/formats.h"

namespace {

// Checks the JAM conversion functions by passing them literal input and comparing the subfields,
// attribute words, control strings and dates that come back. Subfield lists are flattened into id
// and data pairs, so that a whole list compares in one EXPECT_EQ, order included. For the way back
// a list is packed and decoded into a message handle that needs no base on disk. The library
// reports failures through the global zbapiLastError, so a test that expects it cleared plants
// another value there first.
struct Sub {
  uint16_t id;
  std::string data;
  bool operator==(const Sub &o) const { return id == o.id && data == o.data; }
};

// The second member of each item, the high id, is left out, so these comparisons do not cover it;
// the resize test at the end checks HiID separately.
std::vector<Sub> subs(const JamSubfieldBuild &list) {
  std::vector<Sub> out;
  for (const JamSubfieldItem &s : list) out.push_back({s.id, s.data});
  return out;
}

// A message handle over a fake netmail or echomail area holding the given subfields.
struct DecodeCase {
  AreaHandle area{};
  JamMsgHandle msg;
  // msg.area points at this object's own area member, so a DecodeCase has to stay where it was
  // built: a copy would still point into the first object. The subfields must be in place before
  // DecodeSubf reads them.
  DecodeCase(uint8_t echo, const JamSubfieldBuild &list) {
    area.echo = echo;
    msg.area = &area;
    msg.SubFieldPtr.reset(JamPackSubfields(list));
    DecodeSubf(&msg);
  }
};

TEST(JamConv, NameCrcIsLowerCasedCrc32WithoutFinalInversion) {
  // CRC-32 of "123456789" is 0xCBF43926; without the final inversion 0x340BC6D9.
  EXPECT_EQ(JamNameCrc("123456789", 9), 0x340BC6D9u);
  EXPECT_EQ(JamNameCrc("SysOp", 5), JamNameCrc("sysop", 5));
  // With no bytes to process the CRC stays at its start value, all ones. A null name gives the
  // same result even with a non-zero length.
  EXPECT_EQ(JamNameCrc("", 0), 0xFFFFFFFFu);
  EXPECT_EQ(JamNameCrc(nullptr, 3), 0xFFFFFFFFu);
}

TEST(JamConv, AttributeMapBothWays) {
  const struct {
    uint32_t xmsg, jam;
  } cases[] = {
      {0x100, 0x1},     {0x20, 0x2},       {0x1, 0x4},         {0x4, 0x8},        {0x8, 0x10},     {0x80, 0x20},
      {0x200, 0x80},    {0x2, 0x100},      {0x40000, 0x200},   {0x400, 0x400},    {0x800, 0x1000}, {0x10, 0x2000},
      {0x1000, 0x10000}, {0x2000, 0x20000}, {0x40, 0x40000}, {0x40000000, 0x40000000},
  };
  uint32_t allX = 0, allJ = 0;
  for (auto c : cases) {
    EXPECT_EQ(JamAttrFromXmsg(c.xmsg), c.jam) << std::hex << c.xmsg;
    EXPECT_EQ(XmsgAttrFromJam(c.jam, 0), c.xmsg) << std::hex << c.jam;
    allX |= c.xmsg;
    allJ |= c.jam;
  }
  // Converting all the bits in one call shows that they are mapped independently: 0x100 | 0x20 has
  // to give 0x1 | 0x2.
  EXPECT_EQ(JamAttrFromXmsg(allX), allJ);
  // Bits without a JAM counterpart are not invented, bit 31 goes through attribute2.
  EXPECT_EQ(JamAttrFromXmsg(0x4000 | 0x8000 | 0x20000), 0u);
  // The deleted attribute adds nothing to the result, which is the bit from attribute2 alone.
  EXPECT_EQ(XmsgAttrFromJam(JAM_ATTR_DELETED, JAM_ATTR2_BIT31), MSGATTR_JAMBIT31);
}

// A known prefix is cut off and selects the id, while an unknown line goes whole into 2000. FMPT,
// INTL and TOPT are dropped because DecodeSubf builds them again from address subfields 0 and 1.
TEST(JamConv, KludgePrefixTable) {
  const struct {
    const char *line;
    int id;  // -1 dropped
    const char *data;
  } cases[] = {
      {"FMPT 5", -1, ""},
      {"INTL 1:2/3 1:4/5", -1, ""},
      {"TOPT 7", -1, ""},
      {"FLAGS DIR", 2003, "DIR"},
      {"MSGID: 1:2/3 abc", 4, "1:2/3 abc"},
      {"REPLY: 1:2/3 def", 5, "1:2/3 def"},
      {"PATH: 1/2 3", 2002, "1/2 3"},
      {"PID: korvo", 7, "korvo"},
      {"PID: ", 2000, "PID: "},  // a prefix counts only when the line is longer
      {"INTL", 2000, "INTL"},
      {"SEEN-BY: 1/2", 2001, "1/2"},
      {"TZUTC: 0100\r\r", 2004, "0100"},
      {"Via 1:2/3 @20240101", 8, "1:2/3 @20240101"},
      {"CHRS: IBMPC 2", 2000, "CHRS: IBMPC 2"},
      {"msgid: lower", 2000, "msgid: lower"},
  };
  for (auto c : cases) {
    JamSubfieldItem item;
    uint32_t size = 0;
    int r = KludgeLineToSubfield(c.line, std::strlen(c.line), &size, &item);
    if (c.id < 0) {
      EXPECT_EQ(r, 0) << c.line;
      continue;
    }
    ASSERT_EQ(r, 1) << c.line;
    EXPECT_EQ(item.id, c.id) << c.line;
    EXPECT_EQ(item.data, c.data) << c.line;
    // The size is the data plus an 8-byte subfield header: "PID: korvo" leaves 5 bytes, so 13.
    // Trailing CRs are not counted, so the TZUTC line gives 4 + 8 = 12.
    EXPECT_EQ(size, std::strlen(c.data) + 8) << c.line;
  }
}

TEST(JamConv, ControlInformationToSubfields) {
  JamMsgHeader h{};
  // Both CRCs start as "none", so the checks below can only pass if the conversion fills them in
  // from the MSGID and REPLY lines.
  h.msgIdCrc = h.replyCrc = JAM_NO_CRC;
  JamSubfieldBuild list;
  // The literal is split before CHRS because C is a hex digit: "\x01CHRS" would be read as the
  // escape \x1C followed by "HRS".
  const char ctrl[] = "\x01MSGID: 1:2/3 abc\x01INTL 1:2/3 1:4/5\x01" "CHRS: IBMPC 2\x01REPLY: 1:4/5 x";
  ConvertCtrlToSubf(&h, &list, sizeof ctrl - 1, ctrl);
  std::vector<Sub> want = {{4, "1:2/3 abc"}, {2000, "CHRS: IBMPC 2"}, {5, "1:4/5 x"}};
  EXPECT_EQ(subs(list), want);
  EXPECT_EQ(h.msgIdCrc, JamNameCrc("1:2/3 abc", 9));
  EXPECT_EQ(h.replyCrc, JamNameCrc("1:4/5 x", 7));
  // Three headers of 8 bytes and data of 9, 13 and 7 bytes make 53. The dropped INTL line adds
  // nothing.
  EXPECT_EQ(h.subfieldLen, 3 * 8 + 9 + 13 + 7u);
  // The control length ends the scan, as does a NUL.
  JamSubfieldBuild cut;
  // Ten bytes cover the \x01, the seven characters of "MSGID: " and two characters of the address,
  // so the data is cut to "1:".
  ConvertCtrlToSubf(&h, &cut, 10, ctrl);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].id, 4);
  EXPECT_EQ(cut[0].data, "1:");
}

TEST(JamConv, TextKludgesAndSeenByRoundTrip) {
  JamMsgHeader h{};
  JamSubfieldBuild list;
  std::string body;
  const std::string text = "Hello\rSEEN-BY: 1/2\r\x01PATH: 1/2\r";
  ASSERT_TRUE(DelimText(&h, &list, text.data(), text.size(), &body));
  EXPECT_EQ(body, "Hello\r");
  std::vector<Sub> want = {{2001, "1/2"}, {2002, "1/2"}};
  EXPECT_EQ(subs(list), want);
  // The area has to be echomail here, as a netmail area may put address lines into ctrl, which is
  // expected to be empty.
  DecodeCase d(1, list);
  EXPECT_EQ(d.msg.tail, "SEEN-BY: 1/2\r\x01PATH: 1/2\r");
  EXPECT_EQ(d.msg.ctrl, "");

  // A last line without CR gets one; an empty text is no failure.
  ASSERT_TRUE(DelimText(&h, &list, "a\rb", 3, &body));
  EXPECT_EQ(body, "a\rb\r");
  // A value that the call would not set itself, so that finding ZB_ERR_NONE afterwards proves the
  // error was cleared and not merely left alone.
  zbapiLastError = 99;
  ASSERT_TRUE(DelimText(&h, &list, "", 0, &body));
  EXPECT_EQ(body, "");
  EXPECT_EQ(zbapiLastError, ZB_ERR_NONE);
  EXPECT_FALSE(DelimText(nullptr, &list, "a", 1, &body));
  EXPECT_EQ(zbapiLastError, ZB_ERR_BADARG);
}

TEST(JamConv, DecodeSubfieldsIntoControlAndTail) {
  JamSubfieldBuild list = {{0, 0, "1:2/3.5@fidonet"}, {1, 0, "1:4/5"},           {4, 0, "1:2/3.5 1234"},
                           {2000, 0, "CHRS: CP866 2"},  {2000, 0, "Recd by 1:2/3"}, {2000, 0, "via 1:4/5"},
                           {8, 0, "1:2/3 @x"},          {7, 0, "pid"},             {2003, 0, "DIR"},
                           {2004, 0, "0300"},           {5, 0, "r"},               {9, 0, "file.zip"}};
  DecodeCase net(0, list);
  // INTL names the destination first and carries neither points nor the domain. The origin's point
  // 5 becomes FMPT, and there is no TOPT because the destination has no point. Subfield 9, the
  // file name, shows up in neither string.
  EXPECT_EQ(net.msg.ctrl,
            "\x01INTL 1:4/5 1:2/3\x01" "FMPT 5\x01MSGID: 1:2/3.5 1234\x01" "CHRS: CP866 2\x01PID: pid\x01" "FLAGS DIR"
            "\x01TZUTC: 0300\x01REPLY: r");
  // "Recd" and "via" lines are stored under the general id 2000 but still belong to the tail, next
  // to subfield 8. Tail lines end in a CR, while control lines are only led in by \x01.
  EXPECT_EQ(net.msg.tail, "\x01Recd by 1:2/3\r\x01via 1:4/5\r\x01Via 1:2/3 @x\r");
  // Echomail areas get no address kludges.
  DecodeCase echo(1, list);
  // rfind with position 0 is a prefix test: the string has to begin with MSGID, so no INTL or FMPT
  // can stand before it.
  EXPECT_EQ(echo.msg.ctrl.rfind("\x01MSGID: ", 0), 0u);
  // Points on both sides.
  DecodeCase points(0, {{0, 0, "2:5020/1.7"}, {1, 0, "2:5020/2.9"}});
  EXPECT_EQ(points.msg.ctrl, "\x01INTL 2:5020/2 2:5020/1\x01" "FMPT 7\x01TOPT 9");
}

TEST(JamConv, HeaderToJamFieldsAndAddresses) {
  AreaHandle net{};
  net.echo = 0;
  MsgHeader m{};
  std::memset(m.from, 'F', 36);  // full width, no terminator
  std::strcpy(m.to, "Someone");
  std::strcpy(m.subject, "Subj");
  m.orig = {1, 2, 3, 0, ""};
  m.dest = {0, 0, 0, 4, ""};
  m.attr = MSGATTR_PRIVATE | MSGATTR_JAMBIT31;
  m.replyTo = 7;
  m.replies[0] = 8;
  m.replies[6] = 9;
  m.replies[7] = 10;
  m.replies[8] = 11;
  m.dateWritten = {0x5865, 0x6A35};
  m.dateArrived = {0x5865, 0x6A35};
  JamMsgHeader h;
  JamSubfieldBuild list;
  ConvertXmsgToJamHdr(&net, &m, &h, &list);
  // The 36 characters of from arrive whole although no NUL ends them, so the field width has to
  // bound the copy. A zero point is left off, giving "1:2/3", while a destination with nothing but
  // a point is still written as "0:0/0.4".
  std::vector<Sub> want = {{2, std::string(36, 'F')}, {3, "Someone"}, {6, "Subj"}, {0, "1:2/3"}, {1, "0:0/0.4"}};
  EXPECT_EQ(subs(list), want);
  EXPECT_EQ(h.subfieldLen, JamSubfieldAreaLength(list));
  // Bit 31 of the message attribute leaves this word and appears in attribute2; only private, 0x4,
  // and the area type remain here.
  EXPECT_EQ(h.attribute, 0x4u | JAM_ATTR_TYPENET);
  EXPECT_EQ(h.attribute2, JAM_ATTR2_BIT31);
  EXPECT_EQ(std::string(h.signature), "JAM");
  EXPECT_EQ(h.revision, 1);
  EXPECT_EQ(h.passwordCrc, JAM_NO_CRC);
  // The arrival stamp ends up in dateProcessed, not here. It equals the written stamp in this
  // input, hence the comparison on the next line.
  EXPECT_EQ(h.dateReceived, 0u);
  EXPECT_EQ(h.dateWritten, h.dateProcessed);
  // 0x5865 is year 44 after 1980, month 3, day 5, and 0x6A35 is 13:17:42, with the seconds stored
  // halved as 21.
  EXPECT_EQ(JamStampFromTime(h.dateWritten).date, 0x5865);
  EXPECT_EQ(JamStampFromTime(h.dateWritten).time, 0x6A35);
  EXPECT_EQ(h.replyTo, 7u);
  EXPECT_EQ(h.reply1st, 8u);
  // Slots 6 and 7 of replies travel in the cost and timesRead fields, and slot 8 in replyNext.
  EXPECT_EQ(h.cost, 9u);
  EXPECT_EQ(h.timesRead, 10u);
  EXPECT_EQ(h.replyNext, 11u);

  AreaHandle echo{};
  echo.echo = 1;
  ConvertXmsgToJamHdr(&echo, &m, &h, &list);
  // The list is reused from the netmail call, where it held five entries. Three now means that the
  // conversion empties it first and that echomail gets no address subfields.
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(h.attribute, 0x4u | JAM_ATTR_TYPEECHO);
  AreaHandle neither{};
  // An echo value other than 0 or 1 sets neither type bit.
  neither.echo = 3;
  ConvertXmsgToJamHdr(&neither, &m, &h, &list);
  EXPECT_EQ(h.attribute, 0x4u);
}

TEST(JamConv, DatesOutsideTheDosRangeAreNoDate) {
  const uint32_t cases[] = {0u, 86400u, 315532799u /* 1979-12-31 23:59:59 */};
  for (uint32_t t : cases) {
    DosStamp s = JamStampFromTime(t);
    EXPECT_EQ(s.date, 0) << t;
    EXPECT_EQ(s.time, 0) << t;
  }
  DosStamp s = JamStampFromTime(315532800u);  // 1980-01-01 00:00:00
  EXPECT_EQ(s.date, (0 << 9) | (1 << 5) | 1);
  DosStamp none{0, 0};
  EXPECT_EQ(JamTimeFromStamp(&none), 0u);
}

// The stored seconds are read back through their UTC calendar date: the same as the C
// library's, over the whole range and across days in any order.
TEST(JamConv, StoredDatesAgreeWithTheCLibrary) {
  // The counter has 64 bits so that it can pass 0xFFFFFFFF and end the loop. The odd 3607 seconds
  // in the step shift the time of day each round, so that samples do not all fall at the same
  // hour.
  for (uint64_t t = 1; t <= 0xFFFFFFFFull; t += 86400ull * 13 + 3607) {
    // The middle value usually lies on the next day and the third goes back to the first. A result
    // remembered for the previous day would show up here as a wrong date.
    for (uint32_t seconds : {static_cast<uint32_t>(t), static_cast<uint32_t>(t + 86399), static_cast<uint32_t>(t)}) {
      time_t when = seconds;
      struct tm tm {};
      ASSERT_NE(gmtime_r(&when, &tm), nullptr);
      DosStamp want{0, 0};
      // tm_year counts from 1900, so this is 1980 to 2107, the span of a seven-bit DOS year.
      // Outside it the expected stamp stays zero.
      if (tm.tm_year >= 80 && tm.tm_year <= 207) TmToDosStamp(&tm, &want);
      DosStamp got = JamStampFromTime(seconds);
      ASSERT_EQ(got.date, want.date) << seconds;
      ASSERT_EQ(got.time, want.time) << seconds;
    }
  }
}

TEST(JamConv, ResizeSubfieldsKeepsEntriesAndRefusesTooSmallBlocks) {
  JamSubfieldList *l = JamPackSubfields({{2, 0, "abc"}, {3, 7, "de"}});
  ASSERT_NE(l, nullptr);
  // A refused resize leaves the old block valid and still owned by the caller, as the next call
  // passes it in again.
  EXPECT_EQ(resize_subfields(l, 3, 8), nullptr);
  EXPECT_EQ(zbapiLastError, ZB_ERR_INTERNAL);
  // After a successful resize the old pointer must not be used or freed; only the result is
  // released below.
  JamSubfieldList *r = resize_subfields(l, 4, 1000);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->subfieldCount, 2u);
  EXPECT_EQ(r->arraySize, 1000u);
  const JamSubfield *e = jamSubfields(r);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(e[0].Buffer)), "abc");
  EXPECT_EQ(e[1].HiID, 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(e[1].Buffer), e[1].DatLen), "de");
  std::free(r);
  EXPECT_EQ(resize_subfields(nullptr, 1, 10), nullptr);
  EXPECT_EQ(zbapiLastError, ZB_ERR_BADARG);
}

}  // namespace
