// The Squish and JAM driver: both bases through the message base library, control lines
// as control information, JAM's text buffered until the message is finished, and the
// reader's own lastread file "%s.sql" of one unique id per user.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ferronlib/lefield.h"
#include "korvo/core/datetext.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/msgdrv.h"
#include "zbase/zbase.h"

namespace {

constexpr uint32_t BASE_BIT16 = 0x10000u;
constexpr uint32_t BASE_LOCK = 0x40000000u;
constexpr uint32_t CTRL_MAX = TEXT_BUFFER_SIZE;

// One set of state serves both drivers, so a single area and a single message can be held at a
// time. Reading goes from scan_area to read_header, get_text_line and close_msg. Writing goes from
// write_header to write_text, called for each piece and then with null, and ends with close_msg. A
// held message is released before its area is shut, since releasing goes through the area.
struct SqState {
  AreaHandle *area = nullptr;
  MsgHandle *msg = nullptr;
  bool jam = false;
  std::vector<char> ctrl_in = std::vector<char>(CTRL_MAX + 1);
  LineReader reader;
  uint32_t text_offset = 0;
  // Writing.
  MsgHeader header{};
  std::string ctrl;
  bool first_call = true;
  bool collecting = true;
  bool is_new = false;
  uint32_t base_number = 0;
  uint32_t count_before = 0;
  uint32_t pending_reply = 0;
  // JAM writing.
  std::vector<char> jam_buffer;
  bool jam_have_buffer = false;
  size_t jam_fill = 0;
  uint32_t jam_total = 0;
  uint32_t jam_number = 0;
  bool jam_first = true;
  // The bytes of the last raw_message.
  std::vector<char> raw;
};

SqState &state() {
  static SqState s;
  return s;
}

int sw(int word) { return reader_switches ? reader_switches->word[word] : 0; }

// Brings the collection of control lines back to its start. pending_reply is not touched, since it
// has to outlive the message it came from.
void reset_write_flags() {
  SqState &s = state();
  s.first_call = true;
  s.collecting = true;
  s.is_new = false;
  s.ctrl.clear();
}

void release_msg() {
  SqState &s = state();
  if (s.msg) s.area->ops->ReleaseMsg(s.msg);
  s.msg = nullptr;
  s.reader.reset();
}

// The message at position of the open area, in place of any message held, for reading.
bool access_for_reading(SqState &s, uint32_t position) {
  if (!s.area) return false;
  release_msg();
  s.msg = s.area->ops->AccessMsg(s.area, MSGMODE_READ, position);
  return s.msg != nullptr;
}

std::string sql_path(const AreaRec *area) { return resolve_case(std::string(area->path ? area->path : "") + ".sql"); }

// A switch of 0 or less selects the first entry of the lastread file. Entries take 4 bytes each,
// so user 3 has offset 12.
uint32_t user_number() {
  const int u = sw(SW_USER_OFFSET);
  return u > 0 ? static_cast<uint32_t>(u) : 0;
}

bool write_zeros(int fd, uint64_t from, uint64_t to) {
  std::vector<unsigned char> zeros(4096, 0);
  while (from < to) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(zeros.size(), to - from));
    if (::pwrite(fd, zeros.data(), n, static_cast<off_t>(from)) != static_cast<ssize_t>(n)) return false;
    from += n;
  }
  return true;
}

// The header field is filled completely when the text is that long: no NUL then.
void copy_name(char *field, size_t size, const char *text) {
  std::memset(field, 0, size);
  if (text) std::memcpy(field, text, strnlen(text, size));
}

// The lock taken in SquishMsgAreaScan is given back before the area is shut. On failure the handle
// stays set and the library's code is returned, which the callers test; with no area open the
// result is 0.
int close_area_handle() {
  SqState &s = state();
  if (!s.area) return 0;
  if (sw(SW_SQUISH_LOCK)) s.area->ops->UnlockBase(s.area);
  const int r = s.area->ops->ShutArea(s.area);
  if (r == 0) s.area = nullptr;
  return r;
}

