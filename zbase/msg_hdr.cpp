// The stored header of a *.MSG message file: the 190-byte FTS-0001 record read and
// written at the head of the file, and its conversion to and from the library's
// MsgHeader.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "zbase/msg_help.h"

namespace {

const char *const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// field bounds the read, because a stored field may lack a NUL; keep leaves room for the one added
// here. A full 36-byte name comes out as 35 characters and a NUL.
void copyName(char *dst, const char *src, size_t field, size_t keep) {
  size_t n = strnlen(src, field);
  if (n > keep) n = keep;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// A stored stamp is used only when it can be a real date; other programs leave zone
// and point numbers in these bytes.
bool stampValid(const DosStamp &s) {
  // The date packs day in 5 bits, month in 4 and years since 1980 in 7, so years 1980 to 2030
  // pass. A stray number 2 in the date reads as day 2, month 0 and is rejected.
  unsigned day = s.date & 31u, month = (s.date >> 5) & 15u, year = s.date >> 9;
  unsigned hour = s.time >> 11, minute = (s.time >> 5) & 63u;
  return day != 0 && month >= 1 && month <= 12 && year < 51 && hour <= 23 && minute < 60;
}

}  // namespace

std::string fidoPathOf(const FidoAreaData *d, uint32_t fileNo) {
  return d->directory + std::to_string(fileNo) + ".msg";
}

// The record holds only net and node, so the zone is the configured default and the point 0;
// FidoFetchMsg then applies the address kludges over them.
void fidoHeaderFromRecord(const FidoMsgHeader &rec, MsgHeader *hdr) {
  std::memset(hdr, 0, sizeof *hdr);
  copyName(hdr->from, rec.from, 36, 35);
  copyName(hdr->to, rec.to, 36, 35);
  copyName(hdr->subject, rec.subject, 72, 71);
  BlankCtrlChars(hdr->from);
  BlankCtrlChars(hdr->to);
  BlankCtrlChars(hdr->subject);
  // Must precede the stamp loop, which falls back on this text.
  copyName(hdr->ftsDate, rec.date, 20, 19);
  auto zone = static_cast<int16_t>(zbapiSettings.defaultZone);
  hdr->orig = FtnAddr{zone, static_cast<int16_t>(rec.origNet), static_cast<int16_t>(rec.origNode), 0, {}};
  hdr->dest = FtnAddr{zone, static_cast<int16_t>(rec.destNet), static_cast<int16_t>(rec.destNode), 0, {}};
  const DosStamp *stored[2] = {&rec.dateWritten, &rec.dateArrived};
  DosStamp *out[2] = {&hdr->dateWritten, &hdr->dateArrived};
  for (int k = 0; k < 2; ++k) {
    *out[k] = *stored[k];
    if (!stampValid(*stored[k])) {
      char text[20];
      // Parsing a copy keeps hdr->ftsDate as stored, whatever the parser does to its input. An
      // unusable arrival stamp also gets the date from this text.
      std::memcpy(text, hdr->ftsDate, sizeof text);
      FtsDateToDosStamp(text, out[k]);
    }
  }
  hdr->utcOffset = 0;
  hdr->replyTo = rec.replyTo;
  hdr->replies[0] = rec.nextReply;
  hdr->replies[6] = rec.cost;
  hdr->replies[7] = rec.timesRead;
  hdr->attr = rec.attr;
}

// Reverse of fidoHeaderFromRecord, except that zone and point are not stored and numbers are cut
// to 16 bits.
void fidoRecordFromHeader(const MsgHeader &hdr, FidoMsgHeader *rec) {
  std::memset(rec, 0, sizeof *rec);
  copyName(rec->from, hdr.from, 36, 35);
  copyName(rec->to, hdr.to, 36, 35);
  copyName(rec->subject, hdr.subject, 72, 71);
  if (hdr.ftsDate[0]) {
    copyName(rec->date, hdr.ftsDate, 20, 19);
  } else {
    const DosStamp &s = hdr.dateWritten;
    unsigned day = s.date & 31u, month = (s.date >> 5) & 15u;
    // Date 5 March 2025 has year value 45, and (45 + 80) % 100 gives 25; seconds are stored
    // halved, so 10 becomes 20. The result "05 Mar 25  14:30:20" is 19 characters, filling the
    // 20-byte field with its NUL. Day 0 becomes 1 and an impossible month Jan, which also keeps
    // the index inside kMonths.
    std::snprintf(rec->date, sizeof rec->date, "%02d %s %02d  %02d:%02d:%02d", day ? static_cast<int>(day) : 1,
                  month >= 1 && month <= 12 ? kMonths[month - 1] : kMonths[0], static_cast<int>(((s.date >> 9) + 80) % 100),
                  static_cast<int>(s.time >> 11), static_cast<int>((s.time >> 5) & 63u), static_cast<int>((s.time & 31u) * 2));
  }
  rec->origNet = static_cast<uint16_t>(hdr.orig.net);
  rec->origNode = static_cast<uint16_t>(hdr.orig.node);
  rec->destNet = static_cast<uint16_t>(hdr.dest.net);
  rec->destNode = static_cast<uint16_t>(hdr.dest.node);
  rec->dateWritten = hdr.dateWritten;
  rec->dateArrived = hdr.dateArrived;
  rec->replyTo = static_cast<uint16_t>(hdr.replyTo);
  // The same three slots that fidoHeaderFromRecord fills; the other replies have no place in the
  // record.
  rec->nextReply = static_cast<uint16_t>(hdr.replies[0]);
  rec->cost = static_cast<uint16_t>(hdr.replies[6]);
  rec->timesRead = static_cast<uint16_t>(hdr.replies[7]);
  rec->attr = static_cast<uint16_t>(hdr.attr);
}

bool fidoReadRecord(int fd, FidoMsgHeader *rec) {
  uint8_t raw[FIDO_MSGHDR_SIZE];
  // Reads at offset 0 into a raw buffer and decodes from there; rec is left untouched when the
  // read fails.
  if (!zbReadAt(fd, raw, sizeof raw, 0)) return false;
  decode_fido_msghdr(raw, rec);
  return true;
}

uint16_t fidoReadRecordOf(const std::string &path, FidoMsgHeader *rec) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ZB_ERR_NOTFOUND;
  bool ok = fidoReadRecord(fd, rec);
  ::close(fd);
  return ok ? ZB_ERR_NONE : ZB_ERR_BADFILE;
}

bool fidoWriteRecord(int fd, const FidoMsgHeader &rec) {
  uint8_t raw[FIDO_MSGHDR_SIZE];
  encode_fido_msghdr(&rec, raw);
  // Replaces only the first 190 bytes, so a body already in the file stays.
  return zbWriteAt(fd, raw, sizeof raw, 0);
}
