// JAM header and subfield conversion: MsgHeader, control information and message
// text on one side, the 76-byte JAM header with its subfields on the other.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "ferronlib/dosdate.h"
#include "ferronlib/fassert.h"
#include "zbase/api_jam.h"
#include "zbase/formats.h"

namespace {

// One flag in both notations. The same table is read left to right by JamAttrFromXmsg and right to
// left by XmsgAttrFromJam, so a new pair takes effect both ways.
struct AttrPair {
  uint32_t xmsg;
  uint32_t jam;
};

// Not an identity: the bit positions differ, and MsgHeader's "is a return receipt"
// (0x2000) travels as JAM's confirmation request, as stored bases have it.
constexpr AttrPair kAttrMap[] = {
    {0x100, 0x1},       {0x20, 0x2},       {0x1, 0x4},       {0x4, 0x8},         {0x8, 0x10},
    {0x80, 0x20},       {0x200, 0x80},     {0x2, 0x100},     {0x40000, 0x200},   {0x400, 0x400},
    {0x800, 0x1000},    {0x10, 0x2000},    {0x1000, 0x10000}, {0x2000, 0x20000}, {0x40, 0x40000},
    {0x40000000, 0x40000000},
};

// The byte table of the reflected CRC-32, worked out at compile time. Entry 128 shows the steps:
// seven shifts bring it to 1, and the eighth gives the polynomial itself, 0xEDB88320.
struct CrcTable {
  uint32_t v[256];
  constexpr CrcTable() : v() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      v[n] = c;
    }
  }
};
constexpr CrcTable kCrc;

// The length must match the text without its terminator, since it is both compared and skipped.
// The dropped lines are address kludges; for a netmail area DecodeSubf builds them again from the
// address subfields.
struct Prefix {
  const char *text;
  size_t length;
  int id;  // -1: the line is dropped
};

// Tested in this order; "PATH: " before "PID: " matters only for the lengths.
constexpr Prefix kPrefixes[] = {
    {"FMPT ", 5, -1},
    {"INTL", 4, -1},
    {"TOPT ", 5, -1},
    {"FLAGS ", 6, JAMSUB_FLAGS},
    {"MSGID: ", 7, JAMSUB_MSGID},
    {"REPLY: ", 7, JAMSUB_REPLYID},
    {"PATH: ", 6, JAMSUB_PATH2D},
    {"PID: ", 5, JAMSUB_PID},
    {"SEEN-BY: ", 9, JAMSUB_SEENBY2D},
    {"TZUTC: ", 7, JAMSUB_TZUTCINFO},
    {"Via ", 4, JAMSUB_TRACE},
};

// Adds to the list and to the header's subfieldLen together; the two must stay in step, as the
// length covers a subfield header for each entry plus its data.
void addText(JamSubfieldBuild *list, JamMsgHeader *jam, uint16_t id, const char *text, size_t length) {
  JamSubfieldItem item;
  item.id = id;
  item.data.assign(text, length);
  jam->subfieldLen += static_cast<uint32_t>(JAM_SUBFIELD_HDR_SIZE + length);
  list->push_back(std::move(item));
}

// The point is written only when it is not 0, and DecodeSubf reads a missing point as none.
std::string addressText(const FtnAddr &a) {
  char buf[48];
  if (a.point != 0)
    std::snprintf(buf, sizeof buf, "%d:%d/%d.%d", a.zone, a.net, a.node, a.point);
  else
    std::snprintf(buf, sizeof buf, "%d:%d/%d", a.zone, a.net, a.node);
  return buf;
}

