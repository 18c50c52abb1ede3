// write_message and its helpers: the strip of an earlier save, gating, the generated
// control and gateway lines, paragraphs, trailer, origin @ sequences and storing.
#include "korvo/msg/writemsg.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ferronlib/strext.h"
#include "korvo/config/fecfg145.h"
#include "korvo/core/addrtext.h"
#include "korvo/core/areas.h"
#include "korvo/core/attrname.h"
#include "korvo/core/charset.h"
#include "korvo/core/datetext.h"
#include "korvo/core/strutil.h"
#include "korvo/core/version.h"
#include "korvo/core/xalloc.h"
#include "korvo/editor/lines.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/msgtext.h"
#include "korvo/msg/readmsg.h"

namespace {

// Without loaded switches each switch reads as 0, so the callers need no null test of their own.
int sw(int word) { return reader_switches ? reader_switches->word[word] : 0; }
const char *setting(int word) { return reader_settings ? reader_settings->word[word] : nullptr; }
const char *version_text() { return reader_version ? reader_version : ""; }

bool starts(const char *text, const char *prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void empty_line(TextLine *line) { line->text[0] = '\0'; }

std::string trim_right(std::string s) {
  // Carriage returns and line feeds go as well as blanks, so the callers can add their own line
  // end to the result without doubling it.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.pop_back();
  return s;
}

// A deep copy of an address, for the lines that name it as it was before gating.
struct AddrCopy {
  AddrRec addr{};
  std::string domain;
  // The domain text is copied and the pointer in addr cleared, because gating may replace the
  // message's own domain string while this copy is still in use.
  explicit AddrCopy(const AddrRec &a) : addr(a), domain(a.domain ? a.domain : "") {
    addr.domain = nullptr;
  }
  // The record returned borrows the domain text of this object: it must not be freed and is good
  // only while the AddrCopy lives. An empty domain comes back as null.
  AddrRec view() const {
    AddrRec v = addr;
    v.domain = domain.empty() ? nullptr : const_cast<char *>(domain.c_str());
    return v;
  }
};

void neutralise_forwarded(MsgRec *m) {
  // One character is changed in place, so no line changes length: "SEEN-BY: " becomes "SEEN+BY: ",
  // "---" becomes "-+-" and " * Origin: " becomes " + Origin: ". A later save then no longer takes
  // these lines for its own.
  for (TextLine *l = m->first_line; l; l = l->next) {
    char *t = l->text;
    if (t[0] == '\1') t[0] = '@';
    else if (starts(t, "SEEN-BY: ")) t[4] = '+';
    else if ((starts(t, "---") && (t[3] == '\n' || t[3] == ' ')) || starts(t, " * Origin: ")) t[1] = '+';
  }
}

// have_origin is set even when the origin text was empty, but have_tear needs a text. A bare "---"
// therefore leads add_trailer to make a new tear line.
struct OldTrailer {
  std::string origin;
  std::string tear;
  bool have_origin = false;
  bool have_tear = false;
};

// Empties what an earlier save generated; remembers the old tear and origin texts.
OldTrailer strip_earlier_save(MsgRec *m, bool netmail) {
  static const char *const common[] = {"MSGID: ", "REPLY: ", "FLAGS ", "PID: ", "SOT:",
                                       "EOT:",    "CHRS: ",  "TZUTC:", "CODEPAGE:"};
  static const char *const net_only[] = {"INTL ", "TOPT ", "FMPT ", "DOMAIN ", "Via "};
  OldTrailer old;
  TextLine *last = m->first_line;
  while (last && last->next) last = last->next;
  // The walk runs from the last line upwards, so the origin is met before the tear line above it.
  // Netmail starts at DONE: it loses its control lines, but nothing in its text is taken for a
  // trailer.
  enum { ORIGIN, TEAR, DONE } phase = netmail ? DONE : ORIGIN;
  // Lines are emptied, not unlinked, so the walk stays valid. Later steps must treat an empty text
  // as no line at all, as last_nonempty and store_message do.
  for (TextLine *l = last; l; l = l->previous) {
    char *t = l->text;
    if (t[0] == '\1') {
      for (const char *p : common)
        if (starts(t + 1, p)) empty_line(l);
      if (netmail)
        for (const char *p : net_only)
          if (starts(t + 1, p)) empty_line(l);
      if (!netmail && starts(t + 1, "PATH: ")) empty_line(l);
    } else if (!netmail && starts(t, "SEEN-BY: ")) {
      empty_line(l);
    }
    // A line just emptied above does not end the search, so control and SEEN-BY lines below the
    // origin are passed over. A control line that is in neither list counts as ordinary text and
    // ends it.
    if (phase == DONE || t[0] == '\0') continue;
    // Blank lines met before the trailer search ends are emptied too, even when no tear or origin
    // line follows.
    if (t[0] == '\n' || t[0] == '\r') {
      empty_line(l);
    } else if (phase == ORIGIN && starts(t, " * Origin: ")) {
      // The prefix is 11 characters long. The cut at the last "(" drops the address, which
      // origin_line adds afresh: " * Origin: Blue Hill (2:5/7)" leaves "Blue Hill".
      std::string text = std::string(t + 11).substr(0, 79);
      const size_t paren = text.rfind('(');
      if (paren != std::string::npos) text.resize(paren);
      old.origin = trim_right(text);
      old.have_origin = true;
      empty_line(l);
      phase = TEAR;
    } else if (starts(t, "---") && (t[3] == '\n' || t[3] == ' ' || t[3] == '\r')) {
      // These limits match those in add_trailer: "--- " takes 4 characters and the carriage return
      // 1, so 31 gives 36 and 75 gives 80.
      const size_t limit = sw(SW_XXL_TEARLINE) ? 75 : 31;
      std::string text = t[3] == ' ' ? std::string(t + 4).substr(0, limit) : std::string();
      old.tear = trim_right(text);
      old.have_tear = !old.tear.empty();
      empty_line(l);
      // The blank line an earlier save put before its tear line belongs to the trailer.
      TextLine *before = l->previous;
      while (before && before->text[0] == '\0') before = before->previous;
      if (before && (std::strcmp(before->text, "\n") == 0 || std::strcmp(before->text, "\r") == 0))
        empty_line(before);
      // A single blank line above the tear line is taken. Others further up belong to the writer's
      // text and stay.
      phase = DONE;
    } else {
      phase = DONE;
    }
  }
  return old;
}

// The result can be an earlier line than the end of the list, since a stripped save leaves empty
// lines there. Null means that the message has no text at all.
const TextLine *last_nonempty(const TextLine *first) {
  const TextLine *found = nullptr;
  for (const TextLine *l = first; l; l = l->next)
    if (l->text[0]) found = l;
  return found;
}

std::string addr_text(const AddrRec &a, bool full) {
  return full ? addr_to_text(&a) : addr_to_text_brief(&a);
}

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
  // Longer results are cut to 2047 characters without notice, so a text of unlimited length should
  // be joined as a std::string instead.
  char buffer[2048];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, ap);
  va_end(ap);
  return buffer;
}

