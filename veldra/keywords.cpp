// The keyword dispatcher: finds the first word of a line in the keyword table, picks
// the record the keyword addresses (system, link, robot sub-records, robot section,
// last nodelist or announce row) and runs its reader; plus the context checks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "veldra/parser.h"
#include "veldra/textutil.h"

using veldra::isBlank;
using veldra::lowerCopy;
using veldra::startsNoCase;
using veldra::state;

namespace veldra {

ParserState state;

namespace {
void (*exitHandler)(int) = nullptr;
}

// Does not return, even if the handler does. The require functions below depend on this, as they
// have no return after calling it. The flush comes first so that printed messages are out before
// the handler runs.
void endProgram(int status) {
  std::fflush(stdout);
  if (exitHandler) exitHandler(status);
  std::exit(status);
}

}  // namespace veldra

void setConfigExitHandler(void (*handler)(int status)) { veldra::exitHandler = handler; }

namespace {

// Each name here also needs a CTX_ macro of the same name, because the context column of
// keywords.def is expanded once as an enum value and once as CTX_##context.
enum Context { System, Link, Robot, RobotSection, Nodelist, Announce, Special, Rejected };

// Size of contextById, which is indexed by keyword id without a range check. Every id in
// keywords.def must therefore be below 272.
constexpr int kKeywordCount = 272;
// A bit set: 1 selects areafix, 2 selects filefix, 3 both.
constexpr int kAllRobots = 3;

const CfgTokenRow keywordRows[] = {
#define KW(name, id, context, action) {name, id},
#include "veldra/keywords.def"
#undef KW
    {nullptr, -1},
};

struct IdContext {
  int id;
  Context context;
};

const IdContext keywordContexts[] = {
#define KW(name, id, context, action) {id, context},
#include "veldra/keywords.def"
#undef KW
};

CfgTokenTable table;
Context contextById[kKeywordCount];
// The ids by name, as lookupToken finds them in the table: a line costs one hash
// instead of a binary search of string comparisons.
std::unordered_map<std::string_view, int> idByName;

// Builds the lookups on the first call; a non-null table.rows marks them as done. The map keys are
// views of the row names, not copies, and emplace keeps the first row when a name occurs twice.
void prepareTable() {
  if (table.rows) return;
  initTokenTable(&table, keywordRows);
  for (const IdContext &row : keywordContexts) contextById[row.id] = row.context;
  for (int i = 0; i < table.count; ++i) idByName.emplace(table.rows[i].name, table.rows[i].id);
}

// The match is exact, case included, so the caller lowers the word first. Returns -1 when the word
// is not in the table.
int keywordId(std::string_view word) {
  auto it = idByName.find(word);
  return it == idByName.end() ? -1 : it->second;
}

// Robot keywords run once per selected sub-record, areafix first; the first failure
// is the line's result.
template <typename Reader>
int forRobots(CfgLink *link, int selector, Reader reader) {
  int result = 0;
  if (selector & 1) result = reader(link->areafix, state.linkFieldsSeen.areafix, 1);
  if (selector & 2) {
    int rc = reader(link->filefix, state.linkFieldsSeen.filefix, 2);
    // Filefix is read even after areafix has failed, and the earlier code wins: results 1 and 2
    // give 1, results 0 and 2 give 2.
    if (result == 0) result = rc;
  }
  return result;
}

// These macros form the body of a case in runHandler. Each one returns on every path, so no case
// falls through to the next. The action text from keywords.def can use the names in scope there:
// cfg, value, kw, sel and the record the macro declares.
#define CTX_System(a) return (a);
#define CTX_Special(a) return (a);
#define CTX_Rejected(a) return (a);
#define CTX_Link(a)                                 \
  {                                                 \
    CfgLink *link = requireLinkDefined(cfg, kw);    \
    return (a);                                     \
  }
// The lambda's own sel hides the outer one, so an action sees 1 or 2 for the record in hand, not
// the 3 that stands for both. The return inside leaves only the lambda, which lets forRobots go on
// to the second record.
#define CTX_Robot(a)                                                                      \
  {                                                                                       \
    CfgLink *link = requireLinkDefined(cfg, kw);                                          \
    return forRobots(link, sel,                                                           \
                     [&]([[maybe_unused]] CfgLinkRobot &rb, [[maybe_unused]] CfgLinkRobot &sh, \
                         [[maybe_unused]] int sel) { return (a); });                      \
  }
#define CTX_RobotSection(a)                        \
  {                                                \
    CfgRobot *robot = requireRobotSection(kw);     \
    return (a);                                    \
  }
// Unlike the link, robot and announce contexts, a nodelist keyword with no nodelist fails only its
// own line with 1; the program goes on.
#define CTX_Nodelist(a)                              \
  {                                                  \
    CfgNodelist *nl = requireNodelist(cfg, kw);      \
    if (!nl) return 1;                               \
    return (a);                                      \
  }
#define CTX_Announce(a)                                  \
  {                                                      \
    CfgAnnounce *ann = requireAnnounceSection(cfg, kw);  \
    (void)ann;                                           \
    return (a);                                          \
  }

// Ids become case labels, so giving two rows of keywords.def the same id does not compile. An id
// without a row counts as success.
int runHandler(int id, CfgSystem *cfg, const char *value, const char *kw, int sel) {
  switch (id) {
#define KW(name, id, context, action) \
  case id:                            \
    CTX_##context(action)
#include "veldra/keywords.def"
#undef KW
    default:
      return 0;
  }
}

// A line echoed in a message never shows a password: a keyword that names one is
// followed by "***" instead of its value.
std::string shownLine(const char *line, const std::string &keyword) {
  std::string lower = lowerCopy(keyword.c_str());
  if (lower.find("pwd") == std::string::npos && lower.find("passw") == std::string::npos &&
      lower.find("pasw") == std::string::npos)
    return line;
  const char *p = line;
  while (isBlank(*p)) ++p;
  // Keeps the leading blanks and the keyword as written: "  Pwd abc" is shown as "  Pwd ***", and
  // a keyword without a value is shown alone.
  std::string shown(line, static_cast<size_t>(p - line) + keyword.size());
  p += keyword.size();
  while (isBlank(*p)) ++p;
  if (*p) shown += " ***";
  return shown;
}

int unrecognized(const char *line, const std::string &keyword) {
  reportConfigError("unrecognized: %s", shownLine(line, keyword).c_str());
  parseErrorFlag = 1;
  return 1;
}

}  // namespace

