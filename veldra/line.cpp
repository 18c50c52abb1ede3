// The value readers of the keyword lines: each checks the value of one line, prints
// its own message when it fails, and stores the result into the field it was given.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ferronlib/dospath.h"
#include "ferronlib/fexist.h"
#include "ferronlib/ioutil.h"
#include "veldra/textutil.h"
#include "veldra/veldra.h"

using veldra::asciiLower;
using veldra::equalsNoCase;
using veldra::isBlank;
using veldra::isDigit;
using veldra::lowerCopy;

namespace {

// Strips whole runs of quotes at both ends, paired or not, and keeps those inside: ""a"b" becomes
// a"b. A value of nothing but quotes becomes empty, as the end never moves before the start.
std::string withoutQuotes(const char *value) {
  const char *start = value;
  while (*start == '"') ++start;
  const char *end = start + std::strlen(start);
  while (end > start && end[-1] == '"') --end;
  return std::string(start, end);
}

std::string firstWord(const char *value) {
  const char *end = value;
  while (*end && !isBlank(*end)) ++end;
  return std::string(value, end);
}

void reportMissingQuoted(const char *keyword) {
  std::printf("Line %d: There is a parameter missing after %s!\n", currentConfigLine(), keyword);
}

// Swaps one closing separator for kCfgDirSep or adds it, so a path gives the same text with or
// without its separator.
std::string dirText(const char *value) {
  std::string text = value;
  if (!text.empty() && isPathSeparator(text.back())) text.pop_back();
  return text + kCfgDirSep;
}

// Step 1 of every directory and file-name reader: a field that holds a text already
// is a duplicate unless it came from the link defaults and this section has not set
// it yet.
bool refuseRedefinition(CfgText &field, CfgText *guard, const char *message) {
  if (!field.isSet()) return false;
  if (!guard || guard->isSet()) {
    reportConfigError("%s", message);
    return true;
  }
  // Cleared before the new value is checked, so a line that fails later leaves the field without
  // its inherited text.
  field.reset();
  return false;
}

// The kinds differ in three points: FileAreaBase and MsgBase accept "passthrough", MsgBase keeps a
// closing separator as written, and FileBox does not require the directory to exist.
enum class DirKind { Plain, FileAreaBase, MsgBase, FileBox };

int scanDirectory(const char *value, CfgText &field, const char *keyword, CfgText *guard, DirKind kind) {
  if (refuseRedefinition(field, guard, "Duplicate path!")) return 1;
  if (!value) {
    reportConfigError("A path after %s is missing!", keyword);
    return 1;
  }
  if (kind == DirKind::FileAreaBase || kind == DirKind::MsgBase) {
    std::string unquoted = withoutQuotes(value);
    if (equalsNoCase(unquoted.c_str(), "passthrough")) {
      // The word is stored as written, without quotes, separator or directory check, because it
      // names no path.
      field = unquoted;
      if (guard) *guard = field.str();
      return 0;
    }
  }
  size_t n = std::strlen(value);
  if (kind == DirKind::MsgBase && n > 0 && isPathSeparator(value[n - 1]))
    field = value;
  else
    field = dirText(value);
  // Field and guard are set before the directory is looked for. A path that is not found therefore
  // stays stored, and a second line for the same field is reported as a duplicate.
  if (guard) *guard = field.str();
  if (kind != DirKind::FileBox && !isDirectory(field.c_str())) {
    reportConfigError("Path %s not found!", field.c_str());
    return 1;
  }
  return 0;
}

struct Choice {
  // Must be lower case, since scanChoice lowers the input before comparing.
  const char *word;
  int value;
};

// The flags must agree with the formats: with unknownNamesKeyword the unknown text takes two %s,
// keyword then value, otherwise one for the value. The redefinition text is used as a format, with
// one %s for the keyword, only when its flag is set.
struct ChoiceSpec {
  const Choice *choices;
  size_t count;
  const char *unknown;     // null: no message of its own
  bool unknownNamesKeyword;  // "Unknown %s value %s!"
  int unknownResult;
  const char *redefinition;  // null: may be given again
  bool redefinitionNamesKeyword;
};

// Matches the first word of the value in any case; text after it is ignored. A missing value gives
// 1, a redefinition 2 and an unknown word spec.unknownResult. The field changes only on a match.
int scanChoice(const char *value, int &field, const char *keyword, const ChoiceSpec &spec) {
  if (!value) {
    reportConfigError("A parameter after %s is missing!", keyword);
    return 1;
  }
  // Zero counts as not set yet, so after a choice whose value is 0 a further line is still
  // accepted.
  if (spec.redefinition && field != 0) {
    if (spec.redefinitionNamesKeyword)
      reportConfigError(spec.redefinition, keyword);
    else
      reportConfigError("%s", spec.redefinition);
    return 2;
  }
  std::string word = lowerCopy(firstWord(value).c_str());
  for (size_t i = 0; i < spec.count; ++i) {
    if (word == spec.choices[i].word) {
      field = spec.choices[i].value;
      return 0;
    }
  }
  if (spec.unknown) {
    if (spec.unknownNamesKeyword)
      reportConfigError(spec.unknown, keyword, value);
    else
      reportConfigError(spec.unknown, value);
  }
  return spec.unknownResult;
}

// N comes from the array itself, so the count cannot drift from the table. The spec holds only a
// pointer to it, so the table must outlive the spec.
template <size_t N>
ChoiceSpec choiceSpec(const Choice (&choices)[N], const char *unknown, int unknownResult = 2,
                      const char *redefinition = nullptr, bool keywordInUnknown = false,
                      bool keywordInRedefinition = false) {
  return {choices, N, unknown, keywordInUnknown, unknownResult, redefinition, keywordInRedefinition};
}

}  // namespace