std::string utc_via_time() {
  const time_t now = reader_now();
  struct tm t;
  gmtime_r(&now, &t);
  return format("%s %s %02d %04d at %02d:%02d UTC", english_weekdays[t.tm_wday],
                english_months[t.tm_mon], t.tm_mday, t.tm_year + 1900, t.tm_hour, t.tm_min);
}

enum LineRole { ROLE_TEXT, ROLE_CONTROL, ROLE_GATEWAY, ROLE_TRAILER };

struct Generated {
  std::string text;
  LineRole role;
};

int box_retry_cancel() {
  static const char *const buttons[] = {"Retry", "Cancel"};
  return reader_dialogs.message_box(" Error! ", "Could not write message!", buttons, 2);
}

// Joins soft-wrapped lines: each stored hard line ends in one carriage return.
void join_paragraphs(MsgRec *m) {
  for (TextLine *l = m->first_line; l; l = l->next) {
    std::string t = l->text;
    if (t.empty()) continue;
    const size_t lf = t.rfind('\n');
    // A line feed marks a hard line end, which needs only the change of character. Lines without
    // one were wrapped by the editor and are handled below.
    if (lf != std::string::npos) {
      t[lf] = '\r';
    } else {
      const bool quoted = (l->flags & LINE_QUOTED) || reader_dialogs.is_quote_prefix(l->text);
      const TextLine *next = l->next;
      const char last = t.back();
      // Quoted lines are not joined with the next one, since its quote prefix would land in the
      // middle of a paragraph.
      if (quoted) {
        // The end of the message, an emptied line or a blank line closes the paragraph, so the
        // last wrapped line gets its carriage return here.
        t += '\r';
      } else if (!next || next->text[0] == '\0' || std::strcmp(next->text, "\n") == 0) {
        if (last != '\r') t += '\r';
      } else if (last != '\r' && last != ' ' && last != '\t' && last != '\n') {
        // Two wrapped lines need a gap or their words would run together. Generated control lines
        // already end in a carriage return and get nothing added.
        t += last == '.' ? sentence_spacing(l) : " ";
      }
    }
    std::free(l->text);
    // The node stays and only its text is replaced. Pointers to nodes, such as those in
    // gateway_nodes, remain good, while pointers into the old text do not.
    l->text = checked_strdup(t.c_str());
  }
}

