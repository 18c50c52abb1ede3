// Area lines: the tag, the path, the area options, the downlinks with their rights;
// the echo and file area templates, area groups with their templates, group
// descriptions and BBS areas.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ferronlib/dospath.h"
#include "ferronlib/patmat.h"
#include "veldra/parser.h"
#include "veldra/textutil.h"

using veldra::equalsNoCase;
using veldra::isBlank;
using veldra::isDigit;
using veldra::lowerCopy;
using veldra::startsNoCase;
using veldra::state;

namespace {

// Reads the words of a line one by one; options take their arguments from it.
struct WordCursor {
  // Points into the caller's zero-terminated text, which must outlive the cursor; nothing is
  // copied until a word is taken.
  const char *p;

  void skipBlanks() {
    while (isBlank(*p)) ++p;
  }
  // A word taken is never empty, which is why callers may look at word[0] and word.back()
  // unchecked. At the end of the text the result is false, word keeps its old value and p stays on
  // the terminator, so asking again is harmless.
  bool next(std::string &word) {
    skipBlanks();
    if (!*p) return false;
    const char *start = p;
    while (*p && !isBlank(*p)) ++p;
    word.assign(start, p);
    return true;
  }
  // Puts the cursor back even over the blanks skipped, so the following next returns the same
  // word.
  bool peek(std::string &word) {
    const char *saved = p;
    bool found = next(word);
    p = saved;
    return found;
  }
};

// Netmail, echo and local areas all carry kind 1, so this test tells them from file areas (kind 2)
// but not from one another.
bool isMessageArea(const CfgArea *area) { return area->kind == 1; }

// Returns 1 so that a caller can report the refusal and count it as an error in a single return.
// The format must take exactly one string.
int restricted(const char *format, const std::string &option) {
  reportConfigError(format, option.c_str());
  return 1;
}

// A number with base prefixes ("0x" hexadecimal, leading "0" octal).
bool readPrefixedNumber(const std::string &word, long &number) {
  // strtol sets errno on overflow but never clears it, so an old value would make a good number
  // look wrong.
  errno = 0;
  char *end = nullptr;
  number = std::strtol(word.c_str(), &end, 0);
  // The whole word must be used up: "0x1F" gives 31 and "010" gives 8, while "12x" and a number
  // too large for long are refused.
  return end != word.c_str() && *end == '\0' && errno == 0;
}

// -lr, -lw, -tooold, -toonew: digits only, so "0x" is refused while "010" reads octal.
int readDigitsOption(WordCursor &words, const char *name, int &field, const char *negative) {
  std::string word;
  if (!words.next(word)) {
    reportConfigError("A number after %s in areaOptions is missing!", name);
    return 1;
  }
  // A minus followed by a digit gets the caller's own message about negative values; other words
  // that are not numbers fall through to the general one below.
  if (word[0] == '-' && word.size() > 1 && isDigit(word[1])) {
    reportConfigError(negative, name);
    return 1;
  }
  long number = 0;
  bool digits = true;
  for (char c : word)
    if (!isDigit(c)) digits = false;
  // Digits alone are not enough: "08" passes the digit test, but strtol reads it as octal and
  // stops at the 8, so it is refused here.
  if (!digits || !readPrefixedNumber(word, number) || number > INT32_MAX) {
    reportConfigError("The number after %s in areaOptions is wrong!", name);
    return 1;
  }
  // The field is written only after every check has passed, so a refused number leaves the earlier
  // or template value in place.
  field = static_cast<int>(number);
  return 0;
}

// Lets negative numbers through, as -p and -$m give them a meaning of their own. The number may
// have been changed even when 1 is returned, so callers must not use it then.
int readSignedOption(WordCursor &words, const char *name, long &number) {
  std::string word;
  if (!words.next(word)) {
    reportConfigError("A number after %s in areaOptions is missing!", name);
    return 1;
  }
  // Where long is wider than int, this range test is what makes the callers' casts to int
  // lossless.
  if (!readPrefixedNumber(word, number) || number > INT32_MAX || number < INT32_MIN) {
    reportConfigError("The number after %s in areaOptions is wrong!", name);
    return 1;
  }
  return 0;
}

// -d: one word, or the words between double quotes joined by single blanks.
int readDescription(WordCursor &words, CfgText &field) {
  std::string word;
  words.skipBlanks();
  // Remembers where the first word starts, because the joined text no longer has the original
  // blanks and the unclosed case needs the raw line.
  const char *rest = words.p;
  if (!words.next(word)) {
    reportConfigError("Error in area description!");
    return 1;
  }
  // Without an opening quote the description is this one word, and the next word is read as an
  // option or downlink again.
  if (word[0] != '"') {
    field = word;
    return 0;
  }
  std::string text = word.substr(1);
  // A one-word description such as "News" is complete already. A lone quote leaves text empty and
  // counts only as the opening one.
  bool closed = !text.empty() && text.back() == '"';
  while (!closed) {
    if (!words.next(word)) break;
    text += ' ';
    text += word;
    // Only a quote at the end of a word closes the text; one in the middle of a word stays part of
    // the description.
    closed = word.back() == '"';
  }
  if (!closed) {
    // An unclosed quote takes the rest of the line without its last character.
    std::string all(rest + 1);
    // By now the loop has used up the line, so any options written after an unclosed quote have
    // become description text: "abc def without its closing quote gives abc de.
    if (!all.empty()) all.pop_back();
    field = all;
    return 0;
  }
  // Drops the closing quote, which is the last character whenever closed is true.
  text.pop_back();
  field = text;
  return 0;
}

// -sbadd(...) and its kin: the addresses run from "(" to ")", across words if need be.
int readSeenByList(WordCursor &words, const std::string &option, size_t open, std::vector<FtnAddr> &list) {
  // open is the index of the "(" in the option, so the text starts with the first address. The
  // words that follow are appended with a blank between them, until one holds ")" or the line
  // ends.
  std::string text = option.substr(open + 1);
  std::string word;
  while (text.find(')') == std::string::npos && words.next(word)) text += " " + word;
  // Whatever non-zero value the scan gives becomes 1, so a bad list counts as one error.
  if (scanAddressList(text.c_str(), list, state.keyword.c_str()) != 0) return 1;
  return 0;
}

// One row of the table below: the word, the value it stores, the kind of area it is meant for and
// the field it sets. Each row fills one of the two member pointers and leaves the other null.
struct FlagOption {
  const char *word;
  int value;
  enum { Any, Message, Echo, EchoLocal, File } only;
  // Two pointers are needed because a member pointer is tied to the field's type: some flags are
  // int, others uint8_t.
  int CfgArea::*intField;
  uint8_t CfgArea::*byteField;
};

// The words must be in lower case, as areaOption looks them up lowered. Where the field has a
// negative sense the values are turned round: "crc" stores 0 in noCrc and "nocrc" stores 1. Words
// that share a field overwrite each other, so the last one on the line wins.
const FlagOption flagOptions[] = {
    {"tinysb", 1, FlagOption::Echo, nullptr, &CfgArea::tinySb},
    {"notinysb", 0, FlagOption::Echo, nullptr, &CfgArea::tinySb},
    {"killsb", 1, FlagOption::Echo, nullptr, &CfgArea::killSb},
    {"nokillsb", 0, FlagOption::Echo, nullptr, &CfgArea::killSb},
    {"keepunread", 1, FlagOption::EchoLocal, nullptr, &CfgArea::keepUnread},
    {"nokeepunread", 0, FlagOption::EchoLocal, nullptr, &CfgArea::keepUnread},
    {"killread", 1, FlagOption::EchoLocal, nullptr, &CfgArea::killRead},
    {"nokillread", 0, FlagOption::EchoLocal, nullptr, &CfgArea::killRead},
    {"h", 1, FlagOption::Any, nullptr, &CfgArea::hide},
    {"hide", 1, FlagOption::Any, nullptr, &CfgArea::hide},
    {"nohide", 0, FlagOption::Any, nullptr, &CfgArea::hide},
    {"k", 1, FlagOption::Any, &CfgArea::killFlag, nullptr},
    {"kill", 1, FlagOption::Any, &CfgArea::killFlag, nullptr},
    {"nokill", 0, FlagOption::Any, &CfgArea::killFlag, nullptr},
    {"manual", 1, FlagOption::Any, nullptr, &CfgArea::manual},
    {"nomanual", 0, FlagOption::Any, nullptr, &CfgArea::manual},
    {"nopause", 1, FlagOption::Any, nullptr, &CfgArea::noPause},
    {"pause", 0, FlagOption::Any, nullptr, &CfgArea::noPause},
    {"nolink", 1, FlagOption::Any, &CfgArea::noLink, nullptr},
    {"link", 0, FlagOption::Any, &CfgArea::noLink, nullptr},
    {"mandatory", 1, FlagOption::Any, nullptr, &CfgArea::mandatory},
    {"nomandatory", 0, FlagOption::Any, nullptr, &CfgArea::mandatory},
    {"debug", 1, FlagOption::Any, nullptr, &CfgArea::debug},
    {"nodebug", 0, FlagOption::Any, nullptr, &CfgArea::debug},
    {"dosfile", 1, FlagOption::EchoLocal, nullptr, &CfgArea::dosFile},
    {"nodosfile", 0, FlagOption::EchoLocal, nullptr, &CfgArea::dosFile},
    {"paused", 1, FlagOption::Any, &CfgArea::paused, nullptr},
    {"noautoareapause", 1, FlagOption::Any, &CfgArea::noAutoAreaPause, nullptr},
    {"autoareapause", 0, FlagOption::Any, &CfgArea::noAutoAreaPause, nullptr},
    {"nopack", 1, FlagOption::Any, &CfgArea::noPack, nullptr},
    {"pack", 0, FlagOption::Any, &CfgArea::noPack, nullptr},
    {"ccoff", 1, FlagOption::EchoLocal, &CfgArea::ccOff, nullptr},
    {"noccoff", 0, FlagOption::EchoLocal, &CfgArea::ccOff, nullptr},
    {"ccon", 0, FlagOption::EchoLocal, &CfgArea::ccOff, nullptr},
    {"keepsb", 1, FlagOption::EchoLocal, &CfgArea::keepSb, nullptr},
    {"nokeepsb", 0, FlagOption::EchoLocal, &CfgArea::keepSb, nullptr},
    {"sendorig", 1, FlagOption::File, &CfgArea::sendOrig, nullptr},
    {"nosendorig", 0, FlagOption::File, &CfgArea::sendOrig, nullptr},
    {"crc", 0, FlagOption::File, &CfgArea::noCrc, nullptr},
    {"nocrc", 1, FlagOption::File, &CfgArea::noCrc, nullptr},
    {"replace", 0, FlagOption::File, &CfgArea::noReplace, nullptr},
    {"noreplace", 1, FlagOption::File, &CfgArea::noReplace, nullptr},
    {"rename", 1, FlagOption::File, &CfgArea::renameFlag, nullptr},
    {"norename", 0, FlagOption::File, &CfgArea::renameFlag, nullptr},
    {"diz", 0, FlagOption::File, &CfgArea::noDiz, nullptr},
    {"nodiz", 1, FlagOption::File, &CfgArea::noDiz, nullptr},
    {"sbkeepall", 1, FlagOption::Echo, &CfgArea::sbKeepAll, nullptr},
    {"nosbkeepall", 0, FlagOption::Echo, &CfgArea::sbKeepAll, nullptr},
};

// The flag option of that (lower-cased) name, or null.
const FlagOption *flagOptionNamed(std::string_view name) {
  // Built on the first call and never freed. The keys are views of string literals and the values
  // point into flagOptions, so both stay valid as long as the program runs.
  static const auto *byName = [] {
    auto *map = new std::unordered_map<std::string_view, const FlagOption *>;
    // emplace keeps the first entry of a name, so a second row with the same word would never be
    // found.
    for (const FlagOption &flag : flagOptions) map->emplace(flag.word, &flag);
    return map;
  }();
  auto it = byName->find(name);
  return it == byName->end() ? nullptr : it->second;
}

// The option as written, "-" and its word: built only for a message.
std::string writtenOption(std::string_view word) { return "-" + std::string(word); }

// The kind of the area is checked before anything is stored, so a refused option leaves the area
// as it was. The word is passed on as the user typed it, for the message.
int applyFlagOption(const FlagOption &option, std::string_view word, CfgArea *area) {
  switch (option.only) {
    case FlagOption::Echo:
      if (!isMessageArea(area)) return restricted("Option '%s' is allowed for echoareas only!", writtenOption(word));
      break;
    case FlagOption::EchoLocal:
    case FlagOption::Message:
      if (!isMessageArea(area))
        return restricted("Option '%s' is allowed for echoareas and localareas only!", writtenOption(word));
      break;
    case FlagOption::File:
      if (area->kind != 2) return restricted("Option '%s' is allowed for fileareas only!", writtenOption(word));
      break;
    case FlagOption::Any:
      break;
  }
  if (option.intField) area->*option.intField = option.value;
  if (option.byteField) area->*option.byteField = static_cast<uint8_t>(option.value);
  return 0;
}

// The access of a downlink is worked out from the area's levels and stored in it, so downlinks
// already there, such as those taken from a template, need it worked out anew when a level
// changes.
void recomputeDownlinks(CfgSystem *config, CfgArea *area) {
  for (CfgAreaLink &downlink : area->downlinks) setAreaLinkAccess(config, area, &downlink);
}

// Applies one option, given without its "-", and takes its arguments from words. Returns 0, or 1
// for an error; after an error the cursor may stand in the middle of the arguments, so
// scanAreaWords gives up the line.
int areaOption(CfgSystem *config, std::string_view word, CfgArea *area, WordCursor &words) {
  // A lone "-" on the line arrives here as an empty word, and so does an empty text given to
  // scanAreaOptions.
  if (word.empty()) {
    reportConfigError("There are parameters missing after %s!", state.keyword.c_str());
    return 1;
  }
  // Must live as long as option, which is only a view of it. The untouched word is kept for
  // messages.
  std::string lowered(word);
  for (char &c : lowered) c = veldra::asciiLower(c);
  // Compared as views: every area line names a few options, and each is looked for
  // among some sixty.
  const std::string_view option = lowered;
  std::string arg;

  if (option == "b") {
    if (!isMessageArea(area)) return restricted("Option '%s' is allowed for echoareas and localareas only!", "-b");
    if (!words.next(arg)) {
      reportConfigError("An msgbase type is missing after -b in areaOptions!");
      return 1;
    }
    // Passthrough wins whatever the order: after -pass, "-b jam" changes nothing. The type has
    // been read by then, so it is not mistaken for the next word of the line, but its spelling is
    // not checked.
    if (area->msgbType == MSGTYPE_PASSTHROUGH) return 0;
    std::string type = lowerCopy(arg.c_str());
    if (type == "squish") area->msgbType = MSGTYPE_SQUISH;
    else if (type == "jam") area->msgbType = MSGTYPE_JAM;
    else if (type == "msg") area->msgbType = MSGTYPE_MSG;
    else {
      reportConfigError("MsgBase type %s not valid after -b in areaOptions!", arg.c_str());
      return 1;
    }
    return 0;
  }
  if (option == "pass") {
    area->msgbType = MSGTYPE_PASSTHROUGH;
    return 0;
  }
  if (option == "p") {
    long number = 0;
    if (readSignedOption(words, "-p", number)) return 1;
    const CfgArea &templ = isMessageArea(area) ? config->echoAreaDefaults : config->fileAreaDefaults;
    // A negative number asks for the template's value: "-p -1" takes purge from the defaults of
    // the area's kind, "-p 30" stores 30.
    area->purge = number < 0 ? templ.purge : static_cast<int>(number);
    // Giving a purge value turns packing back on, so -nopack holds only when it comes after -p.
    // The same goes for -$m below.
    area->noPack = 0;
    return 0;
  }
  if (option == "$m") {
    if (!isMessageArea(area)) return restricted("Option '%s' is allowed for echoareas and localareas only!", "-$m");
    long number = 0;
    if (readSignedOption(words, "-$m", number)) return 1;
    // Here the template is the echo defaults in every case, as file areas were refused above.
    area->max = number < 0 ? config->echoAreaDefaults.max : static_cast<int>(number);
    area->noPack = 0;
    return 0;
  }
  if (option == "a") {
    if (!words.next(arg)) {
      reportConfigError("Address after -a in areaOptions is missing!");
      return 1;
    }
    FtnAddr *own = ownAkaByAddrText(config, arg.c_str());
    if (!own) {
      reportConfigError("%s not found as address.", arg.c_str());
      return 1;
    }
    area->useAka = own;
    return 0;
  }
  if (option == "lr" || option == "lw") {
    // A reference, so that the two levels share one reading and one refresh of the downlinks.
    int &field = option == "lr" ? area->levelRead : area->levelWrite;
    const char *name = option == "lr" ? "-lr" : "-lw";
    if (readDigitsOption(words, name, field,
                         "The number after %s in areaOptions is wrong (negative values not alloved)!"))
      return 1;
    recomputeDownlinks(config, area);
    return 0;
  }
  if (option == "tooold" || option == "toonew") {
    const char *name = option == "tooold" ? "-tooold" : "-toonew";
    if (!isMessageArea(area)) return restricted("Option '%s' is allowed for echoareas only!", name);
    return readDigitsOption(words, name, option == "tooold" ? area->tooOld : area->tooNew,
                            "The number after %s in areaOptions is wrong (negative values not allowed)!");
  }
  // The table is asked before the branches below, so a word added to it that is also tested
  // further down would hide that branch.
  if (const FlagOption *flag = flagOptionNamed(option)) return applyFlagOption(*flag, word, area);
  if (option == "dupecheck") {
    if (!words.next(arg)) {
      reportConfigError("Missing dupeCheck parameter!");
      return 1;
    }
    std::string mode = lowerCopy(arg.c_str());
    if (mode == "off") area->dupeCheck = 0;
    else if (mode == "move") area->dupeCheck = 1;
    else if (mode == "del") area->dupeCheck = 2;
    else {
      reportConfigError("Wrong dupeCheck parameter!");
      return 1;
    }
    return 0;
  }
  if (option == "dupehistory") {
    if (!words.next(arg)) {
      reportConfigError("Number is missing after -dupehistory in areaOptions!");
      return 1;
    }
    long number = 0;
    if (!readPrefixedNumber(arg, number) || number > INT32_MAX || number < INT32_MIN) {
      reportConfigError("Number is wrong after -dupeHistory in areaOptions!");
      return 1;
    }
    // Zero and negative numbers are stored as given. A 0 on an area line stays 0, because
    // scanAreaLine puts in its 7 before it reads the options; a 0 in a template becomes 7 in the
    // areas made from it.
    area->dupeHistory = static_cast<int>(number);
    return 0;
  }
  if (option == "scan") {
    if (!isMessageArea(area))
      return restricted("Option '%s' is allowed for echoareas and localareas only!", writtenOption(word));
    if (!words.next(arg)) {
      reportConfigError("Scan parameter is missing!");
      return 1;
    }
    std::string mode = lowerCopy(arg.c_str());
    if (mode == "never") area->scan = 1;
    else if (mode == "manual") area->scan = 2;
    else if (mode == "listed") area->scan = 3;
    else {
      reportConfigError("Wrong scan parameter!");
      return 1;
    }
    return 0;
  }
  if (option == "g") {
    if (!words.next(arg)) return 1;
    area->group = arg;
    return 0;
  }
  if (option == "d") return readDescription(words, area->description);
  for (const char *prefix : {"sbadd(", "sbign(", "sbstrip(", "sbkeep("}) {
    if (option.starts_with(prefix)) {
      if (!isMessageArea(area)) return restricted("Option '%s' is allowed for echoareas only!", writtenOption(word));
      std::vector<FtnAddr> &list = prefix[2] == 'a'   ? area->sbAdd
                                   : prefix[2] == 'i' ? area->sbIgn
                                   : prefix[3] == 's' ? area->sbStrip
                                                      : area->sbKeep;
      // The index of the "(" is the prefix length less one, 5 for "sbadd(". It fits the word as
      // typed too, since lowering the letters does not move them.
      return readSeenByList(words, std::string(word), std::strlen(prefix) - 1, list);
    }
  }
  if (option == "r" || option == "w") {
    // The mode can be set only once, so a repeated -r is refused as well, and so is either option
    // when the template has set a mode. On a line these branches are reached only while no
    // downlink is current, as scanAreaWords offers -r and -w to the downlinks first.
    if (area->accessMode) {
      reportConfigError("Can't mix area options \"-r\" and \"-w\"!");
      return 1;
    }
    area->accessMode = option == "r" ? 1 : 2;
    return 0;
  }
  // Both are accepted and change nothing.
  if (option == "$" || option == "0") return 0;
  reportConfigError("unknown area option \"-%s\"!", std::string(word).c_str());
  return 1;
}

// Needs a word that is not empty, which WordCursor::next guarantees.
bool isDownlinkWord(const std::string &word) { return isDigit(word[0]) || word[0] == '*'; }

// The masks "*:*/*" and "*:*/*.*": a ":" with a "/" somewhere after it (a word that
// matches the second matches the first).
bool isAddressShape(const std::string &word) {
  size_t colon = word.find(':');
  return colon != std::string::npos && word.find('/', colon + 1) != std::string::npos;
}

// Appends link as a downlink unless it is one already; the index, or -1.
int addDownlink(CfgSystem *config, CfgArea *area, CfgLink *link, const CfgLinkBrief &brief) {
  if (linkServesArea(link, area)) {
    // The duplicate is reported, but the callers do not add it to their error count.
    reportConfigError("link %s is subscribed twice!", ftnAddrToText(&link->hisAka));
    return -1;
  }
  // Room for two at once: an area seldom has just one downlink.
  if (area->downlinks.empty()) area->downlinks.reserve(2);
  area->downlinks.push_back(CfgAreaLink{});
  // The link must be set before the access is worked out, because setAreaLinkAccessFrom reads the
  // link's record through it.
  area->downlinks.back().link = link;
  // Uses the group, levels and flags the area has at this moment.
  setAreaLinkAccessFrom(config, area, &area->downlinks.back(), brief);
  // An index rather than a pointer, since a later push_back may move the downlinks.
  return static_cast<int>(area->downlinks.size()) - 1;
}

// For callers that have the link but no brief of it, as with the matches of a mask.
int addDownlink(CfgSystem *config, CfgArea *area, CfgLink *link) {
  return addDownlink(config, area, link, linkBriefOf(*link));
}

// The links whose address text (also with ".0" for a node) matches mask.
std::vector<CfgLink *> linksMatching(CfgSystem *config, const std::string &mask) {
  std::vector<CfgLink *> found;
  for (auto &link : config->links) {
    std::string text = ftnAddrToText(&link->hisAka);
    bool match = xpatmat(text.c_str(), mask.c_str(), 0);
    if (!match && link->hisAka.point == 0) match = xpatmat((text + ".0").c_str(), mask.c_str(), 0);
    // The pointers stay owned by config->links and are good only while the links are kept there.
    if (match) found.push_back(link.get());
  }
  return found;
}

// The words after the path (or of a template): options, downlinks and masks. In a
// template the "-" words after a mask are area options. Returns the error count; an
// option or downlink error ends the line, a bad word is counted and skipped.
int scanAreaWords(CfgSystem *config, CfgArea *area, WordCursor &words, bool isTemplate, int errors) {
  // The downlinks the last word added: each word appends them one after the other, so
  // they are the run [lastFirst, lastFirst + lastCount) of the area's downlinks.
  size_t lastFirst = 0, lastCount = 0;
  // The index is needed only for the first downlink of a word; the others follow it directly,
  // because addDownlink appends at the end.
  auto noteDownlink = [&](int index) {
    if (lastCount == 0) lastFirst = static_cast<size_t>(index);
    ++lastCount;
  };
  std::string word;
  while (words.next(word)) {
    if (word[0] == '-') {
      bool taken = false;
      // After a downlink an option is tried as a link option first: "2:50/1 -r" clears that
      // downlink's import, while "-r 2:50/1" sets the area's accessMode. The run is kept after an
      // option, so several in a row apply to the same downlinks.
      if (lastCount != 0) {
        const char *option = word.c_str() + 1;
        // Whether the word is a link option depends on the word alone, so the answer for the first
        // downlink holds for the whole run.
        taken = scanAreaLinkOption(&area->downlinks[lastFirst], option) == 0;
        if (taken)
          for (size_t i = 1; i < lastCount; ++i) scanAreaLinkOption(&area->downlinks[lastFirst + i], option);
      }
      if (!taken && areaOption(config, std::string_view(word).substr(1), area, words) != 0) return errors + 1;
      continue;
    }
    // Any word without "-" ends the run, even one that is then refused, so the options after a bad
    // address go to the area.
    lastCount = 0;
    // A template has no path, so the word is looked for among the others here; scanAreaLine takes
    // it in the place of the path.
    if (isTemplate && equalsNoCase(word.c_str(), "passthrough")) {
      area->msgbType = MSGTYPE_PASSTHROUGH;
      continue;
    }
    if (!isDownlinkWord(word) || !isAddressShape(word)) {
      reportConfigError("Error in areaOptions token=%s!", word.c_str());
      ++errors;
      continue;
    }
    if (word.find('*') == std::string::npos) {
      CfgLinkBrief brief;
      // Fills brief along with finding the link, so the access can be worked out without making it
      // again from the record.
      CfgLink *link = downlinkByAddrText(config, word.c_str(), area, brief);
      if (!link) {
        reportConfigError("no links like \"%s\" in config!", word.c_str());
        return errors + 1;
      }
      int index = addDownlink(config, area, link, brief);
      // For a duplicate the index is -1 and the run stays empty: options after it are taken as
      // area options.
      if (index >= 0) noteDownlink(index);
      continue;
    }
    // A mask that matches no link adds nothing and is no error. Links subscribed already are
    // reported and passed over.
    for (CfgLink *link : linksMatching(config, word)) {
      int index = addDownlink(config, area, link);
      if (index < 0) continue;
      // Must come after addDownlink, whose access computation sets mandatory itself and would
      // overwrite this.
      area->downlinks[static_cast<size_t>(index)].mandatory = 1;
      if (!isTemplate) noteDownlink(index);
    }
  }
  return errors;
}

int appendArea(CfgSystem *config, const char *value, std::deque<CfgArea> &areas, int kind, bool needAddress,
               bool withTemplates) {
  if (!value) {
    reportConfigError("Parameters after %s are missing!", state.keyword.c_str());
    return 1;
  }
  if (needAddress) requireMainAddress(config);
  // The area is added first and filled in place, so it stays in the list even when its line has
  // errors. A deque does not move its elements when one is appended, so pointers to earlier areas
  // stay good.
  areas.push_back(CfgSystem::areaOfKind(kind));
  return scanAreaLine(config, value, &areas.back(), withTemplates ? 1 : 0);
}

}  // namespace

