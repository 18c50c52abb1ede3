// The frame the vld2* converters share: banner, default-file copy, output files that
// replace the old ones whole, skip bits, the walk over the mail areas, the steps of a run
// and the null-safe pieces of the area lines.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "veldra/veldra.h"

// Skip bits of vld2golded, vld2korvo and vld2aquaed.
enum : int {
  SKIP_HEADER = 1,
  SKIP_NETMAIL = 2,
  SKIP_ECHO = 4,
  SKIP_LOCAL = 8,
  SKIP_DUPE = 16,
  SKIP_BAD = 32,
};
// The skip bit of an option letter (a, b, d, e, l, n), or 0 for another letter.
int skipLetterFlag(char letter);
// The usage lines of -a, -sn, -se and -sl, the options these three converters share.
void printSkipOptionLines();

// Area kinds handed from a file writer to its area-line writer.
enum : int { KIND_ECHO = 0, KIND_NETMAIL = 1, KIND_LOCAL = 2, KIND_DUPE = 3, KIND_BAD = 4 };

// The converter's banner (heap text, free()).
char *converterBanner(const char *program);
// Prints the banner and a newline on stream.
void printBanner(const char *program, FILE *stream);

// The default file's text, read whole before the output is touched: true, or false after
// "Orig. file not found!" in the manner of perror (a file that cannot be opened or read, a
// directory among them). mode, when given, gets the default file's permission bits.
bool readDefaultText(const char *defName, std::string &text, unsigned *mode = nullptr);

// Copies the default file into the output: 0, -1 (default not read), -2 (output not
// created). The output replaces the old one only when complete (see writeConvertedOutput);
// its mode is no wider than the default file's. The Nl form writes one more newline after
// the copied text.
int copyDefaultConfig(const char *outName, const char *defName);
int copyDefaultConfigNl(const char *outName, const char *defName);

// Null-safe pieces of the output lines.
inline const char *textOr(const char *text, const char *fallback = "") {
  return text ? text : fallback;
}
inline bool hasText(const char *text) { return text && *text; }
// "%u:%u/%u.%u" of an address as four 16-bit numbers; a missing address is 0:0/0.0.
std::string fourDimText(const FtnAddr *address);
// A dupe or bad area counts as defined when it has a tag.
inline bool areaDefined(const CfgArea &area) { return area.tag.c_str() != nullptr; }
// One "Address <4D>" line per own address.
void writeAddressLines(FILE *out, const CfgSystem &config);

// How a converter walks the mail areas: the netmail areas, the dupe and the bad area
// (each when it has a tag), then the echo and the local areas, or the local areas
// first. A group whose skip bit is set is left out, and so are passthrough echo and
// local areas unless they are kept. Each area is handed on with its group's kind.
struct MailAreaWalk {
  int kinds[5];  // the kind handed on for each group, indexed by its KIND_*
  bool localFirst;
  bool keepPassthrough;
};

// write(area, kind) for each area of the walk; System is CfgSystem or const CfgSystem.
template <typename System, typename Write>
void walkMailAreas(System &config, int skip, const MailAreaWalk &walk, Write write) {
  auto lists = [&](auto &areas, int group, int bit) {
    if (skip & bit) return;
    for (auto &area : areas)
      if (group == KIND_NETMAIL || walk.keepPassthrough || area.msgbType != MSGTYPE_PASSTHROUGH)
        write(area, walk.kinds[group]);
  };
  auto single = [&](auto &area, int group, int bit) {
    if (!(skip & bit) && areaDefined(area)) write(area, walk.kinds[group]);
  };
  lists(config.netMailAreas, KIND_NETMAIL, SKIP_NETMAIL);
  single(config.dupeArea, KIND_DUPE, SKIP_DUPE);
  single(config.badArea, KIND_BAD, SKIP_BAD);
  if (walk.localFirst) lists(config.localAreas, KIND_LOCAL, SKIP_LOCAL);
  lists(config.echoAreas, KIND_ECHO, SKIP_ECHO);
  if (!walk.localFirst) lists(config.localAreas, KIND_LOCAL, SKIP_LOCAL);
}

// ---------------------------------------------------------------------------
// The steps of a converter's run.

// The file names of a command line: the first word that is no option names the
// output and the word after it, if any, a second file; the words before it are the
// options.
struct CommandNames {
  int optionEnd;           // the output's index, or argc when none is named
  const char *outName;     // null when none is named
  const char *secondName;  // null when none is named
};
CommandNames commandNames(int argc, char **argv);