void line_ends_to_cr(MsgRec *m) {
  // The change is made in place and only for a line feed at the very end, so raw text keeps its
  // length and its wrapping.
  for (TextLine *l = m->first_line; l; l = l->next) {
    const size_t n = std::strlen(l->text);
    if (n && l->text[n - 1] == '\n') l->text[n - 1] = '\r';
  }
}

TextLine *append_after_last(MsgRec *m, const std::string &text) {
  TextLine *last = m->first_line;
  while (last && last->next) last = last->next;
  TextLine *node = add_line_after(last, text.c_str());
  // In an empty message the new node has no predecessor and must become the head of the list, or
  // it would be lost.
  if (!last) m->first_line = node;
  if (text[0] == '\1') node->flags |= LINE_CONTROL;
  return node;
}

std::string origin_line(const std::string &text, const AddrRec &origin) {
  const std::string addr = addr_text(origin, sw(SW_DOMAIN_ORIGIN) != 0);
  std::string body = text;
  std::string line = " * Origin: " + body + " (" + addr + ")\r";
  // The 80 characters include the carriage return. Only the text is shortened, not the address:
  // with "2:5/7" the fixed part takes 20, so a text of 78 makes a line of 98 and is cut by 18 to
  // 60. An address too long by itself leaves an empty text and a longer line.
  if (line.size() > 80) {
    const size_t cut = std::min(line.size() - 80, body.size());
    body.resize(body.size() - cut);
    line = " * Origin: " + body + " (" + addr + ")\r";
  }
  return line;
}

// A missing or empty domain on either side counts as no difference, so such a message is not sent
// to a domain gate.
bool gate_domain_differs(const MsgRec *m) {
  return m->destination.domain && m->origin.domain && *m->destination.domain &&
         *m->origin.domain && ci_strcmp(m->destination.domain, m->origin.domain) != 0;
}

}  // namespace

uint32_t now_seconds() {
  const time_t now = reader_now();
  struct tm t;
  localtime_r(&now, &t);
  // The local clock is read back as if it were UTC, so the result counts local seconds: two hours
  // east of UTC it is 7200 more than reader_now gives.
  return static_cast<uint32_t>(timegm(&t));
}

std::string tear_line_text() {
  // With the PID switch on, add_control_lines names the program in a PID line, so the tear line
  // stays bare.
  if (sw(SW_USE_PID)) return "---";
  return std::string("--- ") + version_text();
}

int ask_gate_route(const char *kind) {
  const std::string text = format("Send this message via %s gate?", kind);
  const bool zone = std::strcmp(kind, "zone") == 0;
  static const char *const buttons[] = {"Yes", "No", "Help"};
  // Help, which only the zone question offers, leads to the question again. The limit of 16 rounds
  // ends the loop if the dialog keeps giving that answer, and the result is then No.
  for (int tries = 0; tries < 16; ++tries) {
    const int answer = reader_dialogs.message_box(nullptr, text.c_str(), buttons, zone ? 3 : 2);
    if (answer == 0) return 1;
    if (answer != 2 || !zone) return 0;
  }
  return 0;
}

const char *sentence_spacing(const TextLine *line) {
  long stops = 0, weight = 0;
  for (const TextLine *l = line; l; l = l->previous) {
    // join_paragraphs works downwards, so the lines above already carry the spacing chosen for
    // them and are counted with it.
    for (const char *p = l->text; *p; ++p) {
      if (p[0] == '.' && p[1] == ' ') {
        ++stops;
        weight += p[2] == ' ' ? 2 : 1;
      }
    }
  }
  // The division drops the remainder, and a stop weighs at most 2, so two spaces are chosen only
  // if each stop counted has them. Weights 2, 2 and 1 give 5 / 3 = 1, hence one space. Without any
  // stop the answer is also one space.
  return stops && weight / stops >= 2 ? "  " : " ";
}

std::string board_origin_line(int board) {
  const char *name = setting(SET_BBS_CONFIG);
  return name ? read_fe_board_origin(name, board) : "";
}