int scanAreaLinks(CfgSystem *config, CfgArea *area, const char *addressText) {
  CfgLinkBrief brief;
  CfgLink *link = downlinkByAddrText(config, addressText, area, brief);
  if (!link) {
    reportConfigError("no links like \"%s\" in config!", addressText ? addressText : "");
    return 1;
  }
  // The result is dropped: a link that is subscribed already is reported, yet the function returns
  // 0.
  addDownlink(config, area, link, brief);
  return 0;
}

// Returns 0 when the option was taken. An unknown word gives 1 without a message, because
// scanAreaWords then tries it as an area option.
int scanAreaLinkOption(CfgAreaLink *downlink, const char *option) {
  if (!option || !*option) {
    reportConfigError("Parameters after %s are missing!", state.keyword.c_str());
    return 1;
  }
  std::string word = lowerCopy(option);
  // Read-only means nothing is imported from the link; write-only below means nothing is exported
  // to it.
  if (word == "r") downlink->import = 0;
  else if (word == "w") downlink->export_ = 0;
  else if (word == "mn") downlink->mandatory = 1;
  else if (word == "def") downlink->defLink = 1;
  else return 1;
  return 0;
}

void setAreaLinkAccess(CfgSystem *config, CfgArea *area, CfgAreaLink *downlink) {
  setAreaLinkAccessFrom(config, area, downlink, linkBriefOf(*downlink->link));
}

