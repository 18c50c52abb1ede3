// vld2aquaed: AquaEd's areadef lines (with an include line for its defaults) from the
// Veldra configuration.
#include <cstdio>
#include <cstring>

#include "converters/vldframe.h"

int aquaedOptionFlag(const char *option) {
  if (std::strcmp(option, "-a") == 0) return SKIP_HEADER;
  if (option[1] == '\0') return 0;
  switch (option[2]) {
    case 'a': return SKIP_HEADER;
    case 'b': return SKIP_BAD;
    case 'd': return SKIP_DUPE;
    case 'e': return SKIP_ECHO;
    case 'l': return SKIP_LOCAL;
    case 'n': return SKIP_NETMAIL;
    default: return 0;
  }
}

void writeAquaedArea(FILE *out, CfgArea &area, int kind) {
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
    for (const FtnAddr &addr : config.addr) std::fprintf(out, "Address %s\n", fourDimText(&addr).c_str());
    std::fputc('\n', out);
  }
  if (!(skip & SKIP_NETMAIL))
    for (CfgArea &area : config.netMailAreas) writeAquaedArea(out, area, KIND_NETMAIL);
  if (!(skip & SKIP_DUPE) && areaDefined(config.dupeArea)) writeAquaedArea(out, config.dupeArea, KIND_NETMAIL);
  if (!(skip & SKIP_BAD) && areaDefined(config.badArea)) writeAquaedArea(out, config.badArea, KIND_NETMAIL);
  if (!(skip & SKIP_ECHO))
    for (CfgArea &area : config.echoAreas)
      if (area.msgbType != MSGTYPE_PASSTHROUGH) writeAquaedArea(out, area, KIND_ECHO);
  if (!(skip & SKIP_LOCAL))
    for (CfgArea &area : config.localAreas)
      if (area.msgbType != MSGTYPE_PASSTHROUGH) writeAquaedArea(out, area, KIND_LOCAL);
}

int writeAquaedConfig(CfgSystem &config, const char *outName, const char *defName, int skip) {
  ReplacingOutput out(outName, 0666, false);
  if (out.open()) {
    writeAquaedText(out.stream(), config, defName, skip);
    if (out.commit()) return 0;
  }
  std::printf("Could not write %s\n", outName);
  return 1;
}

#ifndef VLD2_LIBRARY
namespace {

void usage() {
  std::puts("\nUsage:");
  std::puts("vld2aquaed [-a][-sn][-se][-sl][-sb][-sd] <aqauedConfigFileName> [<default.cfg>]");
  std::puts("   (you may include config defaults from default.cfg)");
  std::puts("   (-a exports areas only)");
  std::puts("   (-sn skip netmail areas)");
  std::puts("   (-se skip echomail areas)");
  std::puts("   (-sl skip local areas, and so on...)");
  std::puts("\nExample:");
  std::puts("   vld2aquaed ~/aquaed/aquaed.cfg\n");
}

}  // namespace

int main(int argc, char **argv) {
  printBanner("vld2aquaed", stdout);
  int skip = 0;
  const char *outName = nullptr, *defName = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') {
      outName = argv[i];
      if (i + 1 < argc) defName = argv[i + 1];
      break;
    }
    skip |= aquaedOptionFlag(argv[i]);
  }
  if (!outName) {
    usage();
    return 1;
  }
  std::printf("Generating Config-file %s\n", outName);
  CfgSystem *config = loadConfig(nullptr);
  if (!config) return 1;
  int status = writeAquaedConfig(*config, outName, defName, skip);
  releaseConfig(config);
  return status;
}
#endif