std::string pick_origin() {
  if (origin_count > 1 && origin_list && reader_settings) {
    // The random choice replaces the setting itself, so it outlasts this call. The old string is
    // freed here, which means the setting must hold a string from the heap.
    std::free(reader_settings->word[SET_ORIGIN]);
    reader_settings->word[SET_ORIGIN] = checked_strdup(origin_list[std::rand() % origin_count]);
  }
  const AreaRec *area = current_area();
  std::vector<std::string> lines;
  // A Hudson area has no path of its own, hence no origin file.
  if (area && area->path) {
    const std::string name = std::string(area->path) +
                             (area->base_type == BASE_SQUISH ? ".sqo" : "/origin");
    std::ifstream in(resolve_case(name), std::ios::binary);
    std::string line;
    while (in && std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Ctrl-Z is the old DOS end-of-file mark. It and what follows it on the line are dropped,
      // and a line left blank is not a candidate.
      const size_t z = line.find('\x1a');
      if (z != std::string::npos) line.resize(z);
      line = line.substr(0, 65);
      if (!trim_right(line).empty()) lines.push_back(line);
    }
  }
  std::string text;
  // The area's own origin file comes first, then the board's origin in a Hudson area, then the
  // origin setting, and last the user name.
  if (!lines.empty()) {
    text = lines[static_cast<size_t>(std::rand()) % lines.size()];
  } else {
    const char *current = setting(SET_ORIGIN) ? setting(SET_ORIGIN) : setting(SET_USER_NAME);
    text = current ? current : "";
    if (area && area->base_type == BASE_HUDSON && setting(SET_BBS_CONFIG)) {
      const std::string board = board_origin_line(area->board);
      if (!board.empty()) text = board;
    }
  }
  return trim_right(text);
}

std::string expand_origin(const std::string &text, const MsgRec *m) {
  // The output never grows past this limit: plain characters are added only below it, add_cut
  // shortens and add_whole refuses. The subtraction in room therefore cannot wrap below zero.
  constexpr size_t limit = 78;
  std::string out;
  // Dates and times come from the message's written time, not from the clock at the moment of
  // saving.
  const time_t written = static_cast<time_t>(m->written);
  struct tm t;
  localtime_r(&written, &t);
  auto room = [&out]() { return limit - out.size(); };
  auto add_cut = [&](const std::string &s) { out += s.substr(0, room()); };
  // A date, size or ratio that does not fit ends the origin.
  auto add_whole = [&](const std::string &s) {
    if (s.size() > room()) return false;
    out += s;
    return true;
  };
  const AreaRec *area = current_area();
  for (size_t i = 0; i < text.size() && out.size() < limit; ++i) {
    if (text[i] != '@') {
      out += text[i];
      continue;
    }
    // A lone "@" at the end of the text has no letter to expand and is dropped.
    if (i + 1 >= text.size()) break;
    const char c = static_cast<char>(ci_upper(static_cast<unsigned char>(text[++i])));
    const std::string to = m->to ? m->to : "";
    bool ok = true;
    switch (c) {
      case '@': add_cut("@"); break;
      case 'A': add_cut(area && area->tag ? area->tag : ""); break;
      case 'F': add_cut(first_name(to.c_str())); break;
      case 'L': add_cut(rest_of_name(to.c_str())); break;
      case 'N': add_cut(to); break;
      case 'S': add_cut(m->subject ? m->subject : ""); break;
      case 'Y': add_cut(m->from ? m->from : ""); break;
      case 'T': ok = add_whole(format("%2.2d:%2.2d:%2.2d", t.tm_hour, t.tm_min, t.tm_sec)); break;
      case 'I':
      case 'Q': {
        long total = 0, quoted = 0;
        count_quote_chars(m->first_line, &total, &quoted);
        // With 400 characters of which 100 are quoted, "@I" gives "400" and "@Q" gives "25%". A
        // message without text gives "00%" instead of a division by zero.
        ok = add_whole(c == 'I' ? format("%ld", total)
                                : format("%02ld%%", total ? quoted * 100 / total : 0L));
        break;
      }
      case 'D': {
        // The letter after "@D" is only looked at here, and skipped further down if it is a known
        // one. Otherwise the short date is written and that letter stays in the text as an
        // ordinary character.
        const char d = i + 1 < text.size() ? static_cast<char>(ci_upper(static_cast<unsigned char>(text[i + 1]))) : '\0';
        std::string s;
        if (d == '4') s = format("%04d", t.tm_year + 1900);
        else if (d == 'C') s = format("%02d", (t.tm_year + 1900) / 100 + 1);
        else if (d == 'D') s = format("%02d", t.tm_mday);
        else if (d == 'M') s = english_months[t.tm_mon];
        else if (d == 'W') s = english_weekdays[t.tm_wday];
        else if (d == 'Y') s = format("%02d", t.tm_year % 100);
        else s = std::string(format_fts_date(written)).substr(0, 9);
        if (d == '4' || d == 'C' || d == 'D' || d == 'M' || d == 'W' || d == 'Y') ++i;
        ok = add_whole(s);
        break;
      }
      // An unknown letter disappears together with its "@".
      default: break;
    }
    if (!ok) break;
  }
  return out.substr(0, limit);
}