// The group lists of the link are read from its record, only when it has them.
void setAreaLinkAccessFrom(CfgSystem *config, CfgArea *area, CfgAreaLink *downlink, const CfgLinkBrief &link) {
  const CfgLink *record = downlink->link;
  // The link's own settings apply everywhere when it has no option groups, else only in areas
  // whose group is in its list. An area without a group then gets the plain settings: both
  // directions open, not mandatory, not manual.
  bool useLink = !link.hasOptGrp || (area->group && isNameInList(area->group.c_str(), record->optGrp));
  if (useLink) {
    downlink->export_ = link.export_;
    downlink->import = link.import;
    downlink->mandatory = link.mandatory;
    downlink->manual = link.manual;
  } else {
    downlink->export_ = 1;
    downlink->import = 1;
    downlink->mandatory = 0;
    downlink->manual = 0;
  }
  // A passthrough area has no message base to rescan from.
  if (area->msgbType == MSGTYPE_PASSTHROUGH) downlink->rescan = 0;
  else downlink->rescan = link.hasRescanGrp ? linkMayRescanArea(record, area) : !link.denyRescan;
  // The area's flags can only switch these on; when they are 0, the value taken from the link
  // stands.
  if (area->mandatory) downlink->mandatory = 1;
  if (area->manual) downlink->manual = 1;
  // link.pause is a bit mask, 1 for message areas and 2 for file areas, so 3 pauses both.
  const int pauseBit = area->kind == 2 ? 2 : 1;
  // Export needs the read level: a link of level 10 gets nothing from an area with levelRead 20.
  // The levels are compared as unsigned, so a negative one counts as very large. A pause stops
  // export too, unless the area has noPause; import is left alone.
  if (static_cast<unsigned>(link.level) < static_cast<unsigned>(area->levelRead) ||
      ((link.pause & pauseBit) && !area->noPause))
    downlink->export_ = 0;
  if (static_cast<unsigned>(link.level) < static_cast<unsigned>(area->levelWrite)) downlink->import = 0;
  // From here on groups can only take access away, and an area without a group has nothing to
  // check.
  if (!area->group) return;
  const char *group = area->group.c_str();
  // Access stays when the group is in the link's list or in the public one, or when neither list
  // exists. Otherwise both directions are closed: with group "X", a link that lists only "Y" and
  // no public groups, the link gets nothing.
  if (link.hasAccessGrp && isNameInList(group, record->accessGrp)) return;
  if (!config->publicGroup.empty() && isNameInList(group, config->publicGroup)) return;
  if (!link.hasAccessGrp && config->publicGroup.empty()) return;
  downlink->export_ = 0;
  downlink->import = 0;
}