// Opens the base in place of the one held before and finds the user's position in it. The record
// is set to closed first, so an early return of 0 leaves it closed. An earlier area that cannot be
// shut stops the scan.
int32_t SquishMsgAreaScan(AreaRec *area) {
  SqState &s = state();
  area->scan_mark = 1;
  area->seen_count = 1;
  area->flags2 |= AREA2_SCANNED;
  area->current = area->lastread = 0;
  area->open = 0;
  release_msg();
  if (s.area && close_area_handle() != 0) return 0;
  s.jam = area->base_type == BASE_JAM;
  uint32_t type = s.jam ? AREATYPE_JAM : AREATYPE_SQUISH;
  // The library only knows an echomail area when it is told; otherwise JAM would give
  // every echo message netmail address fields.
  if (area->flags & AREA_ECHO) type |= AREATYPE_ECHO;
  else if (s.jam && !(area->flags & AREA_NETMAIL)) type |= AREATYPE_NOTYPE;
  s.area = OpenAreaOfType(area->path ? area->path : "", AREAMODE_CREATE_IF_MISSING, type);
  if (!s.area) return 0;
  if (sw(SW_SQUISH_LOCK) && s.area->ops->LockBase(s.area) != 0) {
    s.area->ops->ShutArea(s.area);
    s.area = nullptr;
    return 0;
  }
  const std::string path = sql_path(area);
  const uint64_t entry = 4ull * user_number();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    const uint64_t size = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    // For user 3 and a file of 4 bytes, zeros go to offsets 4 to 11; the entry itself is written
    // by SquishMsgSaveLastread. A file that ends exactly at the offset needs no filling: the read
    // then gets no bytes and the position stays 0.
    if (size < entry) {
      ::close(fd);
      // Extended in place: the entries of the other users stay.
      fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd >= 0) write_zeros(fd, size, entry);
    } else {
      unsigned char raw[4];
      if (::pread(fd, raw, 4, static_cast<off_t>(entry)) == 4) {
        const uint32_t uid = getLE32(raw);
        const uint32_t n = s.area->ops->NumberOfUid(s.area, uid, (area->flags & AREA_NETMAIL) ? 2 : 1);
        if (n != ZB_BADVALUE) area->current = area->lastread = static_cast<int32_t>(n);
      }
    }
    if (fd >= 0) ::close(fd);
  }
  const uint32_t count = s.jam ? s.area->count : s.area->highest;
  area->seen_count = static_cast<int32_t>(count);
  area->count = static_cast<int32_t>(count);
  area->open = 1;
  if (count && area->current == 0) {
    area->current = 1;
    area->lastread = 0;
  }
  return static_cast<int32_t>(count);
}

// Positions count from 1, and 0 stands for no message, here and in number_of. A library failure
// becomes 0 too, so a missing link stays 0 when it is converted in either direction.
uint32_t uid_of(uint32_t position) {
  SqState &s = state();
  if (!s.area || position == 0) return 0;
  const uint32_t uid = s.area->ops->UidOfNumber(s.area, position);
  return uid == ZB_BADVALUE ? 0 : uid;
}

uint32_t number_of(uint32_t uid) {
  SqState &s = state();
  if (!s.area || uid == 0) return 0;
  const uint32_t n = s.area->ops->NumberOfUid(s.area, uid, 0);
  return n == ZB_BADVALUE ? 0 : n;
}

// Stores the unique id, because a position can shift when earlier messages are removed. Gives 1 on
// success or when no area is open, and 0 when the file cannot be opened or written.
int SquishMsgSaveLastread(AreaRec *area) {
  SqState &s = state();
  release_msg();
  if (!s.area) return 1;
  const std::string path = sql_path(area);
  const uint64_t entry = 4ull * user_number();
  unsigned char raw[4];
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    // Denied access or a lack of descriptors is reported as a failure. After other errors the file
    // is created and filled with zeros up to this user's entry.
    if (errno == EACCES || errno == EMFILE) return 0;
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return 0;
    write_zeros(fd, 0, entry);
    putLE32(raw, uid_of(static_cast<uint32_t>(area->lastread)));
    ::pwrite(fd, raw, 4, static_cast<off_t>(entry));
  }
  const int32_t position = sw(SW_USE_LASTR) ? area->lastread : area->current;
  putLE32(raw, uid_of(static_cast<uint32_t>(position)));
  const bool ok = ::pwrite(fd, raw, 4, static_cast<off_t>(entry)) == 4;
  ::close(fd);
  return ok ? 1 : 0;
}