// Takes a printf format and adds the position in front and the newline behind. Text from the
// config must be passed as an argument, never as the format, or a percent sign in it would be read
// as a conversion.
void reportConfigError(const char *format, ...) {
  std::printf("\"%s\", line %d: ", currentConfigName(), currentConfigLine());
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
}

// A keyword without a value means on. The whole value is compared, so "yes" followed by more text
// fails with 2. Prints nothing itself and leaves the field alone on failure.
int scanBoolValue(const char *value, int &field) {
  if (!value) {
    field = 1;
    return 0;
  }
  std::string word = lowerCopy(value);
  if (word == "on" || word == "yes" || word == "1") {
    field = 1;
    return 0;
  }
  if (word == "off" || word == "no" || word == "0") {
    field = 0;
    return 0;
  }
  return 2;
}

int scanBoolFlag(const char *value, int &field) { return scanBoolValue(value, field); }

int scanStringValue(const char *value, CfgText &field, const char *keyword) {
  if (!value) {
    reportMissingQuoted(keyword);
    return 1;
  }
  // Quotes at the ends are removed here, while scanTextValue and scanPlainValue store the value
  // exactly as given.
  field = withoutQuotes(value);
  return 0;
}

int scanTextValue(const char *value, CfgText &field, const char *keyword) {
  if (!value) {
    reportMissingQuoted(keyword);
    return 1;
  }
  field = value;
  return 0;
}

int scanPlainValue(const char *value, CfgText &field, const char *keyword) {
  if (!value) {
    reportConfigError("A parameter after %s is missing!", keyword);
    return 1;
  }
  field = value;
  return 0;
}

CfgText dupValueOrEmpty(const char *value) { return CfgText(value ? value : ""); }

// Accepts 0 to 4294967294 and refuses trailing characters, even a blank. Values above INT_MAX are
// stored as the same 32 bits in the signed field: 3000000000 becomes -1294967296, so readers of
// large values must cast back to unsigned.
int scanNumberValue(const char *value, int &field, const char *keyword, int base) {
  if (!value) {
    reportConfigError("Parameter after %s is missing!", keyword);
    return 1;
  }
  // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise make a good number look bad.
  errno = 0;
  char *end = nullptr;
  unsigned long long number = std::strtoull(value, &end, base);
  // The stored value is a 32-bit pattern; all bits set (or more) is the reader's
  // overflow mark, and a sign is no part of an unsigned number.
  bool bad = end == value || *end != '\0' || errno == ERANGE || number >= 0xFFFFFFFFull ||
             std::strchr(value, '-') != nullptr;
  if (bad) {
    reportConfigError("Error in number representation : %s . %s!", value, end ? end : "");
    return 1;
  }
  field = static_cast<int>(static_cast<uint32_t>(number));
  return 0;
}