// Applies a single option with its arguments, written without the leading "-"; words after that
// are not read. A null option is treated like an empty one and reported as missing.
int scanAreaOptions(CfgSystem *config, const char *option, CfgArea *area) {
  const char *text = option ? option : "";
  WordCursor words{text};
  std::string word;
  if (!words.next(word)) word.clear();
  return areaOption(config, word, area, words);
}

// Returns 0, 1 when the tag is missing, 2 when the path is missing, or else the error count of the
// remaining words. The caller must have set area->kind, which picks the template; the area's other
// contents are replaced.
int scanAreaLine(CfgSystem *config, const char *value, CfgArea *area, int withTemplates) {
  // Saved because the whole record is overwritten below, and put back afterwards.
  const int kind = area->kind;
  area->scan = 0;
  WordCursor words{value ? value : ""};
  std::string tag;
  const bool haveTag = words.next(tag);
  // The area starts as its template: the first group's defaults when a group takes
  // the tag, else the defaults of its kind (copied once, a large record).
  const CfgArea *applied = nullptr;
  if (withTemplates) {
    CfgAreaGroup *group = haveTag ? groupForAreaTag(tag.c_str()) : nullptr;
    applied = group ? group->defaults.get() : kind == 2 ? &config->fileAreaDefaults : &config->echoAreaDefaults;
    *area = *applied;
  } else {
    *area = CfgArea{};
  }
  area->kind = kind;
  if (!haveTag) {
    reportConfigError("An areaname after %s is missing!", state.keyword.c_str());
    return 1;
  }
  // Takes off a pair of quotes around the tag, but only if something is left: two quotes alone
  // stay as they are.
  if (tag.size() > 2 && tag.front() == '"' && tag.back() == '"') tag = tag.substr(1, tag.size() - 2);
  area->tag = tag;

  // The template's description is dropped so that the check at the end can tell whether the line
  // brought one.
  area->description.reset();
  if (applied && !applied->downlinks.empty()) {
    // The template's downlinks are added again one by one instead of being kept as copied, so that
    // their access is worked out for this area. The loop reads them from applied, as the area's
    // own list has just been emptied.
    area->downlinks.clear();
    for (const CfgAreaLink &downlink : applied->downlinks)
      if (downlink.link) scanAreaLinks(config, area, ftnAddrToText(&downlink.link->hisAka));
  }

  // These fallbacks fill what the template left open. They come before the path and the options,
  // so a value given on the line still overrides them.
  if (area->msgbType == 0) area->msgbType = MSGTYPE_SQUISH;
  if (!area->useAka) area->useAka = mainAddress(config);
  if (area->dupeHistory == 0) area->dupeHistory = 7;
  area->dosFile = 1;

  std::string path;
  // Only a look ahead: in a passthrough area the word may be an option or a downlink, and must
  // then be left for scanAreaWords.
  if (!words.peek(path)) {
    if (area->msgbType == MSGTYPE_PASSTHROUGH) return 0;
    reportConfigError("A pathname is missing %s!", state.line.c_str());
    return 2;
  }
  if (equalsNoCase(path.c_str(), "passthrough")) {
    words.next(path);
    area->msgbType = MSGTYPE_PASSTHROUGH;
  } else if (isAreaPathWord(path.c_str())) {
    words.next(path);
    // The path of a file area gets a closing separator if it has none; that of a message area is
    // kept as written.
    if (area->kind == 2 && !isPathSeparator(path.back())) path += kCfgDirSep;
    area->path = path;
  } else if (area->msgbType != MSGTYPE_PASSTHROUGH) {
    reportConfigError("A pathname is missing %s!", state.line.c_str());
    return 2;
  }

  int errors = scanAreaWords(config, area, words, false, 0);
  if (!area->description) area->description = config->echoAreaDefaults.description;
  return errors;
}

