// The *.MSG directory driver: one N.msg file per message (a 190-byte FTS-0001 header,
// the text, a NUL), the sorted list of numbers present, and the two-number lastread file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "ferronlib/dirscan.h"
#include "ferronlib/lefield.h"
#include "korvo/core/datetext.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/msgdrv.h"

namespace {

// Serves a message area kept as a directory of numbered files, through the function table at the
// end. Scanning the area fills the one shared FidoState with the sorted message numbers, and the
// positions that callers use are 1-based places in that list, so a scan has to come first. Reading
// or writing a header may leave its file open in the state for the text calls that follow; the
// next header call, erase, scan or close ends that through close_file. Writing and erasing update
// the list in place instead of scanning again.
constexpr size_t HEADER_SIZE = 190;

// The header in memory. It is copied field by field and never written as a struct, so its padding
// and byte order do not matter; the offsets in decode_header and encode_header define the file
// layout.
struct FidoMsgHeader {
  char from[36];
  char to[36];
  char subject[72];
  char date[20];
  uint16_t times_read, dest_node, orig_node, cost, orig_net, dest_net;
  uint16_t written_date, written_time, arrived_date, arrived_time;
  uint16_t reply_to, attributes, next_reply;
};

void decode_header(const unsigned char *b, FidoMsgHeader *h) {
  std::memcpy(h->from, b, 36);
  std::memcpy(h->to, b + 36, 36);
  std::memcpy(h->subject, b + 72, 72);
  std::memcpy(h->date, b + 144, 20);
  // The order of this list is the order in the file, which differs from a plain origin and
  // destination pairing; encode_header must list the same fields in the same order.
  uint16_t *words[] = {&h->times_read,   &h->dest_node,    &h->orig_node,    &h->cost,
                       &h->orig_net,     &h->dest_net,     &h->written_date, &h->written_time,
                       &h->arrived_date, &h->arrived_time, &h->reply_to,     &h->attributes,
                       &h->next_reply};
  // The words begin after the texts, at 36 + 36 + 72 + 20 = 164, and 13 words of 2 bytes end at
  // HEADER_SIZE, 190.
  for (size_t i = 0; i < 13; ++i) *words[i] = getLE16(b + 164 + 2 * i);
}

void encode_header(const FidoMsgHeader &h, unsigned char *b) {
  std::memcpy(b, h.from, 36);
  std::memcpy(b + 36, h.to, 36);
  std::memcpy(b + 72, h.subject, 72);
  std::memcpy(b + 144, h.date, 20);
  const uint16_t words[] = {h.times_read,   h.dest_node,    h.orig_node,    h.cost,
                            h.orig_net,     h.dest_net,     h.written_date, h.written_time,
                            h.arrived_date, h.arrived_time, h.reply_to,     h.attributes,
                            h.next_reply};
  for (size_t i = 0; i < 13; ++i) putLE16(b + 164 + 2 * i, words[i]);
}

struct FidoState {
  // Kept sorted and without duplicates, as the binary searches require; position p is numbers[p -
  // 1].
  std::vector<uint32_t> numbers;
  std::string area_path;
  // Every "*.msg" file of the listed directory, whatever its size, under its own name
  // (DOS bases have "2.MSG"): messages are opened and new numbers probed without
  // searching the directory again for each.
  std::string listed_dir;
  std::unordered_map<uint32_t, std::string> names;
  // The one message file left open between calls, or -1. It is for reading unless writing is set.
  int fd = -1;
  bool writing = false;   // the open file takes a text by write_text
  // Length of the text written so far: the place of the next piece after the header, and the
  // length to which close_file cuts the file.
  uint64_t text_bytes = 0;
  LineReader reader;
};

FidoState &state() {
  static FidoState s;
  return s;
}

std::string area_dir() {
  const AreaRec *area = current_area();
  return area && area->path ? area->path : ".";
}

std::string msg_path(uint32_t number) {
  const FidoState &s = state();
  const std::string dir = area_dir();
  char name[32];
  std::snprintf(name, sizeof name, "%lu.msg", static_cast<unsigned long>(number));
  // The name table describes only the listed directory; for another area the file's real spelling
  // is looked up on disk.
  if (dir != s.listed_dir) return resolve_case(dir + "/" + name);
  const auto it = s.names.find(number);
  return dir + "/" + (it == s.names.end() ? name : it->second);
}

// The number is taken by a file of the listed directory, in any case of its name.
bool number_taken(uint32_t number) {
  const FidoState &s = state();
  return area_dir() == s.listed_dir && s.names.count(number) != 0;
}

void close_file() {
  FidoState &s = state();
  if (s.fd >= 0) {
    // A rewritten text shorter than the old one must not leave the old tail behind.
    if (s.writing) {
      // A new text of 300 bytes over one of 500 leaves 490 bytes. If no text follows a header
      // written for one, the file is cut to its 190-byte header, so callers that keep the text
      // must use WRITE_HEADER_ONLY.
      if (::ftruncate(s.fd, static_cast<off_t>(HEADER_SIZE + s.text_bytes)) != 0) {
      }
    }
    ::close(s.fd);
  }
  s.fd = -1;
  s.writing = false;
  s.text_bytes = 0;
  s.reader.reset();
}

int compare_msgnums(const void *a, const void *b) {
  const uint32_t x = *static_cast<const uint32_t *>(a), y = *static_cast<const uint32_t *>(b);
  // Compared rather than subtracted, because an unsigned 32-bit difference would wrap and give the
  // wrong sign.
  return x < y ? -1 : x > y ? 1 : 0;
}

void FidoScanDir() {
  FidoState &s = state();
  s.numbers.clear();
  s.numbers.reserve(256);
  s.names.clear();
  s.listed_dir = area_dir();
  const std::string pattern = s.listed_dir + "/*.msg";
  DirScan *scan = dirScanFirstFile(pattern.c_str());
  if (scan) {
    do {
      // Conversion stops at the first character that is no digit: "12.msg" gives 12, and "abc.msg"
      // gives 0 and is passed over. The continue still runs dirScanNext in the loop condition.
      const unsigned long n = std::strtoul(scan->name, nullptr, 10);
      if (n == 0 || n > 0xFFFFFFFFul) continue;
      // If two files give the same number, such as "2.msg" and "02.msg", the first one found keeps
      // the entry, and the list below is reduced to one number.
      s.names.emplace(static_cast<uint32_t>(n), scan->name);
      // A file too short for a header is no message, but its entry in names still keeps the number
      // from being given to a new one.
      if (scan->size >= HEADER_SIZE) s.numbers.push_back(static_cast<uint32_t>(n));
    } while (dirScanNext(scan) == 0);
    dirScanClose(scan);
  }
  // Directory order is arbitrary, and unique removes only neighbouring duplicates, so sorting has
  // to come first.
  std::qsort(s.numbers.data(), s.numbers.size(), sizeof(uint32_t), compare_msgnums);
  s.numbers.erase(std::unique(s.numbers.begin(), s.numbers.end()), s.numbers.end());
}

void drop_number(uint32_t number) {
  FidoState &s = state();
  auto it = std::lower_bound(s.numbers.begin(), s.numbers.end(), number);
  if (it != s.numbers.end() && *it == number) s.numbers.erase(it);
  if (area_dir() == s.listed_dir) s.names.erase(number);
}

uint32_t FidoMsgPosToNum(uint32_t position) {
  const FidoState &s = state();
  if (position == 0 || position > s.numbers.size()) return 0;
  return s.numbers[position - 1];
}

uint32_t FidoMsgNumToPos(uint32_t number) {
  const FidoState &s = state();
  auto it = std::lower_bound(s.numbers.begin(), s.numbers.end(), number);
  // With messages 2, 5 and 9, number 5 gives position 2, and number 4, which is not there, gives
  // 0.
  if (it == s.numbers.end() || *it != number) return 0;
  return static_cast<uint32_t>(it - s.numbers.begin()) + 1;
}

MsgRec *FidoMsgGetHeader(uint32_t position, int mode) {
  FidoState &s = state();
  if (position == 0 || position > s.numbers.size()) return nullptr;
  // Closing first also finishes a text still being written, so that its file has the right length
  // before anything is read.
  close_file();
  const uint32_t number = s.numbers[position - 1];
  const int fd = ::open(msg_path(number).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  unsigned char raw[HEADER_SIZE];
  if (::pread(fd, raw, HEADER_SIZE, 0) != static_cast<ssize_t>(HEADER_SIZE)) {
    ::close(fd);
    return nullptr;
  }
  FidoMsgHeader h;
  decode_header(raw, &h);
  MsgRec *m = static_cast<MsgRec *>(checked_calloc(1, sizeof(MsgRec)));
  m->number = number;
  m->from = field_to_string(h.from, 36);
  m->to = field_to_string(h.to, 36);
  m->subject = field_to_string(h.subject, 72);
  // The date field may fill all 20 bytes without a NUL, so it is copied into a buffer one byte
  // longer and ended there.
  char date[21];
  std::memcpy(date, h.date, 20);
  date[20] = '\0';
  m->written = static_cast<uint32_t>(parse_msg_date(date));
  if (h.arrived_date || h.arrived_time)
    m->arrived = static_cast<uint32_t>(dos_stamp_to_time(h.arrived_date, h.arrived_time));
  m->times_read = h.times_read;
  m->cost = h.cost;
  m->attributes = h.attributes;
  m->charset_level = DEFAULT_CHARSET_LEVEL;
  const AreaRec *area = current_area();
  // The header words hold only net and node, so both addresses take the zone of the area's own
  // address.
  const int32_t zone = area ? area->address.zone : 0;
  m->destination.zone = m->origin.zone = zone;
  // Values above 32767 turn negative here, 65535 into -1; FidoMsgPutHeader casts them back to the
  // same 16 bits.
  m->destination.net = static_cast<int16_t>(h.dest_net);
  m->destination.node = static_cast<int16_t>(h.dest_node);
  m->origin.net = static_cast<int16_t>(h.orig_net);
  m->origin.node = static_cast<int16_t>(h.orig_node);
  m->destination.flags = m->origin.flags = ADDR_FTN;
  // The file links messages by number, the record by position. A link to a message that is not
  // listed becomes 0, and READ_BARE_CLOSE leaves both at 0, so a record read that way and stored
  // unchanged loses its links.
  if (mode != READ_BARE_CLOSE && !s.numbers.empty()) {
    m->reply_to = h.reply_to ? FidoMsgNumToPos(h.reply_to) : 0;
    m->replies[0] = h.next_reply ? FidoMsgNumToPos(h.next_reply) : 0;
  }
  if (mode == READ_LINKS_OPEN) {
    // Only this mode hands the open file on to FidoMsgGetLine; in the others the descriptor is
    // closed at once.
    s.fd = fd;
    s.reader.reset();
  } else {
    ::close(fd);
  }
  return m;
}

struct FetchContext {
  int fd;
  off_t offset;
};

size_t fetch_file(void *context, char *out, size_t max) {
  FetchContext *c = static_cast<FetchContext *>(context);
  const ssize_t got = ::pread(c->fd, out, max, c->offset);
  // An error and the end of the file look alike to the reader: both end the text.
  if (got <= 0) return 0;
  c->offset += got;
  return static_cast<size_t>(got);
}

// Lives outside FidoMsgGetLine because the offset must carry over from one line call to the next.
FetchContext fetch_ctx;

char *FidoMsgGetLine() {
  FidoState &s = state();
  if (s.fd < 0 || s.writing) return nullptr;
  // The first call after a header read starts the text just behind the header; later calls go on
  // where the reader stopped.
  if (!s.reader.started()) {
    s.reader.set_started();
    fetch_ctx = {s.fd, static_cast<off_t>(HEADER_SIZE)};
  }
  return s.reader.next_line(fetch_file, &fetch_ctx);
}

void fill_field(char *field, size_t size, const char *text) {
  std::memset(field, 0, size);
  // The last byte stays NUL, so a 36-byte name field holds 35 characters and the subject 71, as
  // the driver table states.
  if (text) std::strncpy(field, text, size - 1);
}

int FidoMsgPutHeader(MsgRec *m, int mode) {
  FidoState &s = state();
  close_file();
  uint32_t n = m->number;
  int fd;
  if (m->state & MSGST_NEW) {
    // The search for a free number starts at the record's own number, or at 1 when it has none.
    if (n == 0) n = 1;
    for (;;) {
      while (number_taken(n)) ++n;
      const std::string path = msg_path(n);
      // O_EXCL: a tosser creating the same number at this moment cannot be overwritten.
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) break;
      if (errno != EEXIST) return -1;
      // The file exists although the list does not know it, so the next number is tried; any other
      // error ends the attempt.
      ++n;
    }
    s.numbers.push_back(n);
    // A number above all others is already in place; sorting is needed only when a gap was filled.
    if (s.numbers.size() > 1 && s.numbers[s.numbers.size() - 2] > n)
      std::sort(s.numbers.begin(), s.numbers.end());
    if (area_dir() == s.listed_dir) s.names.emplace(n, std::to_string(n) + ".msg");
  } else {
    // Opened without O_CREAT or O_TRUNC: a message that has vanished is an error, and a
    // header-only write leaves the text as it is.
    fd = ::open(msg_path(n).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
  }
  FidoMsgHeader h{};
  fill_field(h.from, 36, m->from);
  fill_field(h.to, 36, m->to);
  fill_field(h.subject, 72, m->subject);
  std::strncpy(h.date, format_fts_date(static_cast<time_t>(m->written)), 19);
  h.times_read = static_cast<uint16_t>(m->times_read);
  h.dest_node = static_cast<uint16_t>(m->destination.node);
  h.orig_node = static_cast<uint16_t>(m->origin.node);
  h.cost = static_cast<uint16_t>(m->cost);
  h.orig_net = static_cast<uint16_t>(m->origin.net);
  h.dest_net = static_cast<uint16_t>(m->destination.net);
  // Under this switch both binary stamps take the present time, while the date text above still
  // holds the time the message was written.
  if (reader_switches && reader_switches->word[SW_OPUS_DATE]) {
    time_to_dos_stamp(std::time(nullptr), &h.written_date, &h.written_time);
    h.arrived_date = h.written_date;
    h.arrived_time = h.written_time;
  } else {
    time_to_dos_stamp(static_cast<time_t>(m->written), &h.written_date, &h.written_time);
    if (m->arrived) {
      time_to_dos_stamp(static_cast<time_t>(m->arrived), &h.arrived_date, &h.arrived_time);
    } else {
      h.arrived_date = h.written_date;
      h.arrived_time = h.written_time;
    }
  }
  // Positions go back to numbers here, the reverse of FidoMsgGetHeader; a position outside the
  // list is stored as 0, no link.
  h.reply_to = static_cast<uint16_t>(FidoMsgPosToNum(m->reply_to));
  h.next_reply = static_cast<uint16_t>(FidoMsgPosToNum(m->replies[0]));
  h.attributes = static_cast<uint16_t>(m->attributes & 0xFFFF);
  m->number = n;
  unsigned char raw[HEADER_SIZE];
  encode_header(h, raw);
  if (::pwrite(fd, raw, HEADER_SIZE, 0) != static_cast<ssize_t>(HEADER_SIZE)) {
    ::close(fd);
    // A new file without its whole header (a full disk) is no message: it goes again.
    if (m->state & MSGST_NEW) {
      ::unlink(msg_path(n).c_str());
      drop_number(n);
    }
    return -1;
  }
  if (mode == WRITE_HEADER_ONLY) {
    ::close(fd);
    return 1;
  }
  s.fd = fd;
  s.writing = true;
  s.text_bytes = 0;
  return 1;
}

int FidoMsgPutText(const char *text, uint32_t, uint32_t) {
  FidoState &s = state();
  if (s.fd < 0 || !s.writing) return 0;
  const char nul = '\0';
  // A null text stands for the closing NUL: one zero byte is written, and it counts towards the
  // length.
  const char *data = text ? text : &nul;
  const size_t len = text ? std::strlen(text) : 1;
  const off_t at = static_cast<off_t>(HEADER_SIZE + s.text_bytes);
  // A short write leaves text_bytes unchanged, so close_file cuts off whatever part of the piece
  // reached the disk.
  if (::pwrite(s.fd, data, len, at) != static_cast<ssize_t>(len)) return 0;
  s.text_bytes += len;
  return 1;
}

// The number list loses the erased number instead of being listed anew from the
// directory: erasing many messages stays linear, and the callers count the area again
// when they are done (erase_message, transfer_messages).
int FidoMsgErase(uint32_t number) {
  close_file();
  // A file that stays (no permission) stays listed: nothing was erased.
  if (::unlink(msg_path(number).c_str()) != 0 && errno != ENOENT) return 0;
  // Also reached when the file was already gone, so that a message removed by another program
  // leaves the list too.
  drop_number(number);
  return 1;
}

std::string lastread_path() {
  const char *name = reader_settings && reader_settings->word[SET_LASTREAD]
                         ? reader_settings->word[SET_LASTREAD]
                         : "lastread";
  return resolve_case(area_dir() + "/" + name);
}

int FidoMsgSaveLastread(AreaRec *area) {
  FidoState &s = state();
  const std::string path = lastread_path();
  unsigned char raw[4] = {0, 0, 0, 0};
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    // Creating the file could not help here; other errors, above all a missing file, lead to an
    // attempt to create it.
    if (errno == EACCES || errno == EMFILE) return 0;
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return 0;
  }
  // A file made just now takes the positions too: the first visit to an area is kept.
  if (!s.numbers.empty() && area->current > 0 && area->lastread > 0 &&
      static_cast<size_t>(area->current) <= s.numbers.size() &&
      static_cast<size_t>(area->lastread) <= s.numbers.size()) {
    // Numbers are stored, not positions, so they still name the same messages after others are
    // erased. With messages 2, 5 and 9, current 2 and lastread 3 are stored as 5 and 9; positions
    // outside the list leave zeros.
    putLE16(raw, s.numbers[area->current - 1]);
    putLE16(raw + 2, s.numbers[area->lastread - 1]);
  }
  const bool ok = ::pwrite(fd, raw, 4, 0) == 4;
  ::close(fd);
  return ok ? 1 : 0;
}

int32_t FidoMsgAreaScan(AreaRec *area) {
  FidoState &s = state();
  close_file();
  area->scan_mark = 1;
  area->seen_count = 1;
  area->current = 1;
  area->lastread = 1;
  area->open = 1;
  FidoScanDir();
  area->flags2 |= AREA2_SCANNED;
  uint32_t a = 0, b = 0;
  bool have_lastread = false;
  const int fd = ::open(lastread_path().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    unsigned char raw[4];
    const ssize_t got = ::pread(fd, raw, 4, 0);
    if (got >= 2) {
      have_lastread = true;
      a = getLE16(raw);
      // A file of just two bytes holds one number, which then serves for both values.
      b = got >= 4 ? getLE16(raw + 2) : a;
    }
    ::close(fd);
  }
  const int32_t count = static_cast<int32_t>(s.numbers.size());
  area->count = count;
  if (count == 0) return 0;
  area->seen_count = count;
  if (count > 1 && have_lastread) {
    // Counting the numbers up to a finds the nearest earlier message when a itself is gone: with
    // 2, 5 and 9, a stored 6 gives position 2, message 5. A value below the first message gives 0
    // and is raised to 1.
    auto it = std::upper_bound(s.numbers.begin(), s.numbers.end(), a);
    const int32_t cur = static_cast<int32_t>(it - s.numbers.begin());
    area->current = cur < 1 ? 1 : cur;
    const uint32_t pos = FidoMsgNumToPos(b);
    // Unlike current, lastread needs an exact match; if its message is gone it falls back to 1.
    area->lastread = pos ? static_cast<int32_t>(pos) : 1;
  }
  return count;
}

int FidoMsgAreaDone() {
  close_file();
  if (AreaRec *area = current_area()) area->open = 0;
  return 1;
}

int FidoMsgDone() {
  close_file();
  return 1;
}

// This driver takes no area lock; a clash over a new number is settled by O_EXCL when the file is
// created.
int FidoMsgAreaLock() { return 0; }
int FidoMsgAreaUnlock() { return 0; }

}  // namespace

// The widths are one less than the header fields, leaving room for the NUL, and kept_attributes
// covers the 16 bits that the attribute word can store.
const MsgDriver fido_msg_driver = {
    .base_type = BASE_MSG,
    .name = "*.MSG",
    .name_width = 35,
    .subject_width = 71,
    .kept_attributes = 0xFFFFu,
    .read_header = FidoMsgGetHeader,
    .get_text_line = FidoMsgGetLine,
    .write_header = FidoMsgPutHeader,
    .write_text = FidoMsgPutText,
    .delete_msg = FidoMsgErase,
    .save_lastread = FidoMsgSaveLastread,
    .scan_area = FidoMsgAreaScan,
    .close_area = FidoMsgAreaDone,
    .close_msg = FidoMsgDone,
    .number_to_pos = FidoMsgNumToPos,
    .pos_to_number = FidoMsgPosToNum,
    .lock_area = FidoMsgAreaLock,
    .unlock_area = FidoMsgAreaUnlock,
};