// JAM keeps cost, times read and the next reply in the last three reply slots.
constexpr int jam_link_slots[] = {0, 1, 2, 3, 4, 5, 8};
constexpr int squish_link_slots[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};

// Builds a new record from the library's header; the control information fetched with it stays in
// ctrl_in for SquishMsgGetLine. Reply links are turned from unique ids into positions, while
// number holds the unique id. Null means that the message could not be opened or read, and then
// none is held.
MsgRec *SquishMsgGetHeader(uint32_t position, int mode) {
  SqState &s = state();
  if (!access_for_reading(s, position)) return nullptr;
  MsgHeader h{};
  s.ctrl_in[0] = '\0';
  if (s.area->ops->FetchMsg(s.msg, &h, 0, 0, nullptr, CTRL_MAX, s.ctrl_in.data()) < 0) {
    release_msg();
    return nullptr;
  }
  s.ctrl_in[CTRL_MAX] = '\0';
  MsgRec *m = static_cast<MsgRec *>(checked_calloc(1, sizeof(MsgRec)));
  m->number = uid_of(position);
  m->origin = {h.orig.zone, h.orig.net, h.orig.node, h.orig.point, nullptr, ADDR_FTN};
  m->destination = {h.dest.zone, h.dest.net, h.dest.node, h.dest.point, nullptr, ADDR_FTN};
  m->from = field_to_string(h.from, 36);
  m->to = field_to_string(h.to, 36);
  m->subject = field_to_string(h.subject, 72);
  m->charset_level = DEFAULT_CHARSET_LEVEL;
  // A DOS date keeps the years since 1980 from bit 9 up, so a high byte of 0 or 1 means an empty
  // stamp or the year 1980, and the text date is used instead. 1 January 1981 is 0x0221, with high
  // byte 2, and passes.
  if ((h.dateWritten.date >> 8) > 1) {
    m->written = static_cast<uint32_t>(dos_stamp_to_time(h.dateWritten.date, h.dateWritten.time));
    m->arrived = static_cast<uint32_t>(dos_stamp_to_time(h.dateArrived.date, h.dateArrived.time));
  } else {
    char date[21];
    std::memcpy(date, h.ftsDate, 20);
    date[20] = '\0';
    m->written = static_cast<uint32_t>(parse_msg_date(date));
  }
  // The low 16 bits pass unchanged. Of the higher ones, one becomes MSG_LOCK and one a state flag,
  // and SquishMsgPutHeader turns both back.
  m->attributes = h.attr & 0xFFFF;
  if (h.attr & BASE_LOCK) m->attributes |= MSG_LOCK;
  if (h.attr & BASE_BIT16) m->state |= MSGST_BASE_BIT16;
  // Links, cost and times read stay 0 in this mode, so writing such a record back would clear them
  // in the base.
  if (mode == READ_BARE_CLOSE) {
    release_msg();
    return m;
  }
  m->reply_to = number_of(h.replyTo);
  if (s.jam) {
    // Slot 8 of the base appears as reply 6 of the record, because slots 6 and 7 hold the cost and
    // the times read. SquishMsgPutHeader reverses this.
    for (int slot : jam_link_slots) m->replies[slot == 8 ? 6 : slot] = number_of(h.replies[slot]);
    m->cost = h.replies[6];
    m->times_read = h.replies[7];
  } else {
    for (int slot : squish_link_slots) m->replies[slot] = number_of(h.replies[slot]);
  }
  m->replies[9] = 0;
  if (mode == READ_LINKS_CLOSE) release_msg();
  else s.text_offset = 0;
  return m;
}

size_t fetch_text(void *, char *out, size_t max) {
  SqState &s = state();
  if (!s.msg) return 0;
  const int32_t got = s.area->ops->FetchMsg(s.msg, nullptr, s.text_offset, static_cast<uint32_t>(max), out, 0, nullptr);
  if (got <= 0) return 0;
  s.text_offset += static_cast<uint32_t>(got);
  return static_cast<size_t>(got);
}