namespace {

// What one save carries from step to step.
struct SaveJob {
  // The constructor copies both addresses before any step runs, because the MSGID, DOMAIN, Via and
  // origin lines need them as they were before gating.
  SaveJob(MsgRec *message, AreaRec *a, const MsgDriver *d)
      : m(message),
        area(a),
        driver(d),
        netmail((a->flags & AREA_NETMAIL) != 0),
        echo((a->flags & AREA_ECHO) != 0),
        raw((message->state & MSGST_RAW) != 0),
        is_new((message->state & MSGST_NEW) != 0),
        dest_before(message->destination),
        orig_before(message->origin) {}
  MsgRec *m;
  AreaRec *area;
  const MsgDriver *driver;
  const bool netmail, echo, raw, is_new;
  // The tear and origin texts of an earlier save.
  OldTrailer old;
  // The output charset: its name, its write table and the level it was found at.
  const char *out_name = nullptr;
  const CharsetTable *table = nullptr;
  int table_level = 0;
  // The addresses as they were before gating.
  const AddrCopy dest_before, orig_before;
  bool domain_line = false;  // routed through a domain gate
  bool zone_gated = false;
  // The gateway's From: and To: texts of Internet and UUCP addresses.
  bool gateway = false;
  std::string to_text, from_text;
  // The lines of this save that leave the record again afterwards.
  std::vector<TextLine *> gateway_nodes, trailer_nodes;
};

// 1. The text as it stands: a forwarded copy is neutralised, an earlier save stripped.
void take_text_as_it_stands(SaveJob &job) {
  // The forwarded state is tested first, so a forwarded copy is neutralised even when it is raw.
  // Its old trailer stays as part of the text and is not remembered for reuse.
  if (job.m->state & MSGST_FORWARDED) neutralise_forwarded(job.m);
  else if (!job.raw) job.old = strip_earlier_save(job.m, job.netmail);
}

// 2. The output charset.
void choose_output_charset(SaveJob &job) {
  job.out_name = (job.area->flags2 & AREA2_OUTPUT_CHARSET) && setting(SET_OUTPUT_CHARSET)
                     ? setting(SET_OUTPUT_CHARSET)
                     : "ASCII";
  // A table level of 0 later keeps the CHRS and CODEPAGE lines out of the message.
  job.table = find_write_table(job.out_name, &job.table_level);
}

// 3. A destination in another domain goes through that domain's gate when the Gate
// keyword says so.
void route_through_domain_gate(SaveJob &job) {
  MsgRec *m = job.m;
  // Values 1 and 4 use a domain gate without asking and 8 asks first. In add_control_lines the
  // zone gate reads the same switch, with 2 and 4 going unasked.
  const int gate = sw(SW_GATE);
  if (!(sw(SW_DOMAIN_GATE_COUNT) > 0 && domain_gates && gate_domain_differs(m) &&
        (gate == 1 || gate == 4 || (gate == 8 && ask_gate_route("domain"))) &&
        !(m->destination.flags & ADDR_INTERNET)))
    return;
  for (int i = 0; i < sw(SW_DOMAIN_GATE_COUNT); ++i) {
    const AddrRec &g = domain_gates[i];
    if (!g.domain || ci_strcmp(g.domain, m->destination.domain) != 0) continue;
    // This is set before the question below, so the DOMAIN line is written even if the user sends
    // a direct message to the destination node itself.
    job.domain_line = true;
    static const char *const buttons[] = {"Domain Gate", "Destination Node"};
    const bool urgent = m->attributes & (MSG_CRASH | MSG_HOLD | MSG_DIRECT | MSG_IMMEDIATE);
    if (!urgent || reader_dialogs.message_box(" Direct Message ",
                                              " Direct Message (crash, dir, imm or hold) to?",
                                              buttons, 2) == 0)
      copy_addr(&m->destination, &g);
    break;
  }
}

// 4. Internet and UUCP addresses: their texts go into the gateway lines, and outside
// echomail the UUCP gateway takes their place.
void route_internet_addresses(SaveJob &job) {
  MsgRec *m = job.m;
  if (m->destination.flags & (ADDR_INTERNET | ADDR_UUCP)) {
    // An Internet or UUCP address keeps its text in the domain field. It must be read before
    // copy_addr puts the gateway's address in its place.
    job.to_text = m->destination.domain ? m->destination.domain : "";
    job.gateway = true;
    if (!job.echo) {
      copy_addr(&m->destination, &uucp_gateway);
      if (job.netmail) pick_best_aka(&m->origin, &m->destination);
    }
  }
  if (m->origin.flags & (ADDR_INTERNET | ADDR_UUCP)) {
    job.from_text = m->origin.domain ? m->origin.domain : "";
    job.gateway = true;
    if (!job.echo) copy_addr(&m->origin, &uucp_gateway);
  }
}

// 5. The control lines in their fixed order, then the gateway lines, before the text.
void add_control_lines(SaveJob &job) {
  MsgRec *m = job.m;
  std::vector<Generated> lines;
  // These refer to the live record, so the control lines name the addresses after gating. Copies
  // from before it are in dest_before and orig_before.
  const AddrRec &d = m->destination, &o = m->origin;
  auto control = [&lines](const std::string &s) { lines.push_back({"\1" + s + "\r", ROLE_CONTROL}); };
  if (job.netmail) {
    const AddrRec *own = primary_address();
    const bool same_zone = own && o.zone == d.zone && d.zone == own->zone;
    // INTL is left out only when origin, destination and our own main address share one zone. It
    // holds no points, which is why TOPT and FMPT follow.
    if (!same_zone)
      control(format("INTL %d:%d/%d %d:%d/%d", d.zone, d.net, d.node, o.zone, o.net, o.node));
    if (d.point) control(format("TOPT %d", d.point));
    // With a private net, readdress turns the point into a node number, so FMPT is not needed.
    // Crash and direct mail is not readdressed and keeps it.
    if (o.point && ((m->attributes & (MSG_CRASH | MSG_DIRECT)) || !sw(SW_PRIVATE_NET)))
      control(format("FMPT %d", o.point));
    const int gate = sw(SW_GATE);
    if (o.zone != d.zone && !(m->attributes & (MSG_CRASH | MSG_DIRECT)) &&
        (gate == 2 || gate == 4 || (m->attributes & MSG_ZONE_GATE) ||
         (gate == 8 && ask_gate_route("zone")))) {
      // The attribute is set before the FLAGS line is made from the attributes further down, and
      // zone_gated tells readdress to change the destination.
      m->attributes |= MSG_ZONE_GATE;
      job.zone_gated = true;
    }
  }
  if (!job.is_new) {
    // The strip emptied the old MSGID line, so it is written again from the record, and an edited
    // message keeps its identity.
    if (m->message_id) control(format("MSGID: %s", m->message_id));
  } else if (sw(SW_MSGIDS)) {
    // The clock only supplies the first serial. Counting up from there keeps two messages saved
    // within one second apart.
    if (!msgid_serial_set) {
      msgid_serial = now_seconds();
      msgid_serial_set = 1;
    }
    const std::string id = format("%s %08lx", addr_text(job.orig_before.view(), sw(SW_DOMAIN_MSGID) != 0).c_str(),
                                  static_cast<unsigned long>(msgid_serial++));
    control("MSGID: " + id);
    std::free(m->message_id);
    m->message_id = checked_strdup(id.c_str());
  }
  if (m->state & MSGST_UTC_VALID) {
    const long off = m->utc_offset;
    // The offset in minutes becomes hours and minutes by adding 40 for each full hour: 330 gives
    // 330 + 5 * 40 = 530, written "0530", and -90 gives "-0130".
    control(format("TZUTC: %.4li", off + (off / 60) * 40));
  }
  if (m->reply_id && (!job.is_new || sw(SW_MSGIDS))) control(format("REPLY: %s", m->reply_id));
  if (job.netmail || (job.echo && sw(SW_ECHO_FLAGS))) {
    char flags[ATTR_TEXT_SIZE];
    attr_to_text(flags, m, job.area->base_type, job.echo ? 1 : 0);
    if (flags[0]) control(format("FLAGS %s", flags));
  }
  // Netmail gets no tear line from add_trailer, so the program is named here. The same holds when
  // tear lines are switched off.
  if (!sw(SW_TEAR_LINES) || sw(SW_USE_PID) || job.netmail) control(format("PID: %s", version_text()));
  if ((job.area->flags2 & AREA2_OUTPUT_CHARSET) && job.table_level) {
    control(format("CHRS: %s 2", job.out_name));
    const int cp = codepage_number(job.out_name);
    if (ci_strncmp(job.out_name, "CP", 2) != 0 && cp) control(format("CODEPAGE: %d", cp));
  }
  if (job.domain_line) {
    const AddrRec &od = job.dest_before.addr, &oo = job.orig_before.addr;
    control(format("DOMAIN %s %d:%d/%d.%d %s %d:%d/%d.%d", job.dest_before.domain.c_str(), od.zone,
                   od.net, od.node, od.point, job.orig_before.domain.c_str(), oo.zone, oo.net,
                   oo.node, oo.point));
  }
  if (sw(SW_SOTEOT)) control("SOT:");
  if (job.gateway) {
    if (!job.from_text.empty()) lines.push_back({"From: " + job.from_text + "\r", ROLE_GATEWAY});
    if (!job.to_text.empty()) {
      lines.push_back({"To: " + job.to_text + "\r", ROLE_GATEWAY});
      if (setting(SET_UUCP_REPLY_TO))
        lines.push_back({format("Reply-To: %s\r", setting(SET_UUCP_REPLY_TO)), ROLE_GATEWAY});
    }
    lines.push_back({"\r", ROLE_GATEWAY});
  }
  // Each node is put at the head of the list, so going backwards through the lines leaves them in
  // their written order. Gateway nodes are noted for removal after the save, while control lines
  // stay until the next save strips them.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    TextLine *node = add_line_after(nullptr, it->text.c_str());
    if (it->role == ROLE_CONTROL) node->flags |= LINE_CONTROL;
    node->next = m->first_line;
    if (m->first_line) m->first_line->previous = node;
    m->first_line = node;
    if (it->role == ROLE_GATEWAY) job.gateway_nodes.push_back(node);
  }
}

