// read_message: the driver's lines through the control-line table, the visibility rules
// of control, SEEN-BY, tear, origin and gateway lines, and the charset tables.
#include "korvo/msg/readmsg.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "korvo/core/addrtext.h"
#include "korvo/core/attrname.h"
#include "korvo/core/charset.h"
#include "korvo/core/groups.h"
#include "korvo/core/strutil.h"
#include "korvo/core/xalloc.h"
#include "korvo/editor/lines.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/msgdrv.h"

namespace {

int sw(int word) { return reader_switches ? reader_switches->word[word] : 0; }
const char *setting(int word) { return reader_settings ? reader_settings->word[word] : nullptr; }

// Copies len bytes into a fresh NUL-terminated heap string, with the length passed in so that a
// value can be cut at its line feed. The old string is freed before the copy, so value must not
// point into it.
void set_text(char **field, const char *value, size_t len) {
  std::free(*field);
  *field = static_cast<char *>(checked_malloc(len + 1));
  std::memcpy(*field, value, len);
  (*field)[len] = '\0';
}

// The stored value of a control line ends before its first line feed.
size_t value_length(const char *value) { return std::strcspn(value, "\n"); }

// What one line leaves behind for the lines after it; read_message starts a fresh one for each
// message. A null table means that lines are shown untranslated. sot_seen and eot_seen bracket a
// section in which SEEN-BY, tear and origin lines are shown whatever their switches say. last is
// the tail of the line list, null until the first line is shown.
struct ReadState {
  MsgRec *message;
  const AreaRec *area;
  const CharsetTable *table;
  bool raw;
  bool show_all;
  bool codepage_seen = false;
  bool sot_seen = false;
  bool eot_seen = false;
  bool gateway_sender = false;
  bool body_started = false;
  bool prev_gateway_hidden = false;
  TextLine *last = nullptr;
};

// "name [level]" into the record and the read table; level 2 when missing or empty.
void split_charset(const char *text, size_t len, std::string *name, int *level) {
  std::string value(text, len);
  const size_t start = value.find_first_not_of(" \t");
  if (start == std::string::npos) {
    name->clear();
    *level = DEFAULT_CHARSET_LEVEL;
    return;
  }
  const size_t end = value.find_first_of(" \t", start);
  *name = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
  *level = DEFAULT_CHARSET_LEVEL;
  if (end != std::string::npos) {
    const size_t lv = value.find_first_not_of(" \t", end);
    if (lv != std::string::npos) *level = std::atoi(value.c_str() + lv);
  }
}

// Replaces the charset chosen so far. When no table exists for the new name and an assumed charset
// is configured, the line is ignored and the earlier choice stays; without an assumed charset the
// name is recorded anyway.
void take_charset(ReadState &st, const std::string &name, int level) {
  if (!read_table_exists(name.c_str(), level) && setting(SET_ASSUME_CHARSET)) return;
  set_text(&st.message->charset_name, name.c_str(), name.size());
  st.message->charset_level = level;
  st.table = find_read_table(name.c_str(), level);
}

// Takes over parsed together with its heap domain, so the caller must not free that domain
// afterwards. With keep_point the old point survives: an INTL line uses this, because the points
// come from FMPT and TOPT, which may stand before it.
void replace_addr(AddrRec *target, const AddrRec &parsed, bool keep_point) {
  const int32_t point = target->point;
  std::free(target->domain);
  *target = parsed;
  if (keep_point) target->point = point;
}

std::vector<std::string> words_of(const char *value, size_t len) {
  std::vector<std::string> words;
  std::string v(value, len);
  size_t p = 0;
  while ((p = v.find_first_not_of(" \t\r", p)) != std::string::npos) {
    const size_t e = v.find_first_of(" \t\r", p);
    words.push_back(v.substr(p, e == std::string::npos ? std::string::npos : e - p));
    p = e;
  }
  return words;
}

void parse_control(ReadState &st, const char *line) {
  MsgRec *m = st.message;
  const char *body = line + 1;
  struct Prefix {
    const char *text;
    bool skip_blanks;
  };
  // The flag says where the value starts: true skips blanks, tabs and line ends, false skips
  // exactly one character. "FMPT 5" thus gives "5", and "CHRS: LATIN-1 2" gives "LATIN-1 2".
  static const Prefix prefixes[] = {{"AREA:", true},    {"CHRS:", false},  {"CHARSET:", false},
                                    {"CODEPAGE:", false}, {"DOMAIN", false}, {"EOT:", false},
                                    {"FMPT", false},    {"FLAGS", false},  {"INTL", false},
                                    {"MSGID:", true},   {"REPLY:", true},  {"SOT:", false},
                                    {"TOPT", false},    {"TZUTC:", true}};
  for (const Prefix &p : prefixes) {
    if (body[0] != p.text[0]) continue;
    const size_t plen = std::strlen(p.text);
    if (std::strncmp(body, p.text, plen) != 0) continue;
    const char *value = body + plen;
    if (p.skip_blanks) {
      while (*value == ' ' || *value == '\r' || *value == '\t' || *value == '\n') ++value;
    } else if (*value) {
      ++value;
    }
    const size_t len = value_length(value);
    const std::string key = p.text;
    if (key == "AREA:") {
      set_text(&m->area_tag, value, len);
    } else if (key == "CHRS:" || key == "CHARSET:") {
      // Once a CODEPAGE line was seen, later CHRS and CHARSET lines are ignored. A configured
      // override shuts out all three kinds of line.
      if (!st.codepage_seen && !setting(SET_CHARSET_OVERRIDE)) {
        std::string name;
        int level;
        split_charset(value, len, &name, &level);
        take_charset(st, name, level);
      }
    } else if (key == "CODEPAGE:") {
      if (!setting(SET_CHARSET_OVERRIDE)) {
        st.codepage_seen = true;
        std::string name;
        int level;
        // The value becomes a charset name with level 2: "850" is handed on as "CP850 2". The 4
        // added to len counts "CP" and " 2".
        split_charset(("CP" + std::string(value, len) + " 2").c_str(), len + 4, &name, &level);
        take_charset(st, name, level);
      }
    } else if (key == "DOMAIN") {
      const std::vector<std::string> w = words_of(value, len);
      if (w.size() >= 4) {
        AddrRec dest = text_to_addr(w[1].c_str());
        AddrRec orig = text_to_addr(w[3].c_str());
        for (auto [addr, target, domain] :
             {std::tuple{&dest, &m->destination, &w[0]}, std::tuple{&orig, &m->origin, &w[2]}}) {
          // Each side is judged on its own. One that is no FTN address leaves the record
          // unchanged, and its domain is freed here because nothing took it over; otherwise the
          // whole address is replaced, point included.
          if (addr->flags & ADDR_FTN) {
            std::free(addr->domain);
            addr->domain = checked_strdup(domain->c_str());
            replace_addr(target, *addr, false);
          } else {
            std::free(addr->domain);
          }
        }
      }
    } else if (key == "FMPT") {
      m->origin.point = std::atoi(value);
    } else if (key == "TOPT") {
      m->destination.point = std::atoi(value);
    } else if (key == "FLAGS") {
      const std::string flags(value, len);
      text_to_attr(m, flags.c_str());
    } else if (key == "INTL") {
      const std::vector<std::string> w = words_of(value, len);
      if (w.size() >= 2) {
        AddrRec dest = text_to_addr(w[0].c_str());
        AddrRec orig = text_to_addr(w[1].c_str());
        for (auto [addr, target] : {std::pair{&dest, &m->destination}, std::pair{&orig, &m->origin}}) {
          if (addr->flags & ADDR_FTN) {
            // The old flags and point are kept, the rest is replaced: a record with point 7 that
            // meets "2:240/5" ends as 2:240/5 with point 7.
            addr->flags = static_cast<uint8_t>(target->flags | ADDR_FTN);
            replace_addr(target, *addr, true);
          } else {
            std::free(addr->domain);
          }
        }
      }
    } else if (key == "MSGID:") {
      set_text(&m->message_id, value, len);
    } else if (key == "REPLY:") {
      if (st.area->base_type != BASE_HUDSON) set_text(&m->reply_id, value, len);
    } else if (key == "SOT:") {
      st.sot_seen = true;
      soft_cr_gate = 0;
    } else if (key == "TZUTC:") {
      const long v = std::strtol(value, nullptr, 10);
      // Hours and minutes come as one number and become minutes: "0530" gives 30 + 5 * 60 = 330,
      // and "-0330" gives -30 - 3 * 60 = -210, since remainder and quotient both keep the sign.
      m->utc_offset = static_cast<int>(v % 100 + (v / 100) * 60);
      m->state |= MSGST_UTC_VALID;
    }
    return;
  }
}

// The address stands in the last parentheses, from their first digit on: "(Net 2:240/5)" gives
// "2:240/5". Without a "(" the origin is marked unset, while parentheses without a digit leave it
// unchanged. If the ")" is missing, the address runs to the end of the line.
void parse_origin_address(ReadState &st, const char *line) {
  const char *open = std::strrchr(line, '(');
  if (!open) {
    st.message->origin.flags = ADDR_UNSET;
    return;
  }
  const char *close = std::strchr(open, ')');
  const char *end = close ? close : open + std::strlen(open);
  const char *digit = open + 1;
  while (digit < end && !(*digit >= '0' && *digit <= '9')) ++digit;
  if (digit >= end) return;
  const std::string text(digit, end);
  AddrRec parsed = text_to_addr(text.c_str());
  replace_addr(&st.message->origin, parsed, false);
}

// A gateway "To:", "From:" or "Reply-To:" line; false when the line is none of them.
bool parse_gateway_line(ReadState &st, const char *line) {
  const bool to = (st.area->flags & AREA_GATE_U) && ci_strncmp(line, "To: ", 4) == 0;
  const bool from = ci_strncmp(line, "From: ", 6) == 0;
  const bool reply_to = ci_strncmp(line, "Reply-To: ", 10) == 0;
  if (!to && !from && !reply_to) return false;
  std::string rest = std::strchr(line, ' ') + 1;
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
  char *address = nullptr;
  char *name = nullptr;
  split_name_addr(rest.c_str(), &address, &name);
  AddrRec *target = to ? &st.message->destination : &st.message->origin;
  if (address) {
    std::free(target->domain);
    target->domain = address;
    target->flags = std::strchr(address, '@') ? ADDR_INTERNET : ADDR_UUCP;
    address = nullptr;
  }
  if (name && (to || from)) {
    char **field = to ? &st.message->to : &st.message->from;
    std::free(*field);
    *field = name;
    name = nullptr;
  }
  std::free(name);
  // Keeps a later origin line from overwriting the sender's address found here.
  if (from || reply_to) st.gateway_sender = true;
  return true;
}

// Each tab becomes a fixed number of blanks, not a jump to the next tab stop. With a size of 0 or
// less, tabs are dropped.
char *expand_tabs(const char *line) {
  const int size = sw(SW_TAB_SIZE) > 0 ? sw(SW_TAB_SIZE) : 0;
  std::string out;
  for (const char *p = line; *p; ++p) {
    if (*p == '\t') out.append(static_cast<size_t>(size), ' ');
    else out.push_back(*p);
  }
  return checked_strdup(out.c_str());
}

// The line (a heap string) shown as it stands when it is read raw or without a table:
// the new TextLine takes it over, and true says so. Otherwise a translated copy is shown.
bool append_line(ReadState &st, char *line) {
  const bool as_read = st.raw || !st.table;
  char *text = as_read ? line : translate_text(line, st.table);
  if (!st.raw && soft_cr_char) replace_soft_cr(text);
  TextLine *node = adopt_line_after(st.last, text);
  if (!st.last) st.message->first_line = node;
  st.last = node;
  const bool control = node->text[0] == '\1';
  if (control) node->flags |= LINE_CONTROL;
  const bool quoted = reader_dialogs.is_quote_prefix(node->text) != 0;
  if (quoted) node->flags |= LINE_QUOTED;
  // Raw lines are stored again as they stand: wrapping them would change the text.
  if (st.raw) return as_read;
  size_t len = std::strlen(node->text);
  if (len && node->text[len - 1] == '\n') --len;
  const bool bare_lf = std::strcmp(node->text, "\n") == 0;
  if (len > static_cast<size_t>(display_width) && (quoted || (!control && !bare_lf))) {
    // Wrapping can put further lines after node. last must move past them, or the next line would
    // land in the middle of this one.
    wrap_lines(node, display_width);
    while (st.last->next) st.last = st.last->next;
  }
  return as_read;
}

// One line of the driver's (a heap string): parsed, and shown unless it is hidden. True
// when the shown line took the string over.
bool treat_line(ReadState &st, char *line) {
  const bool show_all = st.show_all;
  const bool in_sot = st.sot_seen && !st.eot_seen;
  const bool after_gateway = st.prev_gateway_hidden;
  // The flag reaches just the next line: a blank line that directly follows hidden gateway lines
  // is hidden with them.
  st.prev_gateway_hidden = false;
  bool hidden = false;

  size_t bare = std::strlen(line);
  if (bare && line[bare - 1] == '\n') --bare;
  const bool blank = bare == 0 || (bare == 6 && ci_strncmp(line, "Lines:", 6) == 0);

  // Parsing comes before hiding, so a hidden line still sets addresses, charset and state. The
  // branches are tried in order and the first that fits decides; a line that fits none is shown.
  if (line[0] == '\1') {
    const bool eot = std::strncmp(line + 1, "EOT:", 4) == 0;
    parse_control(st, line);
    hidden = !show_all;
    if (eot) {
      if (st.sot_seen && !sw(SW_SEEN_BYS)) {
        hidden = !show_all;
        if (hidden) st.message->state |= MSGST_EOT_HIDDEN;
      }
      st.eot_seen = true;
    }
  } else if (blank) {
    st.body_started = true;
    if (after_gateway && !show_all) hidden = true;
    if (st.eot_seen && std::strcmp(line, "\n") == 0 && !sw(SW_SEEN_BYS) && !show_all)
      hidden = true;
  } else if ((st.area->flags & (AREA_GATE_N | AREA_GATE_U)) && !st.body_started &&
             parse_gateway_line(st, line)) {
    hidden = !show_all;
    st.prev_gateway_hidden = hidden;
  } else if (std::strncmp(line, "SEEN-BY:", 8) == 0) {
    hidden = !(sw(SW_SEEN_BYS) || show_all || in_sot);
  } else if (std::strncmp(line, "---", 3) == 0 && line[3] != '-') {
    hidden = !(sw(SW_SHOW_TEAR_LINES) || show_all || in_sot);
  } else if (std::strncmp(line, " * Origin:", 10) == 0) {
    if ((st.area->flags & AREA_ECHO) && !st.gateway_sender && std::strlen(line) > 10)
      parse_origin_address(st, line);
    hidden = !(sw(SW_SHOW_ORIGINS) || show_all || in_sot);
  }
  if (hidden) return false;
  if (!st.raw && sw(SW_EXPAND_TABS) && std::strchr(line, '\t')) {
    char *expanded = expand_tabs(line);
    // The expanded copy belongs to the line list if append_line took it, else it is freed here.
    // The original was not used, so false leaves it to the caller.
    if (!append_line(st, expanded)) std::free(expanded);
    return false;
  }
  return append_line(st, line);
}

void translate_field(char **field, const CharsetTable *table) {
  if (!*field) return;
  char *t = translate_text(*field, table);
  std::free(*field);
  *field = t;
}

}  // namespace