// The first call for a message turns its control information into lines and gives them to the
// reader ahead of the text; later calls go on where the last one stopped. Releasing the message
// resets the reader, which makes the next message start afresh.
char *SquishMsgGetLine() {
  SqState &s = state();
  if (!s.msg) return nullptr;
  if (!s.reader.started()) {
    s.reader.reset();
    s.reader.set_started();
    const uint32_t csize = s.area->ops->CtrlSize(s.msg);
    if (csize && csize != ZB_BADVALUE) {
      std::string lines;
      const size_t n = strnlen(s.ctrl_in.data(), CTRL_MAX - 1);
      for (size_t i = 0; i < n; ++i) {
        // Control lines are stored without line ends, so each byte 1 after the first starts a new
        // line: "\1MSGID: a\1REPLY: b" becomes "\1MSGID: a\r\1REPLY: b\r".
        if (s.ctrl_in[i] == '\1' && i > 0) {
          lines += '\r';
          if (i + 1 == n) continue;  // a trailing byte 1 starts no line
        }
        lines += s.ctrl_in[i];
      }
      if (!lines.empty() && lines.back() != '\r') lines += '\r';
      normalise_text(lines.data());
      s.reader.preload(lines.c_str());
    }
  }
  return s.reader.next_line(fetch_text, nullptr);
}

// The block holds sender, addressee and subject, each ended by a NUL, then zero filling, the
// control information and the text, each with its own NUL. The pointer is good until the next
// call, which reuses the buffer. When null is returned, length is not set.
const char *SquishMsgRawMessage(uint32_t position, size_t *length) {
  SqState &s = state();
  if (!access_for_reading(s, position)) return nullptr;
  const uint32_t text_size = s.area->ops->TextSize(s.msg);
  const uint32_t ctrl_size = s.area->ops->CtrlSize(s.msg);
  if (text_size == ZB_BADVALUE || ctrl_size == ZB_BADVALUE) {
    release_msg();
    return nullptr;
  }
  MsgHeader h{};
  const size_t names = sizeof h.from + sizeof h.to + sizeof h.subject + 3;
  s.raw.resize(names + ctrl_size + 1 + text_size + 1);
  char *ctrl = s.raw.data() + names;
  char *text = ctrl + ctrl_size + 1;
  const int32_t got = s.area->ops->FetchMsg(s.msg, &h, 0, text_size, text, ctrl_size, ctrl);
  release_msg();
  if (got < 0) return nullptr;
  char *at = s.raw.data();
  const struct {
    const char *text;
    size_t size;
  } fields[] = {{h.from, sizeof h.from}, {h.to, sizeof h.to}, {h.subject, sizeof h.subject}};
  for (const auto &field : fields) {
    const size_t n = strnlen(field.text, field.size);
    std::memcpy(at, field.text, n);
    at += n;
    *at++ = '\0';
  }
  // What the fields left unused is blank.
  std::memset(at, 0, static_cast<size_t>(ctrl - at));
  ctrl[ctrl_size] = '\0';
  text[std::min<uint32_t>(static_cast<uint32_t>(got), text_size)] = '\0';
  *length = s.raw.size();
  return s.raw.data();
}

