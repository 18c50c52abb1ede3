// The user list: a sorted text file of fixed-length lines "Last, First   address",
// searched by halving, and the choice among all the users of one name.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korvo/core/addrtext.h"
#include "korvo/msg/nlfile.h"
#include "korvo/msg/nodelist.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/core/console.h"
#include "korvo/core/strutil.h"

namespace {

bool no_progress_window(int, int, const char *, const char *, int, int) { return false; }
void no_close() {}
bool no_esc() { return false; }
int no_pick(int, int, int, int, char **, int, int, const char *) { return -1; }

// The first equal line is found by halving; the first of several equal lines is then
// reached by steps of this many lines back before reading forward.
constexpr long STEP_BACK = 10;

// The list's lines all have the first line's length. It is measured in bytes up to and
// including the first LF, so that lists with CR LF and with LF line ends both work.
class UserList {
 public:
  bool open(const char *path) {
    file_ = open_read_file(resolve_case(path).c_str());
    if (!file_ || fseeko(file_.get(), 0, SEEK_END) != 0) return false;
    const off_t size = ftello(file_.get());
    std::rewind(file_.get());
    int c;
    while ((c = std::fgetc(file_.get())) != EOF) {
      ++length_;
      if (c == '\n') break;
    }
    if (length_ == 0 || size <= 0) return false;
    count_ = static_cast<long>(size / length_);
    return count_ > 0;
  }
  long count() const { return count_; }
  bool read(long index, std::string &record) {
    if (index < 0 || index >= count_) return false;
    if (fseeko(file_.get(), static_cast<off_t>(index) * length_, SEEK_SET) != 0) return false;
    return read_next(record);
  }
  // The record after the last one read, without a seek.
  bool read_next(std::string &record) {
    record.resize(static_cast<size_t>(length_));
    return std::fread(record.data(), 1, record.size(), file_.get()) == record.size();
  }

 private:
  NlFile file_;
  long length_ = 0;
  long count_ = 0;
};

// The order of record against the lower-case key over the key's length: a record that
// ends first sorts before it.
int compare_record(const std::string &record, const std::string &key) {
  for (size_t i = 0; i < key.size(); ++i) {
    if (i >= record.size()) return -1;
    const unsigned char a = ci_lower(static_cast<unsigned char>(record[i]));
    const unsigned char b = static_cast<unsigned char>(key[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

long find_any(UserList &list, const std::string &key) {
  long lo = 0, hi = list.count() - 1;
  std::string record;
  while (lo <= hi) {
    const long mid = lo + (hi - lo) / 2;
    if (!list.read(mid, record)) return -1;
    const int c = compare_record(record, key);
    if (c == 0) return mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

// A line for the pick list: its line end removed, the first letter of each word capital.
std::string shown_line(std::string record) {
  while (!record.empty() && (record.back() == '\n' || record.back() == '\r')) record.pop_back();
  record.resize(std::strlen(record.c_str()));
  bool word_start = true;
  for (char &c : record) {
    if (word_start) c = static_cast<char>(ci_upper(static_cast<unsigned char>(c)));
    word_start = c == ' ' || c == '\t';
  }
  return record;
}

enum class Scan { Done, Cancelled };

// Every line equal to the key around the one found, at most USER_LIST_MATCH_MAX of them.
Scan collect_matches(UserList &list, long found, const std::string &key, std::vector<std::string> &lines) {
  std::string record;
  long first = found;
  while (first > 0) {
    const long back = std::max(first - STEP_BACK, 0L);
    if (lookup_screen.esc_pressed()) return Scan::Cancelled;
    if (!list.read(back, record) || compare_record(record, key) != 0) {
      first = back;
      break;
    }
    first = back;
  }
  if (!list.read(first, record)) return Scan::Done;
  while (compare_record(record, key) != 0) {
    if (lookup_screen.esc_pressed()) return Scan::Cancelled;
    if (!list.read_next(record)) return Scan::Done;
  }
  do {
    lines.push_back(shown_line(record));
    if (lookup_screen.esc_pressed()) return Scan::Cancelled;
  } while (lines.size() < static_cast<size_t>(USER_LIST_MATCH_MAX) && list.read_next(record) &&
           compare_record(record, key) == 0);
  return Scan::Done;
}

int choose_line(std::vector<std::string> &lines) {
  std::vector<char *> pointers;
  for (std::string &line : lines) pointers.push_back(line.data());
  pointers.push_back(nullptr);
  const int rows = console_info.rows ? console_info.rows : 25;
  const int last = std::max(7, std::min(7 + static_cast<int>(lines.size()) - 1, rows - 4));
  return lookup_screen.pick_list(8, 7, 69, last, pointers.data(), 0, 0, " Nodelist Lookup ");
}

std::string trimmed(const std::string &text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::string();
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// "Last, First   address": the address into result, "First Last" into name.
void take_line(const std::string &chosen, AddrRec *result, char *name, size_t name_size) {
  const std::string line = trimmed(chosen);
  const size_t blank = line.find_last_of(" \t");
  const std::string address = blank == std::string::npos ? line : line.substr(blank + 1);
  std::free(result->domain);
  *result = text_to_addr(address.c_str());
  std::string person = blank == std::string::npos ? std::string() : trimmed(line.substr(0, blank));
  if (person.empty() || !name_size) return;
  const size_t comma = person.find(',');
  if (comma != std::string::npos) {
    const std::string last = trimmed(person.substr(0, comma)), first = trimmed(person.substr(comma + 1));
    person = first.empty() ? last : first + " " + last;
  }
  std::snprintf(name, name_size, "%s", person.c_str());
}

}  // namespace

const LookupScreen headless_lookup_screen = {no_progress_window, no_close, no_esc, no_pick};
LookupScreen lookup_screen = headless_lookup_screen;

int nodelist_lookup(AddrRec *result, char *name, size_t name_size, const char *user_list) {
  if (const AreaRec *area = current_area()) {
    copy_addr(result, &area->address);
  } else {
    std::free(result->domain);
    *result = AddrRec{};
  }
  auto unset = [result]() {
    result->flags |= ADDR_UNSET;
    return 0;
  };
  UserList list;
  if (!name || !user_list || !list.open(user_list)) return unset();

  const size_t key_size = std::strlen(name) + 2;
  std::vector<char> key_text(key_size);
  last_comma_first(key_text.data(), key_size, name);
  std::string key = key_text.data();
  for (char &c : key) c = static_cast<char>(ci_lower(static_cast<unsigned char>(c)));

  const long found = find_any(list, key);
  if (found < 0) return unset();
  if (!lookup_screen.progress_open(50, 6, " Scanning Fido User List ", "Press Esc to stop", 1, 1)) return unset();
  std::vector<std::string> lines;
  const Scan scan = collect_matches(list, found, key, lines);
  lookup_screen.progress_close();
  if (scan == Scan::Cancelled || lines.empty()) return unset();

  const int chosen = choose_line(lines);
  if (chosen < 0 || chosen >= static_cast<int>(lines.size())) return unset();
  take_line(lines[static_cast<size_t>(chosen)], result, name, name_size);
  return 1;
}
