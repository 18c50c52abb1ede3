// The programs from build/bin on their command line: the usage text byte for byte (the
// build date aside) in both builds, which one-shot job runs when several are asked for,
// and the help jobs with their arguments. (A reading run without a terminal: korvo_run.)
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "korvo/config/tests/cfgfixture.h"
#include "testsupport/scratch.h"

namespace {

struct ProgramRun {
  int status;
  std::string out;
};

// stdin from the null device: no terminal. stderr is kept apart unless asked for.
ProgramRun run_program(const char *program, const TempDir &dir, const std::string &args,
                       bool with_stderr = false) {
  ProgramRun r;
  r.status = run_capture("cd '" + dir.path() + "' && '" FTN_BIN_DIR "/" + program + "' " + args +
                             " </dev/null " + (with_stderr ? "2>&1" : "2>/dev/null"),
                         r.out);
  return r;
}

ProgramRun korvo(const TempDir &dir, const std::string &args, bool with_stderr = false) {
  return run_program("korvo", dir, args, with_stderr);
}

// After the banner line, which names the build.
const char *const USAGE_AFTER_BANNER =
    "; Mail Reader Compiled on DATE\n"
    "-------------------------------------------------------------------------\n"
    "\n"
    "Usage: KORVO [options]\n"
    "\n"
    "-a<areafile>            Use <areafile> instead of SQUISH.CFG.\n"
    "-c<configfile>          Use <configfile> instead of KORVO.CFG.\n"
    "-I                      Display debug information at startup, then exit.\n"
    "-?                      Display this help.\n"
    "-h                      Display this help.\n"
    "-hc <source> <target>   Compile help file.\n"
    "-hi <source>            Decompile compiled help file.\n"
    "-k                      Display keyboard scan codes.\n"
    "\n";

std::string without_date(const std::string &text) {
  static const std::regex date("Compiled on [A-Z][a-z][a-z] [0-3][0-9] [0-9]{4} at [0-2][0-9]:[0-5][0-9]:[0-5][0-9]");
  return std::regex_replace(text, date, "Compiled on DATE");
}

TEST(KorvoProgram, UsageTextByteForByte) {
  TempDir dir;
  const struct {
    const char *program, *banner;
  } builds[] = {{"korvo", "korvo/dpmi-djgpp 6.3 2023-02-24"}, {"korvo2e", "korvo/os2-emx 6.3 2023-02-24"}};
  for (const auto &b : builds) {
    // The usage wins over every job given with it.
    for (const char *args : {"-h", "-?", "-H", "-h -k", "-k -h", "-hc -h a b", "-hi -?"}) {
      const ProgramRun r = run_program(b.program, dir, args);
      EXPECT_EQ(r.status, 0) << b.program << " " << args;
      EXPECT_EQ(without_date(r.out), std::string("\n") + b.banner + USAGE_AFTER_BANNER)
          << b.program << " " << args;
    }
  }
}

TEST(KorvoProgram, TheKeyCodesGoBeforeTheHelpJobs) {
  TempDir dir;
  dir.write("help.src", "*Begin\nText\n*End\n");
  const ProgramRun r = korvo(dir, "-k -hc help.src help.hlp", true);
  // Without a terminal the key-code display cannot read a key and says so.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Korvo/386 needs a terminal"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("help file compiler"), std::string::npos) << r.out;
}

TEST(KorvoProgram, HelpJobsTakeTheirArgumentsAfterTheOption) {
  TempDir dir;
  dir.write("help.src", "outside\n*Begin\n*High Keys\nEsc leaves\n*Page\nPage two\n*End\n");
  const ProgramRun compiled = korvo(dir, "-hc help.src help.hlp");
  EXPECT_EQ(compiled.status, 0) << compiled.out;
  EXPECT_NE(compiled.out.find("HELPCMP: Compiling 1 topics, pass two (writing)... done."), std::string::npos)
      << compiled.out;
  const ProgramRun shown = korvo(dir, "-hi help.hlp");
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.out.find("*High Keys\nEsc leaves\nPage two\n"), std::string::npos) << shown.out;
  const ProgramRun missing = korvo(dir, "-hi none.hlp");
  EXPECT_EQ(missing.status, 1);
}

}  // namespace
