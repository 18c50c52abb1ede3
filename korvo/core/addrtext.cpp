// Conversion between the reader's addresses and text.
#include "korvo/core/addrtext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "korvo/core/xalloc.h"

namespace {

constexpr size_t PRINT_BUFFER = 80;
constexpr size_t INTERNET_TEXT_MAX = 60;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool ends_domain(char c) { return c == '\0' || is_space(c) || c == ')'; }

// Digits saturate at the largest 32-bit value instead of overflowing.
int32_t read_number(const char *&p) {
  // Clamping after each digit keeps the 64-bit product small however long the run is. Without a
  // digit the result is 0 and p does not move.
  int64_t value = 0;
  while (is_digit(*p)) {
    value = value * 10 + (*p - '0');
    if (value > INT32_MAX) value = INT32_MAX;
    p++;
  }
  return static_cast<int32_t>(value);
}

// Supplies the parts that a short address text may leave out. The point is not inherited, so a
// text with only net and node means point 0. The domain pointer is cleared because its text still
// belongs to the area or the primary address.
AddrRec start_value() {
  AddrRec start{};
  if (const AreaRec *area = current_area())
    start = area->address;
  else if (const AddrRec *primary = primary_address())
    start = *primary;
  start.point = 0;
  start.domain = nullptr;
  start.flags = static_cast<uint8_t>((start.flags & 0xF0) | ADDR_FTN);
  return start;
}

void trim_right(std::string &s) {
  while (!s.empty() && is_space(s.back())) s.pop_back();
}

const char *gateway_name() {
  const char *name = reader_settings ? reader_settings->word[SET_UUCP_NAME] : nullptr;
  if (!name || std::strcmp(name, "*") == 0) return "UUCP";
  return name;
}

void split_parts(const char *text, std::string &address, std::string &name) {
  address.clear();
  name.clear();
  if (!text) {
    name = gateway_name();
    return;
  }
  const std::string copy(text);
  // The last ( wins, and < is tried only without one. In x!y (Jo) the outside is the address and
  // the inside the name; in Jo <x!y> it is the other way round. Without a closing mark the inside
  // runs to the end of the text.
  size_t open = copy.rfind('(');
  const bool paren = open != std::string::npos;
  if (!paren) open = copy.rfind('<');
  if (open == std::string::npos) {
    address = copy;
    name = gateway_name();
  } else {
    size_t lead = 0;
    while (lead < open && is_space(copy[lead])) lead++;
    const std::string outer = copy.substr(lead, open - lead);
    const size_t close = copy.rfind(paren ? ')' : '>');
    const size_t inner_end = (close != std::string::npos && close > open) ? close : copy.size();
    const std::string inner = copy.substr(open + 1, inner_end - open - 1);
    address = paren ? outer : inner;
    name = paren ? inner : outer;
  }
  trim_right(address);
  size_t b = 0, e = name.size();
  while (b < e && (is_space(name[b]) || name[b] == '"')) b++;
  while (e > b && (is_space(name[e - 1]) || name[e - 1] == '"')) e--;
  name = name.substr(b, e - b);
}

// The last two components of a bang path behind "...".
std::string short_bang_path(const std::string &path) {
  const size_t last = path.rfind('!');
  if (last == std::string::npos) return path;
  // For a!b!c!d the result is ...!c!d, and for a!b it is ...a!b. With the only bang at position 0,
  // last - 1 would wrap round and the search would find that same bang again.
  const size_t before = last == 0 ? std::string::npos : path.rfind('!', last - 1);
  return "..." + (before == std::string::npos ? path : path.substr(before));
}

const char *print_addr(const AddrRec *a, char *buffer, bool brief) {
  // The unset mark is tested before the kind of address because text_to_addr can leave it together
  // with the FTN flag, as it does for a null text.
  if (!a || (a->flags & ADDR_UNSET) || !(a->flags & (ADDR_FTN | ADDR_INTERNET | ADDR_UUCP))) {
    std::snprintf(buffer, PRINT_BUFFER, "0:0/0");
  } else if (a->flags & ADDR_FTN) {
    int n = 0;
    if (a->zone != 0) n = std::snprintf(buffer, PRINT_BUFFER, "%d:", a->zone);
    n += std::snprintf(buffer + n, PRINT_BUFFER - n, "%d/%d", a->net, a->node);
    if (a->point != 0) n += std::snprintf(buffer + n, PRINT_BUFFER - n, ".%d", a->point);
    if (!brief && a->domain && *a->domain)
      std::snprintf(buffer + n, PRINT_BUFFER - n, "@%s", a->domain);
  } else {
    // Outside FTN the domain field holds the complete text, which may include a name. The long
    // form keeps only the address part of it, while the brief form skips that split.
    std::string text = a->domain ? a->domain : "";
    if (!brief) {
      std::string name;
      split_parts(a->domain ? a->domain : "", text, name);
    }
    if (a->flags & ADDR_INTERNET) {
      if (text.size() > INTERNET_TEXT_MAX) text.resize(INTERNET_TEXT_MAX);
    } else {
      text = short_bang_path(text);
    }
    std::snprintf(buffer, PRINT_BUFFER, "%s", text.c_str());
  }
  return buffer;
}

}  // namespace