// With reset the area starts from the built-in values, keeping only its kind; without it the words
// are laid over what the area already holds. Returns the error count, 0 for a null value and 2 for
// a blank one.
int scanAreaDefaults(CfgSystem *config, const char *value, CfgArea *area, int reset) {
  if (reset) {
    const int kind = area->kind;
    *area = CfgArea{};
    area->kind = kind;
    area->useAka = mainAddress(config);
    area->msgbType = MSGTYPE_MSG;
    area->dupeHistory = 7;
    area->scan = 0;
    area->dosFile = 1;
  }
  if (!value) return 0;
  // Comes after the reset, so "off" leaves the built-in values standing.
  if (startsNoCase(value, "off")) return 0;
  WordCursor words{value};
  std::string first;
  if (!words.peek(first)) {
    reportConfigError("Parameters after %s are missing!", state.keyword.c_str());
    return 2;
  }
  return scanAreaWords(config, area, words, true, 0);
}

int scanAreaDefaultsLine(CfgSystem *config, const char *value, CfgArea &area, const char *) {
  // Always with reset: a second defaults line replaces the first rather than adding to it.
  return scanAreaDefaults(config, value, &area, 1);
}

int addSystemArea(CfgSystem *config, const char *value, CfgArea &area, const char *keyword) {
  if (!value) {
    reportConfigError("Parameters after %s are missing!", keyword);
    return 1;
  }
  // Must be set before the scan, which chooses the template by it and carries it over.
  area.kind = 1;
  return scanAreaLine(config, value, &area, 1);
}

