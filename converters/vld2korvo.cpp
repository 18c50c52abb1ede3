// vld2korvo: the reader Korvo's configuration (user, addresses, logs, one area line per
// area) from the Veldra configuration.
#include <cstdio>
#include <cstring>

#include "converters/vldframe.h"

int korvoOptionFlag(const char *option) {
  const char *letter = option + 1;
  if (letter[0] == 's' && letter[1] != '\0') ++letter;
  if (letter[0] == '\0' || letter[1] != '\0') return -1;
  if (letter[0] == 'h' || letter[0] == 'H') return 0;
  int flag = skipLetterFlag(letter[0]);
  return flag ? flag : -1;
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
    writeAddressLines(out, config);
    if (config.echoTossLog) std::fprintf(out, "tossLog %s\n", config.echoTossLog.c_str());
    if (config.nodelistDir && config.fidoUserList)
      std::fprintf(out, "Userlist %s%s\n", config.nodelistDir.c_str(), config.fidoUserList.c_str());
    std::fputc('\n', out);
  }
  // Every area but a netmail one is written as an echo area, the local areas first.
  static const MailAreaWalk walk = {{KIND_ECHO, KIND_NETMAIL, KIND_ECHO, KIND_ECHO, KIND_ECHO}, true, false};
  walkMailAreas(config, skip, walk, [out](const CfgArea &area, int kind) { writeReaderArea(out, area, kind); });
}

#ifndef VLD2_LIBRARY
namespace {

void usage() {
  std::puts("\nUsage:");
  std::puts("   vld2korvo  [-a][-sn][-se][-sl][-sb][-sd] <korvoConfigFileName>");
  printSkipOptionLines();
  std::puts("   (-h  print this message and exit)");
  std::puts("\nExample:");
  std::puts("   vld2korvo ~/.korvo\n");
}

}  // namespace

int main(int argc, char **argv) {
  printBanner("vld2korvo", stdout);
  const CommandNames names = commandNames(argc, argv);
  int skip = 0;
  for (int i = 1; i < names.optionEnd; ++i) {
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
  if (!names.outName) {
    usage();
    return 1;
  }
  // The word after the output names the Veldra configuration. A failed write is
  // reported as a failure: the reader would otherwise start with an old file.
  return convertConfig(names.outName, names.secondName, stdout, [&](CfgSystem &config) {
    return writeConvertedOutput(names.outName, nullptr, false, [&](FILE *out) { writeReaderText(out, config, skip); });
  });
}
#endif
