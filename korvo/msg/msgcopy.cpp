// Copies and moves between areas of any base type, each copy read back before it
// counts, and the erase that keeps reply chains consistent.
#include "korvo/msg/msgcopy.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <ctime>
#include <numeric>
#include <string>

#include "korvo/core/addrtext.h"
#include "korvo/core/datetext.h"
#include "korvo/core/strutil.h"
#include "korvo/msg/readmsg.h"
#include "korvo/msg/writemsg.h"

namespace {

// The earliest date every base can hold (DOS stamps start in 1980).
constexpr uint32_t FIRST_STORABLE_DATE = 315532800u + 86400u;
// The coarsest date a base keeps is to the minute (Hudson).
constexpr uint32_t DATE_SLACK = 60;
// What a transfer holds in memory between two changes of area: changing scans both
// areas again, so groups are large, but bounded.
constexpr size_t GROUP_MESSAGES = 8192;
constexpr size_t GROUP_BYTES = size_t{8} << 20;

std::string cut(const char *text, size_t width) {
  std::string s = text ? text : "";
  if (s.size() > width) s.resize(width);
  return s;
}

int16_t as16(int32_t v) { return static_cast<int16_t>(v); }

// Where a base may put a line of the text: JAM takes every kludge into its header and
// gives the SEEN-BY, PATH and Via lines back behind the text, the others in front; it
// keeps the addressing kludges as address fields and writes them anew, so those are
// left out of the comparison (both addresses are compared in the header).
enum Place { PLACE_FRONT, PLACE_BODY, PLACE_TAIL, PLACE_ADDRESSING };

Place place_of(const std::string &line) {
  if (line.rfind("SEEN-BY: ", 0) == 0) return PLACE_TAIL;
  if (line.empty() || line[0] != '\1') return PLACE_BODY;
  const char *kludge = line.c_str() + 1;
  for (const char *prefix : {"INTL", "FMPT ", "TOPT "})
    if (std::strncmp(kludge, prefix, std::strlen(prefix)) == 0) return PLACE_ADDRESSING;
  if (std::strncmp(kludge, "PATH: ", 6) == 0 || ci_strncmp(kludge, "via", 3) == 0 ||
      ci_strncmp(kludge, "recd", 4) == 0)
    return PLACE_TAIL;
  return PLACE_FRONT;
}

struct PlacedText {
  std::vector<std::string> front, body, tail;
  bool operator==(const PlacedText &) const = default;
};

// The lines without their line feeds (a base may end the last line or not), by place.
PlacedText placed(const std::vector<std::string> &lines) {
  PlacedText out;
  for (std::string line : lines) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    switch (place_of(line)) {
      case PLACE_FRONT: out.front.push_back(line); break;
      case PLACE_BODY: out.body.push_back(line); break;
      case PLACE_TAIL: out.tail.push_back(line); break;
      case PLACE_ADDRESSING: break;
    }
  }
  return out;
}

std::vector<std::string> lines_of(const MsgRec *m) {
  std::vector<std::string> out;
  for (const TextLine *l = m->first_line; l; l = l->next) out.emplace_back(l->text);
  return out;
}

// What a copy must read back as: the record as its base's header keeps it.
struct KeptCopy {
  std::string from, to, subject;
  uint32_t written = 0;
  uint32_t attributes = 0;
  uint32_t attribute_mask = 0;
  bool addresses = false;  // JAM keeps none for echomail, whose origin is its origin line
  int16_t dest_net = 0, dest_node = 0, orig_net = 0, orig_node = 0;
  PlacedText text;
};

KeptCopy kept_copy(const MsgRec *m, const MsgDriver *d, const AreaRec *area) {
  KeptCopy k;
  k.addresses = !(area->flags & AREA_ECHO);
  k.from = cut(m->from, d->name_width);
  k.to = cut(m->to, d->name_width);
  k.subject = cut(m->subject, d->subject_width);
  k.written = m->written;
  k.attribute_mask = d->kept_attributes;
  k.attributes = m->attributes & d->kept_attributes;
  k.dest_net = as16(m->destination.net);
  k.dest_node = as16(m->destination.node);
  k.orig_net = as16(m->origin.net);
  k.orig_node = as16(m->origin.node);
  k.text = placed(lines_of(m));
  return k;
}

bool same_date(uint32_t want, uint32_t got) {
  if (want < FIRST_STORABLE_DATE) return true;
  const uint32_t diff = want > got ? want - got : got - want;
  return diff < DATE_SLACK;
}

