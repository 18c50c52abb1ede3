// vld2golded: GoldED's areadef lines (and its user name and addresses) from the Veldra
// configuration.
#include <cstdio>
#include <cstring>
#include <new>

#include "converters/vldframe.h"

// Parses a strict option set, loads the named or default configuration and writes a user header
// and one areadef line per area. run stops with status 1 on a help request, an unknown option or a
// missing output name, before any configuration is loaded. After that, convertConfig supplies the
// areas and writeConvertedOutput puts the optional default text ahead of what writeGoldedText
// produces. main wraps the run to turn an exhausted heap into its own exit status.
int goldedOptionFlag(const char *option) {
  if (std::strcmp(option, "-a") == 0) return SKIP_HEADER;
  // The tests run left to right, so none reads past the terminator of a short option such as "-"
  // or "-s". Exactly one letter must follow the 's'.
  if (option[1] != 's' || option[2] == '\0' || option[3] != '\0') return -1;
  int flag = skipLetterFlag(option[2]);
  // A letter without a flag comes back as 0 and is turned into -1, so that "-sx" is refused and
  // not silently ignored.
  return flag ? flag : -1;
}

void writeGoldedArea(FILE *out, CfgArea &area, int kind) {
  if (!area.group) area.group = "0";
  const char *tag = textOr(area.tag);
  // An area without a description shows its tag in the quoted field, which keeps the number of
  // fields constant.
  std::fprintf(out, "areadef %s \"%s\" %s ", tag, textOr(area.description, tag), area.group.c_str());
  std::fputs(kind == KIND_NETMAIL ? "net " : kind == KIND_LOCAL ? "local " : "echo ", out);
  std::fputs(area.msgbType == MSGTYPE_SQUISH ? "Squish " : area.msgbType == MSGTYPE_JAM ? "Jam " : "Opus ",
             out);
  std::fprintf(out, "%s %s\n", textOr(area.path), fourDimText(area.useAka).c_str());
}

void writeGoldedText(FILE *out, CfgSystem &config, int skip) {
  if (!(skip & SKIP_HEADER)) {
    std::fprintf(out, "username %s\n\n", textOr(config.sysop));
    writeAddressLines(out, config);
    std::fputc('\n', out);
  }
  // The dupe and bad areas are written as local areas.
  static const MailAreaWalk walk = {
      {KIND_ECHO, KIND_NETMAIL, KIND_LOCAL, KIND_LOCAL, KIND_LOCAL}, false, false};
  walkMailAreas(config, skip, walk, [out](CfgArea &area, int kind) { writeGoldedArea(out, area, kind); });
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
  const CommandNames names = commandNames(argc, argv);
  int skip = 0;
  const char *configName = nullptr;
  for (int i = 1; i < names.optionEnd; ++i) {
    const char *arg = argv[i];
    if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "-H") == 0) {
      usage();
      return 1;
    }
    if (arg[1] == 'c') {
      // The name is attached to the option: "-cVeldra" gives "Veldra". A bare "-c" leaves the
      // earlier choice as it was.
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
  if (!names.outName) {
    usage();
    return 1;
  }
  // A failed write is a failure, not a success: the editor would go on with an old or
  // empty file.
  return convertConfig(names.outName, configName, stdout, [&](CfgSystem &config) {
    return writeConvertedOutput(names.outName, names.secondName, false,
                               [&](FILE *out) { writeGoldedText(out, config, skip); });
  });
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
