// The Hudson driver: one set of base files for up to 200 boards (msginfo, msgidx,
// msgtoidx, msghdr, msgtxt and lastread.bbs), read and written field by field.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// Stores messages in the Hudson layout: all boards share the same files, and a record index r
// names the same message in msghdr, msgidx and msgtoidx. A scan opens the files and lists the
// records of one board in a single static state that the other calls then use. Callers see 1-based
// positions in that list, while the disk holds message numbers. Reading takes the header first,
// then its text line by line until null. Writing takes the header first, then text pieces, then a
// null piece that stores the last block and patches the header.
constexpr size_t HDR_SIZE = 187;
constexpr size_t INFO_SIZE = 406;
constexpr size_t IDX_SIZE = 3;
constexpr size_t TOIDX_SIZE = 36;
constexpr size_t BLOCK_SIZE = 256;
constexpr size_t LASTREAD_SIZE = 400;
constexpr int BOARDS = 200;

// Decoded msginfo record: three 16-bit counters and 200 board counters make 6 + 2 * 200 = 406
// bytes. Board n is counted in active[n - 1], so a board number must be checked for 1 to 200
// before it is used here.
struct QInfo {
  uint16_t low, high, total;
  uint16_t active[BOARDS];
};

// Decoded header record. first_block and block_count are in units of 256-byte msgtxt blocks, not
// bytes, and the strings are held without their length bytes.
struct QMsg {
  int16_t number, reply_to, next_reply;
  uint16_t times_read, first_block, block_count;
  uint16_t dest_net, dest_node, orig_net, orig_node;
  uint8_t dest_zone, orig_zone;
  uint16_t cost;
  uint8_t msg_attr, net_attr, board;
  std::string time, date, to, from, subject;
};

// Bits of msg_attr. The deleted, net and echo bits have no counterpart in the attribute word
// callers see; this driver sets them itself.
enum { QA_DELETED = 0x01, QA_NET1 = 0x02, QA_NET2 = 0x04, QA_PRIVATE = 0x08, QA_RECEIVED = 0x10,
       QA_ECHO = 0x20, QA_LOCAL = 0x40, QA_HOLD = 0x80 };

// Strings on disk are a length byte followed by max bytes of room. The stored length is capped at
// max, so a damaged length of 200 in a 35-byte field yields 35 characters instead of running into
// the next field.
std::string get_pstring(const unsigned char *p, size_t max) {
  const size_t n = p[0] < max ? p[0] : max;
  return std::string(reinterpret_cast<const char *>(p + 1), n);
}

// Fills max + 1 bytes and cuts longer strings without notice. The field is cleared first so that
// no old bytes stay behind the text: "Bob" with max 35 gives the length 3, three letters and 32
// zeros.
void put_pstring(unsigned char *p, const std::string &s, size_t max) {
  const size_t n = s.size() < max ? s.size() : max;
  std::memset(p, 0, max + 1);
  p[0] = static_cast<unsigned char>(n);
  std::memcpy(p + 1, s.data(), n);
}

// The offsets must match write_qmsg exactly. Each string takes its maximum plus one length byte:
// time starts at 27, date at 33, to at 42, from at 78, subject at 114, and 114 + 73 gives the
// record size of 187.
void read_qmsg(const unsigned char *b, QMsg *m) {
  m->number = static_cast<int16_t>(getLE16(b));
  m->reply_to = static_cast<int16_t>(getLE16(b + 2));
  m->next_reply = static_cast<int16_t>(getLE16(b + 4));
  m->times_read = getLE16(b + 6);
  m->first_block = getLE16(b + 8);
  m->block_count = getLE16(b + 10);
  m->dest_net = getLE16(b + 12);
  m->dest_node = getLE16(b + 14);
  m->orig_net = getLE16(b + 16);
  m->orig_node = getLE16(b + 18);
  m->dest_zone = b[20];
  m->orig_zone = b[21];
  m->cost = getLE16(b + 22);
  m->msg_attr = b[24];
  m->net_attr = b[25];
  m->board = b[26];
  m->time = get_pstring(b + 27, 5);
  m->date = get_pstring(b + 33, 8);
  m->to = get_pstring(b + 42, 35);
  m->from = get_pstring(b + 78, 35);
  m->subject = get_pstring(b + 114, 72);
}

