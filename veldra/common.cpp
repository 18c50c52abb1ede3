// Common helpers of the configuration library: message attributes and FLAGS words,
// flavours, address text, outbound and busy-flag names, file boxes, file-name
// escaping, suffix changes, unique short names and the message-text cleaner.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "ferronlib/dospath.h"
#include "ferronlib/fexist.h"
#include "ferronlib/log.h"
#include "ferronlib/patmat.h"
#include "ferronlib/replace.h"
#include "veldra/textutil.h"
#include "veldra/veldra.h"

using veldra::equalsNoCase;
using veldra::isWhite;
using veldra::startsNoCase;

namespace {

// The index in this table is the bit number: "pvt" is 1, "crash" is 2, "att" is 16. Moving an
// entry changes both what attrNameToBit reads and what attrBitsToNames writes.
const char *const kAttrNames[16] = {"pvt", "crash", "read", "sent", "att", "fwd", "orphan", "k/s",
                                    "loc", "hld",   "xx2",  "frq",  "rrq", "cpt", "arq",    "urq"};
// Words that have no attribute bit. They are kept as text, in the spelling given here whatever the
// case of the input.
const char *const kFlagsWords[] = {"KFS", "TFS", "DIR", "IMM", "CFM", "NPD"};

struct FlavourRow {
  int value;
  const char *letter;
  const char *shortName;
  const char *name;
  int attrs;
};
// Row order matters: flavourToAttrs and flavourToName take the row at flavour - 1 for the values 2
// to 5 instead of searching.
const FlavourRow kFlavours[] = {
    {FLAVOUR_NORMAL, "n", "norm", "normal", 0},
    {FLAVOUR_HOLD, "h", "hld", "hold", ATTR_HLD},
    {FLAVOUR_CRASH, "c", "cra", "crash", ATTR_CRASH},
    {FLAVOUR_DIRECT, "d", "dir", "direct", ATTR_DIRECT},
    {FLAVOUR_IMMEDIATE, "i", "imm", "immediate", ATTR_IMMEDIATE},
};

// Process-wide. The value 2 keeps linkUsesFileBox from choosing a file box unless the link has
// tickerPackToBox.
int programKind = 0;

// The block comes from malloc, so whoever receives it releases it with free. It is never null,
// because running out of memory ends the program.
char *heapText(const std::string &text) {
  char *copy = static_cast<char *>(std::malloc(text.size() + 1));
  if (!copy) {
    logWrite('9', "out of memory");
    std::abort();
  }
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats into a stack buffer first and repeats the work in a string of the exact size only when
// the text is longer. A formatting error gives an empty string.
std::string format(const char *fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  if (n < 0) return std::string();
  // A length of exactly 512 does not fit, since the closing NUL needs a byte too; it takes the
  // second pass.
  if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  // The first vsnprintf has used up the argument list, so it must be started again.
  va_start(args, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, args);
  va_end(args);
  big.resize(static_cast<size_t>(n));
  return big;
}

// Without this a negative field would be sign-extended to int and print as eight hex digits: -1
// must give ffff, not ffffffff.
unsigned u16(int16_t v) { return static_cast<uint16_t>(v); }

// lstat does not follow links, so a dangling symbolic link counts as an existing name.
bool pathExists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool amigaStyle(const CfgSystem *config, const CfgLink *link) {
  int style = link->linkBundleNameStyle ? link->linkBundleNameStyle : config->bundleNameStyle;
  return style == 4;
}

// The outbound directory of an address: another zone gets ".%03x", a point its
// ".pnt" directory below; created when missing.
std::string outboundDirFor(const CfgSystem *config, const FtnAddr *address) {
  std::string dir = config->outbound.str();
  // Without an own address no zone counts as foreign, and the plain outbound directory is used.
  int mainZone = config->addr.empty() ? address->zone : config->addr.front().zone;
  if (address->zone != mainZone && !dir.empty()) {
    // The last character is taken to be the separator, so the zone suffix lands on the directory
    // name: with outbound /out/ and main zone 2, 3:5000/7.1 gives /out.003/13880007.pnt/.
    dir.pop_back();
    dir += format(".%03x%c", u16(address->zone), kCfgDirSep);
  }
  if (address->point != 0) dir += format("%04x%04x.pnt%c", u16(address->net), u16(address->node), kCfgDirSep);
  return dir;
}

// 2:5000/7 gives 13880007. A point gives only its own number, 00000001 for point 1, because net
// and node are already in the .pnt directory of outboundDirFor.
std::string hexBaseName(const FtnAddr *address) {
  return address->point != 0 ? format("%08x", u16(address->point))
                             : format("%04x%04x", u16(address->net), u16(address->node));
}

// All four numbers are in the name (2.5000.7.0), which is why this style needs no zone or point
// directories.
std::string amigaBaseName(const FtnAddr *address) {
  return format("%u.%u.%u.%u", u16(address->zone), u16(address->net), u16(address->node),
                u16(address->point));
}

}  // namespace

void setCurrentProgram(int kind) { programKind = kind; }
int currentProgram() { return programKind; }

// A word matches when it begins with a table name, so "attach" gives the bit of "att". Unknown
// words and null give -1.
int attrNameToBit(const char *word) {
  if (!word) return -1;
  for (int i = 0; i < 16; ++i)
    if (startsNoCase(word, kAttrNames[i])) return 1 << i;
  return -1;
}

// Reads words separated by white space or commas up to the first unknown one and returns how many
// it took. Bits are ORed into *bits and flags appended to flagsText, so the caller sets the
// starting values. "crash, kfs foo" returns 2, adds bit 2 and the text KFS, and leaves *end at
// "foo".
int attrListToBits(const char *text, CfgText *flagsText, int *bits, const char **end) {
  if (!text || !flagsText) return -1;
  int recognised = 0;
  const char *p = text;
  for (;;) {
    while (isWhite(*p) || *p == ',') ++p;
    if (!*p) break;
    const char *start = p;
    while (*p && !isWhite(*p) && *p != ',') ++p;
    std::string word(start, p);
    int bit = attrNameToBit(word.c_str());
    if (bit >= 0) {
      if (bits) *bits |= bit;
    } else if (const char *flag = findFlagsWord(word.c_str())) {
      std::string joined = flagsText->isSet() && !flagsText->str().empty() ? flagsText->str() + " " : "";
      *flagsText = joined + flag;
    } else {
      if (end) *end = start;
      return recognised;
    }
    ++recognised;
  }
  if (end) *end = p;
  return recognised;
}

// Names come out from the lowest bit up, separated by spaces: 3 gives "pvt crash". Null means that
// none of the low 16 bits is set; otherwise the caller frees the text.
char *attrBitsToNames(int bits) {
  std::string names;
  for (int i = 0; i < 16; ++i) {
    if (!(bits & (1 << i))) continue;
    if (!names.empty()) names += ' ';
    names += kAttrNames[i];
  }
  return names.empty() ? nullptr : heapText(names);
}

// Unlike attrNameToBit this compares the whole word. The result points into the static table and
// must not be freed.
const char *findFlagsWord(const char *word) {
  if (!word) return nullptr;
  for (const char *flag : kFlagsWords)
    if (equalsNoCase(word, flag)) return flag;
  return nullptr;
}

int attrsToFlavour(int bits) {
  if (bits & ATTR_IMMEDIATE) return FLAVOUR_IMMEDIATE;
  // Crash and hold together mean direct, so this test must come before those for the single bits.
  if ((bits & ATTR_DIRECT) || ((bits & ATTR_CRASH) && (bits & ATTR_HLD))) return FLAVOUR_DIRECT;
  if (bits & ATTR_HLD) return FLAVOUR_HOLD;
  if (bits & ATTR_CRASH) return FLAVOUR_CRASH;
  return FLAVOUR_NORMAL;
}

int flavourToAttrs(int flavour) {
  return flavour >= 2 && flavour <= 5 ? kFlavours[flavour - 1].attrs : 0;
}

const char *flavourToName(int flavour) {
  return flavour >= 2 && flavour <= 5 ? kFlavours[flavour - 1].name : "normal";
}

// Accepts the letter, the short name or the full name in any case: "h", "HLD" and "hold" are the
// same. Anything else gives -1.
int flavourFromText(const char *text) {
  if (!text) return -1;
  for (const FlavourRow &row : kFlavours)
    if (equalsNoCase(text, row.letter)) return row.value;
  for (const FlavourRow &row : kFlavours)
    if (equalsNoCase(text, row.name) || equalsNoCase(text, row.shortName)) return row.value;
  return -1;
}

// The result is the number of differing fields, 0 to 4, not an order, so it cannot serve for
// sorting. The domain is not compared.
int compareFtnAddrs(const FtnAddr *a, const FtnAddr *b) {
  return (a->zone != b->zone) + (a->net != b->net) + (a->node != b->node) + (a->point != b->point);
}

// The text lives in one static buffer that the next call overwrites: two calls within one printf
// would show the same address twice.
const char *ftnAddrToText(const FtnAddr *address) {
  static char buffer[32];
  if (address->point != 0)
    std::snprintf(buffer, sizeof buffer, "%u:%u/%u.%u", u16(address->zone), u16(address->net),
                  u16(address->node), u16(address->point));
  else
    std::snprintf(buffer, sizeof buffer, "%u:%u/%u", u16(address->zone), u16(address->net),
                  u16(address->node));
  return buffer;
}

char *ftnAddrToNewText(FtnAddr address) {
  // Sign extension to 32 bits makes -1 print as 4294967295 here, while ftnAddrToText prints 65535.
  auto wide = [](int16_t v) { return static_cast<unsigned>(static_cast<uint32_t>(static_cast<int32_t>(v))); };
  std::string text = format("%u:%u/%u", wide(address.zone), wide(address.net), wide(address.node));
  if (address.point != 0) text += format(".%u", wide(address.point));
  // strnlen stops at the end of the array, so a domain that fills it without a NUL is still read
  // correctly.
  size_t domainLength = strnlen(address.domain, sizeof address.domain);
  if (domainLength) text += "@" + std::string(address.domain, domainLength);
  return heapText(text);
}

const FtnAddr *pickLinkAltAddr(const CfgLink *link) {
  return link->packAka.zone != 0 ? &link->packAka : &link->hisAka;
}

// Sets the link's outbound and busy names and takes the busy flag. Returns 0 when the flag was
// created, 1 when it already exists, -1 with errno set on failure. Kind 1 is a request and ignores
// the flavour; kinds 0 and 2 add "ut" and "lo" to the flavour letter, so a crash of kind 2 for
// 2:5000/7 is 13880007.clo.
int buildOutboundName(const CfgSystem *config, CfgLink *link, int flavour, int kind,
                      const FtnAddr *address) {
  if (!address) address = &link->hisAka;
  if (!config->outbound) {
    errno = EINVAL;
    return -1;
  }
  const bool amiga = amigaStyle(config, link);
  std::string base = amiga ? amigaBaseName(address) + "." : hexBaseName(address) + ".";

  std::string suffix;
  if (kind == 1) {
    suffix = "req";
  } else {
    switch (flavour) {
      case FLAVOUR_HOLD: suffix = "h"; break;
      case FLAVOUR_CRASH: suffix = "c"; break;
      case FLAVOUR_DIRECT: suffix = "d"; break;
      case FLAVOUR_IMMEDIATE: suffix = "i"; break;
      default: suffix = kind == 0 ? "o" : "f"; break;
    }
    if (kind == 0) suffix += "ut";
    if (kind == 2) suffix += "lo";
  }

  std::string dir = amiga ? config->outbound.str() : outboundDirFor(config, address);
  // The result is not tested here: if the directory is still missing, the open of the busy flag
  // fails and reports it.
  if (!isDirectory(dir.c_str())) makeDirPath(dir.c_str());
  link->busyFileName = dir;
  link->outboundFileName = dir + base + suffix;

  if (config->separateBundles) {
    std::string sep;
    if (amiga) {
      if (!link->packer) sep = dir + amigaBaseName(address) + ".sep" + kCfgDirSep;
    } else {
      sep = dir + hexBaseName(address) + ".sep" + kCfgDirSep;
    }
    if (!sep.empty() && !isDirectory(sep.c_str())) makeDirPath(sep.c_str());
  }

  std::string whole = base + suffix;
  // Only the last suffix is replaced, as the Amiga base has dots of its own: 2.5000.7.0.clo gives
  // 2.5000.7.0.bsy. All flavours and kinds of an address thus share one flag.
  std::string busy = dir + whole.substr(0, whole.rfind('.')) + ".bsy";
  link->busyFileName = busy;
  // O_EXCL makes the test and the creation one step, so two processes cannot both succeed. The
  // existence of the file is the lock, hence the descriptor is closed at once and the file stays
  // after the return.
  int fd = open(busy.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
  if (fd >= 0) {
    close(fd);
    return 0;
  }
  if (errno == EEXIST) {
    logWrite('7', "link %s is busy.", ftnAddrToText(address));
    // The flag belongs to someone else, so the link must not keep names it does not hold.
    link->outboundFileName.reset();
    link->busyFileName.reset();
    return 1;
  }
  // Logging may change errno, which the caller reads after -1.
  int saved = errno;
  logWrite('7', "cannot create *.bsy file \"%s\" for %s (errno %d)\n", busy.c_str(),
           ftnAddrToText(address), saved);
  errno = saved;
  return -1;
}

int buildOutboundNameForLink(const CfgSystem *config, CfgLink *link, int flavour, int kind) {
  return buildOutboundName(config, link, flavour, kind, &link->hisAka);
}

// The answer is kept in fileBoxState (0 undecided, 1 no, 2 yes), so later calls repeat it even for
// another address. Call setCurrentProgram before the first question.
int linkUsesFileBox(const CfgSystem *config, CfgLink *link, const FtnAddr *address) {
  if (!address) address = &link->hisAka;
  if (link->fileBoxState) return link->fileBoxState == 2 ? 1 : 0;
  if ((!link->fileBox && !config->fileBoxesDir) || (programKind == 2 && !link->tickerPackToBox)) {
    link->fileBoxState = 1;
  } else if (link->fileBoxAlways) {
    link->fileBoxState = 2;
  } else {
    std::string dir = outboundDirFor(config, address);
    if (!dir.empty() && !isDirectory(dir.c_str())) makeDirPath(dir.c_str());
    std::string flag = dir + (amigaStyle(config, link) ? amigaBaseName(address) : hexBaseName(address)) + ".bsy";
    // A box is used when the address is busy at this moment. Asking for the first time after
    // buildOutboundName would find the flag that call created itself.
    link->fileBoxState = pathExists(flag) ? 2 : 1;
  }
  return link->fileBoxState == 2 ? 1 : 0;
}

int linkUsesFileBoxSelf(const CfgSystem *config, CfgLink *link) {
  return linkUsesFileBox(config, link, &link->hisAka);
}

// Built from fileBoxesDir alone, so a link with only its own fileBox gets null although
// linkUsesFileBox may say yes. No separator is added after fileBoxesDir: /box/ and 2:5000/7 on
// hold give /box/2.5000.7.0.h/.
char *fileBoxPathForAddr(const CfgSystem *config, const CfgLink *link, const FtnAddr *address) {
  // Without a file boxes directory there is no path to build.
  if (!config->fileBoxesDir) return nullptr;
  if (!address) address = &link->hisAka;
  return heapText(format("%s%d.%d.%d.%d%s%c", config->fileBoxesDir.c_str(), address->zone,
                         address->net, address->node, address->point,
                         link->echoMailFlavour == FLAVOUR_HOLD ? ".h" : "", kCfgDirSep));
}

char *fileBoxPathForLink(const CfgSystem *config, const CfgLink *link) {
  return fileBoxPathForAddr(config, link, &link->hisAka);
}

char *escapeFileNameChars(const CfgSystem *config, const char *name) {
  if (!name || !*name) return nullptr;
  // A configured set replaces the default one entirely. The default contains the percent sign
  // itself, so a literal % becomes %25 and cannot be taken for an escape.
  const char *set = config && config->notValidFileNameChars ? config->notValidFileNameChars.c_str()
                                                             : "\"*/:;<=>?\\|%`'&+";
  std::string out;
  for (const char *p = name; *p; ++p) {
    if (std::strchr(set, *p))
      out += format("%%%x", static_cast<unsigned char>(*p));
    else
      out += *p;
  }
  return heapText(out);
}

// With rename 0 only the new name is built and the disk is not touched. Otherwise the file is
// renamed to the first free name and that name returned, for the caller to free; null means it was
// not renamed.
char *changeFileSuffix(const char *name, const char *suffix, int rename) {
  if (!name || !suffix) {
    logWrite('A', "changeFileSuffix() illegal call: %s parameter is NULL", name ? "2nd" : "1st");
    errno = EINVAL;
    return nullptr;
  }
  const char *dot = std::strrchr(name, '.');
  const char *slash = lastPathSeparator(name);
  std::string base;
  // A dot in a directory name is no suffix: "a.b/c" becomes "a.b/c." plus the suffix.
  if (dot && (!slash || dot > slash))
    base.assign(name, dot + 1);
  else
    base = std::string(name) + ".";
  std::string candidate = base + suffix;
  if (!rename) {
    logWrite('f', "../src/common:%u: old: '%s' new: '%s'", 884u, name, candidate.c_str());
    return heapText(candidate);
  }
  std::string variable = suffix;
  // Variants overwrite the second and third characters, so a shorter suffix is padded first.
  if (variable.size() < 3) variable.resize(3, '0');
  // Round -1 tries the suffix as given, then 00 to fe follow: "bad" is tried as bad, b00, b01 and
  // so on to bfe.
  for (int variant = -1; variant < 255; ++variant) {
    if (variant >= 0) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02x", variant);
      variable[1] = digits[0];
      variable[2] = digits[1];
      candidate = base + variable;
    }
    if (pathExists(candidate)) continue;
    logWrite('f', "../src/common:%u: old: '%s' new: '%s'", 899u, name, candidate.c_str());
    if (renameNoReplace(name, candidate.c_str()) == 0) return heapText(candidate);
    if (errno == EEXIST) continue;  // appeared since the test: try the next variant
    logWrite('A', "Could not rename '%s' to '%s': %s", name, candidate.c_str(), std::strerror(errno));
    return nullptr;
  }
  logWrite('A', "Could not change suffix for %s. File is already there and the 255 files after it", name);
  errno = EEXIST;
  return nullptr;
}

namespace {

struct UniqueNameState {
  bool started = false;
  bool atExitRegistered = false;
  // The second used in names, not the clock: it moves on by itself and can run ahead of real time.
  time_t timeValue = 0;
  int lastStart = -1;
  int counter = 0;
  bool running = false;
};
UniqueNameState uniqueState;

const char kBase36[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Lets the clock catch up with the seconds already used, so that a later process, which starts
// from the clock, does not repeat them.
void waitForClock() {
  while (std::time(nullptr) < uniqueState.timeValue) sleep(1);
}

}  // namespace

// The name is seven base-36 digits made of time and own address, then one counter digit, so up to
// 36 names share a second.
char *uniqueShortFileName(const char *directory, const char *extension, const CfgSystem *config) {
  while (uniqueState.running) sleep(1);
  uniqueState.running = true;
  if (!uniqueState.started) {
    uniqueState.started = true;
    uniqueState.timeValue = std::time(nullptr);
    uniqueState.atExitRegistered = std::atexit(sleepUntilDue) == 0;
  }

  FtnAddr a{};
  if (config && !config->addr.empty()) a = config->addr.front();
  // Negative numbers count as 0, as a negative digit would spoil the decimal number built below.
  const int node = a.node < 0 ? 0 : a.node;
  const int net = a.net < 0 ? 0 : a.net;
  const int point = a.point < 0 ? 0 : a.point;
  const int pointOrNet = point ? point : net;
  // Eight decimal digits of the address in mixed order: 2:5000/7 gives 07000005. With a point, its
  // last two digits replace those of the net, which then enter only through start.
  const int digits[8] = {(node / 10) % 10, node % 10,          (pointOrNet / 10) % 10, pointOrNet % 10,
                         (node / 100) % 10, (node / 1000) % 10, (net / 100) % 10,       (net / 1000) % 10};
  uint64_t number = 0;
  for (int d : digits) number = number * 10 + static_cast<uint64_t>(d);
  const uint64_t addressNumber = number * 21;
  const int start = ((point / 100) % 10 + net % 10 + 10 * ((net / 10) % 10)) % 36;

  // Back at start, all 36 counter digits are used up and the second must advance. The first call
  // comes here too, since lastStart is -1, so names begin one second after the start time.
  if (start != uniqueState.lastStart || uniqueState.counter == start) {
    ++uniqueState.timeValue;
    uniqueState.counter = start;
  }
  uniqueState.lastStart = start;
  // When no exit handler could be registered, the waiting is done on every call instead.
  if (!uniqueState.atExitRegistered) waitForClock();

  // The address part is at most 756 * 99999999 = 75599999244; seven base-36 digits hold values
  // below 78364164096, which leaves room for the time.
  uint64_t value = static_cast<uint64_t>(uniqueState.timeValue) + 36 * addressNumber;
  char name[9];
  for (int i = 6; i >= 0; --i) {
    name[i] = kBase36[value % 36];
    value /= 36;
  }
  name[7] = kBase36[uniqueState.counter];
  name[8] = '\0';
  uniqueState.counter = (uniqueState.counter + 1) % 36;

  std::string path = directory ? directory : "";
  if (!path.empty() && !isPathSeparator(path.back())) path += kCfgDirSep;
  path += name;
  path += '.';
  if (extension) path += extension;
  uniqueState.running = false;
  return heapText(path);
}

void sleepUntilDue() {
  if (uniqueState.started) waitForClock();
}

// Changes text in place and returns it. Empty lines vanish and each kept line ends in a carriage
// return: "Hi\n\nYou\r--- x\rmore" becomes "Hi\rYou\r".
std::string &stripKludgesAndTear(std::string &text) {
  std::string out;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && (text[i] == '\r' || text[i] == '\n')) ++i;
    if (i >= n) break;
    size_t end = i;
    while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
    std::string_view line(text.data() + i, end - i);
    i = end;
    // The line has at least one character here, because line ends were skipped first.
    if (line[0] == '\x01') continue;
    // Everything from the tear line on is dropped. "----" is ordinary text, as a fourth character
    // must be a space.
    if (line == "---" || line.substr(0, 4) == "--- ") break;
    out.append(line);
    out += '\r';
  }
  text = std::move(out);
  return text;
}

int isAreaPathWord(const char *word) {
  if (!word) return 0;
  const char *end = word;
  while (*end && !isWhite(*end)) ++end;
  std::string text(word, end);
  // A backslash decides at once, even for a word that begins with a dash.
  if (text.find('\\') != std::string::npos) return 1;
  if (text.empty() || text[0] == '-' || text.find('/') == std::string::npos) return 0;
  // The first character separates "2:5000/7", an address, from "c:/msg", a path, since both fit
  // the pattern with colon and slash.
  bool addressLike = (veldra::isDigit(text[0]) || text[0] == '*') &&
                     (xpatmat(text.c_str(), "*:*/*", 0) || xpatmat(text.c_str(), "*:*/*.*", 0));
  return addressLike ? 0 : 1;
}
