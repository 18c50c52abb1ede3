// vld2tornado: the message-area and file-area sections of a Tornado BBS control file
// from the Veldra configuration, with its option letters and the group word lists.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "converters/vldframe.h"

// ---------------------------------------------------------------------------
// Word lists: words are runs of characters that are not delimiters.

namespace {

// Splits word lists, parses option letters into a TornadoSettings and writes bracketed sections
// for message, file and BBS areas. main parses the options first, and writeTornadoSections then
// turns the mail settings into skip flags, walks the mail areas and goes through the two file
// lists. The group filter is tested on mail and file areas just before their section is written.
// The section writers share small helpers for the name, group and file list lines, so a change in
// a helper shows in several section types.
std::vector<std::string_view> wordsOf(const char *list, const char *delimiters) {
  std::vector<std::string_view> words;
  // A null list is treated as an empty one, so callers need not test for it.
  if (!list) return words;
  const char *p = list;
  while (*p) {
    // Delimiters are skipped first, then the word is measured. With " ,;" the list " a,,b;" gives
    // "a" and "b", and the empty run after the last delimiter is dropped by the length test. The
    // views point into the list, which must outlive them.
    p += std::strspn(p, delimiters);
    size_t n = std::strcspn(p, delimiters);
    if (n) words.emplace_back(p, n);
    p += n;
  }
  return words;
}

// Compares by prefix and by case: "Fi" begins "Fido", but "fi" does not. An empty vector gives
// false.
bool beginsSomeWord(std::string_view word, const std::vector<std::string_view> &words) {
  for (std::string_view w : words)
    if (w.substr(0, word.size()) == word) return true;
  return false;
}

bool holdsWord(std::string_view word, const std::vector<std::string_view> &words) {
  for (std::string_view w : words)
    if (w == word) return true;
  return false;
}

// True when each word of b also occurs in a. Repeats do not count, and an empty b is contained in
// any a.
bool containsAll(const std::vector<std::string_view> &a, const std::vector<std::string_view> &b) {
  for (std::string_view w : b)
    if (!holdsWord(w, a)) return false;
  return true;
}

}  // namespace

// Returns 1 when each word of listA begins some word of listB, so a single word without a match
// gives 0. "Fi Lo" against "Fido,Local" gives 1, and so does an empty listA. The direction
// matters, because the prefix is taken from listA.
int anyWordInList(const char *listA, const char *listB, const char *delimiters) {
  std::vector<std::string_view> b = wordsOf(listB, delimiters);
  for (std::string_view w : wordsOf(listA, delimiters))
    if (!beginsSomeWord(w, b)) return 0;
  return 1;
}

int wordListCount(const char *list, const char *delimiters) {
  return static_cast<int>(wordsOf(list, delimiters).size());
}

// Compares words in order and with their repeats, but ignores how they are separated. With " ," as
// delimiters, "a, b" equals "a b" but not "b a".
int wordListsSame(const char *listA, const char *listB, const char *delimiters) {
  return wordsOf(listA, delimiters) == wordsOf(listB, delimiters);
}

// Compares the lists as sets by testing containment both ways, so "a b a" and "b a" are equal here
// though wordListsSame tells them apart.
int wordListsContainEachOther(const char *listA, const char *listB, const char *delimiters) {
  std::vector<std::string_view> a = wordsOf(listA, delimiters), b = wordsOf(listB, delimiters);
  return containsAll(a, b) && containsAll(b, a);
}

// Without a filter each area passes. With one, an area without a group is refused.
int groupFilterPasses(const TornadoSettings &settings, const char *group) {
  if (!settings.hasGroupFilter) return 1;
  if (!group) return 0;
  return anyWordInList(settings.groupFilter.c_str(), group, " ,;");
}

// ---------------------------------------------------------------------------
// Options