// b must have room for HDR_SIZE bytes, all of which are overwritten.
void write_qmsg(const QMsg &m, unsigned char *b) {
  std::memset(b, 0, HDR_SIZE);
  putLE16(b, static_cast<uint16_t>(m.number));
  putLE16(b + 2, static_cast<uint16_t>(m.reply_to));
  putLE16(b + 4, static_cast<uint16_t>(m.next_reply));
  putLE16(b + 6, m.times_read);
  putLE16(b + 8, m.first_block);
  putLE16(b + 10, m.block_count);
  putLE16(b + 12, m.dest_net);
  putLE16(b + 14, m.dest_node);
  putLE16(b + 16, m.orig_net);
  putLE16(b + 18, m.orig_node);
  b[20] = m.dest_zone;
  b[21] = m.orig_zone;
  putLE16(b + 22, m.cost);
  b[24] = m.msg_attr;
  b[25] = m.net_attr;
  b[26] = m.board;
  put_pstring(b + 27, m.time, 5);
  put_pstring(b + 33, m.date, 8);
  put_pstring(b + 42, m.to, 35);
  put_pstring(b + 78, m.from, 35);
  put_pstring(b + 114, m.subject, 72);
}

void read_qinfo(const unsigned char *b, QInfo *i) {
  i->low = getLE16(b);
  i->high = getLE16(b + 2);
  i->total = getLE16(b + 4);
  for (int k = 0; k < BOARDS; ++k) i->active[k] = getLE16(b + 6 + 2 * k);
}

void write_qinfo(const QInfo &i, unsigned char *b) {
  putLE16(b, i.low);
  putLE16(b + 2, i.high);
  putLE16(b + 4, i.total);
  for (int k = 0; k < BOARDS; ++k) putLE16(b + 6 + 2 * k, i.active[k]);
}

void read_qidx(const unsigned char *b, int16_t *number, uint8_t *board) {
  *number = static_cast<int16_t>(getLE16(b));
  *board = b[2];
}

void write_qidx(unsigned char *b, int16_t number, uint8_t board) {
  putLE16(b, static_cast<uint16_t>(number));
  b[2] = board;
}

void read_qlastread(const unsigned char *b, uint16_t *entries) {
  for (int k = 0; k < BOARDS; ++k) entries[k] = getLE16(b + 2 * k);
}

void write_qlastread(unsigned char *b, const uint16_t *entries) {
  for (int k = 0; k < BOARDS; ++k) putLE16(b + 2 * k, entries[k]);
}

// These values index both file_names and QuickState::fd, so a new file needs an entry in all three
// places, with -1 as its initial descriptor.
enum { F_INFO, F_IDX, F_TXT, F_HDR, F_TOIDX, F_COUNT };
const char *const file_names[F_COUNT] = {"msginfo.bbs", "msgidx.bbs", "msgtxt.bbs", "msghdr.bbs",
                                         "msgtoidx.bbs"};

// State of the one board scanned last. records and numbers run in parallel: position p is found at
// index p - 1 in both, so they must grow and be cleared together. header and header_record serve
// the reader and the writer in turn, which is why reading and writing a message cannot be
// interleaved.
struct QuickState {
  int fd[F_COUNT] = {-1, -1, -1, -1, -1};
  QInfo info{};
  int board = 0;
  std::vector<uint32_t> records;  // header record index per board position
  std::vector<int16_t> numbers;   // message number per board position
  QMsg header{};
  uint32_t header_record = 0;
  uint32_t text_start = 0, text_count = 0;
  std::string text;  // the text being handed out
  size_t text_pos = 0;
  bool text_loaded = false;
  bool have_header = false;
  std::string acc;  // the text writer's accumulation
  uint32_t block_start = 0, block_count = 0;
  bool writing_text = false;
};