// The message at position as its base holds it, its text unchanged by the reader.
struct ReadBack {
  MsgRec *header = nullptr;
  std::vector<std::string> lines;
};

ReadBack read_back(const MsgDriver *d, uint32_t position) {
  ReadBack r;
  r.header = d->read_header(position, READ_LINKS_OPEN);
  if (!r.header) return r;
  const int was_raw = raw_read_flag;
  raw_read_flag = 1;
  while (char *line = d->get_text_line()) {
    r.lines.emplace_back(line);
    std::free(line);
  }
  raw_read_flag = was_raw;
  d->close_msg();
  return r;
}

bool matches(const KeptCopy &want, const ReadBack &back) {
  const MsgRec *h = back.header;
  if (!h) return false;
  return cut(h->from, SIZE_MAX) == want.from && cut(h->to, SIZE_MAX) == want.to &&
         cut(h->subject, SIZE_MAX) == want.subject && same_date(want.written, h->written) &&
         (h->attributes & want.attribute_mask) == want.attributes &&
         (!want.addresses ||
          (as16(h->destination.net) == want.dest_net && as16(h->destination.node) == want.dest_node &&
           as16(h->origin.net) == want.orig_net && as16(h->origin.node) == want.orig_node)) &&
         placed(back.lines) == want.text;
}

// Nothing lies behind position count: what the store puts there is the copy.
bool count_is_current(const MsgDriver *d, int32_t count) {
  if (count < 0 || message_beyond(d, count)) return false;
  return count == 0 || d->pos_to_number(static_cast<uint32_t>(count)) != 0;
}

}  // namespace

uint32_t area_kind_bits(const AreaRec *area) {
  const uint8_t f = area->flags;
  return (f & (AREA_LOCAL | AREA_NETMAIL | AREA_ECHO)) | ((f & AREA_GATE_U) ? 0x08u : 0u) |
         ((f & AREA_GATE_N) ? 0x10u : 0u);
}

uint32_t default_attrs(const AreaRec *area) {
  uint32_t a = MSG_LOCAL;
  if (area->flags & AREA_PRIVATE) a |= MSG_PRIVATE;
  if (area->flags & AREA_HOLD) a |= MSG_HOLD;
  if (area->flags2 & AREA2_CRASH) a |= MSG_CRASH;
  if (area->flags2 & AREA2_KILLSENT) a |= MSG_KILL_SENT;
  if (area->flags2 & AREA2_DIRECT) a |= MSG_DIRECT;
  return a;
}

uint32_t next_message_number(const AreaRec *area) {
  if (area->count <= 0) return (area->flags & AREA_ECHO) ? 2 : 1;
  const MsgDriver *driver = driver_for_type(area->base_type);
  if (!driver) return 1;
  return driver->pos_to_number(static_cast<uint32_t>(area->count)) + 1;
}

int utc_offset_minutes() {
  const time_t now = reader_now();
  struct tm local {}, utc {};
  localtime_r(&now, &local);
  gmtime_r(&now, &utc);
  int offset = (local.tm_hour * 60 + local.tm_min) - (utc.tm_hour * 60 + utc.tm_min);
  const long local_day = local.tm_year * 366L + local.tm_yday;
  const long utc_day = utc.tm_year * 366L + utc.tm_yday;
  if (local_day > utc_day) offset += 1440;
  else if (local_day < utc_day) offset -= 1440;
  return offset;
}

void prepare_copy(MsgRec *m, const AreaRec *source, const AreaRec *target, CopyKind kind) {
  const uint32_t defaults = default_attrs(target);
  if (kind == COPY_MESSAGE) {
    m->attributes = defaults;
  } else if (area_kind_bits(source) != area_kind_bits(target)) {
    m->attributes = defaults | (m->attributes & MSG_SENT);
  } else {
    m->attributes = (m->attributes & ~MSG_PRIVATE) | (defaults & MSG_PRIVATE) | MSG_LOCAL;
  }
  copy_addr(&m->origin, &target->address);
  m->number = next_message_number(target);
  m->state = static_cast<uint8_t>((m->state | MSGST_NEW | MSGST_RAW) & ~MSGST_BASE_BIT16);
  m->reply_to = 0;
  std::fill(std::begin(m->replies), std::end(m->replies), 0u);
}