char *replace_soft_cr(char *text) {
  if (text && soft_cr_char)
    for (char *p = text; *p; ++p)
      if (static_cast<unsigned char>(*p) == 0x8D) *p = static_cast<char>(soft_cr_char);
  return text;
}

// The header read leaves the message open, and get_text_line then delivers its lines to treat_line
// until it returns null. A starting charset is chosen before the first line; a control line may
// change it for the lines that follow.
MsgRec *read_message(uint32_t n) {
  const MsgDriver *driver = current_driver();
  const AreaRec *area = current_area();
  MsgRec *m = driver ? driver->read_header(n, READ_LINKS_OPEN) : nullptr;
  if (!m) {
    raw_read_flag = 0;
    return nullptr;
  }
  std::free(m->area_tag);
  m->area_tag = nullptr;
  soft_cr_gate = 1;

  ReadState st;
  st.message = m;
  st.area = area;
  st.raw = raw_read_flag != 0;
  st.show_all = st.raw || sw(SW_SHOW_NOTES);
  // The override wins over the assumed charset. A charset line in the message can replace the
  // assumed one but not the override.
  const char *preset = setting(SET_CHARSET_OVERRIDE) ? setting(SET_CHARSET_OVERRIDE)
                                                     : setting(SET_ASSUME_CHARSET);
  std::free(m->charset_name);
  m->charset_name = nullptr;
  if (preset) {
    std::string name;
    int level;
    split_charset(preset, std::strlen(preset), &name, &level);
    m->charset_name = checked_strdup(name.c_str());
    m->charset_level = level;
    st.table = find_read_table(name.c_str(), level);
  } else {
    m->charset_level = 0;
    st.table = find_read_table("ASCII", 2);
  }

  while (char *line = driver->get_text_line()) {
    if (!treat_line(st, line)) std::free(line);
  }
  driver->close_msg();

  // Sender, addressee and subject wait until here because a charset line arrives among the text
  // lines, and they need the table in force at the end.
  if (!st.raw) {
    translate_field(&m->from, st.table);
    translate_field(&m->to, st.table);
    translate_field(&m->subject, st.table);
  }
  if (mark_on_read) mark_received(m, n);
  raw_read_flag = 0;
  return m;
}

