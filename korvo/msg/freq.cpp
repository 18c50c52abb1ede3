// The file names of a listing, and request netmails that never cut a name.
#include "korvo/msg/freq.h"

#include <cstdlib>
#include <cstring>

#include "korvo/core/addrtext.h"
#include "korvo/core/attrname.h"
#include "korvo/core/datetext.h"
#include "korvo/core/strutil.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/msgcopy.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/writemsg.h"

namespace {

constexpr size_t NAME_WINDOW = 20;
constexpr size_t SUBJECT_ROOM = 55;

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && (blank(s[e - 1]) || s[e - 1] == '\n' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// A leading size ("123K", "1,234") and a following "KB" with the blanks around them.
std::string without_size(std::string rest) {
  if (rest.empty() || rest[0] < '0' || rest[0] > '9') return rest;
  size_t p = 0;
  while (p < rest.size() && !blank(rest[p])) ++p;
  while (p < rest.size() && blank(rest[p])) ++p;
  // "KB" goes only as a word of its own: "120 KB tool" becomes "tool", while "120 KB-viewer"
  // becomes "KB-viewer".
  if (p + 2 <= rest.size() && ci_strncmp(rest.c_str() + p, "KB", 2) == 0 &&
      (p + 2 == rest.size() || blank(rest[p + 2]))) {
    p += 2;
    while (p < rest.size() && blank(rest[p])) ++p;
  }
  return rest.substr(p);
}

// One listing line: its name within the first 20 characters and its description.
bool listing_entry(const std::string &text, FileRequestEntry *entry) {
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  const std::string window = line.substr(0, NAME_WINDOW);
  if (window.find('.') == std::string::npos || window.find("---") != std::string::npos ||
      window.find("...") != std::string::npos)
    return false;
  size_t start = 0;
  while (start < window.size() && window[start] == ' ') ++start;
  size_t end = start;
  bool dot = false;
  // The name ends at the first space after a dot. A space before the dot stays in it, so "See
  // A.ZIP" is taken whole and is_request_name then turns it down.
  while (end < window.size() && !(dot && window[end] == ' ')) {
    if (window[end] == '.') dot = true;
    ++end;
  }
  // A name running on past the window would be cut, and another file requested.
  if (end == NAME_WINDOW && line.size() > NAME_WINDOW && !blank(line[NAME_WINDOW])) return false;
  const std::string name = window.substr(start, end - start);
  if (name.empty() || name.find('.') == std::string::npos || name.back() == '.' || !is_request_name(name.c_str())) return false;
  entry->selected = false;
  entry->name = name;
  entry->description = without_size(trimmed(line.substr(end)));
  return true;
}

int sw(int word) { return reader_switches ? reader_switches->word[word] : 0; }
const char *setting(int word) { return reader_settings ? reader_settings->word[word] : nullptr; }

}  // namespace

// Printable ASCII without the space: a subject separates its names by blanks, so a name holding
// one would read as two requests.
bool is_request_name(const char *name) {
  if (!name || !*name) return false;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p)
    if (*p < 0x21 || *p > 0x7E) return false;
  return true;
}

std::vector<FileRequestEntry> file_request_entries(const MsgRec *listing) {
  std::vector<FileRequestEntry> entries;
  for (const TextLine *l = listing->first_line; l && l->next; l = l->next) {
    FileRequestEntry e;
    if (listing_entry(l->text, &e)) entries.push_back(std::move(e));
  }
  // This entry comes last and unselected; add_request_entry relies on its place to put typed names
  // before it.
  entries.push_back({false, "FILES", std::string("Filelist from ") + (listing->from ? listing->from : "")});
  return entries;
}

bool add_request_entry(std::vector<FileRequestEntry> *entries, const char *typed) {
  std::string name = typed ? trimmed(typed) : "";
  for (char &c : name) c = static_cast<char>(ci_upper(static_cast<unsigned char>(c)));
  if (!is_request_name(name.c_str())) return false;
  const auto before_files = entries->empty() ? entries->end() : entries->end() - 1;
  entries->insert(before_files, {true, name, "No description."});
  return true;
}

std::vector<std::string> file_request_subjects(const std::vector<FileRequestEntry> &entries, size_t width) {
  std::vector<std::string> subjects;
  std::string subject;
  // Each name was added with a blank after it, and the last blank goes here. An empty subject is
  // passed over, so the final call adds nothing when no entry is selected.
  auto flush = [&]() {
    if (subject.empty()) return;
    subject.pop_back();
    subjects.push_back(subject);
    subject.clear();
  };
  for (const FileRequestEntry &e : entries) {
    if (!e.selected) continue;
    // The subject already ends in its blank, so the sum is the exact length with the new name: at
    // a width of 70, a subject of 52 takes a name of 18 but not one of 19. A name longer than the
    // width gets a subject of its own, uncut.
    if (!subject.empty() && subject.size() + e.name.size() > width) flush();
    subject += e.name + " ";
    // Four names of 12 characters make 52 with their blanks and leave the subject open; a fifth
    // makes 65, and the subject is closed at 64 characters.
    if (subject.size() > SUBJECT_ROOM) flush();
  }
  flush();
  return subjects;
}

MsgRec *file_request_record(const MsgRec *listing, const AreaRec *area, const std::string &subject,
                            uint32_t number) {
  MsgRec *m = static_cast<MsgRec *>(checked_calloc(1, sizeof(MsgRec)));
  m->number = number;
  m->to = checked_strdup(listing->from ? listing->from : "");
  m->from = checked_strdup(setting(SET_USER_NAME) ? setting(SET_USER_NAME) : "");
  m->subject = checked_strdup(subject.c_str());
  m->charset_level = DEFAULT_CHARSET_LEVEL;
  copy_addr(&m->destination, &listing->origin);
  // When the listing's origin has a domain, the request carries this area's own domain instead, or
  // none if the area has none.
  if (listing->origin.domain) {
    std::free(m->destination.domain);
    m->destination.domain = area->address.domain ? checked_strdup(area->address.domain) : nullptr;
  }
  copy_addr(&m->origin, &area->address);
  m->written = static_cast<uint32_t>(reader_now());
  m->state = MSGST_NEW;
  // The request is written here and now: its zone is ours, not the listing's.
  if (sw(SW_TZUTC)) {
    m->utc_offset = utc_offset_minutes();
    m->state |= MSGST_UTC_VALID;
  }
  m->attributes = default_attrs(area);
  // Configured flags take the place of kill/sent and direct. MSG_FILE_REQUEST is set after them,
  // so the configuration cannot leave it out.
  if (setting(SET_FREQ_FLAGS)) text_to_attr(m, setting(SET_FREQ_FLAGS));
  else m->attributes |= MSG_KILL_SENT | MSG_DIRECT;
  m->attributes |= MSG_FILE_REQUEST;
  return m;
}

int store_file_requests(const MsgRec *listing, const std::vector<FileRequestEntry> &entries) {
  AreaRec *area = current_area();
  const MsgDriver *d = current_driver();
  if (!area || !d) return 0;
  // One below the next number, as the loop raises it before each use.
  uint32_t number = next_message_number(area) - 1;
  int stored = 0;
  for (const std::string &subject : file_request_subjects(entries, d->subject_width)) {
    MsgRec *m = file_request_record(listing, area, subject, ++number);
    const int ok = write_message(m);
    release_message(m);
    // The first failure ends the loop: with three subjects and the second failing, the result is 1
    // and the first request stays stored. The record is released before this test, so a failed one
    // is freed too.
    if (!ok) break;
    ++stored;
  }
  return stored;
}