int addNetmailArea(const char *value, CfgSystem *config) {
  // Needs a main address but takes no template, so a netmail area starts blank.
  return appendArea(config, value, config->netMailAreas, 1, true, false);
}
int addEchoArea(const char *value, CfgSystem *config) {
  return appendArea(config, value, config->echoAreas, 1, true, true);
}
int addLocalArea(const char *value, CfgSystem *config) {
  // Neither a main address nor a template is asked for, so the echo defaults do not reach local
  // areas at the start.
  return appendArea(config, value, config->localAreas, 1, false, false);
}
int addFileArea(const char *value, CfgSystem *config) {
  return appendArea(config, value, config->fileAreas, 2, true, true);
}

namespace {

// The group name ends at the first blank or, when there is none, at the first tab;
// a tab before the first blank thus stays in the name.
bool splitGroupName(const char *value, std::string &name, const char *&rest) {
  const char *end = std::strchr(value, ' ');
  if (!end) end = std::strchr(value, '\t');
  if (!end) {
    name = value;
    // Null tells that no separator was found. With "name " the result is true and rest points to
    // an empty text, so callers have to check for both.
    rest = nullptr;
    return false;
  }
  name.assign(value, end);
  rest = end;
  while (isBlank(*rest)) ++rest;
  return true;
}

}  // namespace