int store_verified(MsgRec *m) {
  AreaRec *area = current_area();
  const MsgDriver *d = current_driver();
  if (!area || !d || !area->open) return COPY_NO_TARGET;
  if (!count_is_current(d, area->count)) return COPY_WRITE_FAILED;
  const uint32_t position = static_cast<uint32_t>(area->count) + 1;
  const KeptCopy want = kept_copy(m, d, area);
  const int written = write_message(m);
  ReadBack back = read_back(d, position);
  const bool ok = written == 1 && matches(want, back);
  release_message(back.header);
  const uint32_t number = d->pos_to_number(position);
  if (!ok) {
    // Whatever reached the base is no copy: it goes again, and the area is counted anew
    // so that the next copy finds its place.
    if (number) d->delete_msg(number);
    d->scan_area(area);
    return written == 1 ? COPY_MISMATCH : COPY_WRITE_FAILED;
  }
  m->number = number;
  return COPY_STORED;
}

void erase_message_links(uint32_t position) {
  const MsgDriver *d = current_driver();
  if (!d) return;
  MsgRec *m = d->read_header(position, READ_LINKS_CLOSE);
  if (!m) return;
  // Only what answers this message: in JAM a reply link may also name the next answer
  // to the same parent, whose own reply-to must stay.
  for (uint32_t link : m->replies) {
    if (link == 0 || link == position) continue;
    MsgRec *reply = d->read_header(link, READ_LINKS_CLOSE);
    if (reply && reply->reply_to == position) {
      reply->reply_to = 0;
      d->write_header(reply, WRITE_HEADER_ONLY);
    }
    release_message(reply);
  }
  MsgRec *parent = m->reply_to && m->reply_to != position ? d->read_header(m->reply_to, READ_LINKS_CLOSE) : nullptr;
  if (parent) {
    bool changed = false;
    for (uint32_t &link : parent->replies) {
      if (link == position) {
        link = 0;
        changed = true;
      }
    }
    if (changed) d->write_header(parent, WRITE_HEADER_ONLY);
    release_message(parent);
  }
  release_message(m);
}

namespace {

// The current position after messages went: where it was, or the new last message.
void keep_position(AreaRec *area, int32_t position) {
  if (position > area->count) position = area->count;
  if (position <= 0 && area->count > 0) position = 1;
  area->current = position;
}

// The message at position, numbered number, goes with what points at it.
bool remove_message(const MsgDriver *d, uint32_t position, uint32_t number) {
  erase_message_links(position);
  return d->delete_msg(number) == 1;
}

// After erasing: the area counted again, once.
void count_again(AreaRec *area, const MsgDriver *d, int32_t position) {
  d->close_area();
  d->scan_area(area);
  keep_position(area, position);
}

}  // namespace

int erase_messages(std::vector<uint32_t> positions) {
  AreaRec *area = current_area();
  const MsgDriver *d = current_driver();
  if (!area || !d) return 0;
  std::sort(positions.begin(), positions.end(), std::greater<>());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  int removed = 0;
  for (uint32_t position : positions) {
    const uint32_t number = d->pos_to_number(position);
    MsgRec *there = number ? d->read_header(position, READ_BARE_CLOSE) : nullptr;
    if (!there) continue;
    release_message(there);
    if (remove_message(d, position, number)) ++removed;
  }
  if (removed) count_again(area, d, area->current);
  return removed;
}

int erase_message(uint32_t position) {
  AreaRec *area = current_area();
  if (!area) return 0;
  area->current = static_cast<int32_t>(position);
  return erase_messages({position});
}

int select_area_bare(int index) {
  if (!reader_switches || index < 0 || index >= reader_switches->word[SW_AREA_COUNT]) return 0;
  if (AreaRec *held = current_area()) {
    if (const MsgDriver *d = current_driver(); d && held->open) d->close_area();
  }
  reader_switches->word[SW_CURRENT_AREA] = index;
  AreaRec *area = current_area();
  const MsgDriver *d = current_driver();
  if (!area || !d) return 0;
  d->scan_area(area);
  return area->open ? 1 : 0;
}