const CfgTokenRow *configKeywordRows() { return keywordRows; }

// While link defaults are being described they receive the keyword; otherwise the link added last
// does. Ends the program with status 78 when there is neither, so callers need no null check. The
// config keeps ownership of the link.
CfgLink *requireLinkDefined(CfgSystem *config, const char *keyword) {
  if (config->describingLinkDefaults && config->linkDefaults) return config->linkDefaults.get();
  if (!config->links.empty()) return config->links.back().get();
  reportConfigError("You must define a link first before you use %s!", keyword);
  veldra::endProgram(78);
}

CfgRobot *requireRobotSection(const char *keyword) {
  if (state.currentRobot) return state.currentRobot;
  reportConfigError("Keyword %s must appear inside robot section!", keyword);
  veldra::endProgram(78);
}

FtnAddr *requireMainAddress(CfgSystem *config) {
  if (FtnAddr *main = mainAddress(config)) return main;
  reportConfigError("The main address must be defined before any areas!");
  veldra::endProgram(78);
}

// Returns the last announce row itself, not a copy, so what the reader stores lands in the config.
CfgAnnounce *requireAnnounceSection(CfgSystem *config, const char *keyword) {
  if (!config->announces.empty()) return &config->announces.back();
  reportConfigError("You must define a AnnAreaTag first before you use %s!", keyword);
  veldra::endProgram(78);
}