int scanNonNegativeValue(const char *value, int &field, const char *keyword) {
  if (!value) {
    reportConfigError("A parameter after %s is missing!", keyword);
    return 1;
  }
  // Conversion stops at the first character that does not belong to the number, so "30 days" gives
  // 30. Numbers too large for a long long come back as its maximum and are then cut to INT_MAX.
  long long number = std::strtoll(value, nullptr, 10);
  if (number < 0) {
    reportConfigError("The negative value of %s is invalid!", keyword);
    return 1;
  }
  field = number > INT_MAX ? INT_MAX : static_cast<int>(number);
  return 0;
}

int scanDigitsValue(const char *value, int &field, const char *keyword) {
  bool ok = value && *value;
  // The test of ok comes before *p, which keeps the loop from reading through a null value.
  for (const char *p = value; ok && *p; ++p)
    if (!isDigit(*p)) ok = false;
  if (!ok) {
    reportConfigError("A parameter after %s is missing!", keyword);
    return 1;
  }
  long long number = 0;
  for (const char *p = value; *p; ++p) {
    number = number * 10 + (*p - '0');
    // Cutting at every digit keeps the next multiplication within long long however long the text
    // is: 99999999999 ends as 2147483647.
    if (number > INT_MAX) number = INT_MAX;
  }
  field = static_cast<int>(number);
  return 0;
}

int scanOctalValue(const char *value, int &field, const char *keyword) {
  // Read into a local, so the field keeps its old value when the number is bad. The digits are
  // parsed in base 10 and only then handed to decimalAsOctal.
  int number = 0;
  if (int rc = scanNumberValue(value, number, keyword, 10)) return rc;
  field = decimalAsOctal(number);
  return 0;
}

int scanPathValue(const char *value, CfgText &field, const char *keyword, CfgText *guard) {
  return scanDirectory(value, field, keyword, guard, DirKind::Plain);
}

int scanFileAreaBaseDir(const char *value, CfgText &field, const char *keyword, CfgText *guard) {
  return scanDirectory(value, field, keyword, guard, DirKind::FileAreaBase);
}

int scanMsgBaseDir(const char *value, CfgText &field, const char *keyword, CfgText *guard) {
  return scanDirectory(value, field, keyword, guard, DirKind::MsgBase);
}

int scanFileBoxDir(const char *value, CfgText &field, const char *keyword, CfgText *guard) {
  return scanDirectory(value, field, keyword, guard, DirKind::FileBox);
}

int scanPublicDir(const char *value, std::vector<std::string> &dirs, const char *keyword) {
  if (!value) {
    reportConfigError("A path after %s is missing!", keyword);
    return 1;
  }
  // Added before the check, so a directory that is not found stays in the list although the line
  // fails with 1. Unlike the single-directory readers, this one takes repeated lines.
  dirs.push_back(dirText(value));
  if (!isDirectory(dirs.back().c_str())) {
    reportConfigError("Path %s not found!", dirs.back().c_str());
    return 1;
  }
  return 0;
}

int scanFileNameValue(const char *value, CfgText &field, const char *keyword, CfgText *guard) {
  if (refuseRedefinition(field, guard, "Duplicate file name!")) return 1;
  if (!value) {
    reportConfigError("A parameter after %s is missing!", keyword);
    return 1;
  }
  std::string name;
  // Quotes allow blanks in a name; without them it ends at the first blank. If the closing quote
  // is absent, the rest of the line is the name.
  if (*value == '"') {
    const char *close = std::strchr(value + 1, '"');
    name = close ? std::string(value + 1, close) : std::string(value + 1);
  } else {
    name = firstWord(value);
  }
  // The name is stored only after this check, unlike in scanDirectory. The code 2 tells an
  // unreadable file from a missing or duplicate value, which gives 1.
  if (!fileExists(name.c_str()) || access(skipDrive(name.c_str()), R_OK) != 0) {
    reportConfigError("File not found or no permission: %s!", name.c_str());
    return 2;
  }
  field = name;
  if (guard) *guard = name;
  return 0;
}

