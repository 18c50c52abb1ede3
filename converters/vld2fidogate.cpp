// vld2fidogate: the FidoGate areas file (echo area to newsgroup lines) from the Veldra
// configuration, shaped by the pattern list in /etc/fido.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "converters/vldframe.h"
#include "ferronlib/patmat.h"

namespace {

// Builds a newsgroup table from the echo areas, with a pattern list deciding which areas are left
// out or keep their plain tag. readFidogatePatterns loads and normalises the rows, and
// writeFidogateAreaLine then tests each tag against them in file order. Both sides are raised to
// capitals before matching, so the comparison does not depend on the case in either file. main
// loads the configuration first, then the patterns, and starts the output only when both are
// there.
bool keptInPattern(unsigned char c) {
  return std::isalpha(c) || std::strchr("_`-.*'", c) != nullptr;
}

// Raises ASCII letters only, whatever the locale, which is the same rule cleanFidogatePattern
// applies to the rows. The two must stay alike or tags stop matching.
std::string upperCopy(const char *text) {
  std::string copy = textOr(text);
  for (char &c : copy)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return copy;
}

}  // namespace

// Normalises a row that starts with '!' or '-' and leaves other rows as they are. The pattern ends
// at the first character outside the accepted set, so "-comp.* note" becomes "-COMP.*", and a line
// end is cut the same way.
void cleanFidogatePattern(std::string &row) {
  if (row.empty() || (row[0] != '!' && row[0] != '-')) return;
  size_t i = 1;
  for (; i < row.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(row[i]);
    if (c >= 'a' && c <= 'z') row[i] = static_cast<char>(c - 'a' + 'A');
    if (!keptInPattern(static_cast<unsigned char>(row[i]))) break;
  }
  row.resize(i);
}

// Whole lines of any length are kept; only rows of the two kinds ever act. A list that
// cannot be read to its end (a directory among them) counts as missing.
bool readFidogatePatterns(const char *path, FidogatePatterns &patterns) {
  FILE *in = std::fopen(path, "r");
  if (!in) return false;
  char *line = nullptr;
  size_t size = 0;
  ssize_t length;
  // getline reuses and enlarges one buffer over all the lines, so it is freed once, after the
  // loop. Its negative result means either end of file or an error.
  while ((length = ::getline(&line, &size, in)) >= 0) {
    std::string row(line, static_cast<size_t>(length));
    cleanFidogatePattern(row);
    patterns.rows.push_back(std::move(row));
  }
  // ferror tells those two apart and has to be asked before the stream is closed.
  bool whole = !std::ferror(in);
  std::free(line);
  std::fclose(in);
  // Half a list is dropped, since a lost '!' row would let an unwanted area through.
  if (!whole) patterns.rows.clear();
  return whole;
}

void writeFidogateHeader(FILE *out) {
  static const char *const lines[] = {
      "#:ts=8",
      "#",
      "# $Id$",
      "#",
      "# Echomail area <-> News newsgroup conversion",
      "#",
      "# Options:",
      "#     -a Z:N/F.P         Alternate address for this area",
      "#     -z ZONE            Alternate zone AKA for this area",
      "#     -d DISTRIBUTION    Distribution header for this newsgroups",
      "#     -o ORIGIN          * Origin line for this area",
      "#     -g                 No gated messages",
      "#     -l                 Only local crosspostings",
      "#     -x                 No crosspostings",
      "#     -8                 Messages with 8bit ISO-8859-1 charset",
      "#     -H                 Names match entire hierarchy, names are translated",
      "#     -!                 Don't gate area/newsgroup [hierarchy]",
      "#     -R LVL             ^ARFC header level",
      "#     -m MAXSIZE         MaxMsgSize for this area (0 = infinity)",
      "#     -X \"Xtra: xyz\"     Add extra RFC headers (multiple -X allowed)",
      "#",
      "# All fields may be quoted in \"...\", order is import, first area/newsgroup",
      "# found matches!",
      "#",
      "# Format:",
      "#",
      "# area                        newsgroup                     [-option]",
      "# ------------------------    --------------------------    ---------",
  };
  for (const char *line : lines) std::fprintf(out, "%s\n", line);
  std::fputs("\n\n", out);
}

// The first matching row decides and ends the search, so the order of rows matters. A '!' row
// leaves the area out, and a '-' row writes the tag unchanged as the newsgroup. With no match the
// tag gets a prefix: "Chat" gives "CHAT" and "fido.Chat".
void writeFidogateAreaLine(FILE *out, const CfgArea &area, const FidogatePatterns &patterns) {
  std::string upper = upperCopy(area.tag);
  const char *tag = textOr(area.tag);
  for (const std::string &row : patterns.rows) {
    if (row.empty() || (row[0] != '!' && row[0] != '-')) continue;
    // The pattern starts after the marker character, hence the + 1.
    if (!xpatmat(upper.c_str(), row.c_str() + 1, 1)) continue;
    if (row[0] == '-') std::fprintf(out, "%-32s %s -x\n", upper.c_str(), tag);
    return;
  }
  std::fprintf(out, "%-32s fido.%s -x\n", upper.c_str(), tag);
}

int writeFidogateAreas(const CfgSystem &config, const FidogatePatterns &patterns, const char *outName,
                       const char *defName) {
  return writeConvertedOutput(outName, defName, false, [&](FILE *out) {
    writeFidogateHeader(out);
    for (const CfgArea &area : config.echoAreas) writeFidogateAreaLine(out, area, patterns);
  });
}

#ifndef VLD2_LIBRARY
namespace {

const char kPatternList[] = "/etc/fido/vld2fidogate.cfg";

void usage() {
  std::puts("\nUsage:");
  std::puts("   vld2fidogate <FidoGateAreasFileName> [<default.cfg>]");
  std::puts("   (you may read config defaults from default.cfg)");
  std::puts("\nExample:");
  std::puts("   vld2fidogate /usr/local/lib/fidogate/areas\n");
}

}  // namespace

int main(int argc, char **argv) {
  printBanner("vld2fidogate", stdout);
  if (argc < 2) {
    usage();
    return 1;
  }
  const char *outName = argv[1];
  const char *defName = argc > 2 ? argv[2] : nullptr;
  return convertConfig(outName, nullptr, stdout, [&](CfgSystem &config) {
    // The list is read before the old output is touched, so a missing list costs nothing.
    FidogatePatterns patterns;
    if (!readFidogatePatterns(kPatternList, patterns)) {
      std::puts("You have to place the file vld2fidogate.cfg into /etc/fido !");
      return 3;
    }
    return writeFidogateAreas(config, patterns, outName, defName);
  });
}
#endif