// Only the data is lowered, so the prefix must be given in lower case.
bool startsNoCase(const uint8_t *data, uint32_t length, const char *prefix) {
  size_t n = std::strlen(prefix);
  if (length < n) return false;
  for (size_t k = 0; k < n; ++k) {
    uint8_t c = data[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    if (c != static_cast<uint8_t>(prefix[k])) return false;
  }
  return true;
}

// One accepted kludge line into the list, with the header's length and CRCs.
void takeKludge(JamMsgHeader *jam, JamSubfieldBuild *list, const char *line, size_t length) {
  // A dropped line leaves header and list untouched. For MSGID and REPLY the CRC covers the value
  // without its prefix, and if a line occurs twice the later one sets the CRC.
  JamSubfieldItem item;
  uint32_t size = 0;
  if (!KludgeLineToSubfield(line, length, &size, &item)) return;
  jam->subfieldLen += size;
  if (item.id == JAMSUB_MSGID) jam->msgIdCrc = JamNameCrc(item.data.data(), item.data.size());
  if (item.id == JAMSUB_REPLYID) jam->replyCrc = JamNameCrc(item.data.data(), item.data.size());
  list->push_back(std::move(item));
}

}  // namespace

// Starts from all ones and leaves out the final inversion of the usual CRC-32, so a null or empty
// text gives 0xFFFFFFFF. A to Z are lowered first, which makes the result independent of ASCII
// case.
uint32_t JamNameCrc(const char *text, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  if (!text) return crc;
  for (size_t k = 0; k < length; ++k) {
    uint8_t c = static_cast<uint8_t>(text[k]);
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    crc = kCrc.v[(crc ^ c) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

// Flags without a pair in the table are lost: 0x101 gives 0x1 | 0x4 = 0x5.
uint32_t JamAttrFromXmsg(uint32_t attr) {
  uint32_t out = 0;
  for (const AttrPair &p : kAttrMap)
    if (attr & p.xmsg) out |= p.jam;
  return out;
}

// Bit 31 of the second attribute word is carried apart from the table, and ConvertXmsgToJamHdr
// puts it back.
uint32_t XmsgAttrFromJam(uint32_t attribute, uint32_t attribute2) {
  uint32_t out = 0;
  for (const AttrPair &p : kAttrMap)
    if (attribute & p.jam) out |= p.xmsg;
  if (attribute2 & JAM_ATTR2_BIT31) out |= MSGATTR_JAMBIT31;
  return out;
}

// JAM keeps local wall-clock seconds counted as if they were UTC.
uint32_t JamTimeFromStamp(const DosStamp *stamp) {
  // 0 stands for "no date" on both sides; JamStampFromTime turns it back into an empty stamp.
  if (stamp->date == 0) return 0;
  struct tm tm {};
  DosStampToTm(stamp, &tm);
  time_t t = localMakeTime(&tm);
  if (t == static_cast<time_t>(-1)) return 0;
  // The conversion yields true UTC seconds, and adding the offset makes them read as local clock
  // time. The sum is made in 64 bits before it is cut to the stored width.
  return static_cast<uint32_t>(static_cast<int64_t>(t) + LocalZoneOffset());
}

DosStamp JamStampFromTime(uint32_t seconds) {
  DosStamp stamp{0, 0};
  if (seconds == 0) return stamp;
  // The UTC calendar date of the stored count, worked out directly (the days since
  // 1970 to year, month and day in the proleptic Gregorian calendar): a reader's
  // message list converts two dates for every header.
  // The dates of an area cluster on few days (a toss stamps all it writes alike, and a
  // header carries two dates), so the date words of a few recent days are kept.
  static uint32_t memoDay[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  static uint16_t memoDate[4] = {};
  // The largest possible day number is 49710, so the 0xFFFFFFFF in an unused slot cannot match a
  // real day.
  const uint32_t days = seconds / 86400, secs = seconds % 86400;
  // The low two bits of the day choose the slot, so four consecutive days do not displace one
  // another.
  uint32_t &lastDay = memoDay[days & 3];
  uint16_t &lastDate = memoDate[days & 3];
  if (days != lastDay) {
    // 719468 moves the count to begin on 1 March of year 0, and 146097 is the days in 400 years.
    // With years starting in March the leap day comes last. Day 19787 gives z = 739255, era = 5
    // and doe = 8770.
    const uint32_t z = days + 719468, era = z / 146097, doe = z - era * 146097;
    // Takes out the leap days before dividing by 365: 8770 less 6 gives year 24 of the era, and
    // the next line leaves day 4 of that year.
    const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months counted from March have lengths that this division by 153 reproduces. For day 4 it
    // gives mp = 0, hence 5 March; January and February (mp 10 and 11) belong to the following
    // calendar year.
    const uint32_t mp = (5 * doy + 2) / 153;
    const uint32_t day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
    const uint32_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // A DOS stamp counts years 1980-2107; anything else would wrap into a wrong date.
    lastDate = year < 1980 || year > 2107 ? 0 : static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
    lastDay = days;
  }
  // Holds for remembered days too, since a date outside the stamp's range is kept as 0.
  if (lastDate == 0) return stamp;
  const uint32_t hour = secs / 3600, minute = secs / 60 % 60, second = secs % 60;
  stamp.date = lastDate;
  // Seconds are stored halved, so an odd one loses its last second: 13:17:42 keeps 21.
  stamp.time = static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
  return stamp;
}

// Must run before ConvertCtrlToSubf and DelimText: it resets the header and empties the list,
// while those two append to the list and add to subfieldLen.
void ConvertXmsgToJamHdr(AreaHandle *area, const MsgHeader *header, JamMsgHeader *jam, JamSubfieldBuild *list) {
  *jam = JamMsgHeader{};
  // Four bytes are copied, so the terminator belongs to the signature.
  std::memcpy(jam->signature, "JAM", 4);
  jam->revision = 1;
  jam->attribute = JamAttrFromXmsg(header->attr);
  if (area->echo == 0) jam->attribute |= JAM_ATTR_TYPENET;
  if (area->echo == 1) jam->attribute |= JAM_ATTR_TYPEECHO;
  if (header->attr & MSGATTR_JAMBIT31) jam->attribute2 = JAM_ATTR2_BIT31;
  // A message without an arrival date is taken to arrive now.
  if (header->dateArrived.date == 0) {
    DosStamp now{0, 0};
    NowAsDosStamp(&now);
    jam->dateProcessed = JamTimeFromStamp(&now);
  } else {
    jam->dateProcessed = JamTimeFromStamp(&header->dateArrived);
  }
  jam->dateWritten = JamTimeFromStamp(&header->dateWritten);
  jam->passwordCrc = JAM_NO_CRC;
  jam->msgIdCrc = JAM_NO_CRC;
  jam->replyCrc = JAM_NO_CRC;
  jam->replyTo = header->replyTo;
  jam->reply1st = header->replies[0];
  // The last slots of replies carry JAM fields that MsgHeader does not name: 8 the next reply, 7
  // the read count, 6 the cost. Whoever fills the header must keep to these positions.
  jam->replyNext = header->replies[8];
  jam->timesRead = header->replies[7];
  jam->cost = header->replies[6];

  list->clear();
  // Names and subject make three entries; a netmail area can add two addresses.
  list->reserve(area->echo == 0 ? 5 : 3);
  // Full-width fields carry no terminator.
  addText(list, jam, JAMSUB_SENDERNAME, header->from, strnlen(header->from, sizeof header->from));
  addText(list, jam, JAMSUB_RECEIVERNAME, header->to, strnlen(header->to, sizeof header->to));
  addText(list, jam, JAMSUB_SUBJECT, header->subject, strnlen(header->subject, sizeof header->subject));
  if (area->echo == 0) {
    const FtnAddr *addrs[2] = {&header->orig, &header->dest};
    // The index is also the subfield id, 0 for the origin and 1 for the destination, and
    // DecodeSubf looks them up by these numbers.
    for (uint16_t id = 0; id < 2; ++id) {
      const FtnAddr &a = *addrs[id];
      // An address that is zero throughout is not stored; DecodeSubf then finds just one or none
      // and writes no INTL line.
      if (a.zone == 0 && a.net == 0 && a.node == 0 && a.point == 0) continue;
      std::string text = addressText(a);
      addText(list, jam, id, text.data(), text.size());
    }
  }
}

// Returns 0 for a dropped line, leaving size and entry alone, and 1 otherwise. The line comes
// without its 0x01; trailing CRs are not stored.
int KludgeLineToSubfield(const char *line, size_t length, uint32_t *size, JamSubfieldItem *entry) {
  while (length > 0 && line[length - 1] == '\r') --length;
  int id = JAMSUB_FTSKLUDGE;
  size_t skip = 0;
  for (const Prefix &p : kPrefixes) {
    // The comparison is strict, so a prefix with nothing behind it does not match: a bare "PID: "
    // is kept whole as a general kludge.
    if (length > p.length && std::memcmp(line, p.text, p.length) == 0) {
      if (p.id < 0) return 0;
      id = p.id;
      skip = p.length;
      break;
    }
  }
  entry->id = static_cast<uint16_t>(id);
  entry->reserved = 0;
  entry->data.assign(line + skip, length - skip);
  if (size) *size = static_cast<uint32_t>(entry->data.size() + JAM_SUBFIELD_HDR_SIZE);
  return 1;
}

// The length is an upper bound; a terminator before it ends the string.
void ConvertCtrlToSubf(JamMsgHeader *jam, JamSubfieldBuild *list, uint32_t ctrlLength, const char *ctrl) {
  if (!jam || !list || !ctrl) return;
  size_t end = strnlen(ctrl, ctrlLength);
  size_t start = 0;
  // Runs one step past the last byte so that the final field, which has no separator behind it, is
  // taken too. In "\x01PID: x" the byte at 0 only sets start to 1, and k = 7 hands over the six
  // bytes.
  for (size_t k = 0; k <= end; ++k) {
    if (k < end && static_cast<uint8_t>(ctrl[k]) >= 2) continue;
    if (k > start) takeKludge(jam, list, ctrl + start, k - start);
    start = k + 1;
  }
}

// Sorts the text by lines: kludge and SEEN-BY lines become subfields, the rest goes to out. False
// is returned for a null jam, list or out; a missing or empty text is a success with out empty.
bool DelimText(JamMsgHeader *jam, JamSubfieldBuild *list, const char *text, size_t length, std::string *out) {
  if (!jam || !list || !out) {
    zbapiLastError = ZB_ERR_BADARG;
    return false;
  }
  out->clear();
  zbapiLastError = ZB_ERR_NONE;
  if (!text || length == 0) return true;
  // Lines come out with a CR each, so a last line without one makes the result a byte longer: "Hi"
  // becomes "Hi\r".
  out->reserve(length + 1);
  size_t start = 0;
  while (start < length) {
    const void *cr = std::memchr(text + start, '\r', length - start);
    size_t end = cr ? static_cast<size_t>(static_cast<const char *>(cr) - text) : length;
    const char *line = text + start;
    size_t n = end - start;
    if (n > 0 && line[0] == '\x01')
      takeKludge(jam, list, line + 1, n - 1);
    else if (n >= 9 && std::memcmp(line, "SEEN-BY: ", 9) == 0)
      takeKludge(jam, list, line, n);
    else {
      out->append(line, n);
      out->push_back('\r');
    }
    start = end + 1;
  }
  return true;
}

namespace {

// The line a subfield gives when decoded: its prefix (NULL for none) and whether it
// goes to the text tail (with a CR) or to the control information.
struct SubfieldLine {
  // NULL marks a subfield that gives no line, such as names, subject and addresses.
  const char *prefix;
  size_t prefixLength;
  bool tail;
};

SubfieldLine lineOf(const JamSubfield &s) {
  auto line = [](const char *prefix, bool tail) { return SubfieldLine{prefix, std::strlen(prefix), tail}; };
  switch (s.LoID) {
    case JAMSUB_MSGID: return line("\x01MSGID: ", false);
    case JAMSUB_REPLYID: return line("\x01REPLY: ", false);
    case JAMSUB_PID: return line("\x01PID: ", false);
    // The literal is split because F is a hexadecimal digit and would otherwise be read as part of
    // the \x01 escape.
    case JAMSUB_FLAGS: return line("\x01" "FLAGS ", false);
    case JAMSUB_TZUTCINFO: return line("\x01TZUTC: ", false);
    case JAMSUB_TRACE: return line("\x01Via ", true);
    case JAMSUB_SEENBY2D: return line("SEEN-BY: ", true);
    case JAMSUB_PATH2D: return line("\x01PATH: ", true);
    case JAMSUB_FTSKLUDGE:
      // Other tossers keep their Via and Recd lines here; they belong to the tail.
      return line("\x01", startsNoCase(s.Buffer, s.DatLen, "via") || startsNoCase(s.Buffer, s.DatLen, "recd"));
    default: return SubfieldLine{nullptr, 0, false};
  }
}

}  // namespace

// Rebuilds both strings from the packed subfields and clears the old ones first, so it can be
// called again. Without a list both stay empty.
void DecodeSubf(JamMsgHandle *msg) {
  msg->ctrl.clear();
  msg->tail.clear();
  const JamSubfieldList *list = msg->SubFieldPtr.get();
  if (!list) return;
  const JamSubfield *e = jamSubfields(list);
  const uint32_t n = list->subfieldCount;
  auto text = [](const JamSubfield &s) {
    return std::string(reinterpret_cast<const char *>(s.Buffer), s.DatLen);
  };

  // Only netmail gets address kludges; they go first, ahead of the fields copied below.
  if (msg->area->echo == 0) {
    std::string addr[2], point[2];
    bool have[2] = {false, false};
    for (uint16_t id = 0; id < 2; ++id) {
      for (uint32_t k = 0; k < n; ++k) {
        if (e[k].LoID != id) continue;
        // The address is cut to 100 characters, loses its domain from '@' on and is split at the
        // dot into address and point. The break below makes the first subfield of each id count.
        std::string t = text(e[k]).substr(0, 100);
        t = t.substr(0, t.find('@'));
        size_t dot = t.find('.');
        addr[id] = t.substr(0, dot);
        point[id] = dot == std::string::npos ? std::string() : t.substr(dot + 1);
        have[id] = true;
        break;
      }
    }
    // INTL needs both addresses and names the destination first, the order in which
    // CtrlApplyAddrKludges reads it.
    if (have[0] && have[1]) msg->ctrl += "\x01INTL " + addr[1] + " " + addr[0];
    if (have[0] && std::atoi(point[0].c_str()) != 0) msg->ctrl += "\x01" "FMPT " + point[0];
    if (have[1] && std::atoi(point[1].c_str()) != 0) msg->ctrl += "\x01TOPT " + point[1];
  }

  // Each subfield that becomes a line: sized first, so that both texts are built
  // in place without growing.
  size_t ctrlSize = msg->ctrl.size(), tailSize = 0;
  // This pass and the copying one below must judge each subfield alike, or the copies would not
  // fit the sizes found here. The extra 1 is the CR of a tail line.
  for (uint32_t k = 0; k < n; ++k) {
    SubfieldLine line = lineOf(e[k]);
    if (line.prefix) (line.tail ? tailSize : ctrlSize) += line.prefixLength + e[k].DatLen + (line.tail ? 1 : 0);
  }
  // Starts behind the address kludges already in ctrl, which the resize keeps.
  size_t ctrlAt = msg->ctrl.size(), tailAt = 0;
  msg->ctrl.resize(ctrlSize);
  msg->tail.resize(tailSize);
  // These pointers are taken after the resize, which may move the strings.
  char *ctrl = msg->ctrl.data(), *tail = msg->tail.data();
  for (uint32_t k = 0; k < n; ++k) {
    SubfieldLine line = lineOf(e[k]);
    if (!line.prefix) continue;
    char *out = line.tail ? tail + tailAt : ctrl + ctrlAt;
    std::memcpy(out, line.prefix, line.prefixLength);
    std::memcpy(out + line.prefixLength, e[k].Buffer, e[k].DatLen);
    size_t used = line.prefixLength + e[k].DatLen;
    if (line.tail) {
      out[used++] = '\r';
      tailAt += used;
    } else {
      ctrlAt += used;
    }
  }
}

// The length of the list as stored, with a subfield header for each entry and no terminators,
// unlike the size of the block that JamPackSubfields makes.
uint32_t JamSubfieldAreaLength(const JamSubfieldBuild &list) {
  uint64_t total = 0;
  for (const JamSubfieldItem &s : list) total += JAM_SUBFIELD_HDR_SIZE + s.data.size();
  return static_cast<uint32_t>(total);
}

// Puts the list header, count + 1 entries and the data into one malloc block, so a single free
// releases it and the Buffer pointers last as long as the block. Data of 3 and 5 bytes takes 4 + 6
// = 10, a terminator being added to each.
JamSubfieldList *JamPackSubfields(const JamSubfieldBuild &list) {
  size_t count = list.size();
  size_t entriesEnd = sizeof(JamSubfieldList) + (count + 1) * sizeof(JamSubfield);
  size_t size = entriesEnd;
  for (const JamSubfieldItem &s : list) size += s.data.size() + 1;
  auto *block = static_cast<uint8_t *>(std::malloc(size));
  if (!block) {
    zbapiLastError = ZB_ERR_NOMEM;
    return nullptr;
  }
  // Clears the spare entry behind the last one as well; the data bytes are all written below.
  std::memset(block, 0, entriesEnd);
  auto *l = reinterpret_cast<JamSubfieldList *>(block);
  l->subfieldCount = static_cast<uint32_t>(count);
  l->arraySize = static_cast<uint32_t>(size);
  JamSubfield *e = jamSubfields(l);
  uint8_t *data = block + entriesEnd;
  for (size_t k = 0; k < count; ++k) {
    const JamSubfieldItem &s = list[k];
    e[k].LoID = s.id;
    e[k].HiID = s.reserved;
    e[k].DatLen = static_cast<uint32_t>(s.data.size());
    e[k].Buffer = data;
    if (!s.data.empty()) std::memcpy(data, s.data.data(), s.data.size());
    data[s.data.size()] = '\0';
    data += s.data.size() + 1;
  }
  return l;
}

// Moves the list into a block of newSize bytes with room for newCount entries, which must be more
// than it has now. On success the old block is freed and the returned pointer replaces it; on
// failure NULL comes back and the old list remains valid and owned by the caller.
JamSubfieldList *resize_subfields(JamSubfieldList *list, uint32_t newCount, uint32_t newSize) {
  if (!list || newSize == 0) {
    zbapiLastError = ZB_ERR_BADARG;
    return nullptr;
  }
  FERRON_ASSERT(newCount > list->subfieldCount);
  const JamSubfield *old = jamSubfields(list);
  size_t dataBytes = 0;
  for (uint32_t k = 0; k < list->subfieldCount; ++k) dataBytes += old[k].DatLen + 1;
  size_t entriesEnd = sizeof(JamSubfieldList) + (static_cast<size_t>(newCount) + 1) * sizeof(JamSubfield);
  // newSize is the size of the whole block, so it must cover the enlarged entry array and the
  // present data with its terminators.
  if (entriesEnd + dataBytes > newSize) {
    zbapiLastError = ZB_ERR_INTERNAL;
    return nullptr;
  }
  auto *block = static_cast<uint8_t *>(std::malloc(newSize));
  if (!block) {
    zbapiLastError = ZB_ERR_NOMEM;
    return nullptr;
  }
  std::memset(block, 0, entriesEnd);
  auto *l = reinterpret_cast<JamSubfieldList *>(block);
  // The count stays the old one; the added entries are zeroed and not yet counted.
  l->subfieldCount = list->subfieldCount;
  l->arraySize = newSize;
  JamSubfield *e = jamSubfields(l);
  uint8_t *data = block + entriesEnd;
  for (uint32_t k = 0; k < list->subfieldCount; ++k) {
    e[k] = old[k];
    // The copied entry still points into the old block, which is freed below, so its Buffer must
    // be set to the new place.
    e[k].Buffer = data;
    if (old[k].DatLen) std::memcpy(data, old[k].Buffer, old[k].DatLen);
    data[old[k].DatLen] = '\0';
    data += old[k].DatLen + 1;
  }
  // Comes after the copying, because old and its buffers lie in this block.
  std::free(list);
  zbapiLastError = ZB_ERR_NONE;
  return l;
}