int scanAreaGroup(CfgSystem *, const char *value, const char *) {
  if (!value) {
    reportConfigError("Error in areaGroup definition - no name specified!");
    return 1;
  }
  std::string name;
  const char *rest = nullptr;
  // The order matters: rest is null when the split fails, and must not be read then.
  if (!splitGroupName(value, name, rest) || !*rest) {
    reportConfigError("Error in areaGroup definition - no patterns specified!");
    return 2;
  }
  groupTreeAdd(name.c_str(), rest);
  return 0;
}

int scanAreaGroupDefaults(CfgSystem *config, const char *value, const char *) {
  if (!value) {
    reportConfigError("Error in areaGroup definition - no name specified!");
    return 1;
  }
  std::string name;
  const char *rest = nullptr;
  if (!splitGroupName(value, name, rest)) {
    reportConfigError("Error in areaGroupDefaults definition - no patterns specified!");
    return 2;
  }
  // The group has to exist already, so its areaGroup line must stand before this one.
  CfgAreaGroup *group = groupByName(name.c_str());
  if (!group) {
    reportConfigError("Group %s is undefined, please define it first using 'areaGroup' token!", name.c_str());
    return 2;
  }
  if (!*rest) {
    reportConfigError("Error in areaGroupDefaults definition - no parameters specified!");
    return 2;
  }
  *group->defaults = config->echoAreaDefaults;
  // No reset here, as that would wipe the echo defaults just copied in. They are copied as they
  // are at this line: a change to them further down does not reach the group.
  return scanAreaDefaults(config, rest, group->defaults.get(), 0);
}