namespace {

struct Transfer {
  const std::vector<uint32_t> &positions;
  std::vector<int> outcome;
  std::vector<uint32_t> numbers;  // each original's number, to know it again at erasing
  std::vector<size_t> order;      // indexes by ascending position, duplicates dropped
  std::vector<size_t> same_as;    // index of the first equal position
};

size_t text_bytes(const MsgRec *m) {
  size_t n = 0;
  for (const TextLine *l = m->first_line; l; l = l->next) n += std::strlen(l->text) + sizeof(TextLine);
  return n;
}

// Reads a group raw in the starting area from order[first] on and stores it in the
// target, setting *end past it; false when the target could not be opened. A stop asked
// for by progress ends the group early and is noted in *stopped; nothing read, the
// target is not selected.
bool copy_group(Transfer &t, size_t first, size_t *end, const AreaRec *source, int target, CopyKind kind,
                SelectAreaFn select, TransferProgress progress, bool *stopped) {
  std::vector<MsgRec *> group;
  size_t k = first, bytes = 0;
  for (; k < t.order.size() && k - first < GROUP_MESSAGES && bytes < GROUP_BYTES; ++k) {
    const size_t i = t.order[k];
    if (progress && !progress(t.positions[i])) {
      *stopped = true;
      break;
    }
    raw_read_flag = 1;
    MsgRec *m = read_message(t.positions[i]);
    t.numbers[i] = m ? m->number : 0;
    if (m) bytes += text_bytes(m);
    group.push_back(m);
  }
  *end = k;
  if (group.empty()) return true;
  const bool open = select(target) != 0;
  for (k = first; k < *end; ++k) {
    MsgRec *m = group[k - first];
    const size_t i = t.order[k];
    if (!open) {
      t.outcome[i] = COPY_NO_TARGET;
    } else if (m) {
      prepare_copy(m, source, &area_table[target], kind);
      t.outcome[i] = store_verified(m);
    }
    release_message(m);
  }
  return open;
}

// Back in the starting area: the verified originals go, highest position first, so that
// the positions still to come stay where they were.
void erase_originals(Transfer &t) {
  AreaRec *area = current_area();
  const MsgDriver *d = current_driver();
  if (!area || !d) return;
  bool erased = false;
  for (size_t k = t.order.size(); k-- > 0;) {
    const size_t i = t.order[k];
    if (t.outcome[i] != COPY_STORED) continue;
    const uint32_t position = t.positions[i];
    if (d->pos_to_number(position) == t.numbers[i] && remove_message(d, position, t.numbers[i])) erased = true;
    else t.outcome[i] = COPY_NOT_ERASED;
  }
  if (erased) count_again(area, d, area->current);
}

}  // namespace

std::vector<int> transfer_messages(const std::vector<uint32_t> &positions, int target, CopyKind kind,
                                   SelectAreaFn select, TransferProgress progress) {
  Transfer t{positions, std::vector<int>(positions.size(), COPY_UNREADABLE),
             std::vector<uint32_t>(positions.size(), 0), {}, std::vector<size_t>(positions.size())};
  AreaRec *source = current_area();
  if (!source || !reader_switches || target < 0 || target >= reader_switches->word[SW_AREA_COUNT] ||
      &area_table[target] == source) {
    std::fill(t.outcome.begin(), t.outcome.end(), static_cast<int>(COPY_NO_TARGET));
    return t.outcome;
  }
  const int start = reader_switches->word[SW_CURRENT_AREA];
  const int32_t position_before = source->current;
  std::vector<size_t> by_position(positions.size());
  std::iota(by_position.begin(), by_position.end(), size_t{0});
  std::stable_sort(by_position.begin(), by_position.end(),
                   [&](size_t a, size_t b) { return positions[a] < positions[b]; });
  for (size_t k = 0; k < by_position.size(); ++k) {
    const size_t i = by_position[k];
    if (k > 0 && positions[by_position[k - 1]] == positions[i]) {
      t.same_as[i] = t.same_as[by_position[k - 1]];
    } else {
      t.same_as[i] = i;
      t.order.push_back(i);
    }
  }

  const int mark_before = mark_on_read;
  mark_on_read = 0;
  bool in_start = true, stopped = false;
  for (size_t first = 0; first < t.order.size() && !stopped;) {
    if (!in_start) {
      if (!select(start)) break;
      in_start = true;
    }
    size_t end = first;
    const bool open = copy_group(t, first, &end, source, target, kind, select, progress, &stopped);
    if (end > first) in_start = false;  // the group went to the target
    if (!open) {
      for (size_t k = first; k < t.order.size(); ++k)
        if (t.outcome[t.order[k]] == COPY_UNREADABLE) t.outcome[t.order[k]] = COPY_NO_TARGET;
      break;
    }
    if (stopped)
      for (size_t k = end; k < t.order.size(); ++k) t.outcome[t.order[k]] = COPY_STOPPED;
    first = end;
  }
  mark_on_read = mark_before;
  const bool back = in_start || select(start) != 0;
  if (kind == MOVE_MESSAGE) {
    if (back) {
      erase_originals(t);
    } else {
      for (int &o : t.outcome)
        if (o == COPY_STORED) o = COPY_NOT_ERASED;
    }
  }
  keep_position(source, position_before);
  for (size_t i = 0; i < positions.size(); ++i) t.outcome[i] = t.outcome[t.same_as[i]];
  return t.outcome;
}
