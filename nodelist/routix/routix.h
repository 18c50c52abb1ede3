// routix: routing statements for a mailer or tosser, built from a small configuration, route
// files and a nodelist's hub structure, and written between two marker lines of a destination.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace routix {

// A 3D address; -1 in any part is a wildcard.
struct Addr {
  int16_t zone = 0, net = 0, node = 0;
  friend bool operator==(const Addr &, const Addr &) = default;
};

enum : uint16_t {
  FL_DIRECT = 1,
  FL_CRASH = 2,
  FL_HOLD = 4,
  FL_NORMAL = 16,
  FL_FILE = 32,
  FL_NOARC = 64,
};

struct RouteLink {
  uint16_t flavour = 0;
  int16_t zone = 0, net = 0, node = 0;
};

// via: index of the entry this one is routed through, VIA_NONE or VIA_REMOVED.
// flag: 1 for an entry created only to hold routes, 0 once something routed it.
struct RouteEntry {
  int16_t via = -1;
  uint16_t flag = 0;
  int16_t zone = 0, net = 0, node = 0;
};
constexpr int16_t VIA_NONE = -1;
constexpr int16_t VIA_REMOVED = -2;

enum RouteType {
  RT_NONE, RT_SQUISH, RT_ITRACK, RT_TMAIL, RT_BPACK, RT_IMBINK, RT_XMAIL, RT_IFMAIL,
  RT_BIP, RT_UNIMAIL, RT_QECHO, RT_FIDOGATE, RT_FTRACK, RT_FERRON,
};

// Every file routix reads goes through this table, so that tests and the fuzzer can keep the
// configuration reader away from the real file system.
enum class ReadStatus { Ok, NotOpened, NotPlain };
struct RoutixIo {
  // Whole file as raw bytes. With plainOnly anything but a plain file (a device, a pipe) is
  // refused before a byte is read, and a plain file is read up to the size it had when opened.
  ReadStatus (*readFile)(const std::string &name, std::string &raw, bool plainOnly);
  // The greatest name matching a "?"/"*" pattern; false when nothing matches.
  bool (*expandPattern)(const std::string &pattern, std::string &found);
};
extern const RoutixIo hostIo;

struct Routix {
  // Table sizes; the defaults are the program's, a benchmark may raise them.
  size_t maxOwn = 50, maxLinks = 1000, maxRoutes = 5000;

  std::vector<Addr> own;  // own[0] is the main address
  std::vector<RouteLink> links;
  std::vector<RouteEntry> routes;
  // First route entry and first link per address key, kept current while tables grow.
  std::unordered_map<uint64_t, int> routeIndex;
  std::unordered_map<uint64_t, int> linkIndex;

  Addr prev;  // relative addresses are completed from it; the writers shorten against it

  int routeType = RT_NONE;
  bool tmailVariant = false;
  int minimize = 2;  // 1 yes, 0 no, 2 not given
  int killTransit = 0;
  uint16_t defaultFlavour = FL_HOLD;
  std::string routeBegin, routeEnd;
  // TempFile, empty when not given. The file that replaces the destination is always a
  // private one made beside it, so this name is read and never created or removed.
  std::string tempFileName;

  // Destination, read in pass 2: the text up to and including the RouteBegin line, and the
  // text after the RouteEnd line; the whole new file is written at the end.
  bool haveDest = false;
  std::string destName, destHead, destTail;

  std::string configName;
  int lineNo = 0;
  bool tableFull = false;  // reported once per reading
  FILE *err = stderr;
  const RoutixIo *io = &hostIo;
  // Where the minimising step takes its work table from; a test can make it fail.
  void *(*allocWork)(size_t bytes) = std::malloc;

  // Output state.
  char comment = '#';
  size_t limit = 64;
  int level = 0;
  bool maskStyle = false, pointSuffix = false, resetMain = false, fullAddrs = false,
       noRecursion = false, keepSlash = false;
  std::string out;  // everything written after the RouteBegin line
  std::string prefix, line;
  std::vector<std::vector<int>> children;  // per entry, the entries routed through it
  std::vector<int> holders;                // unrouted entries with a non-zero flag
  Addr restart;                            // continuation lines shorten against it
  std::string trailerText;                 // T-Mail ends each statement line with the link
  bool trailerOn = false;
  void (*targetWriter)(Routix &, const Addr &) = nullptr;
  int targetCount = 0;
  std::vector<unsigned> visitStamp;
  unsigned visitGen = 0;
};

// Address helpers.
uint64_t addrKey(int16_t zone, int16_t net, int16_t node);
inline uint64_t addrKey(const Addr &a) { return addrKey(a.zone, a.net, a.node); }
inline Addr entryAddr(const RouteEntry &e) { return {e.zone, e.net, e.node}; }
inline Addr linkAddr(const RouteLink &l) { return {l.zone, l.net, l.node}; }
int addrLevel(const Addr &a);
std::string addrText(const Addr &a);  // "2:5020/All", "World": messages
bool isOwn(const Routix &r, const Addr &a);
int findLink(const Routix &r, const Addr &a);
int findRoute(const Routix &r, const Addr &a);
bool isLinkEntry(const Routix &r, int idx);
void message(Routix &r, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Text files: CR before LF dropped, ^Z ends the text.
std::string textMode(std::string_view raw);
// Lines of at most maxLen bytes (longer lines come in pieces), without the line feed.
struct LineCursor {
  std::string_view text;
  size_t pos = 0;
  size_t maxLen = 29999;
  bool next(std::string_view &line);
};
bool readTextFile(Routix &r, const std::string &name, std::string &text);
ReadStatus readPlainTextFile(Routix &r, const std::string &name, std::string &text);

// Configuration (six readings) and route statements.
int loadConfig(Routix &r, const std::string &configName);
int readConfigText(Routix &r, std::string_view text);
void parseRelativeAddr(Routix &r, const char *&p, Addr &a);
int parseRouteStatement(Routix &r, const char *line);
int handleRouteText(Routix &r, std::string_view text);  // a route file's lines
int handleTrustText(Routix &r, std::string_view text);
int handleTrunkway(Routix &r, const char *arg);
int scanNodelist(Routix &r, std::string_view text, char mode, int zone, int number);

// Route table.
int appendRoute(Routix &r, const Addr &a, int16_t via, uint16_t flag);  // -1 when full
int findOrAppendHolder(Routix &r, const Addr &a);
int appendLink(Routix &r, const RouteLink &l);  // -1 when full
int rerouteVia(Routix &r, int n, const Addr &target);  // 0 when the table is full
void adjustStep1(Routix &r);
void adjustStep2(Routix &r);
void adjustStep3(Routix &r);
int compareRouteEntries(const RouteEntry &a, const RouteEntry &b);
void minimiseRoutes(Routix &r);
void adjustRoutes(Routix &r);

// Output.
int handleWriteTo(Routix &r, const char *arg);
void writeRouting(Routix &r, time_t now);
int commitDestination(Routix &r);

// The whole run after the banner; the exit status.
int runRoutix(Routix &r, const std::string &configName, time_t now);

}  // namespace routix
