// vld2korvo: the reader Korvo's configuration (user, addresses, logs, one area line per
// area) from the Veldra configuration.
#include <cstdio>
#include <cstring>

#include "converters/vldframe.h"

int korvoOptionFlag(const char *option) {
  const char *letter = option + 1;
  if (letter[0] == 's' && letter[1] != '\0') ++letter;
  if (letter[0] == '\0' || letter[1] != '\0') return -1;
  switch (letter[0]) {
    case 'a': return SKIP_HEADER;
    case 'b': return SKIP_BAD;
    case 'd': return SKIP_DUPE;
    case 'e': return SKIP_ECHO;
    case 'l': return SKIP_LOCAL;
    case 'n': return SKIP_NETMAIL;
    case 'h':
    case 'H': return 0;
    default: return -1;
  }
}

void writeReaderArea(FILE *out, const CfgArea &area, int kind) {
  switch (area.msgbType) {
    case MSGTYPE_SQUISH: std::fputs("Squish ", out); break;
    case MSGTYPE_JAM: std::fputs("Jam ", out); break;
    case MSGTYPE_MSG: std::fputs("Fido ", out); break;
    default: break;
  }
  bool netmail = kind == KIND_NETMAIL;
  std::fputs(netmail ? "mp" : "e", out);
  std::fputs("8u ", out);
  std::fprintf(out, "\"%s\" %s %s ", textOr(area.tag), textOr(area.path),
               netmail ? "" : textOr(area.tag));
  std::fprintf(out, "%s\n", fourDimText(area.useAka).c_str());
}

void writeReaderText(FILE *out, const CfgSystem &config, int skip) {
  if (!(skip & SKIP_HEADER)) {
    std::fprintf(out, "Name \"%s\"\n\n", textOr(config.sysop));
    for (const FtnAddr &addr : config.addr) std::fprintf(out, "Address %s\n", fourDimText(&addr).c_str());
    if (config.echoTossLog) std::fprintf(out, "tossLog %s\n", config.echoTossLog.c_str());
    if (config.nodelistDir && config.fidoUserList)
      std::fprintf(out, "Userlist %s%s\n", config.nodelistDir.c_str(), config.fidoUserList.c_str());
    std::fputc('\n', out);
  }
  if (!(skip & SKIP_NETMAIL))
    for (const CfgArea &area : config.netMailAreas) writeReaderArea(out, area, KIND_NETMAIL);
  if (!(skip & SKIP_DUPE) && areaDefined(config.dupeArea)) writeReaderArea(out, config.dupeArea, KIND_ECHO);
  if (!(skip & SKIP_BAD) && areaDefined(config.badArea)) writeReaderArea(out, config.badArea, KIND_ECHO);
  if (!(skip & SKIP_LOCAL))
    for (const CfgArea &area : config.localAreas)
      if (area.msgbType != MSGTYPE_PASSTHROUGH) writeReaderArea(out, area, KIND_ECHO);
  if (!(skip & SKIP_ECHO))
    for (const CfgArea &area : config.echoAreas)
      if (area.msgbType != MSGTYPE_PASSTHROUGH) writeReaderArea(out, area, KIND_ECHO);
}

#ifndef VLD2_LIBRARY
namespace {

void usage() {
  std::puts("\nUsage:");
  std::puts("   vld2korvo  [-a][-sn][-se][-sl][-sb][-sd] <korvoConfigFileName>");
  std::puts("   (-a exports areas only)");
  std::puts("   (-sn skip netmail areas)");
  std::puts("   (-se skip echomail areas)");
  std::puts("   (-sl skip local areas, and so on...)");
  std::puts("   (-h  print this message and exit)");
  std::puts("\nExample:");
  std::puts("   vld2korvo ~/.korvo\n");
}

}  // namespace

int main(int argc, char **argv) {
  printBanner("vld2korvo", stdout);
  int skip = 0;
  const char *outName = nullptr;
  const char *configName = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') {
      outName = argv[i];
      if (i + 1 < argc) configName = argv[i + 1];
      break;
    }
    int flag = korvoOptionFlag(argv[i]);
    if (flag < 0) {
      std::fprintf(stderr, "Unknown option \"%s\", exit\n", argv[i]);
      return 1;
    }
    if (flag == 0) {
      usage();
      return 0;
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
  ReplacingOutput out(outName, 0666, false);
  if (out.open()) {
    writeReaderText(out.stream(), *config, skip);
    if (!out.commit()) status = 1;
  } else {
    status = 1;
  }
  // Reported as a failure: the reader would otherwise start with an old file.
  if (status) std::printf("Could not write %s\n", outName);
  releaseConfig(config);
  return status;
}
#endif
