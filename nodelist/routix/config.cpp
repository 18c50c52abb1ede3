// routix configuration: the six readings of the configuration file with its keyword table,
// relative addresses, route statements, route files and trust files.
#include "nodelist/routix/routix.h"

#include <cstring>

namespace routix {

namespace {

// Turns the configuration text into the tables of a Routix and drives the run. readConfigText
// reads the same text once per pass, and readPass runs only the keywords whose row carries that
// pass, so own addresses are known before links, links before route files, and these before trust
// files and default routes, in whatever order the lines stand. Addresses are read relative to
// r.prev, which route statements and trust lines first reset to the main address. Both kinds of
// line end in rerouteVia calls on the route table. runRoutix then has the table adjusted, written
// and committed.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// True when text begins with word, ASCII letters folded.
bool startsNoCase(const char *text, const char *word) {
  // Only the length of word is compared, so "yesterday" matches "yes". A text that is too short
  // fails at its NUL.
  for (; *word; ++text, ++word)
    if (lower(*text) != lower(*word)) return false;
  return true;
}

bool equalNoCase(std::string_view a, const char *b) {
  size_t n = std::strlen(b);
  // Lengths must agree, so "Links" is not taken for "Link".
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

const char *skipBlanks(const char *p) {
  while (isBlank(*p)) ++p;
  return p;
}

// Inside a statement a lone CR ends the line, so only blanks and tabs are skipped there.
const char *skipTabs(const char *p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// Route statements and trust lines end at a line end, ";" or the end of the text.
bool atStatementEnd(const char *p) { return *p == 0 || *p == '\n' || *p == '\r' || *p == ';'; }

// Ends at white space only: a name cannot contain a blank, and a ";" attached to it stays part of
// it.
std::string firstWord(const char *p) {
  const char *e = p;
  while (*e && !isSpace(*e)) ++e;
  return std::string(p, e);
}

Addr mainAddr(const Routix &r) { return r.own.empty() ? Addr{} : r.own[0]; }

void errorAt(Routix &r, const char *text) {
  message(r, "%s %d: %s\n", r.configName.c_str(), r.lineNo, text);
}

// Reports a full table once per line that ran into it.
int tableFullError(Routix &r) {
  errorAt(r, "Route table is full.");
  // 0 is the handlers' failure value, so a caller can return this call directly.
  return 0;
}

int handleAddress(Routix &r, const char *arg, void *) {
  const char *p = arg;
  Addr a;
  // r.prev is left at this address, so the next Address line may be shortened: after 2:5020/10,
  // "20" means 2:5020/20.
  parseRelativeAddr(r, p, a);
  if (r.own.size() >= r.maxOwn) {
    errorAt(r, "Too many addresses.");
    return 0;
  }
  // The order of the lines matters: the first address becomes the main address that mainAddr
  // returns.
  r.own.push_back(a);
  return 1;
}

int handleRouteType(Routix &r, const char *arg, void *) {
  static const struct {
    const char *name;
    int type;
  } names[] = {
      {"squish", RT_SQUISH}, {"itrack", RT_ITRACK},   {"tmail", RT_TMAIL},       {"bpack", RT_BPACK},
      {"imbink", RT_IMBINK}, {"xmail", RT_XMAIL},     {"ifmail", RT_IFMAIL},     {"bip", RT_BIP},
      {"unimail", RT_UNIMAIL}, {"qecho", RT_QECHO},   {"fidogate", RT_FIDOGATE}, {"ftrack", RT_FTRACK},
      {"ferron", RT_FERRON},
  };
  for (const auto &n : names) {
    // A prefix is enough, so text after the name does no harm.
    if (!startsNoCase(arg, n.name)) continue;
    r.routeType = n.type;
    // "tmailn" also begins with "tmail" and so lands in the same row; the variant is told apart
    // here.
    if (n.type == RT_TMAIL && startsNoCase(arg, "tmailn")) r.tmailVariant = true;
    return 1;
  }
  errorAt(r, "\nUnsupported route type.");
  return 0;
}

// var must point to an int, as it is cast back without a check. Only the beginning of the argument
// is compared.
int handleYesNo(Routix &r, const char *arg, void *var) {
  int *v = static_cast<int *>(var);
  if (startsNoCase(arg, "yes") || startsNoCase(arg, "on") || startsNoCase(arg, "1")) {
    *v = 1;
    return 1;
  }
  if (startsNoCase(arg, "no") || startsNoCase(arg, "off") || startsNoCase(arg, "0")) {
    *v = 0;
    return 1;
  }
  errorAt(r, "\nIllegal value of \"Minimized\".");
  return 0;
}

int handleQuotedMarker(Routix &r, const char *arg, void *var) {
  // An argument without an opening quote counts as success and leaves the marker as it was.
  if (*arg != '"') return 1;
  const char *close = std::strchr(arg + 1, '"');
  const char *nl = std::strchr(arg + 1, '\n');
  // The closing quote must come before the line feed; a quote on a later line does not close the
  // string.
  if (!close || (nl && nl < close)) {
    errorAt(r, "Illegal quoted string.");
    return 0;
  }
  *static_cast<std::string *>(var) = std::string(arg + 1, close);
  return 1;
}

int handleTempFile(Routix &r, const char *arg, void *) {
  r.tempFileName = firstWord(arg);
  return 1;
}

uint16_t readFlavourLetters(const char *p, uint16_t value) {
  for (; *p && *p != '\n' && *p != ';'; ++p) {
    switch (lower(*p)) {
      case 'a': value |= FL_NOARC; break;
      case 'c': value |= FL_CRASH; break;
      case 'd': value |= FL_DIRECT; break;
      case 'f': value |= FL_FILE; break;
      case 'h': value |= FL_HOLD; break;
      case 'n': value |= FL_NORMAL; break;
      default: break;
    }
  }
  // A file or no-archive letter alone does not say how to send, so normal is added: "f" gives file
  // and normal, "cf" gives crash and file.
  if (!(value & (FL_DIRECT | FL_CRASH | FL_HOLD))) value |= FL_NORMAL;
  return value;
}

int handleFlavourLetters(Routix &, const char *arg, void *var) {
  // The letters are added to the value already there, so a second DefaultFlavor line extends the
  // first and clears nothing.
  uint16_t *v = static_cast<uint16_t *>(var);
  *v = readFlavourLetters(arg, *v);
  return 1;
}

int handleLink(Routix &r, const char *arg, void *) {
  const char *p = arg;
  Addr a;
  parseRelativeAddr(r, p, a);
  RouteLink l;
  l.zone = a.zone;
  l.net = a.net;
  l.node = a.node;
  // p stands behind the address, so the rest of the line is read as letters. Starting from 0 keeps
  // the default flavour out of the link.
  l.flavour = readFlavourLetters(p, 0);
  if (appendLink(r, l) < 0) {
    errorAt(r, "Too many links.");
    return 0;
  }
  // A link needs an entry in the route table too. The search first avoids a second entry for an
  // address that already has one; a new entry starts with no via.
  if (findRoute(r, a) < 0 && appendRoute(r, a, VIA_NONE, 0) < 0) return tableFullError(r);
  return 1;
}

int handleRouteFile(Routix &r, const char *arg, void *) {
  std::string name = firstWord(arg), text;
  if (!readTextFile(r, name, text)) {
    errorAt(r, "Unable to open file.");
    return 0;
  }
  message(r, "\nScanning route file %s...", name.c_str());
  // r.lineNo is not advanced while the route file is read, so a full table is reported at the
  // configuration line that named the file.
  return handleRouteText(r, text);
}

int handleTrustFile(Routix &r, const char *arg, void *) {
  std::string name = firstWord(arg), text;
  if (!readTextFile(r, name, text)) {
    errorAt(r, "Unable to open file.");
    return 0;
  }
  message(r, "\nScanning route file %s...", name.c_str());
  return handleTrustText(r, text);
}

int handleDefaultRoute(Routix &r, const char *arg, void *) {
  // The argument is a complete route statement. As its row has the last pass, it acts on the table
  // that links, route files and trust files have built.
  if (!parseRouteStatement(r, arg)) return tableFullError(r);
  return 1;
}

// Trunkway shares pass 3 with RouteFile, so these two act in the order in which they stand in the
// configuration.
int handleTrunkwayRow(Routix &r, const char *arg, void *) { return handleTrunkway(r, arg); }
int handleWriteToRow(Routix &r, const char *arg, void *) { return handleWriteTo(r, arg); }

// variable is a function, not a pointer, because the table is shared and the field's address
// depends on the Routix in hand.
struct RouteKeyword {
  const char *keyword;
  void *(*variable)(Routix &);  // what the handler fills, null when it knows its own
  int pass;
  int (*handler)(Routix &, const char *arg, void *variable);
};

void *minimizeVar(Routix &r) { return &r.minimize; }
void *killTransitVar(Routix &r) { return &r.killTransit; }
void *defaultFlavourVar(Routix &r) { return &r.defaultFlavour; }
void *routeBeginVar(Routix &r) { return &r.routeBegin; }
void *routeEndVar(Routix &r) { return &r.routeEnd; }

// The handler casts its variable back from void *, so a row must pair matching types: int for
// handleYesNo, uint16_t for handleFlavourLetters, std::string for handleQuotedMarker.
const RouteKeyword keywords[] = {
    {"Address", nullptr, 1, handleAddress},
    {"Trunkway", nullptr, 3, handleTrunkwayRow},
    {"RouteFile", nullptr, 3, handleRouteFile},
    {"TrustFile", nullptr, 4, handleTrustFile},
    {"RouteType", nullptr, 1, handleRouteType},
    {"WriteTo", nullptr, 2, handleWriteToRow},
    {"Minimize", minimizeVar, 1, handleYesNo},
    {"KillTransit", killTransitVar, 1, handleYesNo},
    {"DefaultFlavor", defaultFlavourVar, 2, handleFlavourLetters},
    {"DefaultRoute", nullptr, 5, handleDefaultRoute},
    {"Link", nullptr, 2, handleLink},
    {"RouteBegin", routeBeginVar, 1, handleQuotedMarker},
    {"RouteEnd", routeEndVar, 1, handleQuotedMarker},
    {"TempFile", nullptr, 1, handleTempFile},
};

// One reading of the configuration; false when a handler failed.
bool readPass(Routix &r, std::string_view text, int pass) {
  // A failed handler does not stop the reading, so the remaining errors of the same pass are
  // reported too.
  bool ok = true;
  LineCursor cur{text};
  std::string_view raw;
  r.lineNo = 0;
  while (cur.next(raw)) {
    ++r.lineNo;
    // The parsers below walk to a NUL, which a string_view does not promise, hence the copy.
    std::string line(raw);
    const char *p = skipBlanks(line.c_str());
    if (*p == 0 || *p == ';' || *p == '#') continue;
    const char *e = p;
    while (*e && !isSpace(*e)) ++e;
    std::string_view word(p, static_cast<size_t>(e - p));
    const char *arg = e;
    while (*arg == ' ' || *arg == '\t') ++arg;
    for (const RouteKeyword &k : keywords) {
      // A word that fits no row is passed over without a message. The pass test keeps a line from
      // being handled more than once in a full run.
      if (k.pass != pass || !equalNoCase(word, k.keyword)) continue;
      if (!k.handler(r, arg, k.variable ? k.variable(r) : nullptr)) ok = false;
    }
  }
  return ok;
}

}  // namespace

void parseRelativeAddr(Routix &r, const char *&p, Addr &a) {
  while (isBlank(*p)) ++p;
  if (startsNoCase(p, "world")) {
    // World is the wildcard in all three parts, but r.prev goes back to the main address, so that
    // a following short address gets a real zone and net.
    a = {-1, -1, -1};
    p += 5;
    r.prev = mainAddr(r);
    return;
  }
  const char *start = p;
  // Parts not given keep the previous address's values. With 2:5020/10 before it, "30/4" becomes
  // 2:30/4 and "All" becomes net 2:5020 with node -1.
  Addr x = r.prev;
  bool zoneGiven = false, netGiven = false;
  for (;;) {
    int v = 0;
    if (startsNoCase(p, "all")) {
      v = -1;
      p += 3;
    } else if (*p == '*') {
      v = -1;
      ++p;
    } else {
      // Capped so that an overlong number can never wrap into the wildcard.
      while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        if (v > 32767) v = 32767;
        ++p;
      }
    }
    // What a number means is known only from the character after it: ":" makes it the zone, "/"
    // the net, and anything else the node, which ends the address.
    if (*p == ':') {
      x.zone = static_cast<int16_t>(v);
      zoneGiven = true;
      ++p;
    } else if (*p == '/') {
      x.net = static_cast<int16_t>(v);
      netGiven = true;
      ++p;
    } else {
      x.node = static_cast<int16_t>(v);
      break;
    }
  }
  // "2:All" is the whole zone, not the previous net of zone 2.
  if (zoneGiven && !netGiven && x.node == -1) x.net = -1;
  while (*p && !(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  // Every address takes at least one character, so no caller can spin on one spot.
  if (p == start && *p) ++p;
  // Makes lists short: in "2:30/4 5 6" the last two are 2:30/5 and 2:30/6.
  r.prev = x;
  a = x;
}

// Returns 0 only when the table has no room; an empty line or a comment is a success. The first
// address is the one to route via, the rest are targets: "2:5020/1 2:30/All 5" sends net 2:30 and
// node 2:30/5 via 2:5020/1.
int parseRouteStatement(Routix &r, const char *line) {
  const char *p = skipBlanks(line);
  if (*p == 0 || *p == '\n' || *p == ';') return 1;
  r.prev = mainAddr(r);
  int via;
  if (*p == '>') {
    ++p;
    Addr first;
    parseRelativeAddr(r, p, first);
    if (isOwn(r, first)) {
      Addr second;
      parseRelativeAddr(r, p, second);
      // With one of our own addresses after ">", the second address is itself rerouted via the
      // main address, and the remaining targets then go via that second address.
      int m = findOrAppendHolder(r, mainAddr(r));
      if (m < 0 || !rerouteVia(r, m, second)) return 0;
      via = findOrAppendHolder(r, second);
    } else {
      via = findOrAppendHolder(r, first);
      if (r.killTransit) {
        Addr dropped;
        // With killTransit the next address is read but not routed. It still sets r.prev, so later
        // short addresses resolve as if it had been used. The end test keeps the parser from
        // taking a comment for an address.
        p = skipTabs(p);
        if (!atStatementEnd(p)) parseRelativeAddr(r, p, dropped);
      }
    }
  } else {
    Addr first;
    parseRelativeAddr(r, p, first);
    via = findOrAppendHolder(r, first);
  }
  // One test for the three ways of getting via above; a negative index must not reach rerouteVia.
  if (via < 0) return 0;
  for (;;) {
    p = skipTabs(p);
    if (atStatementEnd(p)) break;
    Addr t;
    parseRelativeAddr(r, p, t);
    if (!rerouteVia(r, via, t)) return 0;
  }
  return 1;
}

int handleRouteText(Routix &r, std::string_view text) {
  LineCursor cur{text};
  std::string_view raw;
  while (cur.next(raw)) {
    std::string line(raw);
    if (!parseRouteStatement(r, line.c_str())) return tableFullError(r);
  }
  return 1;
}

int handleTrustText(Routix &r, std::string_view text) {
  LineCursor cur{text};
  std::string_view raw;
  while (cur.next(raw)) {
    std::string line(raw);
    const char *p = skipBlanks(line.c_str());
    if (*p == 0 || *p == ';') continue;
    r.prev = mainAddr(r);
    Addr from;
    parseRelativeAddr(r, p, from);
    for (;;) {
      p = skipBlanks(p);
      if (atStatementEnd(p)) break;
      Addr to;
      parseRelativeAddr(r, p, to);
      // Only addresses that are links can take the traffic; others are skipped without a message.
      if (findLink(r, to) < 0) continue;
      int t = findOrAppendHolder(r, to);
      // The roles are the reverse of a route statement: the line's first address is the target,
      // and each later one is what it is routed via.
      if (t < 0 || !rerouteVia(r, t, from)) return tableFullError(r);
    }
  }
  return 1;
}

int readConfigText(Routix &r, std::string_view text) {
  for (int pass = 0; pass <= 5; ++pass) {
    // Success turns round here: the handlers return 1 for it, this function and its callers 0. No
    // row has pass 0, so that reading runs no handler.
    if (!readPass(r, text, pass)) return 1;
    if (pass != 1) continue;
    // Checked straight after pass 1, since the later passes resolve short addresses against the
    // main address.
    if (r.own.empty() || r.own[0].zone == 0 || r.own[0].net == 0) {
      message(r, "\nMissing or illegal main address.");
      return 1;
    }
    if (r.routeType == RT_NONE) {
      message(r, "\nMissing \"RouteType\" keyword.");
      return 1;
    }
    // 2 marks a keyword that was not given; this is only a message and does not stop the run.
    if (r.minimize == 2) message(r, "\nMissing \"Minimize\" keyword. YES Accepted.");
  }
  return 0;
}

int loadConfig(Routix &r, const std::string &configName) {
  r.configName = configName;
  std::string text;
  if (!readTextFile(r, configName, text)) {
    message(r, "\nUnable to open config file.");
    return 1;
  }
  message(r, "\nScanning config file... ");
  return readConfigText(r, text);
}

int runRoutix(Routix &r, const std::string &configName, time_t now) {
  if (int st = loadConfig(r, configName)) return st;
  message(r, "\nAdjusting routing...");
  // Must come before writeRouting, which puts out the table as this step leaves it.
  adjustRoutes(r);
  if (!r.haveDest) {
    message(r, "\nMissing \"WriteTo\" keyword.\n");
    return 1;
  }
  message(r, "\nWriting routing... ");
  writeRouting(r, now);
  if (commitDestination(r)) return 1;
  message(r, "\nDone - %d rules for %d links.\n", static_cast<int>(r.routes.size()),
          static_cast<int>(r.links.size()));
  return 0;
}

}  // namespace routix