void parseTornadoOptions(const char *option, TornadoSettings &settings) {
  // Flags add up over several options, so "-mn -me" has the effect of "-mne". A bare "-m" sets
  // mailAreas but selects no kind, and writeTornadoSections then writes no mail area.
  if (strncasecmp(option, "-m", 2) == 0) {
    settings.mailAreas = true;
    for (const char *p = option + 2; *p; ++p) {
      // tolower needs a value in the unsigned char range, so a negative char is converted first. A
      // wrong flag is reported and the remaining letters are still read.
      switch (std::tolower(static_cast<unsigned char>(*p))) {
        case 'n': settings.netmail = true; break;
        case 'e': settings.echo = true; break;
        case 'l': settings.local = true; break;
        default: std::printf("Invalid flag: %c\n", *p);
      }
    }
    return;
  }
  if (strncasecmp(option, "-f", 2) == 0) {
    settings.fileAreas = true;
    for (const char *p = option + 2; *p; ++p) {
      switch (std::tolower(static_cast<unsigned char>(*p))) {
        case 'f': settings.files = true; break;
        case 'b': settings.bbs = true; break;
        default: std::printf("Invalid flag: %c\n", *p);
      }
    }
    return;
  }
  // These names are compared whole, so "-s" does not catch "-ss256" and "-g" does not catch
  // "-grFido". Such options fall through to the prefix tests below, where the rest of the word is
  // the value.
  if (strcasecmp(option, "-sc") == 0) {
    settings.scanLines = true;
  } else if (strcasecmp(option, "-cd") == 0) {
    settings.cdList = true;
  } else if (strcasecmp(option, "-s") == 0) {
    settings.security = true;
  } else if (strcasecmp(option, "-g") == 0) {
    settings.groups = true;
  } else if (strcasecmp(option, "-nt") == 0) {
    settings.nameForm = 0;
  } else if (strcasecmp(option, "-nd") == 0) {
    settings.nameForm = 1;
  } else if (strcasecmp(option, "-nb") == 0) {
    settings.nameForm = 2;
  } else if (strncasecmp(option, "-ss", 3) == 0) {
    // strtoul gives 0 when no digits follow, so a bare "-ss" sets the level to 0.
    settings.sysopLevel = static_cast<unsigned>(std::strtoul(option + 3, nullptr, 10));
  } else if (strncasecmp(option, "-ul", 3) == 0) {
    // The value is joined to the option without a space. The separate flag records that the option
    // was given, even with an empty path.
    settings.uploadPath = option + 3;
    settings.hasUploadPath = true;
  } else if (strncasecmp(option, "-gr", 3) == 0) {
    // A repeated option replaces the earlier filter and does not extend it.
    settings.groupFilter = option + 3;
    settings.hasGroupFilter = true;
  } else {
    std::printf("Invalid option: %s\n", option);
  }
}

// ---------------------------------------------------------------------------
// Sections

namespace {

void writeNameLine(FILE *out, const char *tag, const char *description, int form) {
  std::fputs("Name ", out);
  tag = textOr(tag);
  // The description falls back to the tag. In form 2, tag "CHAT" with description "Talk" gives
  // "CHAT: Talk", and without one "CHAT: CHAT".
  const char *shown = textOr(description, tag);
  switch (form) {
    case 1: std::fprintf(out, " \"%s\"\n", shown); break;
    case 2:
      std::fprintf(out, " \"%s", tag);
      std::fprintf(out, ": %s\"\n", shown);
      break;
    default: std::fprintf(out, " \"%s\"\n", tag); break;
  }
}

// An area without a group gets no Group line.
void writeGroupLine(FILE *out, const CfgArea &area, const TornadoSettings &settings) {
  if (settings.groups && area.group) std::fprintf(out, "Group %s\n", area.group.c_str());
}

void writeFileListLines(FILE *out, const char *path, const TornadoSettings &settings) {
  std::fprintf(out, "DLPath %s\n", textOr(path));
  if (settings.hasUploadPath) std::fprintf(out, "ULPath %s\n", settings.uploadPath.c_str());
  // No separator is put between path and file name, so the configured path has to end with its
  // own: "/files/" gives "/files/files.bbs".
  std::fprintf(out, "FileList %sfiles.bbs\n", textOr(path));
  std::fprintf(out, "FList_Format %s\n", settings.cdList ? "CD-List" : "FilesBBS");
  if (settings.cdList) std::fputs("Copy_Local Yes\n", out);
}

}  // namespace

// Writes one message section, with the optional lines governed by the settings. A base that is
// neither Squish nor Jam is named Fido, and each kind but netmail, local areas included, gets the
// type EchoMail.
void writeTornadoMsgArea(FILE *out, const CfgArea &area, int kind, const TornadoSettings &settings) {
  std::fputs("[MsgArea]\n", out);
  writeNameLine(out, area.tag, area.description, settings.nameForm);
  std::fprintf(out, "UseAddress %s\n", fourDimText(area.useAka).c_str());
  std::fprintf(out, "BasePath %s\n", textOr(area.path));
  std::fprintf(out, "BaseType %s\n",
               area.msgbType == MSGTYPE_SQUISH ? "Squish" : area.msgbType == MSGTYPE_JAM ? "Jam" : "Fido");
  writeGroupLine(out, area, settings);
  std::fprintf(out, "Type %s\n", kind == KIND_NETMAIL ? "NetMail" : "EchoMail");
  if (settings.scanLines) std::fputs("Scan_PrivMail Yes\n", out);
  if (settings.security) {
    std::fprintf(out, "Read_Security  %u\n", static_cast<unsigned>(area.levelRead));
    std::fprintf(out, "Write_Security %u\n", static_cast<unsigned>(area.levelWrite));
    // A hidden area is shown from the sysop level upward, and any other from level 0.
    std::fprintf(out, "Show_Security  %u\n", area.hide ? settings.sysopLevel : 0u);
    std::fprintf(out, "Sysop_Security %u\n", settings.sysopLevel);
  }
  std::fputs("\n\n", out);
}

