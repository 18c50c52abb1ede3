// vld2aquaed: AquaEd's areadef lines (with an include line for its defaults) from the
// Veldra configuration.
#include <cstdio>
#include <cstring>

#include "converters/vldframe.h"

// Turns the options into skip flags, loads the configuration and writes an optional include line,
// a header and one areadef line per area visited. main gathers flags and names, convertConfig
// passes the loaded configuration to writeAquaedConfig, and writeAquaedText lays out the text
// inside writeConvertedOutput. The default file is only named in the output, so nullptr goes to
// the writer in its place.
int aquaedOptionFlag(const char *option) {
  if (std::strcmp(option, "-a") == 0) return SKIP_HEADER;
  // A lone "-" must stop here, because option[2] would lie past its terminator. In longer options
  // the third character decides: "-sn" is looked up as 'n', and an unknown letter adds no flag.
  if (option[1] == '\0') return 0;
  return skipLetterFlag(option[2]);
}

void writeAquaedArea(FILE *out, CfgArea &area, int kind) {
  // The group is a positional field, so an ungrouped area gets "0" to keep the path from sliding
  // into its place. The assignment changes the loaded configuration itself.
  if (!area.group) area.group = "0";
  const char *tag = textOr(area.tag);
  std::fprintf(out, "areadef %s \"%s\" %s ", tag, tag, area.group.c_str());
  std::fputs(kind == KIND_NETMAIL ? "net " : "local ", out);
  std::fputs(area.msgbType == MSGTYPE_SQUISH ? "Squish " : "Opus ", out);
  std::fprintf(out, "%s %s\n", textOr(area.path), fourDimText(area.useAka).c_str());
}

void writeAquaedText(FILE *out, CfgSystem &config, const char *defName, int skip) {
  if (defName) std::fprintf(out, "include %s\n\n", defName);
  if (!(skip & SKIP_HEADER)) {
    std::fprintf(out, "username %s\n\n", textOr(config.sysop));
    if (config.echoTossLog) std::fprintf(out, "squishechotoss %s\n", config.echoTossLog.c_str());
    writeAddressLines(out, config);
    std::fputc('\n', out);
  }
  // The dupe and bad areas are written as netmail folders.
  static const MailAreaWalk walk = {
      {KIND_ECHO, KIND_NETMAIL, KIND_LOCAL, KIND_NETMAIL, KIND_NETMAIL}, false, false};
  walkMailAreas(config, skip, walk, [out](CfgArea &area, int kind) { writeAquaedArea(out, area, kind); });
}

int writeAquaedConfig(CfgSystem &config, const char *outName, const char *defName, int skip) {
  return writeConvertedOutput(outName, nullptr, false, [&](FILE *out) { writeAquaedText(out, config, defName, skip); });
}

#ifndef VLD2_LIBRARY
namespace {

void usage() {
  std::puts("\nUsage:");
  std::puts("vld2aquaed [-a][-sn][-se][-sl][-sb][-sd] <aqauedConfigFileName> [<default.cfg>]");
  std::puts("   (you may include config defaults from default.cfg)");
  printSkipOptionLines();
  std::puts("\nExample:");
  std::puts("   vld2aquaed ~/aquaed/aquaed.cfg\n");
}

}  // namespace

int main(int argc, char **argv) {
  printBanner("vld2aquaed", stdout);
  const CommandNames names = commandNames(argc, argv);
  int skip = 0;
  for (int i = 1; i < names.optionEnd; ++i) skip |= aquaedOptionFlag(argv[i]);
  if (!names.outName) {
    usage();
    return 1;
  }
  return convertConfig(names.outName, nullptr, stdout, [&](CfgSystem &config) {
    return writeAquaedConfig(config, names.outName, names.secondName, skip);
  });
}
#endif