QuickState &state() {
  static QuickState s;
  return s;
}

// Without a configured directory the base is looked for in the current one.
std::string base_path(const char *name) {
  const char *dir = reader_settings && reader_settings->word[SET_QUICKBBS]
                        ? reader_settings->word[SET_QUICKBBS]
                        : ".";
  return resolve_case(std::string(dir) + "/" + name);
}

// A missing file is created empty, so scanning in a directory without a base leaves zero-length
// files and finds no messages.
int open_rw(const std::string &path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  return fd;
}

uint64_t file_size(int fd) {
  struct stat st;
  return fd >= 0 && ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// A short read counts as failure, so callers do not decode a partly filled buffer.
bool read_at(int fd, void *out, size_t n, uint64_t at) {
  return fd >= 0 && ::pread(fd, out, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
}

bool write_at(int fd, const void *data, size_t n, uint64_t at) {
  return fd >= 0 && ::pwrite(fd, data, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
}

// Turns a message number into its 1-based position on the scanned board, or 0 when it is not
// there. With duplicate numbers the first one wins. If numbers is {4, 9, 12}, number 9 gives
// position 2.
uint32_t find_qidx(int16_t number) {
  const QuickState &s = state();
  for (size_t i = 0; i < s.numbers.size(); ++i)
    if (s.numbers[i] == number) return static_cast<uint32_t>(i) + 1;
  return 0;
}

void reset_text() {
  QuickState &s = state();
  s.text.clear();
  s.text_pos = 0;
  s.text_loaded = false;
}

// The index in net_map is the bit number in net_attr: 0x0A has bits 1 and 3 set and gives MSG_SENT
// and MSG_CRASH. attrs_to_header uses the same table, and the two must stay in the same order or
// flags change on a rewrite.
uint32_t attrs_from_header(const QMsg &h) {
  uint32_t a = 0;
  if (h.msg_attr & QA_PRIVATE) a |= MSG_PRIVATE;
  if (h.msg_attr & QA_RECEIVED) a |= MSG_RECEIVED;
  if (h.msg_attr & QA_LOCAL) a |= MSG_LOCAL;
  if (h.msg_attr & QA_HOLD) a |= MSG_HOLD;
  const uint32_t net_map[8] = {MSG_KILL_SENT, MSG_SENT, MSG_FILE_ATTACHED, MSG_CRASH,
                               MSG_RETURN_RECEIPT_REQUEST, MSG_AUDIT_REQUEST,
                               MSG_IS_RETURN_RECEIPT, MSG_DIRECT};
  for (int b = 0; b < 8; ++b)
    if (h.net_attr & (1 << b)) a |= net_map[b];
  return a;
}

// Clears every bit of msg_attr before setting the four it can map, so bits that come from the area
// have to be added after this call.
void attrs_to_header(uint32_t a, QMsg *h) {
  h->msg_attr = static_cast<uint8_t>(h->msg_attr & ~(QA_DELETED | QA_NET1 | QA_NET2 | QA_ECHO |
                                                     QA_PRIVATE | QA_RECEIVED | QA_LOCAL | QA_HOLD));
  if (a & MSG_PRIVATE) h->msg_attr |= QA_PRIVATE;
  if (a & MSG_RECEIVED) h->msg_attr |= QA_RECEIVED;
  if (a & MSG_LOCAL) h->msg_attr |= QA_LOCAL;
  if (a & MSG_HOLD) h->msg_attr |= QA_HOLD;
  const uint32_t net_map[8] = {MSG_KILL_SENT, MSG_SENT, MSG_FILE_ATTACHED, MSG_CRASH,
                               MSG_RETURN_RECEIPT_REQUEST, MSG_AUDIT_REQUEST,
                               MSG_IS_RETURN_RECEIPT, MSG_DIRECT};
  h->net_attr = 0;
  for (int b = 0; b < 8; ++b)
    if (a & net_map[b]) h->net_attr = static_cast<uint8_t>(h->net_attr | (1 << b));
}

bool load_header(uint32_t record, QMsg *h) {
  const QuickState &s = state();
  unsigned char raw[HDR_SIZE];
  // Record 2 needs a file of at least 3 * 187 = 561 bytes. The sum is done in 64 bits so that a
  // large index cannot wrap.
  if (file_size(s.fd[F_HDR]) < (static_cast<uint64_t>(record) + 1) * HDR_SIZE) return false;
  if (!read_at(s.fd[F_HDR], raw, HDR_SIZE, static_cast<uint64_t>(record) * HDR_SIZE)) return false;
  read_qmsg(raw, h);
  return true;
}

bool store_header(uint32_t record, const QMsg &h) {
  unsigned char raw[HDR_SIZE];
  write_qmsg(h, raw);
  return write_at(state().fd[F_HDR], raw, HDR_SIZE, static_cast<uint64_t>(record) * HDR_SIZE);
}

// Writes the whole record, so the counters of the other boards go back as the last scan read them.
void store_info() {
  unsigned char raw[INFO_SIZE];
  write_qinfo(state().info, raw);
  write_at(state().fd[F_INFO], raw, INFO_SIZE, 0);
}

// Rebuilds the state for one area and returns its message count. It has to run before the other
// calls, since they take their descriptors, board and position lists from here.
int32_t QuickMsgAreaScan(AreaRec *area) {
  QuickState &s = state();
  // Descriptors of the previous scan are closed first; overwriting them would leak them.
  for (int &fd : s.fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  s.have_header = false;
  reset_text();
  bool opened = true;
  for (int f = 0; f < F_COUNT; ++f) {
    s.fd[f] = open_rw(base_path(file_names[f]));
    if (s.fd[f] < 0) opened = false;
  }
  area->current = area->lastread = 0;
  if (!opened) {
    area->open = 1;
    area->flags2 |= AREA2_SCANNED;
    return 0;
  }
  s.board = area->board;
  s.records.clear();
  s.numbers.clear();
  unsigned char raw_info[INFO_SIZE];
  if (read_at(s.fd[F_INFO], raw_info, INFO_SIZE, 0)) read_qinfo(raw_info, &s.info);
  else s.info = QInfo{};
  const uint64_t idx_size = file_size(s.fd[F_IDX]);
  // Rounds down to whole entries: an index of 10 bytes is read as 9, giving three entries.
  std::vector<unsigned char> idx(static_cast<size_t>(idx_size / IDX_SIZE * IDX_SIZE));
  if (!idx.empty() && read_at(s.fd[F_IDX], idx.data(), idx.size(), 0)) {
    for (size_t r = 0; r * IDX_SIZE < idx.size(); ++r) {
      int16_t number;
      uint8_t board;
      read_qidx(idx.data() + r * IDX_SIZE, &number, &board);
      // Erased messages carry the number -1 in the index, so the test for a positive number leaves
      // them out.
      if (board == area->board && number > 0) {
        // The entry's place in the whole index is kept, not its place on the board, because it is
        // also the record's place in msghdr.
        s.records.push_back(static_cast<uint32_t>(r));
        s.numbers.push_back(number);
      }
    }
  }
  const int32_t count = static_cast<int32_t>(s.records.size());
  area->seen_count = count;
  area->count = count;
  area->scan_mark = 1;
  const int fd = ::open(base_path("lastread.bbs").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    unsigned char raw[LASTREAD_SIZE];
    uint16_t entries[BOARDS];
    if (read_at(fd, raw, LASTREAD_SIZE, 0) && area->board >= 1 && area->board <= BOARDS) {
      read_qlastread(raw, entries);
      const uint16_t number = entries[area->board - 1];
      // lastread.bbs holds a message number, while the area wants a position. A number that is no
      // longer on the board gives 0, and both area fields keep the 0 set above.
      const uint32_t pos = number ? find_qidx(static_cast<int16_t>(number)) : 0;
      if (pos && pos <= static_cast<uint32_t>(count)) area->current = area->lastread = static_cast<int32_t>(pos);
    }
    ::close(fd);
  }
  // The recount replaces the stored counter in memory only; it reaches msginfo.bbs with the next
  // store_info.
  if (area->board >= 1 && area->board <= BOARDS)
    s.info.active[area->board - 1] = static_cast<uint16_t>(count);
  area->open = 1;
  area->flags2 |= AREA2_SCANNED;
  return count;
}

// Returns a new heap record whose strings are heap copies too, or null for a position out of
// range, an unreadable or deleted header, or text blocks beyond the end of msgtxt. It also
// remembers the header, which QuickMsgGetLine needs.
MsgRec *QuickMsgGetHeader(uint32_t position, int mode) {
  QuickState &s = state();
  if (position == 0 || position > s.records.size()) return nullptr;
  const uint32_t record = s.records[position - 1];
  QMsg h;
  if (!load_header(record, &h)) return nullptr;
  // With first_block 10 and block_count 3 the text file must hold at least 13 * 256 = 3328 bytes.
  if (file_size(s.fd[F_TXT]) < (static_cast<uint64_t>(h.first_block) + h.block_count) * BLOCK_SIZE)
    return nullptr;
  if (h.msg_attr & QA_DELETED) return nullptr;
  MsgRec *m = static_cast<MsgRec *>(checked_calloc(1, sizeof(MsgRec)));
  // The number handed out is a position on the board, not the number on disk. The reply links
  // below are converted the same way and become 0 when their target is not on this board.
  m->number = h.number ? find_qidx(h.number) : 0;
  m->from = checked_strdup(h.from.c_str());
  m->to = checked_strdup(h.to.c_str());
  m->subject = checked_strdup(h.subject.c_str());
  m->written = static_cast<uint32_t>(parse_msg_date((h.date + " " + h.time).c_str()));
  m->charset_level = DEFAULT_CHARSET_LEVEL;
  if (mode != READ_BARE_CLOSE) {
    if (h.reply_to) m->reply_to = find_qidx(h.reply_to);
    if (h.next_reply) m->replies[0] = find_qidx(h.next_reply);
    // Only this mode counts as a reading and writes the header back; the others leave the file
    // untouched.
    if (mode == READ_LINKS_OPEN) {
      ++h.times_read;
      store_header(record, h);
    }
  }
  m->times_read = h.times_read;
  m->cost = h.cost;
  m->attributes = attrs_from_header(h);
  m->destination.zone = h.dest_zone;
  m->destination.net = static_cast<int16_t>(h.dest_net);
  m->destination.node = static_cast<int16_t>(h.dest_node);
  m->origin.zone = h.orig_zone;
  m->origin.net = static_cast<int16_t>(h.orig_net);
  m->origin.node = static_cast<int16_t>(h.orig_node);
  m->destination.flags = m->origin.flags = ADDR_FTN;
  s.header = h;
  s.header_record = record;
  s.have_header = true;
  s.text_start = h.first_block;
  s.text_count = h.block_count;
  // Drops the text of the message read before, so the next QuickMsgGetLine loads the blocks noted
  // just above.
  reset_text();
  return m;
}

// Hands out the text one line per call as a heap string, with its line feed kept, and null at the
// end. "Hi\nBye" gives "Hi\n", then "Bye", then null. The first call loads the whole text.
char *QuickMsgGetLine() {
  QuickState &s = state();
  if (!s.have_header) return nullptr;
  if (!s.text_loaded) {
    s.text_loaded = true;
    std::vector<unsigned char> blocks(static_cast<size_t>(s.text_count) * BLOCK_SIZE);
    if (!blocks.empty() &&
        !read_at(s.fd[F_TXT], blocks.data(), blocks.size(), static_cast<uint64_t>(s.text_start) * BLOCK_SIZE))
      blocks.clear();
    s.text.clear();
    s.text.reserve(blocks.size());
    // Each block holds a length byte and up to 255 characters. Only the counted ones are joined,
    // so lines may run across block borders.
    for (size_t b = 0; b < blocks.size(); b += BLOCK_SIZE)
      s.text.append(reinterpret_cast<const char *>(&blocks[b + 1]), blocks[b]);
    // The text is edited in place, so the string has to be set to the returned length afterwards.
    s.text.resize(static_cast<size_t>(normalise_text(s.text.data())));
    s.text_pos = 0;
  }
  if (s.text_pos >= s.text.size()) {
    reset_text();
    // Without this the next call would load the same message again instead of returning null once
    // more.
    s.have_header = false;
    return nullptr;
  }
  size_t end = s.text.find('\n', s.text_pos);
  end = end == std::string::npos ? s.text.size() : end + 1;
  char *line = checked_strdup(s.text.substr(s.text_pos, end - s.text_pos).c_str());
  s.text_pos = end;
  return line;
}

// The reverse of find_qidx: position to message number, and 0 for a position out of range, which
// also serves as "no link" in the header.
int16_t number_at(uint32_t position) {
  const QuickState &s = state();
  return position >= 1 && position <= s.numbers.size() ? s.numbers[position - 1] : 0;
}

// Writes header, counters and index entries for a new or a stored message and returns 1, or 0 when
// a stored message's position is unknown. The header is kept in the state because the final
// QuickMsgPutText call fills in the block fields and stores it again.
int QuickMsgPutHeader(MsgRec *m, int) {
  QuickState &s = state();
  const AreaRec *area = current_area();
  QMsg h{};
  int16_t number;
  uint32_t record;
  uint32_t first_block = 0, block_count = 0;
  if (m->state & MSGST_NEW) {
    // A new message goes behind the last whole record: a msghdr of 561 bytes gives record 3. The
    // index entries are written at the same record number, which keeps the files in step.
    record = static_cast<uint32_t>(file_size(s.fd[F_HDR]) / HDR_SIZE);
    ++s.info.total;
    if (s.board >= 1 && s.board <= BOARDS) ++s.info.active[s.board - 1];
    ++s.info.high;
    number = static_cast<int16_t>(s.info.high);
    // The lists grow with the base, so the new message has a position at once without another
    // scan.
    s.records.push_back(record);
    s.numbers.push_back(number);
    m->number = static_cast<uint32_t>(s.records.size());
  } else {
    // A stored message goes back to its own record, with its own text blocks.
    number = number_at(m->number);
    if (number == 0) return 0;
    record = s.records[m->number - 1];
    QMsg old;
    // The old block range is carried over so that a change to the header alone keeps the message's
    // text.
    if (load_header(record, &old)) {
      first_block = old.first_block;
      block_count = old.block_count;
    }
  }
  h.number = number;
  h.reply_to = number_at(m->reply_to);
  h.next_reply = number_at(m->replies[0]);
  h.times_read = static_cast<uint16_t>(m->times_read);
  h.first_block = static_cast<uint16_t>(first_block);
  h.block_count = static_cast<uint16_t>(block_count);
  h.dest_zone = static_cast<uint8_t>(m->destination.zone);
  h.dest_net = static_cast<uint16_t>(m->destination.net);
  h.dest_node = static_cast<uint16_t>(m->destination.node);
  h.orig_zone = static_cast<uint8_t>(m->origin.zone);
  h.orig_net = static_cast<uint16_t>(m->origin.net);
  h.orig_node = static_cast<uint16_t>(m->origin.node);
  h.cost = static_cast<uint16_t>(m->cost);
  h.board = static_cast<uint8_t>(s.board);
  attrs_to_header(m->attributes, &h);
  // These bits come from the area and must follow attrs_to_header, which has just cleared them.
  if (area && (area->flags & AREA_NETMAIL)) h.msg_attr |= QA_NET1 | QA_NET2;
  if (area && (area->flags & AREA_ECHO)) h.msg_attr |= QA_ECHO;
  const time_t written = static_cast<time_t>(m->written);
  struct tm t {};
  localtime_r(&written, &t);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", t.tm_hour % 100, t.tm_min % 100);
  h.time = buf;
  // Two digits per part fill the 8-character date field exactly; tm_year is 105 for 2005 and is
  // stored as 05.
  std::snprintf(buf, sizeof buf, "%02d-%02d-%02d", (t.tm_mon + 1) % 100, t.tm_mday % 100, t.tm_year % 100);
  h.date = buf;
  h.to = m->to ? m->to : "";
  h.from = m->from ? m->from : "";
  h.subject = m->subject ? m->subject : "";
  store_header(record, h);
  store_info();
  unsigned char idx[IDX_SIZE];
  write_qidx(idx, number, h.board);
  write_at(s.fd[F_IDX], idx, IDX_SIZE, static_cast<uint64_t>(record) * IDX_SIZE);
  for (int f : {F_HDR, F_INFO, F_IDX}) ::fsync(s.fd[f]);
  s.header = h;
  s.header_record = record;
  // header now belongs to the writer, so QuickMsgGetLine returns null until another header has
  // been read.
  s.have_header = false;
  s.acc.clear();
  s.writing_text = false;
  const int to_fd = open_rw(base_path("msgtoidx.bbs"));
  if (to_fd >= 0) {
    unsigned char to[TOIDX_SIZE];
    put_pstring(to, h.to, 35);
    write_at(to_fd, to, TOIDX_SIZE, static_cast<uint64_t>(record) * TOIDX_SIZE);
    ::close(to_fd);
  }
  return 1;
}

// n must not exceed 255, as it has to fit both the length byte and the room behind it. The unused
// rest of the block is written as zeros.
void write_block(const char *data, size_t n) {
  QuickState &s = state();
  unsigned char block[BLOCK_SIZE] = {};
  block[0] = static_cast<unsigned char>(n);
  std::memcpy(block + 1, data, n);
  write_at(s.fd[F_TXT], block, BLOCK_SIZE, (static_cast<uint64_t>(s.block_start) + s.block_count) * BLOCK_SIZE);
}

// Collects text pieces and writes them as blocks at the end of msgtxt. A null text ends the
// message and is what makes it visible, since only then does the header get its block range.
// Blocks of an earlier text are not reused.
int QuickMsgPutText(const char *text, uint32_t, uint32_t) {
  QuickState &s = state();
  if (!s.writing_text) {
    s.writing_text = true;
    s.block_start = static_cast<uint32_t>(file_size(s.fd[F_TXT]) / BLOCK_SIZE);
    s.block_count = 0;
    s.acc.clear();
  }
  if (text) {
    s.acc += text;
    size_t done = 0;
    // Exactly 255 characters stay waiting, so the closing call has something to write and adds no
    // empty block. For 600 characters two full blocks go out here, the last 90 follow at the
    // close, and the count becomes 3.
    while (s.acc.size() - done > 255) {
      write_block(s.acc.data() + done, 255);
      ++s.block_count;
      done += 255;
    }
    s.acc.erase(0, done);
    return 1;
  }
  // Runs even with nothing collected, so an empty text still takes one block of length 0.
  write_block(s.acc.data(), s.acc.size());
  s.header.first_block = static_cast<uint16_t>(s.block_start);
  s.header.block_count = static_cast<uint16_t>(s.block_count + 1);
  store_header(s.header_record, s.header);
  s.acc.clear();
  s.writing_text = false;
  return 1;
}

// Marks the message deleted in its header and puts -1 in its index entry; the record itself stays
// in place. The position lists are left alone, so the positions of other messages hold until the
// next scan.
int QuickMsgErase(uint32_t position) {
  QuickState &s = state();
  if (position == 0 || position > s.records.size()) return 1;
  const uint32_t record = s.records[position - 1];
  QMsg h;
  if (load_header(record, &h)) {
    h.msg_attr |= QA_DELETED;
    store_header(record, h);
  }
  unsigned char idx[IDX_SIZE];
  write_qidx(idx, -1, static_cast<uint8_t>(s.board));
  write_at(s.fd[F_IDX], idx, IDX_SIZE, static_cast<uint64_t>(record) * IDX_SIZE);
  // The test for zero keeps the unsigned counter from wrapping to 65535.
  if (s.board >= 1 && s.board <= BOARDS && s.info.active[s.board - 1]) --s.info.active[s.board - 1];
  store_info();
  return 1;
}

int QuickMsgSaveLastread(AreaRec *area) {
  QuickState &s = state();
  // Only the first user's record is ours: the records of the other users stay as they are.
  const int fd = open_rw(base_path("lastread.bbs"));
  if (fd < 0) return 1;
  unsigned char raw[LASTREAD_SIZE] = {};
  // A new or too short file leaves these at zero, which means nothing read on any board.
  uint16_t entries[BOARDS] = {};
  if (read_at(fd, raw, LASTREAD_SIZE, 0)) read_qlastread(raw, entries);
  if (area->board >= 1 && area->board <= BOARDS) {
    uint16_t number = 0;
    // Stores the message number, not the position: positions shift at the next scan once earlier
    // messages are erased, while the number still finds the same message.
    if (area->current && !s.records.empty()) number = static_cast<uint16_t>(number_at(static_cast<uint32_t>(area->lastread)));
    entries[area->board - 1] = number;
  }
  write_qlastread(raw, entries);
  write_at(fd, raw, LASTREAD_SIZE, 0);
  ::close(fd);
  return 1;
}

int QuickMsgAreaDone() {
  if (AreaRec *area = current_area()) area->open = 0;
  return 1;
}

int QuickMsgDone() { return 0; }
// Both conversions return their argument because the numbers this driver hands out are positions
// already.
uint32_t QuickMsgNumToPos(uint32_t number) { return number; }
uint32_t QuickMsgPosToNum(uint32_t position) { return position; }
int QuickMsgAreaLock() { return 0; }
int QuickMsgAreaUnlock() { return 0; }

}  // namespace

// The widths are those of the header's string fields, beyond which put_pstring cuts.
// kept_attributes must list the flags that attrs_from_header and attrs_to_header both map; a flag
// added there belongs here too.
const MsgDriver quick_msg_driver = {
    .base_type = BASE_HUDSON,
    .name = "Hudson",
    .name_width = 35,
    .subject_width = 72,
    .kept_attributes = MSG_PRIVATE | MSG_RECEIVED | MSG_LOCAL | MSG_HOLD | MSG_KILL_SENT | MSG_SENT |
                       MSG_FILE_ATTACHED | MSG_CRASH | MSG_RETURN_RECEIPT_REQUEST | MSG_AUDIT_REQUEST |
                       MSG_IS_RETURN_RECEIPT | MSG_DIRECT,
    .read_header = QuickMsgGetHeader,
    .get_text_line = QuickMsgGetLine,
    .write_header = QuickMsgPutHeader,
    .write_text = QuickMsgPutText,
    .delete_msg = QuickMsgErase,
    .save_lastread = QuickMsgSaveLastread,
    .scan_area = QuickMsgAreaScan,
    .close_area = QuickMsgAreaDone,
    .close_msg = QuickMsgDone,
    .number_to_pos = QuickMsgNumToPos,
    .pos_to_number = QuickMsgPosToNum,
    .lock_area = QuickMsgAreaLock,
    .unlock_area = QuickMsgAreaUnlock,
    .raw_message = nullptr,
};