// 6. Paragraphs; raw text only gets its line ends back.
void join_lines(SaveJob &job) {
  if (job.raw) line_ends_to_cr(job.m);
  else join_paragraphs(job.m);
}

// 7. The trailer: the blank line before it, EOT, Via, tear and origin lines.
void add_trailer(SaveJob &job) {
  MsgRec *m = job.m;
  const AddrRec before = job.orig_before.view();
  // This runs after join_lines, so a blank line reads "\r" by now. None is added if the text
  // already ends in one.
  if (job.echo && sw(SW_TEAR_LINES) && sw(SW_ORIGIN_LINES)) {
    const TextLine *last = last_nonempty(m->first_line);
    if (!last || std::strcmp(last->text, "\r") != 0) job.trailer_nodes.push_back(append_after_last(m, "\r"));
  }
  // The EOT and Via lines are not put in trailer_nodes. They stay in the record, and a later save
  // empties them as control lines.
  if (sw(SW_SOTEOT)) append_after_last(m, "\1EOT:\r");
  if (job.netmail && sw(SW_NETMAIL_VIA))
    append_after_last(m, format("\1Via %s %s, %s\r", version_text(), addr_to_text(&before),
                                utc_via_time().c_str()));
  if (job.echo && sw(SW_TEAR_LINES)) {
    std::string tear = job.old.have_tear ? "--- " + job.old.tear : tear_line_text();
    const size_t limit = sw(SW_XXL_TEARLINE) ? 80 : 36;
    // One place is kept for the carriage return, so the whole line stays within the limit.
    if (tear.size() + 1 > limit) tear.resize(limit - 1);
    job.trailer_nodes.push_back(append_after_last(m, tear + "\r"));
  }
  if (job.echo && sw(SW_ORIGIN_LINES)) {
    // An origin kept from an earlier save was expanded then; expanding it again would
    // eat every "@" it holds.
    const std::string text = job.old.have_origin ? job.old.origin.substr(0, 78)
                                                 : expand_origin(pick_origin(), m);
    job.trailer_nodes.push_back(append_after_last(m, origin_line(text, before)));
  }
}

