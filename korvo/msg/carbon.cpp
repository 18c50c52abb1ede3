// Carbon copies and crossposts: reading the copy lines and recipient files, the lists
// shown at the top of the text, and storing each copy in its area.
#include "korvo/msg/carbon.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ferronlib/dospath.h"
#include "korvo/core/addrtext.h"
#include "korvo/core/strutil.h"
#include "korvo/core/textfile.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/header.h"
#include "korvo/msg/msgcopy.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/msgtext.h"
#include "korvo/msg/writemsg.h"

namespace {

constexpr size_t RECIPIENT_LINE_MAX = 255;
constexpr size_t CC_INDENT = 17;          // under "* Carbon Copies: "
constexpr size_t CROSSPOST_INDENT = 23;   // under " * Crossposted in area "

int sw(int word) { return reader_switches ? reader_switches->word[word] : 0; }

bool user_wrote(const TextLine *line) { return line && !(line->flags & LINE_FROM_ORIGINAL); }

bool begins(const char *text, const char *prefix) {
  return ci_strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A copy line: any line whose second and third characters are "c:".
bool is_copy_line(const char *text) {
  // The terms run left to right, so a text of one or two characters ends the test at its
  // terminator. The first letter is free: below a "cc:" line, an "xc:" line is read for recipients
  // too.
  return text[0] && (text[1] == 'c' || text[1] == 'C') && text[2] == ':';
}

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trimmed(const std::string &s) {
  size_t begin = 0, end = s.size();
  while (begin < end && is_white(s[begin])) ++begin;
  while (end > begin && is_white(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

// The recipients of a "~file" list, one a line; only a plain file is read, so that a
// device or a pipe named there cannot stall the save.
std::vector<std::string> recipient_file_entries(const std::string &name) {
  std::vector<std::string> entries;
  std::FILE *file = std::fopen(hostPath(name).c_str(), "rb");
  if (!file) return entries;
  struct stat st;
  if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode)) {
    TextLineReader reader(file);
    std::string piece;
    bool continuing = false;  // the rest of a line longer than the limit is dropped
    while (reader.next(piece, RECIPIENT_LINE_MAX)) {
      const bool ends = !piece.empty() && piece.back() == '\n';
      if (!continuing) {
        const std::string entry = trimmed(piece);
        if (!entry.empty() && entry[0] != ';') entries.push_back(entry);
      }
      continuing = !ends;
    }
  }
  std::fclose(file);
  return entries;
}

CopyRecipient internet_recipient(const std::string &entry) {
  CopyRecipient r{};
  // A leading "@" marks a UUCP path and is not part of it: "@host!user" gives the text "host!user"
  // with ADDR_UUCP, while "user@host" stays whole with ADDR_INTERNET. The entry is not empty here,
  // as the caller has found an "@" in it.
  const bool uucp = entry[0] == '@';
  r.text = uucp ? entry.substr(1) : entry;
  r.name = r.text;
  r.address.flags = uucp ? ADDR_UUCP : ADDR_INTERNET;
  return r;
}

// The recipient's FTN address from a parsed one; an address nothing gave is the
// current area's.
void take_ftn_address(CopyRecipient &r, AddrRec parsed) {
  if (parsed.flags & ADDR_UNSET) {
    std::free(parsed.domain);
    parsed = AddrRec{};
    if (const AreaRec *area = current_area()) copy_addr(&parsed, &area->address);
    parsed.flags = static_cast<uint8_t>((parsed.flags & ~ADDR_UNSET) | ADDR_FTN);
  }
  r.text = parsed.domain ? parsed.domain : "";
  std::free(parsed.domain);
  parsed.domain = nullptr;
  r.address = parsed;
}

void insert_at_top(MsgRec *m, const std::vector<std::string> &lines) {
  TextLine *last = nullptr, *head = nullptr;
  for (const std::string &text : lines) {
    last = add_line_after(last, text.c_str());
    if (!head) head = last;
  }
  if (!last) return;
  last->next = m->first_line;
  if (m->first_line) m->first_line->previous = last;
  m->first_line = head;
}

// head, then the items joined by ", ", continued on lines of indent blanks whenever the
// next item would reach the editor margin.
std::vector<std::string> wrapped_list(const std::string &head, const std::vector<std::string> &items,
                                      size_t indent) {
  const size_t margin = static_cast<size_t>(editor_margin());
  std::vector<std::string> out;
  std::string line = head;
  for (size_t i = 0; i < items.size(); ++i) {
    // The first item stays beside the head however long it is. For the others the 2 counts the ",
    // ": at a margin of 75, a line of 60 and an item of 12 make 74 and fit; an item of 13 makes 75
    // and starts a new line, the comma staying behind.
    if (i == 0) {
      line += items[i];
    } else if (line.size() + 2 + items[i].size() >= margin) {
      out.push_back(line + ",\n");
      line = std::string(indent, ' ') + items[i];
    } else {
      line += ", " + items[i];
    }
  }
  out.push_back(line + "\n");
  return out;
}

// The copy lines at the top of the text and the recipients they name, in order.
std::vector<TextLine *> collect_copy_lines(MsgRec *m, std::vector<CopyRecipient> &recipients) {
  std::vector<TextLine *> lines;
  // The lines are only gathered, not removed, because carbon_copies may first store a copy with
  // them in place. The walk stops at the first other line, so a "cc:" further down remains plain
  // text.
  for (TextLine *l = m->first_line; user_wrote(l) && is_copy_line(l->text); l = l->next) {
    lines.push_back(l);
    const char *rest = l->text + 3;
    while (*rest == ' ' || *rest == '\t') ++rest;
    const std::vector<std::string> entries =
        *rest == '~' ? recipient_file_entries(trimmed(rest + 1)) : split_trimmed(rest, ",");
    for (const std::string &entry : entries) recipients.push_back(copy_recipient(entry));
  }
  return lines;
}

// Only areas with AREA_ECHO match. The tag of another area gives -1, which crosspost passes over
// without counting it as a failure.
int echo_area_index(const std::string &tag) {
  for (int i = 0; i < sw(SW_AREA_COUNT); ++i) {
    const AreaRec &a = area_table[i];
    if ((a.flags & AREA_ECHO) && a.tag && ci_strcmp(a.tag, tag.c_str()) == 0) return i;
  }
  return -1;
}

bool begins_cc(const TextLine *line) { return user_wrote(line) && begins(line->text, "cc:"); }

void replace_text(char **field, const char *text) {
  std::free(*field);
  *field = checked_strdup(text);
}

// The areas of the tags in turn, the starting one first; from the second on the message
// is new there.
int crosspost(MsgRec *m, int start) {
  std::vector<std::string> tags{area_table[start].tag ? area_table[start].tag : ""};
  // This takes the "xc:" lines off the text, so from here on a "cc:" line below them is the first
  // line.
  for (std::string &tag : take_crosspost_tags(m)) tags.push_back(std::move(tag));
  // A notice above a "cc:" line would hide it from save_with_copies, which goes by the first line;
  // such a message goes without the notice.
  if (!begins_cc(m->first_line)) insert_at_top(m, crosspost_notice(tags));
  int ok = 1;
  std::vector<int> stored;
  for (size_t i = 0; i < tags.size(); ++i) {
    // The starting area goes by its index, so it needs neither a tag nor AREA_ECHO. The stored
    // list keeps tags such as A, B, A from storing twice in A.
    const int index = i == 0 ? start : echo_area_index(tags[i]);
    if (index < 0 || std::find(stored.begin(), stored.end(), index) != stored.end()) continue;
    if (index != sw(SW_CURRENT_AREA) && !reader_dialogs.switch_area(index)) {
      ok = 0;
      continue;
    }
    AreaRec *area = &area_table[index];
    copy_addr(&m->origin, &area->address);
    // The first area stored keeps the number and state the message came with. That number means
    // nothing in another area, so each later one gives its own.
    if (!stored.empty()) {
      m->state |= MSGST_NEW;
      m->number = next_message_number(area);
    }
    stored.push_back(index);
    if (!(begins_cc(m->first_line) ? save_with_copies(m) : write_message(m))) ok = 0;
  }
  reader_dialogs.switch_area(start);
  return ok;
}

CopyRecipient own_recipient(const MsgRec *m) {
  CopyRecipient r{};
  // The struct copy shares the domain pointer with the message. Nulling it and keeping the text in
  // r.text leaves the message its only owner.
  r.address = m->destination;
  r.address.domain = nullptr;
  r.text = m->destination.domain ? m->destination.domain : "";
  if (m->destination.flags & (ADDR_INTERNET | ADDR_UUCP)) {
    char *name = make_uucp_name(r.text.c_str(), m->to);
    r.name = name;
    std::free(name);
  } else {
    r.name = m->to ? m->to : "";
  }
  return r;
}

// One message per recipient, the message's own recipient first.
int carbon_copies(MsgRec *m, CarbonKind kind, int start) {
  AreaRec *area = &area_table[start];
  std::free(m->reply_id);
  m->reply_id = nullptr;
  std::vector<CopyRecipient> recipients{own_recipient(m)};
  const std::vector<TextLine *> copy_lines = collect_copy_lines(m, recipients);
  const bool save = sw(SW_SAVE_CC), raw = sw(SW_RAW_CC);
  int ok = 1;
  // The user's own file copy, with its copy lines; as sent it never leaves the system.
  m->attributes |= MSG_SENT;
  // This copy goes first because it needs the copy lines that are removed next, and it keeps the
  // message's own number.
  if (save && raw) ok = write_message(m);
  m->attributes &= ~MSG_SENT;
  for (TextLine *l : copy_lines) remove_line(m, l);
  insert_at_top(m, copy_list_notice(kind, recipients));
  uint32_t number = next_message_number(area);
  // The file copy has used m->number, so the copies start above it even when the next number does
  // not reflect that: with both at 41, they start at 42.
  if (save && raw && number <= m->number) number = m->number + 1;
  for (size_t k = 0; k < recipients.size(); ++k) {
    const CopyRecipient &r = recipients[k];
    if (r.address.flags & (ADDR_INTERNET | ADDR_UUCP)) {
      std::free(m->to);
      m->to = uucp_gateway_name(r.text.c_str());
    } else {
      replace_text(&m->to, r.name.c_str());
    }
    const AddrRec address = r.view();
    copy_addr(&m->destination, &address);
    // Each copy is a message of its own, so it must not carry the id of the one before.
    std::free(m->message_id);
    m->message_id = nullptr;
    m->state |= MSGST_NEW;
    m->number = number++;
    // One copy is to stay: with both switches on it is the file copy, so every copy here gets the
    // attribute; with SW_SAVE_CC alone it is the first recipient's, which is passed over. With
    // SW_SAVE_CC off nothing is added.
    if (save && (raw || k > 0)) m->attributes |= MSG_KILL_SENT;
    if (!write_message(m)) ok = 0;
  }
  reader_dialogs.switch_area(start);
  return ok;
}

}  // namespace

AddrRec CopyRecipient::view() const {
  AddrRec v = address;
  // The result borrows this recipient's text: its domain must not be freed, nor used once the
  // recipient has changed or gone.
  v.domain = text.empty() ? nullptr : const_cast<char *>(text.c_str());
  return v;
}

void mark_lines_from_original(TextLine *first) {
  for (TextLine *l = first; l; l = l->next) l->flags |= LINE_FROM_ORIGINAL;
}

// The first line decides for all copy lines: a "cc:" followed by a "bc:" still names every
// recipient in the list. In netmail "xc:" matches nothing and gives COPY_NONE.
CarbonKind copy_kind(const TextLine *first, bool netmail) {
  if (!user_wrote(first)) return COPY_NONE;
  const char *t = first->text;
  if (!netmail && begins(t, "xc:")) return COPY_CROSSPOST;
  if (begins(t, "cc:")) return COPY_LISTED;
  if (begins(t, "vc:")) return COPY_VISIBLE;
  if (begins(t, "bc:") || begins(t, "hc:")) return COPY_BLIND;
  return COPY_NONE;
}

CopyRecipient copy_recipient(const std::string &entry) {
  // Tested before the "!" because a UUCP entry such as "@host!user" holds both.
  if (entry.find('@') != std::string::npos) return internet_recipient(entry);
  CopyRecipient r{};
  const size_t bang = entry.find('!');
  if (bang != std::string::npos) {
    r.name = trimmed(entry.substr(0, bang));
    take_ftn_address(r, text_to_addr(entry.c_str() + bang + 1));
    return r;
  }
  AddrRec address{};
  address.flags = ADDR_UNSET;
  char *name = lookup_alias(entry.c_str(), &address);
  const std::string found = name;
  std::free(name);
  // An alias may stand for an Internet address. The address filled in by the lookup is then not
  // used, so its domain is freed here.
  if (found.find('@') != std::string::npos) {
    std::free(address.domain);
    return internet_recipient(found);
  }
  r.name = found;
  take_ftn_address(r, address);
  return r;
}

std::vector<CopyRecipient> take_copy_recipients(MsgRec *message) {
  std::vector<CopyRecipient> recipients;
  for (TextLine *l : collect_copy_lines(message, recipients)) remove_line(message, l);
  return recipients;
}

std::vector<std::string> take_crosspost_tags(MsgRec *message) {
  std::vector<std::string> tags;
  while (user_wrote(message->first_line) && begins(message->first_line->text, "xc:")) {
    for (std::string tag : split_trimmed(message->first_line->text + 3, ",")) {
      for (char &c : tag) c = static_cast<char>(ci_upper(static_cast<unsigned char>(c)));
      tags.push_back(tag);
    }
    remove_line(message, message->first_line);
  }
  return tags;
}

std::vector<std::string> copy_list_notice(CarbonKind kind, const std::vector<CopyRecipient> &recipients) {
  std::vector<std::string> lines;
  if (recipients.empty()) return lines;
  if (kind == COPY_LISTED) {
    lines.push_back("* Original to:   " + recipients[0].name + "\n");
    std::vector<std::string> others;
    for (size_t i = 1; i < recipients.size(); ++i) others.push_back(recipients[i].name);
    for (std::string &l : wrapped_list("* Carbon Copies: ", others, CC_INDENT)) lines.push_back(std::move(l));
  } else if (kind == COPY_VISIBLE) {
    lines.push_back("* Carbon Copies to:\n");
    // Listed from the last to the first: with A as the message's own recipient and B and C as
    // copies, the list reads C, B, A.
    for (auto r = recipients.rbegin(); r != recipients.rend(); ++r) {
      if (r->address.flags & (ADDR_INTERNET | ADDR_UUCP)) {
        lines.push_back("     " + r->name + "\n");
      } else {
        const AddrRec address = r->view();
        lines.push_back("     " + r->name + " at " + addr_to_text(&address) + "\n");
      }
    }
    lines.push_back("\n");
  }
  return lines;
}

std::vector<std::string> crosspost_notice(const std::vector<std::string> &tags) {
  return wrapped_list(" * Crossposted in area ", tags, CROSSPOST_INDENT);
}

int save_with_copies(MsgRec *message) {
  const AreaRec *area = current_area();
  if (!area) return 0;
  const int start = sw(SW_CURRENT_AREA);
  const CarbonKind kind = copy_kind(message->first_line, (area->flags & AREA_NETMAIL) != 0);
  if (kind == COPY_CROSSPOST) return crosspost(message, start);
  if (kind == COPY_NONE) return write_message(message);
  return carbon_copies(message, kind, start);
}
