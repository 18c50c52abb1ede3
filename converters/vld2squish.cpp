// vld2squish: the area lines of a Squish tosser configuration from the Veldra
// configuration; the name "-" writes them to standard output.
#include <cstdio>
#include <cstring>
#include <string>

#include "converters/vldframe.h"

// Writes one Squish configuration line per area: keyword, tag, path or passthrough mark, options,
// own address and the addresses of the links. writeSquishText walks the areas and calls this for
// each, while writeSquishAreas chooses between standard output and a replaced file. In both cases
// a readable default text comes first.
void writeSquishArea(FILE *out, const CfgArea &area, int kind) {
  static const char *const keywords[] = {"EchoArea ", "NetArea ", "LocalArea ", "DupeArea ",
                                         "BadArea "};
  // The keywords are indexed by kind, so their order must follow the KIND_ values. A kind outside
  // the range is written as an echo area.
  std::fputs(keywords[kind >= KIND_ECHO && kind <= KIND_BAD ? kind : KIND_ECHO], out);
  std::fputs(textOr(area.tag), out);
  if (area.msgbType == MSGTYPE_PASSTHROUGH)
    std::fputs(" passthrough", out);
  else
    std::fprintf(out, " %s", textOr(area.path));
  if (area.msgbType == MSGTYPE_SQUISH) std::fputs(" -$", out);
  if (area.msgbType == MSGTYPE_PASSTHROUGH) std::fputs(" -0", out);
  if (area.description) std::fprintf(out, " -$n\"%s\"", area.description.c_str());
  // Group "0" counts as no group, like a null one, and gives no option. The purge and max values
  // below are likewise left out when zero.
  if (area.group && std::strcmp(area.group, "0") != 0) std::fprintf(out, " -$g%s", area.group.c_str());
  if (area.purge) std::fprintf(out, " -$d%u", static_cast<unsigned>(area.purge));
  if (area.max) std::fprintf(out, " -$m%u", static_cast<unsigned>(area.max));
  // An all-zero address stands in for an area with no address of its own, so "-p" always has a
  // value behind it.
  FtnAddr zero{};
  std::fprintf(out, " -p%s", ftnAddrToText(area.useAka ? area.useAka : &zero));
  for (const CfgAreaLink &down : area.downlinks)
    if (down.link) std::fprintf(out, " %s", ftnAddrToText(&down.link->hisAka));
  std::fputc('\n', out);
}

// Every area, passthrough ones too: the tosser carries them.
void writeSquishText(FILE *out, const CfgSystem &config) {
  static const MailAreaWalk walk = {{KIND_ECHO, KIND_NETMAIL, KIND_LOCAL, KIND_DUPE, KIND_BAD}, false, true};
  walkMailAreas(config, 0, walk, [out](const CfgArea &area, int kind) { writeSquishArea(out, area, kind); });
}

namespace {

// Standard output gets the default file's text ahead of the area lines; no file named
// "-" is created or removed.
void copyDefaultToStdout(const char *defName) {
  // If the default cannot be read, nothing is written here and the area lines still follow.
  std::string text;
  if (readDefaultText(defName, text)) std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

int writeSquishAreas(const CfgSystem &config, const char *outName, const char *defName) {
  if (std::strcmp(outName, "-") == 0) {
    if (defName) copyDefaultToStdout(defName);
    writeSquishText(stdout, config);
    // Text may still sit in the stream's buffer, so it is flushed here for a failure to show in
    // the returned status.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  return writeConvertedOutput(outName, defName, false, [&](FILE *out) { writeSquishText(out, config); });
}

#ifndef VLD2_LIBRARY
namespace {

void usage() {
  std::fputs("\nUsage:\n", stderr);
  std::fputs("   vld2squish <squish.cfg>|- [<default.cfg>]\n", stderr);
  std::fputs("   (- as squish.cfg means stdout)\n", stderr);
  std::fputs("   (you may read config defaults from default.cfg)\n", stderr);
  std::fputs("\nExample:\n", stderr);
  std::fputs("   vld2squish ~/squish/squish.cfg\n", stderr);
  std::fputs("   vld2squish - | sed \"\\/var\\/fido\\//u:\\\\\\/gi\" > /etc/fido/squish.cfg\n\n", stderr);
}

}  // namespace

int main(int argc, char **argv) {
  // Standard output carries nothing but the configuration.
  printBanner("vld2squish", stderr);
  if (argc < 2) {
    usage();
    return 1;
  }
  const char *outName = argv[1];
  const char *defName = argc > 2 ? argv[2] : nullptr;
  return convertConfig(outName, nullptr, stderr,
                       [&](CfgSystem &config) { return writeSquishAreas(config, outName, defName); });
}
#endif