// "Generating Config-file <out>" on log, then the configuration (configName null: the
// default one) loaded, handed to convert and released: convert's status, or 1 when the
// configuration does not load.
int convertConfig(const char *outName, const char *configName, FILE *log,
                  const std::function<int(CfgSystem &)> &convert);

// The output: the default file's text (when defName is given and can be read; with
// extraNewline one more newline after it), then what write puts out. It is built in a private
// file beside the old output and renamed over it when complete, so that a full disk, a kill or
// a parallel run never leaves a part of it under its name; an existing plain file keeps its
// mode, a link is replaced and never followed, and a device or a pipe is written in place.
// 0, or 1 after "Could not write <out>" on standard output.
int writeConvertedOutput(const char *outName, const char *defName, bool extraNewline,
                         const std::function<void(FILE *)> &write);

// ---------------------------------------------------------------------------
// The converters' writers (one source each); the programs' main functions sit beside
// them.

// vld2tornado
struct TornadoSettings {
  bool mailAreas = false, netmail = false, echo = false, local = false;
  bool fileAreas = false, files = false, bbs = false;
  bool security = false, groups = false, scanLines = false;
  int nameForm = 0;  // 0 tag, 1 description, 2 tag and description
  unsigned sysopLevel = 256;
  bool cdList = false;
  std::string uploadPath;  // empty: none
  bool hasUploadPath = false;
  std::string groupFilter;
  bool hasGroupFilter = false;
};
void parseTornadoOptions(const char *option, TornadoSettings &settings);
int anyWordInList(const char *listA, const char *listB, const char *delimiters);
int groupFilterPasses(const TornadoSettings &settings, const char *group);
int wordListCount(const char *list, const char *delimiters);
int wordListsSame(const char *listA, const char *listB, const char *delimiters);
int wordListsContainEachOther(const char *listA, const char *listB, const char *delimiters);
void writeTornadoMsgArea(FILE *out, const CfgArea &area, int kind, const TornadoSettings &settings);
void writeTornadoFileArea(FILE *out, const CfgArea &area, const TornadoSettings &settings);
void writeTornadoBbsArea(FILE *out, const CfgBbsArea &area, const TornadoSettings &settings);
void writeTornadoSections(FILE *out, const CfgSystem &config, const TornadoSettings &settings);
int writeTornadoControl(const CfgSystem &config, const char *outName, const char *defName,
                        const TornadoSettings &settings);

// vld2binkd
struct BinkdSettings {
  bool force = false;
  bool passwords = false;
  const char *configName = nullptr;
  const char *outName = nullptr;  // null: standard output
};
std::string doubleBackslashes(const char *text);
void writeBinkdConfigText(FILE *out, const CfgSystem &config, const char *banner);
void writeBinkdPasswordsText(FILE *out, const CfgSystem &config, const char *banner);
int writeBinkdConfig(const CfgSystem &config, const BinkdSettings &settings);
int writeBinkdPasswords(const CfgSystem &config, const BinkdSettings &settings);

// vld2fidogate
struct FidogatePatterns {
  std::vector<std::string> rows;
};
void cleanFidogatePattern(std::string &row);
bool readFidogatePatterns(const char *path, FidogatePatterns &patterns);
void writeFidogateHeader(FILE *out);
void writeFidogateAreaLine(FILE *out, const CfgArea &area, const FidogatePatterns &patterns);
int writeFidogateAreas(const CfgSystem &config, const FidogatePatterns &patterns,
                       const char *outName, const char *defName);

// vld2golded and vld2aquaed
int goldedOptionFlag(const char *option);  // skip bit, or -1 for an unknown option
int aquaedOptionFlag(const char *option);  // skip bit, or 0 for an ignored option
void writeGoldedArea(FILE *out, CfgArea &area, int kind);
void writeAquaedArea(FILE *out, CfgArea &area, int kind);
void writeGoldedText(FILE *out, CfgSystem &config, int skip);
void writeAquaedText(FILE *out, CfgSystem &config, const char *defName, int skip);
int writeAquaedConfig(CfgSystem &config, const char *outName, const char *defName, int skip);

// vld2korvo
int korvoOptionFlag(const char *option);  // skip bit, 0 for h/H, -1 unknown
void writeReaderArea(FILE *out, const CfgArea &area, int kind);
void writeReaderText(FILE *out, const CfgSystem &config, int skip);

// vld2squish
void writeSquishArea(FILE *out, const CfgArea &area, int kind);
void writeSquishText(FILE *out, const CfgSystem &config);
int writeSquishAreas(const CfgSystem &config, const char *outName, const char *defName);