CfgNodelist *requireNodelist(CfgSystem *config, const char *keyword) {
  if (!config->nodelists.empty()) return &config->nodelists.back();
  reportConfigError("You must define a nodelist first before you use %s!", keyword);
  return nullptr;
}

// Returns 0 for a line that was handled or has no word, otherwise the reader's code. Each failure
// reported here also sets parseErrorFlag, so the caller can read on and still know that a line was
// bad.
int dispatchConfigLine(const char *line, CfgSystem *config) {
  if (!line || !config) return 0;
  // Only a line that names a variable needs a copy to expand it in; most name none.
  std::unique_ptr<char, decltype(&std::free)> expanded(nullptr, &std::free);
  const char *text = line;
  if (std::strchr(line, '[')) {
    expanded.reset(expandConfigVars(strdup(line)));
    if (!expanded) return 0;
    text = expanded.get();
  }
  prepareTable();

  const char *p = text;
  while (isBlank(*p)) ++p;
  const char *wordEnd = p;
  while (*wordEnd && !isBlank(*wordEnd)) ++wordEnd;
  if (wordEnd == p) return 0;
  // The spelling of the file is kept for messages, while the lowered copy serves the lookup.
  const std::string written(p, wordEnd);
  const std::string word = lowerCopy(written.c_str());

  int selector = kAllRobots;
  int id = keywordId(word);
  // The whole word is tried first, so a table keyword that itself begins with one of the prefixes
  // wins. Otherwise the seven letters are cut off: "areafixfoo" is looked up as "foo" with
  // selector 1, "filefixfoo" with selector 2. The length test keeps a bare prefix from being
  // looked up as an empty word.
  if (id < 0 && word.size() > 7 && (startsNoCase(word.c_str(), "areafix") || startsNoCase(word.c_str(), "filefix"))) {
    id = keywordId(std::string_view(word).substr(7));
    if (id >= 0) selector = word[0] == 'a' ? 1 : 2;
  }
  // The sign test must come first, since -1 would index before contextById.
  if (id < 0 || contextById[id] == Rejected) return unrecognized(line, written);

  const char *value = wordEnd;
  while (isBlank(*value)) ++value;
  // Readers take null, not empty text, as the sign that the value was left out.
  if (!*value) value = nullptr;

  state.keyword = written;
  state.line = text;
  int result = runHandler(id, config, value, written.c_str(), selector);
  // This message comes on top of one the reader may have printed. For readers that fail silently,
  // such as scanBoolValue, it is the only one.
  if (result != 0) {
    reportConfigError("error %d in: %s", result, shownLine(line, written).c_str());
    parseErrorFlag = 1;
  }
  return result;
}

// ---------------------------------------------------------------------------
// System keywords that take more than one reader call

int addOwnAddress(CfgSystem *config, const char *value, const char *keyword) {
  // Scanned into a local first, so an invalid address adds nothing to the list.
  FtnAddr address{};
  if (int rc = scanAddressValue(value, address, keyword)) return rc;
  config->addr.push_back(address);
  return 0;
}

int scanTossingExt(CfgSystem *config, const char *value) {
  // Here a keyword without a value is valid and clears the setting, whereas scanStringValue would
  // report it as missing.
  if (!value) {
    config->tossingExt.reset();
    return 0;
  }
  return scanStringValue(value, config->tossingExt, "tossingExt");
}

int scanSendMailCmd(CfgSystem *config, const char *value, const char *keyword) {
  if (config->sendMailCmd.isSet()) {
    reportConfigError("sendMailCmd redefinition!");
    return 2;
  }
  return scanPlainValue(value, config->sendMailCmd, keyword);
}

int refuseSyslog(const char *keyword) {
  reportConfigError("%s: Syslogging is not supported on your platform!", keyword);
  return 1;
}
