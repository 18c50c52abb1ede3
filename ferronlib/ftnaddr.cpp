// The FTN address parser: a partial parse of zone:net/node.point@domain into an
// FtnAddr whose untouched fields keep the caller's defaults.
#include "ferronlib/ftnaddr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ferronlib/fassert.h"

namespace {

constexpr int32_t kNumberError = 2147483647;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isAsciiAlnum(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// One address number: the exact "-1" or a run of decimal digits. A "-1" that runs on
// into more digits ("-12") is no number at all rather than -1 followed by garbage.
// Returns false with *end untouched when the text holds no number here.
bool readNumber(const char *p, int32_t *value, const char **end) {
  if (*p == '-') {
    if (p[1] != '1' || isDigit(p[2])) return false;
    *value = -1;
    *end = p + 2;
    return true;
  }
  if (!isDigit(*p)) return false;
  int64_t v = 0;
  while (isDigit(*p)) {
    v = v * 10 + (*p - '0');
    if (v >= kNumberError) return false;
    ++p;
  }
  *value = static_cast<int32_t>(v);
  *end = p;
  return true;
}

bool zoneOrNetInRange(int32_t v) { return v >= 1 && v <= 32767; }
bool nodeOrPointInRange(int32_t v) { return v >= -1 && v <= 32767; }

// The state of one parse: the cursor, the parts found so far, the record filled.
struct Parse {
  const char *p;
  int found;
  FtnAddr *addr;
};

enum class Field { zone, net, node, point };

// Stores the number v that ends at after into one field; false when out of range.
bool storeNumber(Parse &ps, Field field, int32_t v, const char *after) {
  switch (field) {
    case Field::zone:
      if (!zoneOrNetInRange(v)) return false;
      ps.addr->zone = static_cast<int16_t>(v);
      ps.found |= FTNADDR_ZONE;
      break;
    case Field::net:
      if (!zoneOrNetInRange(v)) return false;
      ps.addr->net = static_cast<int16_t>(v);
      ps.found |= FTNADDR_NET;
      break;
    case Field::node:
      if (!nodeOrPointInRange(v)) return false;
      ps.addr->node = static_cast<int16_t>(v);
      ps.found |= FTNADDR_NODE;
      break;
    case Field::point:
      if (!nodeOrPointInRange(v)) return false;
      ps.addr->point = static_cast<int16_t>(v);
      ps.found |= FTNADDR_POINT;
      break;
  }
  ps.p = after;
  return true;
}

// Reads the number at the cursor into one field; false on a missing or out-of-range number.
bool takeNumber(Parse &ps, Field field) {
  int32_t v;
  const char *after;
  return readNumber(ps.p, &v, &after) && storeNumber(ps, field, v, after);
}

// The cursor stands on the "@"; the address always ends after the domain.
void takeDomain(Parse &ps) {
  ++ps.p;
  size_t n = 0;
  while (n < sizeof ps.addr->domain - 1 && isAsciiAlnum(ps.p[n])) {
    ps.addr->domain[n] = ps.p[n];
    ++n;
  }
  ps.addr->domain[n] = '\0';
  ps.p += n;
  ps.found |= FTNADDR_DOMAIN;
}

// The steps after each part: each returns false on a malformed address.
bool afterPoint(Parse &ps) {
  if (*ps.p == '@') takeDomain(ps);
  return true;
}

bool afterNode(Parse &ps) {
  if (*ps.p == '.') {
    ++ps.p;
    return takeNumber(ps, Field::point) && afterPoint(ps);
  }
  if (*ps.p == '@') takeDomain(ps);
  return true;
}

bool afterNet(Parse &ps) {
  switch (*ps.p) {
    case '/':
      ++ps.p;
      return takeNumber(ps, Field::node) && afterNode(ps);
    case '@':
      takeDomain(ps);
      return true;
    case '.':
      return false;
    default:
      return true;
  }
}

// The first number's role is decided by the character right after it.
bool leadingNumber(Parse &ps) {
  int32_t v;
  const char *after;
  if (!readNumber(ps.p, &v, &after)) return false;
  // The number just read is the first part.
  switch (*after) {
    case ':':
      if (!storeNumber(ps, Field::zone, v, after)) return false;
      ++ps.p;
      return takeNumber(ps, Field::net) && afterNet(ps);
    case '/':
      if (!storeNumber(ps, Field::net, v, after)) return false;
      ++ps.p;
      return takeNumber(ps, Field::node) && afterNode(ps);
    case '.':
    case '@':
    case '\0':
    case ' ':
    case '\t':
    case '\r':
    case '\n':
      return storeNumber(ps, Field::node, v, after) && afterNode(ps);
    default:
      return false;
  }
}

bool parseAddress(Parse &ps) {
  char c = *ps.p;
  if (isDigit(c) || c == '-') return leadingNumber(ps);
  switch (c) {
    case ':':
      ++ps.p;
      return takeNumber(ps, Field::net) && afterNet(ps);
    case '/':
      ++ps.p;
      return takeNumber(ps, Field::node) && afterNode(ps);
    case '.':
      ++ps.p;
      return takeNumber(ps, Field::point) && afterPoint(ps);
    case '@':
      takeDomain(ps);
      return true;
    default:
      return true;  // nothing parsed
  }
}

}  // namespace

int parseFtnAddrZ(const char *str, FtnAddr *netAddr, int required, const char **end) {
  FERRON_ASSERT(str);
  FERRON_ASSERT(netAddr);

  const FtnAddr saved = *netAddr;
  Parse ps{str, 0, netAddr};
  while (*ps.p == ' ' || *ps.p == '\t') ++ps.p;

  if (!parseAddress(ps) || (required & ~ps.found) != 0) {
    *netAddr = saved;
    if (end) *end = str;
    return ps.found | FTNADDR_ERROR;
  }
  if (end) *end = ps.p;
  return ps.found;
}

int parseFtnAddr(const char *str, FtnAddr *netAddr, size_t length, int required, const char **end) {
  FERRON_ASSERT(str);
  FERRON_ASSERT(netAddr);

  // The parse stops at a NUL anyway; never read past one even when length says more.
  // An address text is short: the terminated copy lives on the stack unless the text
  // is not.
  size_t n = strnlen(str, length);
  char local[128];
  char *copy = n < sizeof local ? local : static_cast<char *>(std::malloc(n + 1));
  if (!copy) {
    if (end) *end = str;
    return FTNADDR_ERROR;
  }
  std::memcpy(copy, str, n);
  copy[n] = '\0';

  const char *copyEnd = copy;
  int result = parseFtnAddrZ(copy, netAddr, required, &copyEnd);
  if (end) *end = str + (copyEnd - copy);
  if (copy != local) std::free(copy);
  return result;
}

int read_ftn_long(const char *str, const char **end) {
  FERRON_ASSERT(str != NULL);
  FERRON_ASSERT(end != NULL);

  if (str[0] == '-') {
    if (str[1] == '1' && !isDigit(str[2])) {
      *end = str + 2;
      return -1;
    }
    *end = str;
    return kNumberError;
  }
  if (!isDigit(str[0])) {
    *end = str;
    return 0;
  }
  const char *p = str;
  int64_t v = 0;
  while (isDigit(*p)) {
    v = v * 10 + (*p - '0');
    if (v > kNumberError) {
      *end = str;
      return kNumberError;
    }
    ++p;
  }
  *end = p;
  return static_cast<int32_t>(v);
}