int scanAddressValue(const char *value, FtnAddr &field, const char *keyword) {
  if (!value) {
    reportConfigError("An address after %s is missing!", keyword);
    return 1;
  }
  std::string word = firstWord(value);
  // Parsed into a zeroed local, so an invalid address leaves the field as it was.
  FtnAddr address{};
  if (parseFtnAddrZ(word.c_str(), &address, FTNADDR_ZONE | FTNADDR_NET | FTNADDR_NODE, nullptr) &
      FTNADDR_ERROR) {
    reportConfigError("The address after %s is invalid!", keyword);
    return 1;
  }
  field = address;
  return 0;
}

// Appends every address up to a closing parenthesis or the end of the text, skipping whatever
// stands between them. Text without digits adds nothing and still returns 0. On a bad address it
// returns 1 without a message, and the addresses read before it stay in the list.
int scanAddressList(const char *value, std::vector<FtnAddr> &list, const char *keyword) {
  if (!value) {
    reportConfigError("An address after %s is missing!", keyword);
    return 1;
  }
  const char *p = value;
  for (;;) {
    while (*p && *p != ')' && !isDigit(*p)) ++p;
    if (!*p || *p == ')') return 0;
    // A missing zone stays 0: each address starts from a zeroed record.
    FtnAddr address{};
    const char *end = p;
    if (parseFtnAddrZ(p, &address, FTNADDR_NET | FTNADDR_NODE, &end) & FTNADDR_ERROR) return 1;
    list.push_back(address);
    // Steps at least one character even if the parser did not move, so the loop always comes to an
    // end.
    p = end > p ? end : p + 1;
  }
}

// Turns a list with ranges into a sorted text without repeats: "c1-3" becomes "123c". Digits come
// first, then upper case, then lower case.
int scanLogLevels(const char *value, CfgText &field, const char *keyword) {
  if (!value) {
    reportConfigError("A parameter after %s is missing!", keyword);
    return 1;
  }
  bool set[256] = {};
  size_t n = std::strlen(value);
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      set[c] = true;
    } else if (c == '-' && i > 0 && i + 1 < n) {
      unsigned char from = static_cast<unsigned char>(value[i - 1]);
      unsigned char to = static_cast<unsigned char>(value[i + 1]);
      for (unsigned v = from; v < to; ++v) set[v] = true;
    }
  }
  // Only digits and letters are written out, which drops the punctuation that a range such as
  // "A-z" marks on its way.
  std::string out;
  for (const char *range : {"09", "AZ", "az"})
    for (int c = range[0]; c <= range[1]; ++c)
      if (set[c]) out += static_cast<char>(c);
  field = out;
  return 0;
}

int scanFlavourValue(const char *value, int &field, const char *keyword) {
  static const Choice flavours[] = {
      {"hold", FLAVOUR_HOLD},     {"normal", FLAVOUR_NORMAL},          {"direct", FLAVOUR_DIRECT},
      {"crash", FLAVOUR_CRASH}, {"immediate", FLAVOUR_IMMEDIATE},
  };
  return scanChoice(value, field, keyword, choiceSpec(flavours, "Unknown %s value %s!", 2, nullptr, true));
}

int parseAttr(const char *value, int &bits, CfgText &flags, const char *keyword) {
  if (!value) {
    reportConfigError("A parameter after %s is missing!", keyword);
    return 1;
  }
  // Old flags and bits are dropped before parsing, so a line with an unknown flag does not keep
  // the earlier setting.
  flags.reset();
  bits = 0;
  const char *end = nullptr;
  attrListToBits(value, &flags, &bits, &end);
  // Text left at end is the part that was not understood, and it is quoted in the message.
  if (end && *end) {
    reportConfigError("Unknown flag %s!", end);
    flags.reset();
    return 2;
  }
  return 0;
}

int scanGroupList(const char *value, CfgWords &list, const char *keyword) {
  if (!value) {
    reportConfigError("A parameter after %s is missing!", keyword);
    return 1;
  }
  // Blanks, tabs and commas separate in runs of any length, so "a, b,,c" gives a, b and c with no
  // empty words. The finished list replaces the old one instead of adding to it.
  CfgWords words;
  const char *p = value;
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == ',') ++p;
    if (!*p) break;
    const char *start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != ',') ++p;
    words.emplace_back(start, p);
  }
  list = std::move(words);
  return 0;
}