// For an existing message, or in WRITE_HEADER_ONLY mode, the header is written and the message
// released at once. A new message otherwise stays open with its header unwritten, because
// SquishMsgPutText writes header and control information together with the first text.
int SquishMsgPutHeader(MsgRec *m, int mode) {
  SqState &s = state();
  if (!s.area) return -1;
  release_msg();
  reset_write_flags();
  const bool is_new = (m->state & MSGST_NEW) != 0;
  if (is_new) {
    s.count_before = s.area->count;
    s.msg = s.area->ops->AccessMsg(s.area, MSGMODE_CREATE, 0);
  } else {
    s.msg = s.area->ops->AccessMsg(s.area, MSGMODE_READWRITE, number_of(m->number));
  }
  if (!s.msg) return -1;
  s.is_new = is_new;
  MsgHeader &h = s.header;
  h = MsgHeader{};
  h.attr = m->attributes & 0xFFFF;
  if (m->attributes & MSG_LOCK) h.attr |= BASE_LOCK;
  if (!is_new && (m->state & MSGST_BASE_BIT16)) h.attr |= BASE_BIT16;
  if (m->reply_to) h.replyTo = uid_of(m->reply_to);
  if (s.jam) {
    for (int slot : jam_link_slots) {
      const uint32_t p = m->replies[slot == 8 ? 6 : slot];
      if (p) h.replies[slot] = uid_of(p);
    }
    h.replies[6] = m->cost;
    h.replies[7] = m->times_read;
  } else {
    for (int i = 0; i < 9; ++i)
      if (m->replies[i]) h.replies[i] = uid_of(m->replies[i]);
  }
  // A reply stored earlier is linked here, in the first free slot: with slots 0 and 1 filled, its
  // id goes to slot 2. When all are used, the last one is overwritten. JAM stops at slot 5,
  // because 6 and 7 hold other values.
  if (!is_new && s.pending_reply) {
    const int last = s.jam ? 5 : 8;
    int slot = 0;
    while (slot < last && h.replies[slot]) ++slot;
    h.replies[slot] = s.pending_reply;
    s.pending_reply = 0;
  }
  h.dest = FtnAddr{};
  h.orig = FtnAddr{};
  h.dest.zone = static_cast<int16_t>(m->destination.zone);
  h.dest.net = static_cast<int16_t>(m->destination.net);
  h.dest.node = static_cast<int16_t>(m->destination.node);
  h.dest.point = static_cast<int16_t>(m->destination.point);
  h.orig.zone = static_cast<int16_t>(m->origin.zone);
  h.orig.net = static_cast<int16_t>(m->origin.net);
  h.orig.node = static_cast<int16_t>(m->origin.node);
  h.orig.point = static_cast<int16_t>(m->origin.point);
  copy_name(h.to, 36, m->to);
  copy_name(h.from, 36, m->from);
  copy_name(h.subject, 72, m->subject);
  std::memset(h.ftsDate, 0, sizeof h.ftsDate);
  std::strncpy(h.ftsDate, format_fts_date(static_cast<time_t>(m->written)), 19);
  time_to_dos_stamp(static_cast<time_t>(m->written), &h.dateWritten.date, &h.dateWritten.time);
  if (m->arrived) time_to_dos_stamp(static_cast<time_t>(m->arrived), &h.dateArrived.date, &h.dateArrived.time);
  else h.dateArrived = h.dateWritten;
  if (mode == WRITE_HEADER_ONLY || !is_new) {
    const int r = s.area->ops->WriteMsg(s.msg, 0, &h, nullptr, 0, 0, 0, nullptr);
    release_msg();
    if (mode == WRITE_HEADER_ONLY && r != 0) return -1;
  }
  return 1;
}

// Line ends are dropped because SquishMsgGetLine finds the lines again by their leading byte 1.
std::string ctrl_information() {
  std::string c;
  for (char ch : state().ctrl)
    if (ch != '\r' && ch != '\n') c += ch;
  return c;
}