AddrRec text_to_addr(const char *text) {
  AddrRec a = start_value();
  if (!text) {
    a.flags |= ADDR_UNSET;
    return a;
  }
  const char *p = text;
  while (is_space(*p)) p++;
  if (!is_digit(*p) && *p != '.') {
    a.flags = static_cast<uint8_t>((a.flags & ~ADDR_FTN) | ADDR_UNSET);
    return a;
  }
  bool point_next = false;
  if (*p == '.') {
    p++;
    point_next = true;
  }
  // The character after each number decides where it goes. For 2:5020/1.5@fidonet that gives zone
  // 2, net 5020 and node 1; the dot turns point_next on, so the 5 before @ becomes the point. A
  // lone 7 sets just the node and .7 just the point, with the rest from start_value.
  while (*p) {
    const int32_t n = read_number(p);
    const char c = *p;
    if (c == ':') {
      a.zone = n;
    } else if (c == '/') {
      a.net = n;
    } else if (c == '.') {
      a.node = n;
      point_next = true;
    } else if (c == '@' || c == '\0' || c == ')' || is_space(c)) {
      (point_next ? a.point : a.node) = n;
      if (c == '@') {
        const char *d = ++p;
        while (!ends_domain(*p)) p++;
        if (p > d) a.domain = checked_strdup(std::string(d, p).c_str());
      }
      break;
    }
    // Any other character is skipped, and so is the number before it.
    p++;
  }
  if (a.zone == 0)
    if (const AreaRec *area = current_area()) a.zone = area->address.zone;
  return a;
}

const char *addr_to_text(const AddrRec *address) {
  static char buffer[PRINT_BUFFER];
  return print_addr(address, buffer, false);
}

const char *addr_to_text_brief(const AddrRec *address) {
  static char buffer[PRINT_BUFFER];
  return print_addr(address, buffer, true);
}

void split_name_addr(const char *text, char **address, char **name) {
  std::string a, n;
  split_parts(text, a, n);
  if (address) *address = checked_strdup(a.c_str());
  if (name) *name = checked_strdup(n.c_str());
}

char *make_uucp_name(const char *text, const char *name) {
  if (!text) return checked_strdup("");
  std::string address, found;
  split_parts(text, address, found);
  const char *settings_name = reader_settings ? reader_settings->word[SET_UUCP_NAME] : nullptr;
  // A text without a name comes back from split_parts with the gateway name, which here stands for
  // no name. So x!y with the name Jo gives x!y (Jo), and with a null name just x!y.
  if (found == "UUCP" || (settings_name && found == settings_name)) found = name ? name : "";
  if (!found.empty()) address += " (" + found + ")";
  return checked_strdup(address.c_str());
}

char *copy_addr(AddrRec *destination, const AddrRec *source) {
  // Duplicated before the old text goes, so that copying an address onto itself works.
  char *domain = checked_strdup(source->domain);
  // The destination's domain must therefore be null or heap text of its own before the call, so a
  // fresh or plainly assigned record has to be cleared first.
  std::free(destination->domain);
  *destination = *source;
  destination->domain = domain;
  return domain;
}

namespace {

// The first part that differs decides: addresses with the same zone and net but different nodes
// score 2, whatever their points.
int aka_score(const AddrRec &a, const AddrRec &d) {
  if (a.zone != d.zone) return 0;
  if (a.net != d.net) return 1;
  if (a.node != d.node) return 2;
  if (a.point != d.point) return 3;
  return 4;
}

}  // namespace

int pick_best_aka(AddrRec *origin, const AddrRec *destination) {
  if (origin->flags & ADDR_BY_HAND) return 0;
  const int32_t count = reader_switches ? reader_switches->word[SW_ADDRESS_COUNT] : 0;
  int best = aka_score(*origin, *destination);
  int replaced = 0;
  for (int32_t i = 0; i < count && own_addresses; i++) {
    const AddrRec &own = own_addresses[i];
    if (own.zone != destination->zone) continue;
    const int score = aka_score(own, *destination);
    // Strictly greater, so on a tie the origin stays, and among the own addresses the earlier one
    // wins. For destination 2:5020/1.7 the own addresses 2:5020/1 and 2:5020/1.5 both score 3, and
    // the first is taken if the origin scores less.
    if (score > best) {
      copy_addr(origin, &own);
      best = score;
      replaced = 1;
    }
  }
  return replaced;
}