// Reads a number with at most one unit letter right behind it and stores seconds: "2w" gives 2 *
// 604800 = 1209600. Without a letter the number is taken as seconds.
int scanSeqOutrun(const char *value, int &field, const char *keyword) {
  if (!value) {
    reportConfigError("Parameters after %s are missing!", keyword);
    return 1;
  }
  const char *p = value;
  while (isBlank(*p)) ++p;
  if (!isDigit(*p)) {
    reportConfigError("Bad SeqOutrun value %s", value);
    return 1;
  }
  long long number = 0;
  for (; isDigit(*p); ++p) {
    number = number * 10 + (*p - '0');
    if (number > INT_MAX) number = INT_MAX;
  }
  long long factor = 1;
  if (*p) {
    // More than one character after the digits is refused, so "2wk" is an error and not two weeks.
    if (p[1] != '\0') {
      reportConfigError("Bad SeqOutrun value %s", value);
      return 1;
    }
    switch (asciiLower(*p)) {
      case 'd': factor = 86400; break;
      case 'h': factor = 3600; break;
      case 'm': factor = 2678400; break;  // 31 days, not minutes
      case 'w': factor = 604800; break;
      case 'y': factor = 31536000; break;
      default:
        reportConfigError("Bad SeqOutrun value %s", value);
        return 1;
    }
  }
  // The number is at most INT_MAX here, so even the year factor stays within long long. The
  // product is then cut: "68y" fits as 2144448000, "69y" becomes INT_MAX.
  long long seconds = number * factor;
  field = seconds > INT_MAX ? INT_MAX : static_cast<int>(seconds);
  return 0;
}

int scanVersionValue(const char *value, int &major, int &minor, const char *keyword) {
  if (!value) {
    reportConfigError("There is a version number missing after %s!", keyword);
    return 1;
  }
  // Takes the pointer by reference and moves it past the digits read. Nine digits at most keep the
  // result within int.
  auto digits = [](const char *&p) {
    int number = 0;
    for (int i = 0; i < 9 && isDigit(*p); ++i, ++p) number = number * 10 + (*p - '0');
    return number;
  };
  const char *p = value;
  major = digits(p);
  // Any single character may separate the two parts, and the test keeps p from passing the end:
  // "1.4" gives 1 and 4, while "3" gives 3 and 0.
  if (*p) ++p;
  minor = digits(p);
  return 0;
}

int addStringToList(const char *value, std::vector<std::string> &list, const char *keyword) {
  if (!value) {
    reportConfigError("Parameters after %s are missing!", keyword);
    return 1;
  }
  list.emplace_back(value);
  return 0;
}

int scanBundleNameStyle(const char *value, int &field, const char *keyword) {
  static const Choice styles[] = {{"addrdiff", 2}, {"addrdiffalways", 3}, {"timestamp", 1},
                                  {"amiga", 4},    {"addrscrc32", 5},     {"addrscrc32always", 6}};
  return scanChoice(value, field, keyword, choiceSpec(styles, "Unknown bundle name style %s!"));
}

int scanCaseValue(const char *value, int &field, const char *keyword) {
  static const Choice cases[] = {{"lower", 0}, {"upper", 1}};
  return scanChoice(value, field, keyword, choiceSpec(cases, "Unknown case parameter %s!"));
}

int scanConvertCase(const char *value, int &field, const char *keyword) {
  // Three spellings share the value 2, so the field does not tell which one was written.
  static const Choice cases[] = {{"lower", 0}, {"upper", 1}, {"dont", 2}, {"donttouch", 2}, {"same", 2}};
  return scanChoice(value, field, keyword, choiceSpec(cases, "Unknown case convertion parameter %s!"));
}

int scanLinkWithImportLog(const char *value, int &field, const char *keyword) {
  static const Choice words[] = {{"yes", 1}, {"no", 0}, {"kill", 2}};
  return scanChoice(value, field, keyword,
                    choiceSpec(words, "Unknown LinkWithImportLog value %s!", 2,
                               "LinkWithImportLog redefinition"));
}