// Takes control lines first, then body text in pieces, then null as the end. Control lines are
// gathered without being written, because their total size goes into the first write. From the
// first body text on, a piece that starts with byte 1 counts as text. Gives 1 on success and 0 on
// failure.
int SquishMsgPutText(const char *text, uint32_t number, uint32_t total) {
  SqState &s = state();
  if (!s.area) return 0;
  if (s.first_call) {
    s.first_call = false;
    s.ctrl.clear();
    s.base_number = number_of(number);
  }
  if (text && text[0] == '\1' && s.collecting) {
    s.ctrl += text;
    return 1;
  }
  if (text && s.collecting) {
    s.collecting = false;
    const std::string ctrl = ctrl_information();
    if (!s.is_new) {
      s.msg = s.area->ops->AccessMsg(s.area, MSGMODE_READWRITE, s.base_number);
      MsgHeader check{};
      if (!s.msg || s.area->ops->FetchMsg(s.msg, &check, 0, 0, nullptr, 0, nullptr) < 0) {
        release_msg();
        reset_write_flags();
        return 0;
      }
      release_msg();
      // Rewritten as a whole, so that a shorter text leaves nothing of the old one.
      s.msg = s.area->ops->AccessMsg(s.area, MSGMODE_CREATE, s.base_number);
      if (!s.msg) {
        reset_write_flags();
        return 0;
      }
    }
    if (!s.msg) return 0;
    const int r = s.area->ops->WriteMsg(s.msg, 0, &s.header, text, static_cast<uint32_t>(std::strlen(text)),
                                        total, static_cast<uint32_t>(ctrl.size()),
                                        ctrl.empty() ? nullptr : ctrl.c_str());
    return r == 0 ? 1 : 0;
  }
  if (text) {
    if (!s.msg) return 0;
    return s.area->ops->WriteMsg(s.msg, 1, nullptr, text, static_cast<uint32_t>(std::strlen(text)), total, 0,
                                 nullptr) == 0
               ? 1
               : 0;
  }
  // The end of the text.
  static const char nul = '\0';
  if (s.collecting) {
    // No body text came, so the header and control information of a new message are still
    // unwritten. They are written now, with a single NUL as the text.
    if (s.is_new) {
      const std::string ctrl = ctrl_information();
      if (!s.msg) return 0;
      s.area->ops->WriteMsg(s.msg, 0, &s.header, nullptr, 0, total, static_cast<uint32_t>(ctrl.size()),
                            ctrl.empty() ? nullptr : ctrl.c_str());
      s.area->ops->WriteMsg(s.msg, 1, nullptr, &nul, 1, total, 0, nullptr);
    } else {
      s.msg = s.area->ops->AccessMsg(s.area, MSGMODE_READWRITE, s.base_number);
      if (!s.msg) {
        reset_write_flags();
        return 0;
      }
      s.area->ops->WriteMsg(s.msg, 0, &s.header, nullptr, 0, 0, 0, nullptr);
    }
  } else if (s.msg) {
    s.area->ops->WriteMsg(s.msg, 1, nullptr, &nul, 1, total, 0, nullptr);
  }
  // The new message is taken to be at the last position. Its id waits until the header of an
  // existing message is written, where SquishMsgPutHeader enters it as a reply.
  if (s.is_new && s.header.replyTo) {
    s.pending_reply = uid_of(s.area->count);
    if (s.area->count == s.count_before) {
      if (AreaRec *area = current_area()) --area->count;
    }
  }
  reset_write_flags();
  return 1;
}

// Control lines ahead of the body go straight to SquishMsgPutText. From the first body text on,
// the pieces are gathered in a buffer sized by total, and JamMsgFinish writes them in one call. A
// null after that writes nothing yet.
int JamMsgWriteText(const char *text, uint32_t number, uint32_t total) {
  SqState &s = state();
  if (s.jam_first) {
    if (!text || text[0] == '\1') return SquishMsgPutText(text, number, total);
    s.jam_first = false;
    if (!s.jam_have_buffer) {
      s.jam_buffer.assign(static_cast<size_t>(total) + 1, '\0');
      s.jam_have_buffer = true;
      s.jam_fill = 0;
    }
    s.jam_total = total;
    s.jam_number = number;
  } else if (!text) {
    return 1;
  }
  // More text than announced is cut at the announced length.
  const size_t room = s.jam_buffer.size() - 1 - s.jam_fill;
  const size_t n = std::min(room, std::strlen(text));
  std::memcpy(s.jam_buffer.data() + s.jam_fill, text, n);
  s.jam_fill += n;
  s.jam_buffer[s.jam_fill] = '\0';
  return 1;
}

int SquishMsgClose() {
  SqState &s = state();
  if (s.msg && s.area->ops->ReleaseMsg(s.msg) != 0) {
    std::printf("\n!SquishMsgClose(): Message didn't close, error %ud!\n", static_cast<unsigned>(zbapiLastError));
    std::exit(-1);
  }
  s.msg = nullptr;
  s.reader.reset();
  reset_write_flags();
  return 1;
}

