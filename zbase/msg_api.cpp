// *.MSG directory areas: one N.msg file per message (the 190-byte FTS-0001 header,
// then kludge lines, text and a NUL), numbered by the ascending list of file numbers;
// in echomail areas 1.msg keeps the high-water mark.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ferronlib/fexist.h"
#include "zbase/formats.h"

namespace {

constexpr uint32_t kMaxFiles = 65535;
constexpr const char *kMarkerName = "-=|zbase internal|=-";
constexpr const char *kMarkerSubject = "High wadda' mark";
constexpr uint32_t kMarkerAttr = 0x10D;
constexpr char kMarkerText[] =
    "NOECHO\r\r"
    "Please ignore.  This message is only used by the SquishMail system to store\r"
    "the high water mark for each conference area."
    "\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r"
    "(Orvel was here!)\r\r\r";
static_assert(sizeof kMarkerText == 177, "the marker text is 176 characters and its NUL");

const char *const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct FidoAreaData {
  std::string directory;  // with its trailing "/"
  std::vector<uint32_t> files;
  bool highWaterChanged = false;
  uint16_t openMsgs = 0;
};

struct FidoMsg : MsgHandle {
  uint32_t number = 0;  // position in the file list
  uint32_t fileNo = 0;
  int mode = 0;
  int fd = -1;
  uint32_t readOffset = 0;
  // The body (everything after the header) and its control information, read in
  // one piece on first need.
  bool bodyKnown = false;
  std::string body;
  std::string ctrl;
  uint32_t textStart = 0;
  bool addrKludgesDone = false;
  uint16_t addrKludgeLength = 0;
  int64_t textEnd = -1;  // where the next appended piece goes
  bool startedEmpty = false;  // created or truncated when accessed
  int64_t maxWritten = 0;     // end of the furthest write through this handle
};

// Gathers the pieces of one write that lie end to end, so that a message usually
// reaches its file in one system call.
struct Writer {
  FidoMsg *m = nullptr;
  std::string buf;
  off_t start = 0;
  bool ok = true;
  void put(off_t at, const void *data, size_t n) {
    if (!n) return;
    if (!buf.empty() && at != start + static_cast<off_t>(buf.size())) flush();
    if (buf.empty()) start = at;
    buf.append(static_cast<const char *>(data), n);
  }
  bool flush() {
    if (!buf.empty()) {
      ok = ok && pwriteAllTo(m->fd, buf.data(), buf.size(), start);
      m->maxWritten = std::max<int64_t>(m->maxWritten, start + static_cast<off_t>(buf.size()));
      buf.clear();
    }
    return ok;
  }
  static bool pwriteAllTo(int fd, const char *p, size_t n, off_t at);
};

FidoAreaData *dataOf(AreaHandle *area) { return static_cast<FidoAreaData *>(area->formatData); }
FidoMsg *msgOf(MsgHandle *msg) { return static_cast<FidoMsg *>(msg); }

// The message file that FidoPutText writes to: the last one written through a handle.
int putTextFd = -1;

std::string pathOf(const FidoAreaData *d, uint32_t fileNo) { return d->directory + std::to_string(fileNo) + ".msg"; }



bool Writer::pwriteAllTo(int fd, const char *p, size_t n, off_t at) { return zbWriteAt(fd, p, n, at); }

// Directory text as the area keeps it: no drive letter, "/" between components and
// at the end.
std::string normaliseDirectory(const char *directory) {
  std::string dir(directory);
  if (dir.size() >= 2 && std::isalpha(static_cast<unsigned char>(dir[0])) && dir[1] == ':') dir.erase(0, 2);
  std::replace(dir.begin(), dir.end(), '\\', '/');
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// The number a listed name gives: its leading decimal digits, kept to 16 bits.
uint32_t numberOfName(const char *name) {
  uint32_t n = 0;
  for (const char *p = name; *p >= '0' && *p <= '9'; ++p) n = (n * 10 + static_cast<uint32_t>(*p - '0')) % 65536;
  return n;
}

bool endsWith(const char *name, const char *suffix, bool foldCase) {
  size_t n = std::strlen(name), s = std::strlen(suffix);
  if (n < s) return false;
  return foldCase ? strcasecmp(name + n - s, suffix) == 0 : std::strcmp(name + n - s, suffix) == 0;
}

void copyName(char *dst, const char *src, size_t field, size_t keep) {
  size_t n = strnlen(src, field);
  if (n > keep) n = keep;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// A stored stamp is used only when it can be a real date; other programs leave zone
// and point numbers in these bytes.
bool stampValid(const DosStamp &s) {
  unsigned day = s.date & 31u, month = (s.date >> 5) & 15u, year = s.date >> 9;
  unsigned hour = s.time >> 11, minute = (s.time >> 5) & 63u;
  return day != 0 && month >= 1 && month <= 12 && year < 51 && hour <= 23 && minute < 60;
}

void headerFromRecord(const FidoMsgHeader &rec, MsgHeader *hdr) {
  std::memset(hdr, 0, sizeof *hdr);
  copyName(hdr->from, rec.from, 36, 35);
  copyName(hdr->to, rec.to, 36, 35);
  copyName(hdr->subject, rec.subject, 72, 71);
  BlankCtrlChars(hdr->from);
  BlankCtrlChars(hdr->to);
  BlankCtrlChars(hdr->subject);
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

void recordFromHeader(const MsgHeader &hdr, FidoMsgHeader *rec) {
  std::memset(rec, 0, sizeof *rec);
  copyName(rec->from, hdr.from, 36, 35);
  copyName(rec->to, hdr.to, 36, 35);
  copyName(rec->subject, hdr.subject, 72, 71);
  if (hdr.ftsDate[0]) {
    copyName(rec->date, hdr.ftsDate, 20, 19);
  } else {
    const DosStamp &s = hdr.dateWritten;
    unsigned day = s.date & 31u, month = (s.date >> 5) & 15u;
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
  rec->nextReply = static_cast<uint16_t>(hdr.replies[0]);
  rec->cost = static_cast<uint16_t>(hdr.replies[6]);
  rec->timesRead = static_cast<uint16_t>(hdr.replies[7]);
  rec->attr = static_cast<uint16_t>(hdr.attr);
}

bool readRecord(int fd, FidoMsgHeader *rec) {
  uint8_t raw[FIDO_MSGHDR_SIZE];
  if (!zbReadAt(fd, raw, sizeof raw, 0)) return false;
  decode_fido_msghdr(raw, rec);
  return true;
}

// Reads the stored header of one message file: ZB_ERR_NONE, ZB_ERR_NOTFOUND when the
// file cannot be opened, ZB_ERR_BADFILE when it is shorter than a header.
uint16_t readRecordOf(const std::string &path, FidoMsgHeader *rec) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ZB_ERR_NOTFOUND;
  bool ok = readRecord(fd, rec);
  ::close(fd);
  return ok ? ZB_ERR_NONE : ZB_ERR_BADFILE;
}

bool writeRecord(int fd, const FidoMsgHeader &rec) {
  uint8_t raw[FIDO_MSGHDR_SIZE];
  encode_fido_msghdr(&rec, raw);
  return zbWriteAt(fd, raw, sizeof raw, 0);
}

// The INTL, FMPT and TOPT lines a netmail message needs and its control information
// lacks.
std::string addrKludges(const MsgHeader &h, const std::string &ctrl) {
  std::string out;
  char line[80];
  auto u = [](int16_t v) { return static_cast<unsigned>(static_cast<uint16_t>(v)); };
  bool sameZone = h.dest.zone == static_cast<int16_t>(zbapiSettings.defaultZone) && h.dest.zone == h.orig.zone;
  if (!sameZone && ctrl.find("\x01INTL") == std::string::npos) {
    std::snprintf(line, sizeof line, "\x01INTL %u:%u/%u %u:%u/%u\r", u(h.dest.zone), u(h.dest.net), u(h.dest.node),
                  u(h.orig.zone), u(h.orig.net), u(h.orig.node));
    out += line;
  }
  if (h.orig.point != 0 && ctrl.find("\x01" "FMPT") == std::string::npos) {
    std::snprintf(line, sizeof line, "\x01" "FMPT %u\r", u(h.orig.point));
    out += line;
  }
  if (h.dest.point != 0 && ctrl.find("\x01TOPT") == std::string::npos) {
    std::snprintf(line, sizeof line, "\x01TOPT %u\r", u(h.dest.point));
    out += line;
  }
  return out;
}

std::string boundedCtrl(const char *ctrl, uint32_t length) {
  if (!ctrl || !length) return {};
  return std::string(ctrl, strnlen(ctrl, length));
}

// Reads the file in one piece and splits the body's kludge lines off, whatever the
// size of the caller's buffer, so that the text start never falls inside a kludge
// line. The header comes with it when asked for.
bool loadBody(FidoMsg *m, FidoMsgHeader *rec = nullptr, bool *haveRec = nullptr) {
  if (m->bodyKnown) return true;
  struct stat st;
  if (::fstat(m->fd, &st) != 0) {
    zbapiLastError = ZB_ERR_BADFILE;
    return false;
  }
  std::string &data = m->body;
  try {
    data.assign(static_cast<size_t>(st.st_size), '\0');
  } catch (const std::bad_alloc &) {
    zbapiLastError = ZB_ERR_NOMEM;
    return false;
  }
  size_t got = 0;
  while (got < data.size()) {
    ssize_t n = ::pread(m->fd, data.data() + got, data.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      zbapiLastError = ZB_ERR_BADFILE;
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  data.resize(got);
  if (got >= FIDO_MSGHDR_SIZE && rec) {
    decode_fido_msghdr(reinterpret_cast<const uint8_t *>(data.data()), rec);
    *haveRec = true;
  }
  data.erase(0, std::min(got, FIDO_MSGHDR_SIZE));
  const char *start = data.c_str();
  char *ctrl = KludgesToCtrl(data.c_str(), &start, nullptr);
  if (!ctrl) {
    zbapiLastError = ZB_ERR_NOMEM;
    return false;
  }
  m->ctrl = ctrl;
  std::free(ctrl);
  m->textStart = static_cast<uint32_t>(start - data.c_str());
  m->bodyKnown = true;
  return true;
}

uint32_t numberOfUid(const FidoAreaData *d, uint32_t count, uint32_t uid, int mode) {
  if (uid == 0) return 0;
  uint32_t lo = 1, hi = count;
  while (lo <= hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    uint32_t at = d->files[mid - 1];
    if (at == uid) return mid;
    if (uid < at)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  if (mode == 0) return 0;
  if (mode == 2) return hi;
  return std::min(lo, count);
}

void markHighWater(AreaHandle *area, uint32_t value) {
  if (area->highWater != value) dataOf(area)->highWaterChanged = true;
  area->highWater = value;
}

int openFlags(int mode) {
  switch (mode) {
    case MSGMODE_READ:
      return O_RDONLY;
    case MSGMODE_WRITE:
      return O_WRONLY;
    default:
      return O_RDWR;
  }
}

FidoMsg *newMsg(AreaHandle *area, int fd, int mode, uint32_t number, uint32_t fileNo) {
  auto *m = new (std::nothrow) FidoMsg;
  if (!m) {
    ::close(fd);
    zbapiLastError = ZB_ERR_NOMEM;
    return nullptr;
  }
  zbRegisterMsg(m, area);
  m->fd = fd;
  m->mode = mode;
  m->number = number;
  m->fileNo = fileNo;
  dataOf(area)->openMsgs++;
  return m;
}

void closeMsg(FidoMsg *m) {
  FidoAreaData *d = dataOf(m->area);
  if (d->openMsgs) d->openMsgs--;
  if (putTextFd == m->fd) putTextFd = -1;
  if (m->fd >= 0) ::close(m->fd);
  zbUnregisterMsg(m);
  delete m;
}

// A new message takes the next free number. The file is created exclusively: when
// another program took the number meanwhile, the list is read again and the next
// number tried, so that its message is never overwritten.
FidoMsg *createNewMessage(AreaHandle *area) {
  FidoAreaData *d = dataOf(area);
  if (area->count >= kMaxFiles) {
    zbapiLastError = ZB_ERR_LIMIT;
    return nullptr;
  }
  // 1.msg is the high-water slot: echomail keeps its mark there, and other programs
  // never export or toss into that file in any area, so a message there would be lost.
  uint32_t fileNo = std::max<uint32_t>(area->highest + 1, 2);
  bool rescanned = false;
  int fd;
  for (;;) {
    if (fileNo > kMaxFiles) {
      zbapiLastError = ZB_ERR_LIMIT;
      return nullptr;
    }
    fd = ::open(pathOf(d, fileNo).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    if (errno != EEXIST) {
      zbapiLastError = ZB_ERR_BADFILE;
      return nullptr;
    }
    if (!rescanned) {
      rescanned = true;
      if (!FidoRescan(area)) return nullptr;
      fileNo = std::max(fileNo + 1, area->highest + 1);
    } else {
      ++fileNo;
    }
  }
  try {
    d->files.push_back(fileNo);
  } catch (const std::bad_alloc &) {
    ::close(fd);
    ::unlink(pathOf(d, fileNo).c_str());
    zbapiLastError = ZB_ERR_NOMEM;
    return nullptr;
  }
  area->count = static_cast<uint32_t>(d->files.size());
  area->highest = fileNo;
  area->current = area->count;
  FidoMsg *m = newMsg(area, fd, MSGMODE_CREATE, area->count, fileNo);
  if (m) m->startedEmpty = true;
  return m;
}

// The mark lives in 1.msg only, and only while that file is absent or already the
// marker: message 1 may be real mail, which must never be replaced.
void writeMarker(AreaHandle *area) {
  FidoAreaData *d = dataOf(area);
  std::string path = pathOf(d, 1);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno != EEXIST) return;
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    FidoMsgHeader old;
    if (!readRecord(fd, &old) || strnlen(old.from, 36) != std::strlen(kMarkerName) ||
        std::strncmp(old.from, kMarkerName, 36) != 0) {
      ::close(fd);
      return;
    }
    if (::ftruncate(fd, 0) != 0) {
      ::close(fd);
      return;
    }
  }
  MsgHeader h;
  std::memset(&h, 0, sizeof h);
  std::strcpy(h.from, kMarkerName);
  std::strcpy(h.to, kMarkerName);
  std::strcpy(h.subject, kMarkerSubject);
  h.attr = kMarkerAttr;
  NowAsDosStamp(&h.dateWritten);
  h.dateArrived = h.dateWritten;
  h.orig.zone = h.dest.zone = static_cast<int16_t>(zbapiSettings.defaultZone);
  h.replyTo = area->highWater;
  FidoMsgHeader rec;
  recordFromHeader(h, &rec);
  if (writeRecord(fd, rec)) zbWriteAt(fd, kMarkerText, sizeof kMarkerText, FIDO_MSGHDR_SIZE);
  ::close(fd);
}

// ---------------------------------------------------------------------------
// The operations

int FidoShutArea(AreaHandle *area) {
  if (BadAreaHandle(area)) return -1;
  FidoAreaData *d = dataOf(area);
  if (d->openMsgs) return zbFail(ZB_ERR_STILLOPEN);
  if (d->highWaterChanged && area->echo == 1) writeMarker(area);
  delete d;
  area->formatData = nullptr;
  zbFreeAreaHandle(area);
  return 0;
}

MsgHandle *FidoAccessMsg(AreaHandle *area, int mode, uint32_t number) {
  if (BadAreaHandle(area)) return nullptr;
  if (mode < MSGMODE_CREATE || mode > MSGMODE_READWRITE) {
    zbapiLastError = ZB_ERR_BADARG;
    return nullptr;
  }
  uint32_t n = number;
  if (number == MSGNUM_CURRENT) {
    n = area->current;
  } else if (number == MSGNUM_PREVIOUS) {
    if (area->current <= 1) {
      zbapiLastError = ZB_ERR_NOTFOUND;
      return nullptr;
    }
    n = area->current - 1;
  } else if (number == MSGNUM_NEXT) {
    n = area->current + 1;
  }
  FidoAreaData *d = dataOf(area);
  if (mode != MSGMODE_CREATE) {
    if (n < 1 || n > area->count) {
      zbapiLastError = ZB_ERR_NOTFOUND;
      return nullptr;
    }
    uint32_t fileNo = d->files[n - 1];
    int fd = ::open(pathOf(d, fileNo).c_str(), openFlags(mode) | O_CLOEXEC);
    if (fd < 0) {
      zbapiLastError = ZB_ERR_NOTFOUND;
      return nullptr;
    }
    FidoMsg *m = newMsg(area, fd, mode, n, fileNo);
    if (m) area->current = n;
    return m;
  }
  // A number beyond the area cannot be rewritten: it asks for a new message.
  if (n == 0 || n > area->count) return createNewMessage(area);
  uint32_t fileNo = d->files[n - 1];
  int fd = ::open(pathOf(d, fileNo).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    zbapiLastError = ZB_ERR_BADFILE;
    return nullptr;
  }
  FidoMsg *m = newMsg(area, fd, MSGMODE_CREATE, n, fileNo);
  if (m) m->startedEmpty = true;
  return m;
}

int FidoReleaseMsg(MsgHandle *msg) {
  if (BadMsgHandle(msg)) return -1;
  closeMsg(msgOf(msg));
  return 0;
}

int32_t FidoFetchMsg(MsgHandle *msg, MsgHeader *header, uint32_t offset, uint32_t textLength, char *text,
                     uint32_t ctrlLength, char *ctrl) {
  if (BadMsgHandle(msg)) return -1;
  FidoMsg *m = msgOf(msg);
  if (!zbModeReads(m->mode)) return zbFail(ZB_ERR_DENIED);
  FidoMsgHeader rec;
  bool haveRec = false;
  if (!loadBody(m, header ? &rec : nullptr, &haveRec)) return -1;
  if (header) {
    if (!haveRec && !readRecord(m->fd, &rec)) return zbFail(ZB_ERR_BADFILE);
    headerFromRecord(rec, header);
  }
  int32_t delivered = 0;
  if (text && textLength) {
    uint32_t size = static_cast<uint32_t>(m->body.size()) - m->textStart;
    uint32_t avail = offset < size ? size - offset : 0;
    uint32_t n = std::min(std::min(textLength, avail), static_cast<uint32_t>(INT32_MAX));
    std::memcpy(text, m->body.data() + m->textStart + (offset < size ? offset : size), n);
    if (n < textLength) text[n] = '\0';
    m->readOffset = offset + n;
    delivered = static_cast<int32_t>(n);
  }
  if (header) CtrlApplyAddrKludges(m->ctrl.c_str(), &header->orig, &header->dest);
  if (ctrl && ctrlLength) {
    size_t n = std::min(static_cast<size_t>(ctrlLength) - 1, m->ctrl.size());
    std::memcpy(ctrl, m->ctrl.data(), n);
    ctrl[n] = '\0';
  }
  zbapiLastError = ZB_ERR_NONE;
  return delivered;
}

int FidoWriteMsg(MsgHandle *msg, int append, MsgHeader *header, const char *text, uint32_t textLength, uint32_t,
                 uint32_t ctrlLength, const char *ctrl) {
  if (BadMsgHandle(msg)) return -1;
  FidoMsg *m = msgOf(msg);
  if (!zbModeWrites(m->mode)) return zbFail(ZB_ERR_DENIED);
  m->bodyKnown = false;
  putTextFd = m->fd;
  std::string control = boundedCtrl(ctrl, ctrlLength);
  Writer out;
  out.m = m;
  if (header) {
    FidoMsgHeader rec;
    recordFromHeader(*header, &rec);
    uint8_t raw[FIDO_MSGHDR_SIZE];
    encode_fido_msghdr(&rec, raw);
    out.put(0, raw, sizeof raw);
    // Address lines go with a body; a header-only rewrite (marking a message received,
    // say) must not write them over the stored text.
    bool bodyFollows = text || (ctrl && ctrlLength);
    if (!append && !m->addrKludgesDone && bodyFollows) {
      m->addrKludgesDone = true;
      if (m->area->echo == 0) {
        std::string lines = addrKludges(*header, control);
        out.put(FIDO_MSGHDR_SIZE, lines.data(), lines.size());
        m->addrKludgeLength = static_cast<uint16_t>(lines.size());
      }
    }
  }
  off_t pos = static_cast<off_t>(FIDO_MSGHDR_SIZE) + m->addrKludgeLength;
  bool wroteCtrl = false;
  if (ctrl && ctrlLength) {
    char *lines = CtrlToKludgeText(control.c_str());
    if (!lines) return zbFail(ZB_ERR_NOMEM);
    size_t n = std::strlen(lines);
    out.put(pos, lines, n);
    std::free(lines);
    pos += static_cast<off_t>(n);
    wroteCtrl = true;
  }
  // Without text nothing after the control information is touched in a stored
  // message; a new one still gets its terminating NUL.
  if (!text && (!wroteCtrl || !m->startedEmpty)) return out.flush() ? 0 : zbFail(ZB_ERR_NODISK);
  if (!append && !header && !wroteCtrl && m->textEnd >= 0) pos = m->textEnd;
  if (append) {
    if (m->textEnd >= 0) {
      pos = m->textEnd;
    } else {
      // A piece added through a fresh handle goes over the stored text's final NUL.
      if (!out.flush()) return zbFail(ZB_ERR_NODISK);
      struct stat st;
      if (::fstat(m->fd, &st) != 0) return zbFail(ZB_ERR_BADFILE);
      pos = std::max<off_t>(st.st_size, static_cast<off_t>(FIDO_MSGHDR_SIZE));
      char last = 1;
      if (pos > static_cast<off_t>(FIDO_MSGHDR_SIZE) && zbReadAt(m->fd, &last, 1, pos - 1) && last == '\0') --pos;
    }
  }
  uint32_t n = text ? textLength : 0;
  out.put(pos, text, n);
  pos += n;
  m->textEnd = pos;
  // Every stored text ends with exactly one NUL, unless the caller's text ends with
  // one already.
  off_t end = pos;
  if (n == 0 || text[n - 1] != '\0') {
    out.put(pos, "", 1);
    end = pos + 1;
  } else {
    m->textEnd = pos - 1;
  }
  if (!out.flush()) return zbFail(ZB_ERR_NODISK);
  // A shorter rewrite must not leave the old text's tail behind.
  if (!append && (!m->startedEmpty || m->maxWritten > end)) {
    if (::ftruncate(m->fd, end) != 0) return zbFail(ZB_ERR_NODISK);
    m->maxWritten = end;
  }
  return 0;
}

int FidoEraseMsg(AreaHandle *area, uint32_t number) {
  if (BadAreaHandle(area)) return -1;
  if (number == 0 || number > area->count) return zbFail(ZB_ERR_NOTFOUND);
  FidoAreaData *d = dataOf(area);
  if (area->highWater == ZB_BADVALUE) FidoLoadHighWater(area);
  uint32_t fileNo = d->files[number - 1];
  if (::unlink(pathOf(d, fileNo).c_str()) != 0) return zbFail(ZB_ERR_NOTFOUND);
  if (area->highWater != ZB_BADVALUE && numberOfUid(d, area->count, area->highWater, 2) >= number) {
    uint32_t below = number >= 2 ? d->files[number - 2] : 0;
    markHighWater(area, below);
  }
  d->files.erase(d->files.begin() + (number - 1));
  area->count = static_cast<uint32_t>(d->files.size());
  if (fileNo == area->highest) area->highest = d->files.empty() ? 0 : d->files.back();
  if (area->current >= number && area->current > 0) area->current--;
  return 0;
}

int FidoLockBase(AreaHandle *area) {
  if (BadAreaHandle(area)) return -1;
  area->locked = 1;
  return 0;
}

int FidoUnlockBase(AreaHandle *area) {
  if (BadAreaHandle(area)) return -1;
  area->locked = 0;
  return 0;
}

int FidoSetReadOffset(MsgHandle *msg, uint32_t offset) {
  if (BadMsgHandle(msg)) return -1;
  FidoMsg *m = msgOf(msg);
  if (!zbModeReads(m->mode)) return zbFail(ZB_ERR_DENIED);
  m->readOffset = offset;
  return 0;
}

uint32_t FidoGetReadOffset(MsgHandle *msg) {
  if (BadMsgHandle(msg)) return ZB_BADVALUE;
  FidoMsg *m = msgOf(msg);
  if (!zbModeReads(m->mode)) {
    zbapiLastError = ZB_ERR_DENIED;
    return ZB_BADVALUE;
  }
  return m->readOffset;
}

uint32_t FidoUidOfNumber(AreaHandle *area, uint32_t number) {
  if (BadAreaHandle(area)) return ZB_BADVALUE;
  if (number == 0) return 0;
  if (number > area->count) {
    zbapiLastError = ZB_ERR_NOTFOUND;
    return ZB_BADVALUE;
  }
  return dataOf(area)->files[number - 1];
}

uint32_t FidoNumberOfUid(AreaHandle *area, uint32_t uid, int mode) {
  if (BadAreaHandle(area)) return 0;
  return numberOfUid(dataOf(area), area->count, uid, mode);
}

uint32_t FidoFetchHighWater(AreaHandle *area) {
  if (BadAreaHandle(area)) return 0;
  if (area->highWater == ZB_BADVALUE) return FidoLoadHighWater(area);
  return numberOfUid(dataOf(area), area->count, area->highWater, 2);
}

// The mark is kept as the file number of its message, as the fetch side and other
// programs that read 1.msg take it.
int FidoStoreHighWater(AreaHandle *area, uint32_t number) {
  if (BadAreaHandle(area)) return -1;
  if (number > area->count) return zbFail(ZB_ERR_NOTFOUND);
  markHighWater(area, number ? dataOf(area)->files[number - 1] : 0);
  return 0;
}

uint32_t FidoTextSize(MsgHandle *msg) {
  if (BadMsgHandle(msg)) return ZB_BADVALUE;
  FidoMsg *m = msgOf(msg);
  if (!zbModeReads(m->mode)) {
    zbapiLastError = ZB_ERR_DENIED;
    return ZB_BADVALUE;
  }
  if (!loadBody(m)) return ZB_BADVALUE;
  return static_cast<uint32_t>(m->body.size()) - m->textStart;
}

uint32_t FidoCtrlSize(MsgHandle *msg) {
  if (BadMsgHandle(msg)) return ZB_BADVALUE;
  FidoMsg *m = msgOf(msg);
  if (!zbModeReads(m->mode)) {
    zbapiLastError = ZB_ERR_DENIED;
    return ZB_BADVALUE;
  }
  if (!loadBody(m)) return ZB_BADVALUE;
  if (m->body.empty()) return ZB_BADVALUE;
  return static_cast<uint32_t>(m->ctrl.size()) + 1;
}

uint32_t FidoNextFreeUid(AreaHandle *area) {
  if (BadAreaHandle(area)) return 0;
  if (!area->locked) {
    zbapiLastError = ZB_ERR_NEEDLOCK;
    return 0;
  }
  return area->highest + 1;
}

uint32_t FidoRecipientHash(AreaHandle *area, uint32_t number) {
  if (BadAreaHandle(area)) return 0;
  if (number < 1 || number > area->count) {
    zbapiLastError = ZB_ERR_NOTFOUND;
    return 0;
  }
  FidoAreaData *d = dataOf(area);
  FidoMsgHeader rec;
  if (uint16_t error = readRecordOf(pathOf(d, d->files[number - 1]), &rec)) {
    zbapiLastError = error;
    return 0;
  }
  MsgHeader h;
  headerFromRecord(rec, &h);
  uint32_t hash = MsgNameHash(h.to);
  if (h.attr & MSGATTR_RECEIVED) hash |= RECEIVED_HASH_BIT;
  return hash;
}

const AreaOps fidoAreaOps = {
    .ShutArea = FidoShutArea,
    .AccessMsg = FidoAccessMsg,
    .ReleaseMsg = FidoReleaseMsg,
    .FetchMsg = FidoFetchMsg,
    .WriteMsg = FidoWriteMsg,
    .EraseMsg = FidoEraseMsg,
    .LockBase = FidoLockBase,
    .UnlockBase = FidoUnlockBase,
    .SetReadOffset = FidoSetReadOffset,
    .GetReadOffset = FidoGetReadOffset,
    .UidOfNumber = FidoUidOfNumber,
    .NumberOfUid = FidoNumberOfUid,
    .FetchHighWater = FidoFetchHighWater,
    .StoreHighWater = FidoStoreHighWater,
    .TextSize = FidoTextSize,
    .CtrlSize = FidoCtrlSize,
    .NextFreeUid = FidoNextFreeUid,
    .RecipientHash = FidoRecipientHash,
};

}  // namespace

// ---------------------------------------------------------------------------
// Area level

AreaHandle *FidoAttachArea(const char *directory, int mode, uint32_t type) {
  if (!directory || !*directory) {
    zbapiLastError = ZB_ERR_BADNAME;
    return nullptr;
  }
  auto *d = new (std::nothrow) FidoAreaData;
  if (!d) {
    zbapiLastError = ZB_ERR_NOMEM;
    return nullptr;
  }
  try {
    d->directory = normaliseDirectory(directory);
  } catch (const std::bad_alloc &) {
    delete d;
    zbapiLastError = ZB_ERR_NOMEM;
    return nullptr;
  }
  AreaHandle *area = zbNewAreaHandle(&fidoAreaOps, d);
  if (!area) {
    delete d;
    return nullptr;
  }
  area->type = static_cast<uint16_t>(type & ~AREATYPE_ECHO);
  area->echo = (type & AREATYPE_ECHO) ? 1 : 0;
  area->headerSize = 268;
  bool present = isDirectory(d->directory.c_str()) ||
                 (mode != AREAMODE_EXISTING && makeDirPath(d->directory.c_str()) == 0);
  if (!present || !FidoRescan(area)) {
    zbapiLastError = present ? ZB_ERR_NOMEM : ZB_ERR_NOTFOUND;
    delete d;
    zbFreeAreaHandle(area);
    return nullptr;
  }
  zbapiLastError = ZB_ERR_NONE;
  return area;
}

// Reads the literal directory (never a pattern made from its text): every regular
// file "<number>.msg" of at least a header's size.
int FidoRescan(AreaHandle *area) {
  if (BadAreaHandle(area)) return 0;
  FidoAreaData *d = dataOf(area);
  std::vector<uint32_t> files;
  DIR *dir = ::opendir(d->directory.c_str());
  if (dir) {
    int dfd = ::dirfd(dir);
    try {
      while (struct dirent *e = ::readdir(dir)) {
        if (!endsWith(e->d_name, ".msg", false)) continue;
        uint32_t n = numberOfName(e->d_name);
        if (n == 0) continue;
        struct stat st;
        if (::fstatat(dfd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_size < static_cast<off_t>(FIDO_MSGHDR_SIZE)) continue;
        files.push_back(n);
      }
    } catch (const std::bad_alloc &) {
      ::closedir(dir);
      zbapiLastError = ZB_ERR_NOMEM;
      return 0;
    }
    ::closedir(dir);
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  if (files.size() > kMaxFiles) files.resize(kMaxFiles);
  d->files.swap(files);
  area->count = static_cast<uint32_t>(d->files.size());
  area->highest = d->files.empty() ? 0 : d->files.back();
  if (area->current > area->count) area->current = area->count;
  return 1;
}

int FidoRemoveBase(const char *directory) {
  if (!directory || !*directory) {
    zbapiLastError = ZB_ERR_BADNAME;
    return 0;
  }
  std::string dir = normaliseDirectory(directory);
  if (DIR *d = ::opendir(dir.c_str())) {
    int dfd = ::dirfd(d);
    std::vector<std::string> doomed;
    while (struct dirent *e = ::readdir(d)) {
      struct stat st;
      if (endsWith(e->d_name, ".msg", true) && ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(st.st_mode))
        doomed.emplace_back(e->d_name);
    }
    for (const std::string &name : doomed) ::unlinkat(dfd, name.c_str(), 0);
    ::unlinkat(dfd, "lastread", 0);
    ::closedir(d);
  }
  return ::rmdir(dir.c_str()) == 0 ? 1 : 0;
}

int FidoBaseExists(const char *directory) {
  if (!directory || !*directory) return 0;
  return isDirectory(normaliseDirectory(directory).c_str());
}

uint32_t FidoLoadHighWater(AreaHandle *area) {
  if (BadAreaHandle(area)) return 0;
  FidoAreaData *d = dataOf(area);
  if (area->count == 0) {
    zbapiLastError = ZB_ERR_NOTFOUND;
    return 0;
  }
  FidoMsgHeader rec;
  if (readRecordOf(pathOf(d, d->files[0]), &rec) != ZB_ERR_NONE) {
    zbapiLastError = ZB_ERR_NOTFOUND;
    return 0;
  }
  bool marker = strnlen(rec.from, 36) == std::strlen(kMarkerName) && std::strncmp(rec.from, kMarkerName, 36) == 0;
  area->highWater = marker ? rec.replyTo : 0;
  return numberOfUid(d, area->count, area->highWater, 2);
}

int FidoEmitAddrKludges(const MsgHeader *header, const char *ctrl, int (*output)(const char *text)) {
  if (!header) return zbFail(ZB_ERR_BADARG);
  if (!output) return zbFail(ZB_ERR_BADHANDLE);
  std::string lines = addrKludges(*header, ctrl ? std::string(ctrl) : std::string());
  size_t total = 0;
  for (size_t at = 0; at < lines.size();) {
    size_t end = lines.find('\r', at);
    std::string line = lines.substr(at, end - at + 1);
    if (output(line.c_str()) != 0) return -1;
    total += line.size();
    at = end + 1;
  }
  return static_cast<int>(total);
}

int FidoPutText(const char *text) {
  if (!text || !*text) return zbFail(ZB_ERR_BADHANDLE);
  if (putTextFd < 0) return zbFail(ZB_ERR_BADFILE);
  size_t n = std::strlen(text);
  for (const char *p = text; n > 0;) {
    ssize_t put = ::write(putTextFd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return zbFail(ZB_ERR_BADFILE);
    p += put;
    n -= static_cast<size_t>(put);
  }
  return 0;
}
