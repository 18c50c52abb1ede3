// Keywords that grow lists by one row per line: robot sections, routes, packers and
// unpackers, carbon-copy rules, remaps, savetic, execonfile, filelist, access rules,
// nodelists and announce definitions.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "veldra/parser.h"
#include "veldra/textutil.h"

using veldra::equalsNoCase;
using veldra::isBlank;
using veldra::isDigit;
using veldra::lowerCopy;
using veldra::startsNoCase;
using veldra::state;

namespace {

const char *skipBlanks(const char *p) {
  while (isBlank(*p)) ++p;
  return p;
}

// The next word of *p (advancing it), or false at the end.
bool nextWord(const char *&p, std::string &word) {
  // At the end of the text the function returns false and leaves word as it was, while p rests on
  // the terminator; callers can therefore take the rest of a line from p after the last word they
  // need.
  p = skipBlanks(p);
  if (!*p) return false;
  const char *start = p;
  while (*p && !isBlank(*p)) ++p;
  word.assign(start, p);
  return true;
}

// Strips one outer pair of quotes only. The length test keeps a lone quote character from being
// taken as both the opening and the closing one.
std::string withoutSurroundingQuotes(const char *value) {
  size_t n = std::strlen(value);
  if (n >= 2 && value[0] == '"' && value[n - 1] == '"') return std::string(value + 1, n - 2);
  return value;
}

// Clears address first, so no parts of an earlier value survive. Zone, net and node are requested,
// and only the error bit of the result decides success.
bool parseFullAddress(const char *text, FtnAddr &address) {
  address = FtnAddr{};
  return !(parseFtnAddrZ(text, &address, FTNADDR_ZONE | FTNADDR_NET | FTNADDR_NODE, nullptr) &
           FTNADDR_ERROR);
}

int missingParameter(const char *keyword) {
  reportConfigError("A parameter after %s is missing!", keyword);
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Robot sections

int openRobotSection(CfgSystem *config, const char *value, const char *keyword) {
  if (!value) {
    reportConfigError("A name after %s is missing!", keyword);
    return 1;
  }
  int result = 0;
  // The order error does not stop the section from being opened: currentRobot still moves to the
  // named robot, and the caller learns of the error through the result 1.
  if (!config->links.empty() || config->linkDefaults) {
    reportConfigError("Any robots should be described before any link or linkdefaults!");
    result = 1;
  }
  state.currentRobot = findOrAddRobot(config, value, 1);
  return result;
}

int scanRobotNames(CfgRobot *robot, const char *value, const char *keyword) {
  if (!value) return missingParameter(keyword);
  // makeStrArray is given a writable buffer, so it works on a local copy and not on the caller's
  // text. reset then frees the previous list, which means a repeated line replaces the names and
  // does not add to them.
  std::string copy = value;
  robot->names.reset(makeStrArray(copy.data()));
  return 0;
}

// ---------------------------------------------------------------------------
// Routes

int scanRouteValue(CfgSystem *config, const char *value, int routeId, const char *keyword) {
  if (!value) return missingParameter(keyword);
  // One row is the template for the whole line: words change it, and a copy is stored for each
  // address mask. Flavour and via words may stand anywhere, and words that match no case are
  // skipped.
  CfgRoute row;
  row.routeId = routeId;
  bool hasMask = false;
  int result = 0;
  // Remembers where this line's rows begin, so that the flavour pass below leaves the routes of
  // earlier lines alone.
  const size_t firstRow = config->routes.size();
  const char *p = value;
  std::string word;
  while (nextWord(p, word)) {
    std::string lower = lowerCopy(word.c_str());
    if (lower == "hold") row.flavour = 2;
    else if (lower == "normal") row.flavour = 1;
    else if (lower == "crash") row.flavour = 3;
    else if (lower == "direct") row.flavour = 4;
    else if (lower == "immediate") row.flavour = 5;
    else if (lower == "hub") row.routeVia = 2;
    else if (lower == "host") row.routeVia = 1;
    else if (lower == "boss") row.routeVia = 3;
    else if (lower == "noroute" || lower == "no-route") row.routeVia = 4;
    else if (lower == "nopack" || lower == "no-pack") row.routeVia = 5;
    else if (isDigit(word[0]) || word[0] == '*' || word[0] == '?') {
      // The first address names the target link unless a word such as hub or noroute has already
      // settled the via part; in that case it is a mask straight away. Later addresses are masks
      // once the target has been found.
      if (!row.target && !row.routeVia) {
        row.target = linkByAddrText(config, word.c_str());
        row.viaText = word;
      } else {
        // A mask is stored only when the next one arrives or the line ends, so flavour words
        // between two masks still reach the earlier one.
        if (hasMask) config->routes.push_back(row);
        std::string mask = word;
        if (mask.find('.') == std::string::npos && mask.find('*') == std::string::npos) mask += ".0";
        row.pattern = mask;
        hasMask = true;
      }
      if (!row.target && !row.routeVia) {
        reportConfigError("Link %s not found in Route statement!", word.c_str());
        result = 2;
      }
    }
  }
  if (hasMask) config->routes.push_back(row);
  // Every row of the line gets the flavour the line ends with: rows cloned before a
  // later flavour word (or before the fill-in from the target) would else keep none.
  bool missingFlavour = false;
  // In "2:1/1 1:* 2:* crash" the row for 1:* is stored with flavour 0 before crash is read, and
  // gets 3 here. A row still without flavour takes the netmail flavour of its target; nopack rows
  // (routeVia 5) need none.
  for (size_t i = firstRow; i < config->routes.size(); ++i) {
    CfgRoute &route = config->routes[i];
    if (route.flavour == 0) route.flavour = row.flavour;
    if (route.flavour == 0 && route.routeVia != 5) {
      if (route.target) route.flavour = route.target->netMailFlavour;
      else missingFlavour = true;
    }
  }
  // A line without any mask stored no row for the loop to check, so the template itself is tested.
  if (!hasMask && row.flavour == 0 && row.routeVia != 5 && !row.target) missingFlavour = true;
  if (missingFlavour) {
    reportConfigError("You must either specify flavour or use defined link as target");
    result = 2;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Packers and unpackers

int scanPackLine(CfgSystem *config, const char *value, const char *keyword) {
  // Packers must all be known before the first link is defined, so this is checked before the
  // value is even looked at.
  if (!config->links.empty()) {
    reportConfigError("Unable to add commandline for packer after link definition!");
    return 2;
  }
  if (!value) return missingParameter(keyword);
  const char *p = value;
  std::string name;
  nextWord(p, name);
  p = skipBlanks(p);
  if (!*p) return missingParameter(keyword);
  config->packs.push_back(CfgPack{});
  config->packs.back().packer = name;
  // The command is the whole rest of the line, inner blanks included, so it needs no quotes here,
  // unlike in scanUnpackLine.
  config->packs.back().call = p;
  // A command that begins with zipInternal, in any letter case, needs no placeholders; other
  // commands must name both the archive ($a) and the files ($f).
  if (!startsNoCase(p, "zipInternal")) {
    if (!std::strstr(p, "$a")) {
      reportConfigError("$a missing in pack statement %s!", state.line.c_str());
      return 2;
    }
    if (!std::strstr(p, "$f")) {
      reportConfigError("$f missing in pack statement %s!", state.line.c_str());
      return 2;
    }
  }
  return 0;
}

namespace {

// Returns -1 for anything but a hex digit. That includes '?', so callers have to test for the
// wildcard first.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = veldra::asciiLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int scanUnpackLine(CfgSystem *config, const char *value, const char *keyword) {
  if (!value) return missingParameter(keyword);
  const char *p = skipBlanks(value);
  std::string command;
  // Quotes let the command contain blanks. If the closing quote is absent, the command takes the
  // rest of the line and p goes to its end, so the missing offset is reported below.
  if (*p == '"') {
    const char *close = std::strchr(p + 1, '"');
    command = close ? std::string(p + 1, close) : std::string(p + 1);
    p = close ? close + 1 : p + std::strlen(p);
  } else {
    nextWord(p, command);
  }
  config->unpacks.push_back(CfgUnpack{});
  CfgUnpack &row = config->unpacks.back();
  row.call = command;
  if (!startsNoCase(command.c_str(), "zipInternal") && command.find("$a") == std::string::npos) {
    reportConfigError("$a missing in unpack statement %s!", state.line.c_str());
    return 2;
  }
  std::string offset, code;
  if (!nextWord(p, offset) || !nextWord(p, code)) {
    reportConfigError("offset or match code missing in unpack statement %s!", state.line.c_str());
    return 1;
  }
  // strtol sets errno on overflow but does not clear it on success, so an old value would make a
  // good number look wrong.
  errno = 0;
  char *end = nullptr;
  // Base 0 accepts C notation: "16", "0x10" and "020" all give 16. Negative offsets are accepted
  // too.
  long number = std::strtol(offset.c_str(), &end, 0);
  if (*end != '\0' || errno != 0 || number > INT32_MAX || number < INT32_MIN) {
    reportConfigError("The number is wrong for offset in unpack!");
    return 1;
  }
  row.offset = static_cast<int>(number);
  // All characters are checked before any are paired, so in the loop below a negative digit value
  // can only mean '?'.
  for (char c : code) {
    if (c != '?' && hexValue(c) < 0) {
      reportConfigError("matchCode can't contain %c in unpack statement %s!", c, state.line.c_str());
      return 1;
    }
  }
  if (code.size() % 2 != 0) {
    reportConfigError("matchCode must be byte-aligned in unpack statement %s!", state.line.c_str());
    return 1;
  }
  for (size_t i = 0; i < code.size(); i += 2) {
    int high = code[i] == '?' ? -1 : hexValue(code[i]);
    int low = code[i + 1] == '?' ? -1 : hexValue(code[i + 1]);
    row.matchCode.push_back(static_cast<unsigned char>(((high < 0 ? 0 : high) << 4) | (low < 0 ? 0 : low)));
    row.mask.push_back(static_cast<unsigned char>((high < 0 ? 0 : 0xF0) | (low < 0 ? 0 : 0x0F)));
  }
  // Counts bytes, not characters of the written code: "504B" gives 2.
  row.codeSize = static_cast<int>(row.matchCode.size());
  return 0;
}

// ---------------------------------------------------------------------------
// Carbon copies

namespace {

// An address condition counts as present only if its zone is not 0, the value an unset address
// has.
bool hasCondition(const CfgCarbonRule &rule) { return rule.condText.isSet() || rule.condAddr.zone != 0; }
bool hasTarget(const CfgCarbonRule &rule) { return rule.areaName && !rule.areaName.str().empty(); }

}  // namespace

int addCarbonCondition(CfgSystem *config, const char *value, int condKind, const char *keyword) {
  if (!value) {
    reportConfigError("Parameters after %s are missing!", keyword);
    return 1;
  }
  config->carbons.push_back(CfgCarbonRule{});
  CfgCarbonRule &rule = config->carbons.back();
  rule.condKind = condKind;
  // The new condition takes the joining value left by the last scanCarbonRule call, or 1 if an
  // action has reset it since.
  rule.rule = state.currentCarbonRule;
  // Kind 7 is matched by address and goes to condAddr; the other kinds keep their text, without
  // outer quotes, in condText.
  if (condKind == 7) {
    FtnAddr address;
    if (parseFullAddress(value, address)) rule.condAddr = address;
  } else {
    rule.condText = withoutSurroundingQuotes(value);
  }
  return 0;
}

int scanCarbonRule(CfgSystem *config, const char *value, const char *keyword) {
  std::string word = value ? lowerCopy(value) : std::string();
  int next;
  if (word == "or") next = 0;
  else if (word == "and") next = 1;
  else if (word == "not") next = 3;
  else {
    reportConfigError("OR|AND|NOT after %s is missing!", keyword);
    return 1;
  }
  // The word acts in two directions: the state sets the rule of the next condition, while the code
  // below adjusts the condition already stored.
  state.currentCarbonRule = next;
  // Before any condition there is no rule to join: only the next rule's value changes.
  if (config->carbons.empty()) return 0;
  CfgCarbonRule &last = config->carbons.back();
  // Bit 0 ties a condition to the one after it. OR clears just that bit, so a condition added
  // under NOT with 3 becomes 2 and keeps bit 1. AND and NOT set it, except on a condition that
  // already has its action, since that would tie a finished group to the next one.
  if (next == 0) last.rule &= ~1;
  else if (!hasTarget(last) && last.move != 2) last.rule |= 1;
  return 0;
}

int carbonAction(CfgSystem *config, const char *value, CarbonActionKind kind, const char *keyword) {
  const bool copyOrMove = kind == CarbonCopy || kind == CarbonMove;
  const bool isExtern = kind == CarbonExtern || kind == CarbonNetmailExtern;
  // Testing for an empty list first is what makes the call to back() valid. An action always
  // applies to the latest condition, so there has to be one.
  if (config->carbons.empty() || !hasCondition(config->carbons.back())) {
    reportConfigError(copyOrMove ? "No carbon codition specified before %s" : "No carbon condition specified before %s",
                      keyword);
    return 1;
  }
  CfgCarbonRule &last = config->carbons.back();
  // A condition can hold one kind of action. The checks come before any change, so a refused line
  // leaves the rule as it was.
  const char *refusal = nullptr;
  if (copyOrMove) {
    if (last.move == 2) refusal = "CarbonDelete was specified before %s";
    else if (last.externCmd) refusal = "Extspawn was specified before %s";
    else if (hasTarget(last)) refusal = "CarbonArea already defined before %s";
  } else if (isExtern) {
    if (last.externCmd) refusal = "CarbonExtern was already specified before %s";
    else if (hasTarget(last)) refusal = "CarbonArea defined before %s!";
    else if (last.move == 2) refusal = "CarbonDelete defined before %s!";
  } else {
    if (value) refusal = "There are extra parameters after %s!";
    else if (last.externCmd) refusal = "CarbonExtern was specified before %s";
    else if (hasTarget(last)) refusal = "CarbonArea was specified before %s";
  }
  // Reached only if no conflict was found, so a conflict is reported in preference to a missing
  // parameter. Delete is the one kind that takes no value.
  if (!refusal && !value && kind != CarbonDelete) refusal = "Parameters after %s are missing!";
  if (refusal) {
    reportConfigError(refusal, keyword);
    return 1;
  }

  if (copyOrMove) {
    last.areaName = withoutSurroundingQuotes(value);
    last.move = kind == CarbonMove ? 1 : 0;
  } else if (isExtern) {
    last.areaName = value;
    last.externCmd = 1;
    last.move = 0;
    last.netmailExtern = kind == CarbonNetmailExtern ? 1 : 0;
  } else {
    last.move = 2;
  }
  // The action closes its group: the last condition no longer joins a following one, and the next
  // condition starts again with the default value 1.
  last.rule &= ~1;
  state.currentCarbonRule = 1;

  const CfgCarbonRule action = last;
  // Walks back from the row before the last and stops at the first one that has an action, because
  // it belongs to an earlier group. With a single condition the loop does not run.
  for (size_t i = config->carbons.size() - 1; i-- > 0;) {
    CfgCarbonRule &rule = config->carbons[i];
    if (hasTarget(rule) || rule.move == 2) break;
    // Copy and move are given to every row of the group, whatever its rule value.
    if (copyOrMove) {
      rule.areaName = action.areaName;
      rule.move = action.move;
      if (action.reason) rule.reason = action.reason;
    } else if (rule.rule == 0) {
      if (isExtern) {
        rule.areaName = action.areaName;
        rule.externCmd = 1;
        rule.move = 0;
      } else {
        rule.move = 2;
      }
    }
  }
  return 0;
}

int scanCarbonReason(CfgSystem *config, const char *value, const char *keyword) {
  if (!value) {
    reportConfigError("Parameters after %s are missing!", keyword);
    return 1;
  }
  if (config->carbons.empty() || !hasCondition(config->carbons.back())) {
    reportConfigError("No carbon condition specified before %s", keyword);
    return 1;
  }
  // Set on the last condition only. A reason given before a copy or move line is spread to the
  // rest of the group by carbonAction; one given after it stays on this row.
  config->carbons.back().reason = withoutSurroundingQuotes(value);
  return 0;
}

// ---------------------------------------------------------------------------
// Remap, savetic, execonfile, filelist, access rules

int scanRemapValue(CfgSystem *config, const char *value, const char *keyword) {
  if (!value) {
    reportConfigError("All parameters after %s are missing!", keyword);
    return 1;
  }
  std::string fields[3];
  int count = 0;
  const char *p = value;
  // Fields end at a comma or tab, not at a space, so "John Smith, *, 2:5020/1" keeps the full name
  // as one field. A run of separators counts as one, so a field cannot be left empty: "a,,b"
  // yields two fields. Text after the third is not read.
  while (count < 3) {
    while (*p == ',' || *p == '\t' || *p == ' ') ++p;
    if (!*p) break;
    const char *start = p;
    while (*p && *p != ',' && *p != '\t') ++p;
    std::string field(start, p);
    while (!field.empty() && field.back() == ' ') field.pop_back();
    fields[count++] = field;
  }
  static const char *const missing[] = {"Name or * (1st field) after %s is missing!",
                                        "OldAddress or * (2nd field) after %s is missing!",
                                        "NewAddress (3rd field) after %s is missing!"};
  if (count < 3) {
    // count is the index of the first absent field, so it also selects the matching message.
    reportConfigError(missing[count], keyword);
    return 1;
  }
  // With both wildcards the row would have neither a name nor an old address to select by.
  if (fields[0] == "*" && fields[1] == "*") {
    reportConfigError("One of the two first parameters of %s must not be \"*\"", keyword);
    return 1;
  }
  CfgRemap row;
  if (fields[1] != "*" && !parseFullAddress(fields[1].c_str(), row.oldaddr)) {
    reportConfigError("Invalid address in the 2nd parameter of %s (%s)", keyword, fields[1].c_str());
    return 1;
  }
  if (!parseFullAddress(fields[2].c_str(), row.newaddr)) {
    reportConfigError("Invalid address in the 3rd parameter of %s (%s)", keyword, fields[2].c_str());
    return 1;
  }
  // A "*" leaves the field of the row at its default, here for the name and above for the old
  // address.
  if (fields[0] != "*") row.name = fields[0];
  config->remaps.push_back(std::move(row));
  return 0;
}

int addSaveTic(CfgSystem *config, const char *value, const char *keyword) {
  const char *p = value ? value : "";
  std::string mask, word;
  if (!nextWord(p, mask)) {
    reportConfigError("An areaname mask after %s is missing!", keyword);
    return 1;
  }
  CfgSaveTic row;
  row.fileAreaNameMask = mask;
  bool haveDir = false;
  // Options come between the mask and the directory, and the first word without a dash is the
  // directory. If both -l and -c are given, the later one wins; other dash words are skipped.
  while (nextWord(p, word)) {
    if (word[0] == '-') {
      if (startsNoCase(word.c_str(), "-l")) row.fileAction = 2;
      else if (startsNoCase(word.c_str(), "-c")) row.fileAction = 1;
      continue;
    }
    haveDir = true;
    break;
  }
  if (!haveDir) {
    reportConfigError("Parameters after %s are missing!", keyword);
    return 1;
  }
  int rc = scanPathValue(word.c_str(), row.pathName, keyword);
  if (nextWord(p, word)) {
    bool digits = true;
    for (char c : word)
      if (!isDigit(c)) digits = false;
    // Nine digits at most, so the value stays within 999999999 and atoi cannot overflow a 32-bit
    // int.
    if (digits && word.size() < 10) row.number = std::atoi(word.c_str());
    else reportConfigError("Error in number representation : %s . %s!", word.c_str(), word.c_str());
  }
  config->saveTics.push_back(std::move(row));
  return rc;
}

int scanExecOnFile(CfgSystem *config, const char *value, const char *keyword) {
  const char *p = value ? value : "";
  std::string area, file;
  if (!nextWord(p, area) || !nextWord(p, file)) return missingParameter(keyword);
  // The area and file are single words, while the command is everything after them with its blanks
  // kept.
  p = skipBlanks(p);
  if (!*p) return missingParameter(keyword);
  CfgExecOnFile row;
  row.filearea = area;
  row.filename = file;
  row.command = p;
  config->execOnFiles.push_back(std::move(row));
  return 0;
}

int scanFileList(CfgSystem *config, const char *value, const char *keyword) {
  if (!value) {
    reportConfigError("Parameters after %s are missing!", keyword);
    return 1;
  }
  const char *p = value;
  std::string type, word;
  nextWord(p, type);
  std::string lower = lowerCopy(type.c_str());
  // The number is both the stored type and the index into slots below, so the two orders must stay
  // the same.
  int kind = lower == "dir" ? 0 : lower == "global" ? 1 : lower == "dirlist" ? 2 : -1;
  if (kind < 0) {
    reportConfigError("Unknown filelist type %s!", type.c_str());
    return 2;
  }
  // Lists, for each type, which slots its words fill in turn. "dirlist a b c d" puts a in slot 0
  // and b, c and d in slots 6 to 8, so slots 1 to 5 keep their defaults. Every listed slot needs a
  // word.
  static const std::vector<int> slots[] = {{0, 1, 2, 3}, {0, 1, 2, 3, 4, 5}, {0, 6, 7, 8}};
  config->fileLists.push_back(CfgFileList{});
  CfgFileList &row = config->fileLists.back();
  row.type = kind;
  for (int slot : slots[kind]) {
    if (!nextWord(p, word)) {
      reportConfigError("Parameters after %s are missing!", keyword);
      return 1;
    }
    row.slots[slot] = word;
  }
  return 0;
}

// Appends to whichever rule list the caller passes, so several keywords can share this parser.
int scanAccessRule(std::vector<CfgAccessRule> &rules, const char *value, const char *keyword) {
  const char *p = value ? value : "";
  std::string addrMask, areaMask, extra;
  if (!nextWord(p, addrMask)) {
    reportConfigError("An AddressMask in %s is missing!", keyword);
    return 1;
  }
  if (!nextWord(p, areaMask)) {
    reportConfigError("An AreaMask in %s is missing!", keyword);
    return 1;
  }
  // The rule is stored before the check for extra words, so a line with too many words returns 1
  // but its first two words still take effect.
  rules.push_back(CfgAccessRule{addrMask, areaMask});
  if (nextWord(p, extra)) {
    reportConfigError("Extra parameters in %s", state.line.c_str());
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Nodelists and announces

int addNodelist(CfgSystem *config, const char *value, const char *keyword) {
  if (!value) {
    reportConfigError("A name after %s is missing!", keyword);
    return 1;
  }
  config->nodelists.push_back(CfgNodelist{});
  // The name is the whole value, blanks included.
  config->nodelists.back().nodelistName = value;
  return 0;
}

int addAnnounce(CfgSystem *config, const char *value, const char *keyword) {
  if (!value) {
    reportConfigError("A name after %s is missing!", keyword);
    return 1;
  }
  // Each line appends a new entry, even for a tag that is already in the list.
  config->announces.push_back(CfgAnnounce{});
  config->announces.back().areaTag = value;
  return 0;
}

int scanAnnounceAddr(CfgSystem *config, const char *value, int toAddress, const char *keyword) {
  CfgAnnounce *announce = requireAnnounceSection(config, keyword);
  if (!value) {
    reportConfigError("A name after %s is missing!", keyword);
    return 1;
  }
  // The address is parsed into a separate object and handed over only on success, so an invalid
  // line leaves an earlier address in place. A valid repeat replaces it and frees the old one.
  auto address = std::make_unique<FtnAddr>();
  if (!parseFullAddress(value, *address)) {
    reportConfigError("The address after %s is invalid!", keyword);
    return 1;
  }
  (toAddress ? announce->toAddr : announce->fromAddr) = std::move(address);
  return 0;
}
