// The wildcard matcher behind area, address, group and file masks. The pattern
// is cut into one-character elements first; "*" is then matched by letting the
// latest star take one more character on each mismatch, which gives the same
// answers as trying every split, in time bounded by string times pattern length.
#include "ferronlib/patmat.h"

#include <cstring>
#include <vector>

#include "ferronlib/log.h"

namespace {

enum class Kind : unsigned char {
  AnyChar,  // "?"
  Digit,    // "#"
  Star,     // "*"
  Set,      // "[...]" or "[!...]" with a closing bracket
  Exact,    // "\c": compared without case folding
  Plain,    // any other character, folded under ignoreCase
};

struct Element {
  Kind kind;
  char ch;          // Exact, Plain
  bool negated;     // Set
  bool ordinary;    // Plain that the "*" skip may search for ("[" is not one)
  const char *members;  // Set: first member
  const char *close;    // Set: its closing "]"
};

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Skips one set member (a character, or "\" and the character it makes plain);
// null when the pattern ends inside it.
const char *skipMember(const char *p) {
  if (*p == '\\') return p[1] ? p + 2 : nullptr;
  return p + 1;
}

signed char memberValue(const char *p) {
  return static_cast<signed char>(*p == '\\' ? p[1] : *p);
}

// True when a "-" at p joins the member before it with the one after it; a "-"
// just before the closing bracket is a member of its own.
bool joinsRange(const char *p) { return *p == '-' && p[1] != ']' && p[1] != '\0'; }

// The closing bracket of a set whose members start at p, or null when none
// follows; the first member never closes the set, even when it is "]".
const char *findSetClose(const char *p) {
  for (bool first = true;; first = false) {
    if (*p == '\0') return nullptr;
    if (*p == ']' && !first) return p;
    if (!(p = skipMember(p))) return nullptr;
    if (joinsRange(p) && !(p = skipMember(p + 1))) return nullptr;
  }
}

// Members and ranges compare by signed byte value and never fold case.
bool setHolds(const Element &e, char c) {
  const signed char v = static_cast<signed char>(c);
  bool hit = false;
  for (const char *p = e.members; p < e.close && !hit;) {
    const signed char lo = memberValue(p);
    p = skipMember(p);
    if (joinsRange(p)) {
      const signed char hi = memberValue(p + 1);
      p = skipMember(p + 1);
      hit = lo <= v && v <= hi;
    } else {
      hit = v == lo;
    }
  }
  return hit != e.negated;
}

// Fills out (room for one element per pattern character) and returns the count.
size_t compile(const char *pattern, Element *out) {
  size_t count = 0;
  for (const char *p = pattern; *p;) {
    Element e{Kind::Plain, *p, false, true, nullptr, nullptr};
    switch (*p) {
      case '?': e.kind = Kind::AnyChar; ++p; break;
      case '#': e.kind = Kind::Digit; ++p; break;
      case '*': e.kind = Kind::Star; ++p; break;
      case '\\':
        // A backslash that ends the pattern has nothing to escape and stands
        // for itself rather than for the string's end.
        e.kind = Kind::Exact;
        e.ch = p[1] ? p[1] : '\\';
        p += p[1] ? 2 : 1;
        break;
      case '[': {
        const char *members = p + 1;
        const bool negated = *members == '!';
        if (negated) ++members;
        if (const char *close = findSetClose(members)) {
          e.kind = Kind::Set;
          e.negated = negated;
          e.members = members;
          e.close = close;
          p = close + 1;
        } else {
          e.ordinary = false;  // an unclosed "[" is itself, but not a skip target
          ++p;
        }
        break;
      }
      default: ++p; break;
    }
    out[count++] = e;
  }
  return count;
}

bool sameChar(char a, char b, int ignoreCase) {
  return ignoreCase ? upperAscii(a) == upperAscii(b) : a == b;
}

// c is a character of the string, never its end: no element matches the end.
bool elementMatches(const Element &e, char c, int ignoreCase) {
  switch (e.kind) {
    case Kind::AnyChar: return true;
    case Kind::Digit: return c >= '0' && c <= '9';
    case Kind::Set: return setHolds(e, c);
    case Kind::Exact: return c == e.ch;
    case Kind::Plain: return sameChar(c, e.ch, ignoreCase);
    case Kind::Star: break;
  }
  return false;
}

}  // namespace

int xpatmat(const char *string, const char *pattern, int ignoreCase) {
  if (!string) {
    logWrite('A', "xpatmat(): The string is NULL");
    return 0;
  }
  if (!pattern) {
    logWrite('A', "xpatmat(): The pattern is NULL");
    return 0;
  }
  // Masks are short: their elements live on the stack unless one is not.
  const size_t length = std::strlen(pattern);
  Element local[64];
  std::vector<Element> heap;
  Element *elems = local;
  if (length > sizeof local / sizeof local[0]) {
    heap.resize(length);
    elems = heap.data();
  }
  const size_t count = compile(pattern, elems);
  constexpr size_t kNoStar = static_cast<size_t>(-1);

  // Where the rest after a star may start: when it begins with an ordinary
  // character, the first place holding that character, else null; otherwise s.
  auto candidate = [&](size_t restStart, const char *s) -> const char * {
    const Element &next = elems[restStart];
    if (next.kind != Kind::Plain || !next.ordinary) return s;
    while (*s && !sameChar(*s, next.ch, ignoreCase)) ++s;
    return *s ? s : nullptr;
  };

  size_t pi = 0;
  const char *s = string;
  size_t restStart = kNoStar;  // element after the latest star
  const char *restString = nullptr;  // where that rest is being tried
  for (;;) {
    if (pi < count && elems[pi].kind == Kind::Star) {
      while (pi < count && elems[pi].kind == Kind::Star) ++pi;
      if (pi == count) return 1;  // a final star takes whatever is left
      if (!(s = candidate(pi, s))) return 0;
      restStart = pi;
      restString = s;
      continue;
    }
    if (pi == count) {
      if (*s == '\0') return 1;
    } else if (*s != '\0' && elementMatches(elems[pi], *s, ignoreCase)) {
      ++pi;
      ++s;
      continue;
    }
    // Mismatch: the latest star takes one more character. Earlier stars never
    // need to: every element other than a star matches exactly one character.
    if (restStart == kNoStar || *restString == '\0') return 0;
    if (!(restString = candidate(restStart, restString + 1))) return 0;
    s = restString;
    pi = restStart;
  }
}
