// routix Trunkway: routes the nodes of one net or region of a nodelist through their hubs.
#include "nodelist/routix/routix.h"

#include <cstring>

#include "ferronlib/dospath.h"

namespace routix {

namespace {

// Turns one Trunkway statement into routes. handleTrunkway splits the argument, resolves a name
// pattern, reads the nodelist, checks mode and numbers, and hands the text to scanNodelist. The
// scan goes through the list once and remembers the last host or hub as the current via, so the
// order of the lines decides where a node goes. Both return 1 on success and 0 on failure; the
// scan itself prints no error, its caller does.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsNoCase(std::string_view text, const char *word) {
  size_t n = std::strlen(word);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (lower(text[i]) != lower(word[i])) return false;
  return true;
}

// The number field after a keyword: decimal digits, anything else ends it (so "-" gives 0).
int numberAt(std::string_view line, size_t offset) {
  int v = 0;
  for (size_t i = offset; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    v = v * 10 + (line[i] - '0');
    // Capping after each digit keeps the sum from overflowing on long digit runs and lets the
    // result fit an int16_t: "99999" gives 32767.
    if (v > 32767) v = 32767;
  }
  return v;
}

bool parseDecimal(const std::string &word, int &v) {
  // Five digits reach 99999 at most, so the sum cannot overflow. Unlike numberAt, a value such as
  // 32768 is refused and not capped.
  if (word.empty() || word.size() > 5) return false;
  v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return v <= 32767;
}

std::vector<std::string> words(const char *p) {
  std::vector<std::string> out;
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
    if (*p == 0 || *p == '\n') break;
    const char *s = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
    out.emplace_back(s, p);
  }
  return out;
}

void errorAt(Routix &r, const char *text) { message(r, "%s %d: %s\n", r.configName.c_str(), r.lineNo, text); }

}  // namespace

int scanNodelist(Routix &r, std::string_view text, char mode, int zone, int number) {
  static const char spinner[] = "-/|\\";
  const bool zoneMode = mode == 'Z';
  const unsigned every = zoneMode ? 1000 : 20;
  // Outside Z mode inZone stays true throughout, so a host matches by number in whichever zone it
  // is listed.
  bool inZone = !zoneMode, inNet = false;
  int via = VIA_NONE;
  const int16_t z = static_cast<int16_t>(zone), net = static_cast<int16_t>(number);
  LineCursor cur{text};
  std::string_view line;
  unsigned count = 0, spin = 0;
  while (cur.next(line)) {
    if (++count % every == 0) {
      std::fputc(spinner[spin++ % 4], r.err);
      // The backspace puts the cursor back, so the next spinner character overwrites this one.
      std::fputc('\b', r.err);
    }
    if (line.empty() || line[0] == ';') continue;
    if (zoneMode && startsNoCase(line, "zone")) {
      // The offset skips the keyword and its comma: 5 for "Zone," and "Host,", 7 for "Region,", 4
      // for "Hub,".
      inZone = numberAt(line, 5) == zone;
      // Without this, lines after the new zone header would still count as nodes of the net
      // matched before it.
      inNet = false;
      continue;
    }
    if (!inZone) continue;
    bool region = startsNoCase(line, "region");
    if (region || startsNoCase(line, "host")) {
      inNet = numberAt(line, region ? 7 : 5) == number;
      if (inNet) {
        // Node 0 of the net becomes the via until the first hub replaces it.
        via = findOrAppendHolder(r, {z, net, 0});
        if (via < 0) return 0;
      }
      continue;
    }
    if (!inNet) continue;
    if (startsNoCase(line, "hub")) {
      via = findOrAppendHolder(r, {z, net, static_cast<int16_t>(numberAt(line, 4))});
      if (via < 0) return 0;
      continue;
    }
    // Finds where the node number starts. Hold and Down nodes are routed like others, and lines
    // with any other keyword are passed over.
    size_t at = 0;
    if (startsNoCase(line, "pvt"))
      at = 4;
    else if (startsNoCase(line, "hold") || startsNoCase(line, "down"))
      at = 5;
    else if (line[0] == ',')
      at = 1;
    else
      continue;
    if (!rerouteVia(r, via, {z, net, static_cast<int16_t>(numberAt(line, at))})) return 0;
  }
  return 1;
}

int handleTrunkway(Routix &r, const char *arg) {
  std::vector<std::string> w = words(arg);
  std::string name = w.empty() ? std::string() : w[0];
  if (name.find_first_of("?*") != std::string::npos) {
    std::string found;
    if (!r.io->expandPattern(hostPath(name), found)) {
      errorAt(r, "Unable to open file.");
      return 0;
    }
    name = found;
  }
  std::string text;
  if (!readTextFile(r, name, text)) {
    errorAt(r, "Unable to open file.");
    return 0;
  }
  int zone = 0, number = 0;
  // Clearing bit 0x20 turns a lower case letter into upper case, 'z' into 'Z'. A word of another
  // length gives 0, which matches no mode.
  char mode = w.size() > 1 && w[1].size() == 1 ? static_cast<char>(w[1][0] & ~0x20) : 0;
  // The word count must be tested first, as it keeps w[2] and w[3] from being read when they do
  // not exist.
  if (w.size() < 4 || (mode != 'N' && mode != 'R' && mode != 'Z') || !parseDecimal(w[2], zone) ||
      !parseDecimal(w[3], number)) {
    errorAt(r, "Bad \"TrunkWay\" definition.");
    return 0;
  }
  message(r, "\nScanning nodelist %s for %d:%d trunkway...", name.c_str(), zone, number);
  if (!scanNodelist(r, text, mode, zone, number)) {
    errorAt(r, "Route table is full.");
    return 0;
  }
  return 1;
}

}  // namespace routix
