// The driver tables' one chooser, the reader-wide message state with its rot view filter,
// the text normaliser and the shared line reader, and small helpers of the drivers' file
// records.
#include "korvo/msg/msgdrv.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ferronlib/dosdate.h"
#include "korvo/core/groups.h"
#include "korvo/core/strutil.h"
#include "korvo/core/xalloc.h"

int raw_read_flag = 0;
int mark_on_read = 1;
int soft_cr_gate = 0;
int view_filter_mode = 0;
int display_width = 80;
uint32_t msgid_serial = 0;
int msgid_serial_set = 0;

unsigned char rot_char(unsigned char c, int mode) {
  // By the ASCII classes: a locale's letters above 127 are no rot13 letters.
  if (mode == 1) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c <= 'M' ? c + 13 : c - 13);
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c <= 'm' ? c + 13 : c - 13);
  } else if (mode == 2 && c >= 33 && c <= 126) {
    return static_cast<unsigned char>(c <= 79 ? c + 47 : c - 47);
  }
  return c;
}

RotCharFn rot_char_hook = rot_char;

const MsgDriver *driver_for_type(int32_t base_type) {
  static const MsgDriver *const tables[4] = {&fido_msg_driver, &quick_msg_driver,
                                             &squish_msg_driver, &jam_msg_driver};
  if (base_type < 0 || base_type > 3) return nullptr;
  return tables[base_type];
}

const MsgDriver *current_driver() {
  const AreaRec *area = current_area();
  return area ? driver_for_type(area->base_type) : nullptr;
}

bool message_beyond(const MsgDriver *driver, int32_t count) {
  if (count < 0) return false;
  MsgRec *beyond = driver->read_header(static_cast<uint32_t>(count) + 1, READ_BARE_CLOSE);
  if (!beyond) return false;
  release_message(beyond);
  return true;
}

int normalise_text(char *text) {
  // A raw read is stored again as it stands: soft carriage returns (a letter in some
  // code pages) and the bytes under a view filter must reach the copy unchanged.
  const bool raw = raw_read_flag != 0;
  const bool keep_soft = raw || !soft_cr_gate || soft_cr_char != 0;
  char *out = text;
  if (view_filter_mode && !raw) {
    for (const char *in = text; *in; ++in) {
      unsigned char c = static_cast<unsigned char>(*in);
      if (c == '\n') continue;
      if (c == '\r') c = '\n';
      else if (c == 0x8D && !keep_soft) continue;
      *out++ = static_cast<char>(rot_char_hook(c, view_filter_mode));
    }
    *out = '\0';
    return static_cast<int>(out - text);
  }
  // Without a filter the text moves in runs between the bytes that change: every
  // message's text passes here, and a search reads every message of an area.
  const char *special = keep_soft ? "\r\n" : "\r\n\x8d";
  const char *in = text;
  for (;;) {
    const size_t run = std::strcspn(in, special);
    if (out != in) std::memmove(out, in, run);
    out += run;
    in += run;
    const char c = *in++;
    if (c == '\0') break;
    if (c == '\r') *out++ = '\n';
  }
  *out = '\0';
  return static_cast<int>(out - text);
}

void LineReader::reset() {
  pos_ = end_ = 0;
  eof_ = false;
  started_ = false;
}

void LineReader::preload(const char *text) {
  const size_t n = std::strlen(text);
  if (buffer_.size() < std::max<size_t>(n + 1, TEXT_BUFFER_SIZE + 1))
    buffer_.resize(std::max<size_t>(n + 1, TEXT_BUFFER_SIZE + 1));
  std::memcpy(buffer_.data(), text, n + 1);
  pos_ = 0;
  end_ = n;
}

char *LineReader::next_line(Fetch fetch, void *context) {
  constexpr size_t chunk_max = TEXT_BUFFER_SIZE - 1;
  for (;;) {
    const char *start = buffer_.data() + pos_;
    if (pos_ < end_) {
      const void *lf = std::memchr(start, '\n', end_ - pos_);
      if (lf) {
        const size_t len = static_cast<const char *>(lf) - start + 1;
        char *line = static_cast<char *>(checked_malloc(len + 1));
        std::memcpy(line, start, len);
        line[len] = '\0';
        pos_ += len;
        return line;
      }
    }
    const size_t partial = end_ - pos_;
    // A line longer than the whole buffer goes out in pieces rather than growing it.
    if (eof_ || partial >= chunk_max) {
      if (partial == 0) return nullptr;
      char *line = static_cast<char *>(checked_malloc(partial + 1));
      std::memcpy(line, start, partial);
      line[partial] = '\0';
      pos_ = end_;
      return line;
    }
    // The partial line moves to the front and the next chunk lands behind it.
    if (buffer_.size() < TEXT_BUFFER_SIZE + 1) buffer_.resize(TEXT_BUFFER_SIZE + 1);
    if (partial && pos_) std::memmove(buffer_.data(), buffer_.data() + pos_, partial);
    const size_t room = chunk_max - partial;
    char *chunk = buffer_.data() + partial;
    const size_t got = fetch ? fetch(context, chunk, room) : 0;
    if (got == 0) eof_ = true;
    chunk[got] = '\0';
    size_t skip = 0;
    while (skip < got && chunk[skip] == '\0') ++skip;
    const size_t text_len = std::strlen(chunk + skip);
    // The text ends at its NUL: whatever follows it in the chunk is not message text.
    if (skip + text_len < got) eof_ = true;
    const int norm = normalise_text(chunk + skip);
    if (skip && norm) std::memmove(chunk, chunk + skip, static_cast<size_t>(norm) + 1);
    chunk[norm] = '\0';
    pos_ = 0;
    end_ = partial + static_cast<size_t>(norm);
  }
}

std::string resolve_case(const std::string &path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return path;
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR *d = ::opendir(dir.empty() ? "/" : dir.c_str());
  if (!d) return path;
  std::string found = path;
  while (const dirent *e = ::readdir(d)) {
    if (ci_strcmp(e->d_name, base.c_str()) == 0) {
      found = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

void time_to_dos_stamp(time_t time, uint16_t *date, uint16_t *time_word) {
  struct tm tm;
  if (!localtime_r(&time, &tm) || tm.tm_year < 80) {
    *date = *time_word = 0;
    return;
  }
  *date = packDosDate(tm);
  *time_word = packDosTime(tm);
}

time_t dos_stamp_to_time(uint16_t date, uint16_t time_word) {
  if (date == 0 && time_word == 0) return 0;
  struct tm tm {};
  unpackDosStamp(date, time_word, &tm);
  tm.tm_isdst = -1;
  const time_t t = localMakeTime(&tm);
  return t == static_cast<time_t>(-1) ? 0 : t;
}

char *field_to_string(const char *field, size_t max) {
  size_t n = 0;
  while (n < max && field[n]) ++n;
  char *text = static_cast<char *>(checked_malloc(n + 1));
  std::memcpy(text, field, n);
  text[n] = '\0';
  return text;
}

void release_message(MsgRec *message) {
  if (!message) return;
  for (char *s : {message->reply_id, message->message_id, message->from, message->to,
                  message->subject, message->area_tag, message->charset_name,
                  message->destination.domain, message->origin.domain})
    std::free(s);
  free_lines(message->first_line);
  std::free(message);
}