int scanGroupDesc(CfgSystem *config, const char *value) {
  WordCursor words{value ? value : ""};
  std::string name;
  if (!words.next(name)) {
    reportConfigError("Missing group name, line %d!", currentConfigLine());
    return 1;
  }
  // Unlike an area tag, a name of just two quotes is stripped as well and becomes empty.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  words.skipBlanks();
  // Takes the rest of the line in one piece, so blanks inside the description are kept; -d joins
  // its words with single ones.
  std::string text = words.p;
  while (!text.empty() && isBlank(text.back())) text.pop_back();
  if (text.empty()) {
    reportConfigError("Missing group description, line %d!", currentConfigLine());
    return 1;
  }
  if (text[0] == '"') {
    std::string out;
    // The first quote without a backslash ends the text, and whatever follows it is ignored;
    // without one, all the text is taken.
    for (size_t i = 1; i < text.size(); ++i) {
      char c = text[i];
      if (c == '"') break;
      // \n, \r and \t become their control characters, and any other character after a backslash
      // stands for itself, so \" gives a quote. A backslash at the very end has nothing to escape
      // and is kept.
      if (c == '\\' && i + 1 < text.size()) {
        char e = text[++i];
        out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
      } else {
        out += c;
      }
    }
    text = out;
  }
  for (CfgGroupDesc &row : config->groupDescs) {
    // A second line for the same name, compared with case, replaces the description and keeps the
    // row's place.
    if (row.name && row.name.str() == name) {
      row.description = text;
      return 0;
    }
  }
  config->groupDescs.push_back(CfgGroupDesc{});
  config->groupDescs.back().name = name;
  config->groupDescs.back().description = text;
  return 0;
}

// Returns 0, 1 without a tag, 2 without a path, or the error count. Only -d is known as an option,
// and no template is used.
int scanBbsAreaLine(CfgSystem *config, const char *value) {
  WordCursor words{value ? value : ""};
  std::string tag, path, word;
  if (!words.next(tag)) {
    reportConfigError("An areaname after %s is missing!", state.keyword.c_str());
    return 1;
  }
  if (!words.next(path)) {
    reportConfigError("A pathname is missing %s!", state.line.c_str());
    return 2;
  }
  CfgBbsArea area;
  area.tag = tag;
  // Done whatever the path names, so a stored BBS path always ends in a separator.
  if (!isPathSeparator(path.back())) path += kCfgDirSep;
  area.path = path;
  int errors = 0;
  while (words.next(word)) {
    if (equalsNoCase(word.c_str(), "-d")) {
      errors += readDescription(words, area.description);
    } else {
      reportConfigError("Error in areaOptions token=%s!", word.c_str());
      // The area is kept with what was read so far, while the rest of the line is dropped. The
      // move is fine because the function returns at once.
      config->bbsAreas.push_back(std::move(area));
      return errors + 1;
    }
  }
  config->bbsAreas.push_back(std::move(area));
  return errors;
}

int addBbsArea(const char *value, CfgSystem *config) { return scanBbsAreaLine(config, value); }