int scanKludgeAreaNetmail(const char *value, int &field, const char *keyword) {
  static const Choice words[] = {{"kill", 0}, {"ignore", 1}, {"echomail", 2}};
  return scanChoice(value, field, keyword,
                    choiceSpec(words, "Unknown klugdeAreaNetmail value %s!", 2,
                               "kludgeAreaNetmail redefinition"));
}

int scanEmailEncoding(const char *value, int &field, const char *keyword) {
  static const Choice words[] = {{"uue", 2}, {"mime", 0}, {"seat", 1}};
  return scanChoice(value, field, keyword, choiceSpec(words, "Unknown email encoding parameter %s!"));
}

int scanAvailList(const char *value, int &field, const char *keyword) {
  static const Choice words[] = {{"full", 0}, {"unique", 1}, {"uniqueone", 2}};
  // An unknown word gives 1 here, not the usual 2.
  return scanChoice(value, field, keyword, choiceSpec(words, "Unknown AvailList value %s!", 1));
}

int scanDupeBaseType(const char *value, CfgSystem *config, const char *keyword) {
  static const Choice words[] = {
      {"textdupes", 2}, {"hashdupes", 0}, {"hashdupeswmsgid", 1}, {"commondupebase", 3}};
  int rc = scanChoice(value, config->dupeBaseType, keyword,
                      choiceSpec(words, "Unknown type base of dupes %s!"));
  // The common base gets an age of 5 only while none is set, so a non-zero age from an earlier
  // line is kept.
  if (rc == 0 && config->dupeBaseType == 3 && config->areasMaxDupeAge == 0) config->areasMaxDupeAge = 5;
  return rc;
}

int scanNodelistFormat(const char *value, int &field, const char *keyword) {
  static const Choice words[] = {{"fts5000", 0}, {"standard", 0}, {"points24", 1}, {"points4d", 2}};
  // No message text is passed, so an unknown word only returns 2 and the report is left to the
  // caller.
  return scanChoice(value, field, keyword, choiceSpec(words, nullptr));
}

int scanSortEchoList(const char *value, int &field, const char *keyword) {
  // The values start at 1, so each of them counts as set and a second line is refused. The last
  // word holds a comma but no blank, because only the first word is compared: "group, name" would
  // be looked up as "group," and fail.
  static const Choice words[] = {{"none", 1}, {"name", 2}, {"group", 3}, {"group,name", 4}};
  return scanChoice(value, field, keyword,
                    choiceSpec(words, "Unknown %s value %s!", 2, "%s redefinition", true, true));
}

// One reader for all group and mask lists; kind selects the target. Kinds 6 and 7 work on the last
// announce row, 2 on the config and the rest on the link. A missing link or announce row gives 1
// without a message, and an unknown kind is ignored with 0.
int scanMaskList(int kind, const char *value, CfgSystem *config, CfgLink *link, const char *keyword) {
  if (!value) {
    reportConfigError("A parameter after %s is missing!", keyword);
    return 1;
  }
  CfgWords *target = nullptr;
  switch (kind) {
    case 1:
      if (!link) return 1;
      // This kind holds a single text, so the value is not split at blanks or commas.
      link->linkGrp = withoutQuotes(value);
      return 0;
    case 2:
      // Only this list refuses a second line; the others are replaced by it.
      if (!config->publicGroup.empty()) {
        reportConfigError("Duplicate parameter after %s!", keyword);
        return 1;
      }
      target = &config->publicGroup;
      break;
    case 6:
    case 7:
      if (config->announces.empty()) return 1;
      target = kind == 6 ? &config->announces.back().include : &config->announces.back().exclude;
      break;
    case 0:
    case 3:
    case 4:
    case 5:
    case 8:
    case 14:
    case 15:
      if (!link) return 1;
      target = kind == 0   ? &link->accessGrp
               : kind == 3 ? &link->optGrp
               : kind == 4 ? &link->areafix.fwdMask
               : kind == 5 ? &link->areafix.fwdDenyMask
               : kind == 8 ? &link->rescanGrp
               : kind == 14 ? &link->filefix.fwdMask
                            : &link->filefix.fwdDenyMask;
      break;
    default:
      return 0;
  }
  target->clear();
  return scanGroupList(value, *target, keyword);
}
