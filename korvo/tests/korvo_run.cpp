// Whole-program runs of `korvo -I` (and `korvo2e -I` where the builds differ) on fixture
// configurations in a scratch directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvo/config/tests/cfgfixture.h"
#include "testsupport/files.h"

namespace {

// status is compared with the program's exit code, 255 for a fatal end; out has already lost its
// progress marks when run_program returns it.
struct RunResult {
  int status;
  std::string out;
};

// Progress marks ("\\\b", "-\b") are dropped so that the report reads as text.
std::string without_marks(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    // A mark is two characters, so the backspace is skipped along with the one before it: "a-\bb"
    // becomes "ab", while the dash in "a-b" stays. The length test keeps the look-ahead inside the
    // text.
    if (i + 1 < text.size() && text[i + 1] == '\b' && (text[i] == '\\' || text[i] == '-')) {
      i++;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// streams: the shell redirections of the run; what reaches the shell's standard output is
// the result's text.
RunResult run_program(const char *program, const TempDir &dir, const std::string &args,
                      const std::string &env = "", const std::string &streams = "2>/dev/null") {
  RunResult r;
  // The run starts inside the scratch directory so that relative names such as ./net and korvo.cfg
  // resolve there, and HOME points to it so that ~/ does too. COMSPEC is removed because the
  // report would otherwise show the caller's command processor. env stands unquoted, so several
  // NAME=value pairs can be given in one string.
  r.status = run_capture("cd '" + dir.path() + "' && env -u COMSPEC HOME='" + dir.path() + "' " +
                             env + " '" FTN_BIN_DIR "/" + program + "' " + args + " " + streams,
                         r.out);
  r.out = without_marks(r.out);
  return r;
}

RunResult korvo(const TempDir &dir, const std::string &args, const std::string &env = "",
                const std::string &streams = "2>/dev/null") {
  return run_program("korvo", dir, args, env, streams);
}

bool has(const std::string &out, const std::string &text) {
  return out.find(text) != std::string::npos;
}

// These are the two settings that must exist before an area can be defined. No area is included,
// so a test that wants a successful run has to add one.
const char *const base = "Name \"Jo Sysop\"\nAddress 2:5020/1\n";

// One configuration drives most of the report. KORVO_MODE=1 makes the If in the included file true
// and turns the quote word _%KORVO_MODE%>_ into " 1> ", with blanks for the underscores.
// KORVO_PLACE is set to HOME and tested against home, so Netmail is kept and Wrong is skipped.
TEST(KorvoRun, FullReport) {
  TempDir dir;
  dir.write("common.cfg",
            "Origin Included origin\nIf %KORVO_MODE%\nQuote _%KORVO_MODE%>_\nEndif\n");
  // Function 40 does not add to the macro count, which stays at 1. DomainOrigin has to be off here
  // because SOTEOT is on, and the two together end the run, as FatalChecksEndWith255 shows.
  dir.write("korvo.cfg",
            std::string(base) +
                "Address 2:5020/1.1@fidonet\n"
                "Include ~/common.cfg\n"
                "If KORVO_PLACE=home\nFido m Netmail ./net/\nElse\nFido m Wrong ./wrong\nEndif\n"
                "If LINUX\nFido l Linux ./linux\nElif OS2\nFido l Os2 ./os2\nElif DOS\n"
                "Squish e \"Echo Area\" ./echo RU.TALK\nEndif\n"
                "Jam el Local ./local\nQuickBBS ./bbs\nQuick e Hudson 7 HUD.AREA\n"
                "Function 1 hello^m\nFunction 40 not-counted\nSwitch OpusDate on\n"
                "Switch DomainOrigin off\nSwitch SOTEOT on\nTemplate korvo.tpl\nEditor vi\n");
  const RunResult r = korvo(dir, "-I -ckorvo.cfg", "KORVO_PLACE=HOME KORVO_MODE=1");
  ASSERT_EQ(r.status, 0) << r.out;
  // The head is matched as one continuous string, so the order, the padding and the blank lines
  // count as well as the values. Adding a setting line to the report means adding it here in the
  // same place.
  const std::string expected_head =
      "User              : \"Jo Sysop\" (2:5020/1)\n"
      "Origin            : \"Included origin\"\n"
      "Macros            : 1 macros defined\n"
      "Home directory    : " + dir.path() + "\n"
      "Quote string      : \" 1> \"\n"
      "Export file       : korvo.txt (default)\n"
      "Config file       : korvo.cfg\n"
      "Echotoss log      : echotoss.log\n"
      "Template file     : korvo.tpl\n"
      "Swap path         : <not set>\n"
      "Help file         : <not set>\n"
      "Command processor : <not set>\n"
      "External editor   : vi\n"
      "QuickBBS path     : ./bbs\n"
      "\n"
      "Addresses                 : 2 addresses configured\n"
      "2:5020/1\n"
      "2:5020/1.1@fidonet\n"
      "\n"
      "Areas                     : 4 areas configured\n"
      "Generate MSGIDs           : Yes\n"
      "Generate Opus time stamps : Yes\n";
  EXPECT_TRUE(has(r.out, expected_head)) << r.out;
  EXPECT_TRUE(has(r.out, "Generate SOT/EOT          : Yes\n"));
  EXPECT_TRUE(has(r.out, "Domain in origin line     : No\n"));
  EXPECT_TRUE(has(r.out, "Screen size       : 80 columns, 25 rows\n"));
  EXPECT_TRUE(has(r.out, "; Mail Reader Compiled on "));
  // The report must be plain text, so not a single escape character may appear in it.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  // The path ./net/ is listed without its final slash, a Jam area shows as "other", and the Hudson
  // area has no path of its own.
  const std::vector<std::string> expected_areas = {
      "Netmail: ./net (fido)", "RU.TALK: ./echo (squish)", "Local: ./local (other)",
      "HUD.AREA: <not set> (hudson)"};
  EXPECT_EQ(report_area_lines(r.out), expected_areas);
}

// The two builds read one configuration: each takes the branch of its own system and
// names itself in its banner and messages.
TEST(KorvoRun, EachBuildTakesItsOwnBranchAndNamesItself) {
  // LINUX is asked first, so a build that answered yes to it would list the Linux area and fail
  // the comparison of the area lines.
  struct {
    const char *program;
    const char *banner, *area, *product;
  } cases[] = {
      {"korvo", "korvo/dpmi-djgpp 6.3", "Dos: ./dos (fido)", "Korvo/386"},
      {"korvo2e", "korvo/os2-emx 6.3", "Os2: ./os2 (fido)", "Korvo/2"},
  };
  for (const auto &c : cases) {
    TempDir dir;
    dir.write("korvo.cfg", std::string(base) +
                               "If LINUX\nFido l Linux ./linux\nElif OS2\nFido l Os2 ./os2\n"
                               "Elif DOS\nFido l Dos ./dos\nEndif\n");
    const RunResult r = run_program(c.program, dir, "-I");
    EXPECT_EQ(r.status, 0) << c.program << ": " << r.out;
    // rfind with position 0 can match only at the very start, so this tests that the output begins
    // with the banner.
    EXPECT_EQ(r.out.rfind(c.banner, 0), 0u) << c.program << ": " << r.out;
    EXPECT_EQ(report_area_lines(r.out), std::vector<std::string>{c.area}) << c.program;
    // The second run gets a directory with no files, so the korvo.cfg written above cannot be read
    // in place of the missing one.
    TempDir empty;
    const RunResult missing = run_program(c.program, empty, "-cmissing.cfg -I");
    EXPECT_EQ(missing.status, 255) << c.program;
    EXPECT_TRUE(has(missing.out, std::string("\nCannot open ") + c.product +
                                     " configuration file 'missing.cfg'.\n"))
        << c.program << ": " << missing.out;
  }
}

// In the first two rows the missing setting does appear, but only after the area line. It still
// counts as missing, so moving those lines up would make the rows pass without testing anything.
TEST(KorvoRun, FatalChecksEndWith255) {
  // The sot/eot row never mentions DomainOrigin, so the message also shows that domains in the
  // origin line are on unless switched off.
  struct Case {
    const char *name;
    std::string config;
    std::string message;
  } cases[] = {
      {"no address", "Name Jo\nFido m Net ./net\nAddress 2:5020/1\n",
       "\r\aError! Primary address must be defined."},
      {"no name", "Address 2:5020/1\nFido m Net ./net\nName Jo\n",
       "\r\aError! Name must be defined."},
      {"no area", base, "\r\aError! At least one message area must be defined."},
      {"sot/eot", std::string(base) + "Fido m Net ./net\nSwitch SOTEOT on\n",
       "\r\aError! The SOT/EOT specification does not permit domains in echomail origin\n"
       "lines. Please set either\"Switch DomainOrigin\" or \"Switch SOTEOT\" to \"Off\"."},
  };
  for (const Case &c : cases) {
    TempDir dir;
    dir.write("korvo.cfg", c.config);
    const RunResult r = korvo(dir, "-I");
    EXPECT_EQ(r.status, 255) << c.name;
    EXPECT_TRUE(has(r.out, c.message)) << c.name << ": " << r.out;
  }
  // The missing file is tried in a directory of its own, outside the table, because each row of
  // the table writes a korvo.cfg.
  TempDir dir;
  const RunResult r = korvo(dir, "-cmissing.cfg -I");
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(has(r.out, "\nCannot open Korvo/386 configuration file 'missing.cfg'.\n"));
}

TEST(KorvoRun, AreaListsDeferredAndAtOnce) {
  TempDir dir;
  // The -$ flag makes this a squish area; without it the area would be listed as fido, like KEPT
  // in other.sq.
  dir.write("squish.cfg", "EchoArea LOCAL.SQ ./sq -$\n");
  // OTHER.ECHO carries -0 and must not appear in the list, while its neighbours NETMAIL and KEPT
  // do.
  dir.write("other.sq", "NetArea NETMAIL ./netmail\nEchoArea OTHER.ECHO ./other -0\n"
                        "EchoArea KEPT ./kept\n");
  // The text before the '!' on the first line becomes the origin, with its trailing blank, as the
  // last check of this test shows. The '$' before a path marks a squish area and is not part of
  // the path.
  dir.write("areas.bbs", "Somewhere BBS ! Jo Sysop\n$./bbs/one BBS.ONE\n");
  dir.write("deferred.cfg", std::string(base) + "AreaFile Squish\n");
  // SortAreas T orders by tag, so A.FIRST comes ahead of BBS.ONE although its line stands after
  // the AreaFile line.
  dir.write("atonce.cfg", std::string(base) + "AreaFile Areas ./areas.bbs\nSortAreas T\n"
                                              "Fido e Zulu ./zulu A.FIRST\n");
  struct Case {
    const char *args;
    std::vector<std::string> areas;
  } cases[] = {
      {"-I -cdeferred.cfg -aother.sq", {"NETMAIL: ./netmail (fido)", "KEPT: ./kept (fido)"}},
      {"-I -cdeferred.cfg", {"LOCAL.SQ: ./sq (squish)"}},
      {"-I -catonce.cfg", {"A.FIRST: ./zulu (fido)", "BBS.ONE: ./bbs/one (squish)"}},
  };
  for (const Case &c : cases) {
    const RunResult r = korvo(dir, c.args);
    EXPECT_EQ(r.status, 0) << c.args << r.out;
    EXPECT_EQ(report_area_lines(r.out), c.areas) << c.args;
  }
  // A single area is reported in the singular, "1 area configured".
  const RunResult one = korvo(dir, "-I -cdeferred.cfg");
  EXPECT_TRUE(has(one.out, "Areas                     : 1 area configured\n"));
  const RunResult bbs = korvo(dir, "-I -catonce.cfg");
  EXPECT_TRUE(has(bbs.out, "Origin            : \"Somewhere BBS \"\n"));
}

// LOC matches the pattern LOC* and leads with its group; loc.x does not match, so case counts, and
// it falls to the Echo group. Within that group it follows ZED because capitals sort before small
// letters.
TEST(KorvoRun, GroupsOrderTheListAndWarningsDoNotStop) {
  TempDir dir;
  dir.write("korvo.cfg", std::string(base) +
                             "Group Local LOC*\nGroup Echo *\nSortAreas GT\n"
                             "Fido e Zed ./z ZED\nFido e Alpha ./a ALPHA\nFido l LOC ./l\nFido l loc.x ./lx\n"
                             "If 1\n");
  const RunResult r = korvo(dir, "-I");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "\r\aLine 10: IF block has no matching ENDIF!\n"));
  const std::vector<std::string> expected = {"LOC: ./l (fido)", "ALPHA: ./a (fido)",
                                             "ZED: ./z (fido)", "loc.x: ./lx (fido)"};
  EXPECT_EQ(report_area_lines(r.out), expected);
}

// A report that never reaches its reader is a failure: standard output on a full device
// or closed. The reason goes to standard error, which is what the run captures here.
TEST(KorvoRun, ReportThatCannotBeWrittenEndsWith1) {
  TempDir dir;
  dir.write("korvo.cfg", std::string(base) + "Fido m Net ./net\n");
  // The order of the redirections matters. Standard error is first joined to the captured pipe,
  // and only then is standard output sent to the full device or closed; the other way round the
  // message would be lost too.
  for (const char *streams : {"2>&1 >/dev/full", "2>&1 >&-"}) {
    const RunResult r = korvo(dir, "-I", "", streams);
    EXPECT_EQ(r.status, 1) << streams;
    EXPECT_TRUE(has(r.out, "Error! Could not write the settings report: ")) << streams << ": " << r.out;
  }
  // The same configuration written to an ordinary file is the counter-check: the failures above
  // come from the output and not from the settings.
  const RunResult whole = korvo(dir, "-I", "", "2>/dev/null >report.txt");
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(report_area_lines(slurp(dir.path("report.txt"))), std::vector<std::string>{"Net: ./net (fido)"});
}

// A reading run loads the configuration, then needs the screen: without a terminal (input
// from the null device, output to a pipe) each build says so and fails.
TEST(KorvoRun, WithoutReportAndWithoutTerminalTheRunFailsAfterLoading) {
  struct {
    const char *program, *banner, *product;
  } cases[] = {
      {"korvo", "korvo/dpmi-djgpp 6.3 2023-02-24 ... \n", "Korvo/386"},
      {"korvo2e", "korvo/os2-emx 6.3 2023-02-24 ... \n", "Korvo/2"},
  };
  for (const auto &c : cases) {
    TempDir dir;
    dir.write("korvo.cfg", std::string(base) + "Fido m Net ./net\n");
    // Here standard error is captured along with standard output, unlike the default of
    // run_program, so the message is seen whichever of the two it is written to.
    const RunResult r = run_program(c.program, dir, "", "", "</dev/null 2>&1");
    EXPECT_EQ(r.status, 255) << c.program;
    // The banner has to open the output, so it is printed before the run gives up on the terminal.
    EXPECT_EQ(r.out.rfind(c.banner, 0), 0u) << c.program << ": " << r.out;
    EXPECT_TRUE(has(r.out, std::string("\n") + c.product +
                               " needs a terminal: standard input and output are not one.\n"))
        << c.program << ": " << r.out;
  }
}

}  // namespace

namespace {

TEST(KorvoRun, CharsetMapsNamedByTheConfiguration) {
  TempDir dir;
  std::string out;
  // The maps are copied into the scratch directory because the configuration names them through
  // ~/, which run_program points there.
  run_capture("cp '" FTN_SOURCE_DIR "/demo/korvo/readmaps.dat' '" FTN_SOURCE_DIR
              "/demo/korvo/writmaps.dat' '" + dir.path() + "/'",
              out);
  dir.write("korvo.cfg", std::string(base) + "ReadMap ~/readmaps.dat\nWriteMap ~/writmaps.dat\n"
                                             "Fido m Net ./net\n");
  // A map that does not exist is no reason to stop: the run still ends with 0, and only the
  // charset line is absent.
  dir.write("nomaps.cfg", std::string(base) + "ReadMap ./none.dat\nFido m Net ./net\n");
  const RunResult r = korvo(dir, "-I");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(has(r.out, "\rIncorporating FSP 1013 charset engine. Local charset is: IBMPC\n"));
  const RunResult missing = korvo(dir, "-I -cnomaps.cfg");
  EXPECT_EQ(missing.status, 0);
  EXPECT_FALSE(has(missing.out, "Incorporating"));
}

}  // namespace