// 8. Readdressing through a private net or a zone gate.
void readdress(SaveJob &job) {
  MsgRec *m = job.m;
  if (job.raw || !job.netmail || (m->attributes & (MSG_CRASH | MSG_DIRECT))) return;
  if (m->origin.point && sw(SW_PRIVATE_NET)) {
    // With private net 20000, an origin of 2:5/7.3 becomes 2:20000/3.
    m->origin.net = sw(SW_PRIVATE_NET);
    m->origin.node = m->origin.point;
    m->origin.point = 0;
  }
  if (job.zone_gated) {
    // The node must take the zone before the next line overwrites it. Mail from zone 2 to 1:3/4
    // goes to 2:2/1, and the INTL line written earlier still holds the real destination.
    m->destination.node = m->destination.zone;
    m->destination.zone = m->destination.net = m->origin.zone;
  }
}

// The header texts in the output charset while the message is stored; the record gets
// its own texts back afterwards.
class TranslatedHeader {
 public:
  TranslatedHeader(MsgRec *m, const CharsetTable *table)
      : kept_{m->from, m->to, m->subject}, fields_{&m->from, &m->to, &m->subject} {
    // The constructor has already put the old pointers in kept_, so the fields can be overwritten.
    // The translated strings belong to this object until its destructor frees them, and a null
    // field stays null.
    for (char **field : fields_) *field = *field ? replace_soft_cr(translate_text(*field, table)) : nullptr;
  }
  ~TranslatedHeader() {
    for (int i = 0; i < 3; ++i) {
      std::free(*fields_[i]);
      *fields_[i] = kept_[i];
    }
  }
  // A copy would free the translated texts a second time.
  TranslatedHeader(const TranslatedHeader &) = delete;
  TranslatedHeader &operator=(const TranslatedHeader &) = delete;

 private:
  char *kept_[3];
  char **fields_[3];
};