// Counts a reading, then marks the message when it is the user's: the addressee must be an own
// name, and in netmail the destination must be an own address too. A message already marked is
// left alone, its count included.
void mark_received(MsgRec *m, uint32_t n) {
  if (m->attributes & MSG_RECEIVED) return;
  ++m->times_read;
  const AreaRec *area = current_area();
  const MsgDriver *driver = current_driver();
  if (!area || !driver) return;
  const AddrRec &d = m->destination;
  auto same = [&d](const AddrRec &a) {
    return d.zone == a.zone && d.net == a.net && d.node == a.node && d.point == a.point;
  };
  if (area->flags & AREA_NETMAIL) {
    bool mine = false;
    if (!sw(SW_RECEIVE_ALL_ADDRESSES)) {
      mine = same(area->address);
    } else {
      for (int i = 0; i < sw(SW_ADDRESS_COUNT) && own_addresses && !mine; ++i)
        mine = same(own_addresses[i]);
    }
    if (!mine) return;
  }
  if (!m->to) return;
  bool named = false;
  if (!sw(SW_RECEIVE_ALL_NAMES)) {
    named = setting(SET_USER_NAME) && ci_strcmp(m->to, setting(SET_USER_NAME)) == 0;
  } else {
    for (int i = 0; i < USER_TABLE_SIZE && !named; ++i)
      named = user_table[i].name && ci_strcmp(m->to, user_table[i].name) == 0;
  }
  if (!named) return;
  // A fresh header is written back instead of m, whose names and subject may have been translated
  // for display. Its links are read as well, because the Squish and JAM drivers store the record's
  // links and would clear absent ones.
  MsgRec *copy = driver->read_header(n, READ_LINKS_CLOSE);
  m->state |= MSGST_RECEIVED_NOW;
  m->attributes |= MSG_RECEIVED;
  if (!copy) return;
  copy->attributes |= MSG_RECEIVED;
  ++copy->times_read;
  driver->write_header(copy, WRITE_HEADER_ONLY);
  release_message(copy);
}