// The buffered text has to be written before SquishMsgClose, which releases the message and clears
// the collected control lines. A failed write gives -2, but the buffer is emptied and the message
// closed all the same. With nothing buffered, as after reading, it just closes.
int JamMsgFinish() {
  SqState &s = state();
  int result = 1;
  if (s.jam_have_buffer) {
    if (SquishMsgPutText(s.jam_buffer.data(), s.jam_number, s.jam_total) != 1) result = -2;
    s.jam_buffer.clear();
    s.jam_have_buffer = false;
    s.jam_fill = 0;
  }
  s.jam_first = true;
  SquishMsgClose();
  return result;
}

int SquishMsgAreaClose() {
  SqState &s = state();
  release_msg();
  if (s.area && close_area_handle() != 0) {
    std::printf("\n!SquishMsgAreaClose(): Area didn't close, error %ud!\n", static_cast<unsigned>(zbapiLastError));
    std::exit(-1);
  }
  s.area = nullptr;
  if (AreaRec *area = current_area()) area->open = 0;
  return 1;
}

int SquishMsgErase(uint32_t number) {
  SqState &s = state();
  if (!s.area) return 0;
  release_msg();
  return s.area->ops->EraseMsg(s.area, number_of(number)) == -1 ? 0 : 1;
}

uint32_t SquishMsgNumToPos(uint32_t number) { return number_of(number); }
uint32_t SquishMsgPosToNum(uint32_t position) { return uid_of(position); }

// With SW_SQUISH_LOCK set, the base is already locked for as long as the area is open, so there is
// nothing to do and the result is 0, as it is with no area.
int SquishMsgAreaLock() {
  SqState &s = state();
  if (sw(SW_SQUISH_LOCK) || !s.area) return 0;
  return static_cast<int16_t>(s.area->ops->LockBase(s.area));
}

int SquishMsgAreaUnlock() {
  SqState &s = state();
  if (sw(SW_SQUISH_LOCK) || !s.area) return 0;
  return static_cast<int16_t>(s.area->ops->UnlockBase(s.area));
}

}  // namespace

const MsgDriver squish_msg_driver = {
    .base_type = BASE_SQUISH,
    .name = "Squish",
    .name_width = 36,
    .subject_width = 72,
    .kept_attributes = 0xFFFFu | MSG_LOCK,
    .read_header = SquishMsgGetHeader,
    .get_text_line = SquishMsgGetLine,
    .write_header = SquishMsgPutHeader,
    .write_text = SquishMsgPutText,
    .delete_msg = SquishMsgErase,
    .save_lastread = SquishMsgSaveLastread,
    .scan_area = SquishMsgAreaScan,
    .close_area = SquishMsgAreaClose,
    .close_msg = SquishMsgClose,
    .number_to_pos = SquishMsgNumToPos,
    .pos_to_number = SquishMsgPosToNum,
    .lock_area = SquishMsgAreaLock,
    .unlock_area = SquishMsgAreaUnlock,
    .raw_message = SquishMsgRawMessage,
};

// The functions are those of the Squish driver except write_text and close_msg. These two belong
// together: the first buffers the body, and the second writes it.
const MsgDriver jam_msg_driver = {
    .base_type = BASE_JAM,
    .name = "JAM",
    // The library reads no more back from the JAM subfields, whatever they hold.
    .name_width = 35,
    .subject_width = 71,
    // JAM has no bits for audit and update requests.
    .kept_attributes = 0x3FFFu | MSG_LOCK,
    .read_header = SquishMsgGetHeader,
    .get_text_line = SquishMsgGetLine,
    .write_header = SquishMsgPutHeader,
    .write_text = JamMsgWriteText,
    .delete_msg = SquishMsgErase,
    .save_lastread = SquishMsgSaveLastread,
    .scan_area = SquishMsgAreaScan,
    .close_area = SquishMsgAreaClose,
    .close_msg = JamMsgFinish,
    .number_to_pos = SquishMsgNumToPos,
    .pos_to_number = SquishMsgPosToNum,
    .lock_area = SquishMsgAreaLock,
    .unlock_area = SquishMsgAreaUnlock,
    .raw_message = SquishMsgRawMessage,
};