void writeTornadoFileArea(FILE *out, const CfgArea &area, const TornadoSettings &settings) {
  std::fputs("[FileArea]\n", out);
  writeNameLine(out, area.tag, area.description, settings.nameForm);
  writeFileListLines(out, area.path, settings);
  writeGroupLine(out, area, settings);
  if (settings.scanLines) std::fputs("Scan_NewFiles Yes\n", out);
  if (settings.security) {
    // In a file area the read level governs downloads and the write level uploads.
    std::fprintf(out, "DL_Security  %u\n", static_cast<unsigned>(area.levelRead));
    std::fprintf(out, "UL_Security %u\n", static_cast<unsigned>(area.levelWrite));
    std::fprintf(out, "Show_Security  %u\n", area.hide ? settings.sysopLevel : 0u);
    std::fprintf(out, "List_Security  %u\n", 0u);
    std::fprintf(out, "Sysop_Security %u\n", settings.sysopLevel);
  }
  std::fputs("\n\n", out);
}

// Shares the name and file list lines with the file areas, but writes no group line and no
// download or upload level.
void writeTornadoBbsArea(FILE *out, const CfgBbsArea &area, const TornadoSettings &settings) {
  std::fputs("[FileArea]\n", out);
  writeNameLine(out, area.tag, area.description, settings.nameForm);
  writeFileListLines(out, area.path, settings);
  if (settings.scanLines) std::fputs("Scan_NewFiles Yes\n", out);
  if (settings.security) {
    std::fprintf(out, "List_Security  %u\n", 0u);
    std::fprintf(out, "Sysop_Security %u\n", settings.sysopLevel);
  }
  std::fputs("\n\n", out);
}

void writeTornadoSections(FILE *out, const CfgSystem &config, const TornadoSettings &settings) {
  // No dupe or bad area is a message area of the BBS.
  int skip = SKIP_DUPE | SKIP_BAD;
  // A kind is walked only when both the -m option and its own letter were given. For "-mel" the
  // netmail flag joins the dupe and bad flags, and echo and local areas remain.
  if (!settings.mailAreas || !settings.netmail) skip |= SKIP_NETMAIL;
  if (!settings.mailAreas || !settings.echo) skip |= SKIP_ECHO;
  if (!settings.mailAreas || !settings.local) skip |= SKIP_LOCAL;
  static const MailAreaWalk walk = {{KIND_ECHO, KIND_NETMAIL, KIND_LOCAL, KIND_DUPE, KIND_BAD}, false, false};
  walkMailAreas(config, skip, walk, [&](const CfgArea &area, int kind) {
    // The walk knows only kinds, so the group test has to be made here for each area.
    if (groupFilterPasses(settings, area.group)) writeTornadoMsgArea(out, area, kind, settings);
  });
  if (settings.fileAreas && settings.files)
    for (const CfgArea &area : config.fileAreas)
      if (groupFilterPasses(settings, area.group)) writeTornadoFileArea(out, area, settings);
  if (settings.fileAreas && settings.bbs)
    for (const CfgBbsArea &area : config.bbsAreas) writeTornadoBbsArea(out, area, settings);
}

int writeTornadoControl(const CfgSystem &config, const char *outName, const char *defName,
                        const TornadoSettings &settings) {
  // The true asks for a newline after the default text, so that the first section header starts on
  // its own line even if that text lacks a final line end.
  return writeConvertedOutput(outName, defName, true,
                             [&](FILE *out) { writeTornadoSections(out, config, settings); });
}

#ifndef VLD2_LIBRARY
namespace {

void usage() {
  static const char *const lines[] = {
      "   vld2tornado -[command [-command...]] <tornado.ctl> [<default.ctl>]",
      "    (you may read config defaults from default.ctl)",
      "    -m[<flags>] exports mail areas:   n  netmail areas",
      "                                      e  echo areas",
      "                                      l  local areas",
      "    -f[<flags>] exports file areas:   f  file areas",
      "                                      b  bbs areas",
      "    -s        exports security options",
      "    -g        exports groups",
      "    -nt       exports area tag as name",
      "    -nd       exports description as name",
      "    -nb       exports area tag and description as name",
      "    -ss<num>  sets sysop sequrity level (default=256)",
      "    -cd       uses CD-List as FList_Format (default id FilesBBS)",
      "    -sc       exports Scan_NewFiles and Scan_PrivMail keywords",
      "    -ul<path> sets default UL_Path for all areas",
      "    -gr<grps> exports areas with <grp> groups only (default all)",
      "\nExamples:",
      "   vld2tornado -mel -ss256 c:\\tornado\\msgarea.ctl",
      "   vld2tornado -ff -g -ulc:\\bbs\\upload filearea.ctl",
      "   vld2tornado -ff -g -grFido temp.ctl",
      "   vld2tornado -ff -g -grLocal filearea.ctl temp.ctl",
  };
  std::puts("\nUsage:");
  for (const char *line : lines) std::printf("%-65s\n", line);
}

}  // namespace

int main(int argc, char **argv) {
  printBanner("vld2tornado", stdout);
  const CommandNames names = commandNames(argc, argv);
  TornadoSettings settings;
  // A wrong option is only reported by the parser, and the run goes on with the others.
  for (int i = 1; i < names.optionEnd; ++i) parseTornadoOptions(argv[i], settings);
  if (!names.outName) {
    usage();
    return 1;
  }
  return convertConfig(names.outName, nullptr, stdout, [&](CfgSystem &config) {
    return writeTornadoControl(config, names.outName, names.secondName, settings);
  });
}
#endif
