// vld2golded: GoldED's areadef lines (and its user name and addresses) from the Veldra
// configuration.
#include <cstdio>
#include <cstring>
#include <new>

#include "converters/vldframe.h"

int goldedOptionFlag(const char *option) {
  if (std::strcmp(option, "-a") == 0) return SKIP_HEADER;
  if (option[1] != 's' || option[2] == '\0' || option[3] != '\0') return -1;
  switch (option[2]) {
    case 'a': return SKIP_HEADER;
    case 'b': return SKIP_BAD;
    case 'd': return SKIP_DUPE;
    case 'e': return SKIP_ECHO;
    case 'l': return SKIP_LOCAL;
    case 'n': return SKIP_NETMAIL;
    default: return -1;
  }
}

void writeGoldedArea(FILE *out, CfgArea &area, int kind) {
  if (!area.group) area.group = "0";
  const char *tag = textOr(area.tag);
  std::fprintf(out, "areadef %s \"%s\" %s ", tag, textOr(area.description, tag), area.group.c_str());
  std::fputs(kind == KIND_NETMAIL ? "net " : kind == KIND_LOCAL ? "local " : "echo ", out);
  std::fputs(area.msgbType == MSGTYPE_SQUISH ? "Squish " : area.msgbType == MSGTYPE_JAM ? "Jam " : "Opus ",
             out);
  std::fprintf(out, "%s %s\n", textOr(area.path), fourDimText(area.useAka).c_str());
}

void writeGoldedText(FILE *out, CfgSystem &config, int skip) {
  if (!(skip & SKIP_HEADER)) {
    std::fprintf(out, "username %s\n\n", textOr(config.sysop));
    for (const FtnAddr &addr : config.addr) std::fprintf(out, "Address %s\n", fourDimText(&addr).c_str());
    std::fputc('\n', out);
  }
  if (!(skip & SKIP_NETMAIL))
    for (CfgArea &area : config.netMailAreas) writeGoldedArea(out, area, KIND_NETMAIL);
  if (!(skip & SKIP_DUPE) && areaDefined(config.dupeArea)) writeGoldedArea(out, config.dupeArea, KIND_LOCAL);
  if (!(skip & SKIP_BAD) && areaDefined(config.badArea)) writeGoldedArea(out, config.badArea, KIND_LOCAL);
  if (!(skip & SKIP_ECHO))
    for (CfgArea &area : config.echoAreas)
      if (area.msgbType != MSGTYPE_PASSTHROUGH) writeGoldedArea(out, area, KIND_ECHO);
  if (!(skip & SKIP_LOCAL))
    for (CfgArea &area : config.localAreas)
      if (area.msgbType != MSGTYPE_PASSTHROUGH) writeGoldedArea(out, area, KIND_LOCAL);
}

#ifndef VLD2_LIBRARY
namespace {

void usage() {
  std::puts(
      "Usage: vld2golded [options] <GoldedConfigFileName> [GoldedDefaultConfigFileName]\n"
      "Options:\n"
      "\t  -a\t- exports areas only\n"
      "\t  -cVeldra - specify a Ferron config file <Veldra>\n"
      "\t  -h\t- print usage information (this text)\n"
      "\t  -H\t- print usage information (this text)\n"
      "\t  -sb\t- skip badmail areas\n"
      "\t  -sd\t- skip dupes areas\n"
      "\t  -se\t- skip echomail areas\n"
      "\t  -sl\t- skip local areas\n"
      "\t  -sn\t- skip netmail areas");
}

int run(int argc, char **argv) {
  printBanner("vld2golded", stdout);
  int skip = 0;
  const char *outName = nullptr, *defName = nullptr, *configName = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (arg[0] != '-') {
      outName = arg;
      if (i + 1 < argc) defName = argv[i + 1];
      break;
    }
    if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "-H") == 0) {
      usage();
      return 1;
    }
    if (arg[1] == 'c') {
      if (arg[2]) configName = arg + 2;
      continue;
    }
    int flag = goldedOptionFlag(arg);
    if (flag < 0) {
      std::fprintf(stderr, "this is unknown option: \"%s\"\n", arg);
      return 1;
    }
    skip |= flag;
  }
  if (!outName) {
    usage();
    return 1;
  }
  std::printf("Generating Config-file %s\n", outName);
  CfgSystem *config = loadConfig(configName);
  if (!config) return 1;
  int status = 0;
  FILE *out = prepareAppendOutput(outName, defName, false);
  if (out) {
    writeGoldedText(out, *config, skip);
    if (std::fclose(out) != 0) status = 1;
  } else {
    status = 1;
  }
  // A failure, not a success: the editor would go on with an old or empty file.
  if (status) std::printf("Could not write %s\n", outName);
  releaseConfig(config);
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc &) {
    std::fputs("No memory!\n", stderr);
    return 2;
  }
}
#endif
