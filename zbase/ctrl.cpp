// Control information: kludge lines moved between a message text and the
// 0x01-separated string the library keeps apart, single fields picked out of it, the
// address kludges applied to a header, and the recipient-name hash.
#include <cstdlib>
#include <cstring>
#include <string>

#include "zbase/zbase.h"

namespace {

// The terminator counts as a line end, so a last line without a CR stops the scan as well.
bool isLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// An AREA: line counts as a kludge although it has no 0x01 in front.
bool isKludgeLine(const char *p) { return *p == '\x01' || std::strncmp(p, "AREA:", 5) == 0; }

// Moves past one line end: CR, LF, or the pairs CR LF and LF CR.
const char *skipLineEnd(const char *p) {
  // Looking at p[1] stays inside the string, since *p is not the terminator here; at the
  // terminator p comes back unchanged, so a caller cannot step past it.
  if (*p == '\r') return p[1] == '\n' ? p + 2 : p + 1;
  if (*p == '\n') return p[1] == '\r' ? p + 2 : p + 1;
  return p;
}

// The source needs no terminator at n; the copy gets one. It comes from malloc, so the receiver
// releases it with free.
char *dupBytes(const char *text, size_t n) {
  auto *copy = static_cast<char *>(std::malloc(n + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

// The field (after its 0x01) that begins with name, or NULL.
const char *findField(const char *ctrl, const char *name) {
  // This is a case-sensitive prefix match, so callers include the blank or colon that ends a name.
  // Anything before the first 0x01 is ignored.
  size_t n = std::strlen(name);
  for (const char *p = std::strchr(ctrl, '\x01'); p; p = std::strchr(p + 1, '\x01'))
    if (std::strncmp(p + 1, name, n) == 0) return p + 1;
  return nullptr;
}

size_t fieldLength(const char *field) { return std::strcspn(field, "\x01\r"); }

}  // namespace

// Serves as both measuring and writing pass: with out NULL it returns just the bytes needed. The
// size starts at 2 for the leading 0x01 and the terminator. For "\x01PID: x\rHi" it is 2 + 6 + 1 =
// 9, and textStart points at "Hi".
size_t ScanKludgeLines(const char *text, char *out, const char **textStart) {
  size_t size = 2;
  char *o = out;
  if (o) *o++ = '\x01';
  const char *p = text;
  while (*p == '\r' || *p == '\n') ++p;
  // Moves on to just after the line end of the last kludge. Blank lines between kludges are thus
  // swallowed, while those after the last one, or at the top of a text without kludges, stay in
  // the text.
  const char *start = text;
  bool sawKludge = false;
  while (isKludgeLine(p)) {
    sawKludge = true;
    // The 0x01 of the line is left out because the separator is already written; an AREA: line
    // gains one the same way.
    const char *from = *p == '\x01' ? p + 1 : p;
    const char *end = from;
    while (!isLineEnd(*end)) ++end;
    size_t len = static_cast<size_t>(end - from);
    size += len + 1;
    if (o) {
      std::memcpy(o, from, len);
      o += len;
      *o++ = '\x01';
    }
    p = skipLineEnd(end);
    start = p;
    while (*p == '\r' || *p == '\n') ++p;
  }
  if (!sawKludge) start = text;
  if (o) {
    *o = '\0';
    // Each field is followed by a separator, so the last one is surplus. Without any kludge this
    // removes the leading 0x01 too and leaves an empty string.
    if (o > out && o[-1] == '\x01') o[-1] = '\0';
  }
  if (textStart) *textStart = start;
  return size;
}

// Measures first, then writes into a block that the caller frees. On entry *length is the length
// of the whole text, on return what remains after the kludges: 100 with 30 used gives 70. It stops
// at 0, because the scan goes by the terminator and not by *length.
char *KludgesToCtrl(const char *text, const char **textStart, size_t *length) {
  size_t size = ScanKludgeLines(text, nullptr, nullptr);
  auto *ctrl = static_cast<char *>(std::malloc(size + 20));
  if (!ctrl) return nullptr;
  const char *start = text;
  ScanKludgeLines(text, ctrl, &start);
  if (textStart) *textStart = start;
  if (length) {
    size_t used = static_cast<size_t>(start - text);
    *length = *length > used ? *length - used : 0;
  }
  return ctrl;
}

// The copy holds the name as well as the value and is released with free. NULL means a missing
// field, a null argument or no memory.
char *CtrlGetField(const char *ctrl, const char *name) {
  if (!ctrl || !name) return nullptr;
  const char *field = findField(ctrl, name);
  if (!field) return nullptr;
  return dupBytes(field, fieldLength(field));
}

void CtrlApplyAddrKludges(const char *ctrl, FtnAddr *orig, FtnAddr *dest) {
  if (!ctrl || !orig || !dest) return;
  if (const char *field = findField(ctrl, "INTL ")) {
    // The field is copied out so that parsing ends with it and cannot run on into the next one.
    std::string line(field + 5, fieldLength(field + 5));
    FtnAddr newDest = *dest, newOrig = *orig;
    const char *end = nullptr;
    int r1 = parseFtnAddrZ(line.c_str(), &newDest, FTNADDR_ZONE | FTNADDR_NET | FTNADDR_NODE, &end);
    // The line gives the destination first and the origin after a blank. Without that blank r2
    // keeps its error value and the line is not applied.
    const char *blank = std::strchr(end ? end : line.c_str(), ' ');
    int r2 = FTNADDR_ERROR;
    if (!(r1 & FTNADDR_ERROR) && blank)
      r2 = parseFtnAddrZ(blank + 1, &newOrig, FTNADDR_ZONE | FTNADDR_NET | FTNADDR_NODE, nullptr);
    // One INTL line states both zones: take it whole or not at all, and only when it
    // names the nets and nodes the header already has.
    if (!(r1 & FTNADDR_ERROR) && !(r2 & FTNADDR_ERROR) && newDest.net == dest->net && newDest.node == dest->node &&
        newOrig.net == orig->net && newOrig.node == orig->node) {
      *dest = newDest;
      *orig = newOrig;
    }
  }
  // Points are taken even where the INTL line was absent or refused; atoi stops at the 0x01 that
  // begins the next field.
  if (const char *field = findField(ctrl, "FMPT ")) orig->point = static_cast<int16_t>(std::atoi(field + 5));
  if (const char *field = findField(ctrl, "TOPT ")) dest->point = static_cast<int16_t>(std::atoi(field + 5));
}

// The way back from KludgesToCtrl: "\x01PID: x\x01AREA:Y" becomes "\x01PID: x\rAREA:Y\r". A null
// string, or one that does not begin with 0x01, gives an empty text. The caller frees the result.
char *CtrlToKludgeText(const char *ctrl) {
  std::string out;
  if (ctrl && ctrl[0] == '\x01') {
    const char *p = ctrl;
    while (*p == '\x01') {
      const char *field = p + 1;
      size_t len = std::strcspn(field, "\x01");
      if (std::strncmp(field, "AREA:", 5) != 0) out += '\x01';
      out.append(field, len);
      out += '\r';
      p = field + len;
    }
  }
  return dupBytes(out.data(), out.size());
}

// Works in place, which is possible because w is never ahead of r. All fields beginning with name
// go, not just the first.
void CtrlDeleteField(char *ctrl, const char *name) {
  if (!ctrl || !name) return;
  size_t n = std::strlen(name);
  char *w = ctrl;
  const char *r = ctrl;
  while (*r) {
    if (*r == '\x01' && std::strncmp(r + 1, name, n) == 0) {
      // Stops on the next 0x01 or the terminator, so a matching field right behind this one is
      // tested too.
      r += 1 + std::strcspn(r + 1, "\x01");
      continue;
    }
    *w++ = *r++;
  }
  *w = '\0';
}

int CtrlFieldCount(const char *ctrl) {
  int count = 0;
  if (ctrl)
    for (const char *p = ctrl; *p; ++p)
      if (*p == '\x01') ++count;
  return count;
}

// Changes the string itself and returns the same pointer; bytes from 128 up are kept, as they are
// compared unsigned.
char *BlankCtrlChars(char *str) {
  if (!str) return nullptr;
  for (char *p = str; *p; ++p)
    if (static_cast<unsigned char>(*p) < 32) *p = ' ';
  return str;
}

// Shifts by four bits per character and folds the top four bits back in at the bottom. Only A to Z
// are lowered, so names differing in ASCII case hash alike: "Ab" gives 97 * 16 + 98 = 1650.
uint32_t MsgNameHash(const char *name) {
  uint32_t h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p) {
    unsigned c = *p;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    h = (h << 4) + c;
    uint32_t g = h & 0xF0000000u;
    if (g) h |= g >> 24;
  }
  return h & 0x7FFFFFFFu;
}