// The stored lines (translated, soft carriage returns replaced; raw text as it is) and
// the total length every write_text call passes.
struct StoredText {
  std::vector<std::string> lines;
  // The count starts at 1 and leaves out the control lines at the top. A PID line followed by
  // "Hello\r" gives 1 + 6 = 7.
  uint32_t total = 1;
};

StoredText stored_text(const SaveJob &job) {
  StoredText out;
  bool leading = true;
  for (const TextLine *l = job.m->first_line; l; l = l->next) {
    if (!l->text[0]) {
      out.lines.emplace_back();
      continue;
    }
    std::string t;
    if (job.raw) {
      t = l->text;
    } else {
      char *tr = replace_soft_cr(translate_text(l->text, job.table));
      t = tr;
      std::free(tr);
    }
    // The first line that is neither empty nor a control line ends the leading part for good, so
    // EOT and Via lines at the end are counted.
    if (leading && t[0] != '\1') leading = false;
    if (!leading) out.total += static_cast<uint32_t>(t.size());
    out.lines.push_back(std::move(t));
  }
  return out;
}

// 9. Storing through the area's driver, with Retry or Cancel after each failure; 1 when
// header and every line were written. The lines keep line feeds again afterwards.
int store_message(SaveJob &job) {
  MsgRec *m = job.m;
  const MsgDriver *driver = job.driver;
  int result = 1;
  {
    // A raw copy keeps its header texts as it keeps its lines.
    std::optional<TranslatedHeader> header;
    // The translated header lives until the end of this block, so the record has its own texts
    // back before the line ends are changed below.
    if (!job.raw) header.emplace(m, job.table);
    const StoredText text = stored_text(job);
    bool header_ok = false;
    for (;;) {
      if (driver->write_header(m, WRITE_HEADER_AND_TEXT) == 1) {
        header_ok = true;
        break;
      }
      if (box_retry_cancel() != 0) {
        result = 0;
        break;
      }
    }
    // If the user gave up on the header, no text is written and the driver gets neither the
    // closing calls nor any line.
    if (header_ok) {
      for (const std::string &t : text.lines) {
        if (t.empty()) continue;
        bool stop = false;
        // Retry repeats only the line that failed, as those before it are already written.
        while (driver->write_text(t.c_str(), m->number, text.total) != 1) {
          if (box_retry_cancel() != 0) {
            stop = true;
            break;
          }
        }
        if (stop) {
          result = 0;
          break;
        }
      }
      // The call with null ends the text. It and close_msg also follow a cancelled line, so a
      // message that was begun is closed in either case.
      driver->write_text(nullptr, m->number, text.total);
      driver->close_msg();
    }
  }
  for (TextLine *l = m->first_line; l; l = l->next) {
    // Only the last carriage return of a line is turned back. Wrapped lines that were joined with
    // a space have none and stay as they are.
    char *cr = std::strrchr(l->text, '\r');
    if (cr) *cr = '\n';
  }
  return result;
}

// A new message is counted in the area it went to at once, so that the area list shows it
// also for an area the reader only passed through. The base says whether it grew: a
// Squish base at its message limit drops its oldest message for the new one.
void count_new_message(SaveJob &job) {
  // The driver is asked instead of the result of the save, so the count follows what the base
  // really holds.
  if (!job.is_new || !message_beyond(job.driver, job.area->count)) return;
  ++job.area->count;
  ++job.area->seen_count;
}

// 10. Always: the area is marked written and noted for the tosser, and the gateway and
// trailer lines of this save leave the record.
void finish_save(SaveJob &job) {
  count_new_message(job);
  job.area->flags |= AREA_WRITTEN;
  note_echotoss(job.area);
  // The pointers noted earlier are still good because no step in between unlinks or frees a node.
  for (TextLine *l : job.gateway_nodes) remove_line(job.m, l);
  for (TextLine *l : job.trailer_nodes) remove_line(job.m, l);
}

}  // namespace

int write_message(MsgRec *m) {
  AreaRec *area = current_area();
  const MsgDriver *driver = current_driver();
  // Without an area or driver the message is left untouched and the result is the same 0 as for a
  // cancelled save.
  if (!area || !driver) return 0;
  SaveJob job(m, area, driver);
  take_text_as_it_stands(job);
  choose_output_charset(job);
  if (!job.raw) {
    route_through_domain_gate(job);
    route_internet_addresses(job);
    add_control_lines(job);
  }
  // Joining must come before the trailer is added, or the last wrapped line of the text would be
  // joined to the tear line.
  join_lines(job);
  if (!job.raw) add_trailer(job);
  // The new addresses are set only after the control lines and trailer are made, so those still
  // carry the addresses from before, while the driver stores the header with the changed ones.
  readdress(job);
  const int result = store_message(job);
  finish_save(job);
  return result;
}
