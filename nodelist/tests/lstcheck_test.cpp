// lstcheck as a whole program: its options, texts and exit statuses on files it is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodelist/tests/lstfixture.h"

namespace {

// Runs the built lstcheck in a scratch directory and compares its exit status, standard output and
// error output with fixed expectations. The first test covers the command line, the second the
// checksum verdicts. Across both, status 0 means success, 1 an illegal option, 2 an illegal call,
// 4 a list without a checksum, and 8 a mismatch or a file that cannot be read. The texts are
// compared in full, so a change of wording in the program has to be made here as well.
const std::string kUsage =
    "\nUsage: lstcheck <FILENAME>\n\n\tIf nothing is printed ans exit code is zero, the CRC was "
    "OK. If the CRC is not\n\tOK, an error message and a exit code 8 is given.\n";
// Holds the version and date of the program, so it has to change along with them.
const std::string kBanner = "lstcheck/dpmi-djgpp 1.9 2026-04-26\n\n";

TEST(LstcheckProgram, OptionsAndCalls) {
  TempDir dir;
  spit(dir.path("NODELIST.253"), lstfix::listFile(253, {",1,A,B,C,D,300,CM"}));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  // Arguments count from left to right and the first decisive one ends the run: -v before x prints
  // the banner, while a second file name fails before the -v after it is reached. A lone "-" is
  // not taken as a file name.
  const Case cases[] = {
      {{"-qv"}, 0, kBanner},
      {{"-v", "-x"}, 0, kBanner},
      {{"-vx"}, 0, kBanner},
      {{"NODELIST.253", "-v"}, 0, kBanner},
      {{"-h"}, 0, kUsage},
      {{"-q", "NODELIST.253"}, 0, ""},
      {{"-x"}, 1, "Illegal option 'x'!\n\n" + kUsage},
      {{"-qx", "NODELIST.253"}, 1, "Illegal option 'x'!\n\n" + kUsage},
      {{"-Q"}, 1, "Illegal option 'Q'!\n\n" + kUsage},
      {{}, 2, "Illegal call: nodelist filename is needed!\n"},
      {{"-", "-q"}, 2, "Illegal call: nodelist filename is needed!\n"},
      {{"NODELIST.253", "other", "-v"}, 2,
       "Illegal call: supports only one nodelist file name!\nDetected filename: "
       "\"NODELIST.253\"\nExtra parameter is \"other\"\nExit.\n"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = {lstfix::bin("lstcheck")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    lstfix::RunResult r = lstfix::run(dir.path(), args);
    // The case without arguments has no first element to show.
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.status, c.status) << shown;
    EXPECT_EQ(r.out, c.out) << shown;
    EXPECT_EQ(r.err, "") << shown;
  }
}

TEST(LstcheckProgram, ChecksumTest) {
  TempDir dir;
  std::vector<std::string> body = lstfix::makeBody(40000, 5);
  std::string good = lstfix::listFile(365, body);
  std::string text = lstfix::join(body);
  // Flips the lowest bit of the checksum in the header and leaves the body intact; the damaged
  // list does the reverse and flips one bit in the middle of the file. A CRC catches any
  // single-bit change, so both must fail.
  std::string wrongHeader = lstfix::headerLine(365, lstfix::crcRef(text) ^ 1) + "\r\n" + text;
  std::string damaged = good;
  damaged[damaged.size() / 2] ^= 0x20;
  // The checksum covers just the 5000 characters before the ^Z, so the list passes only if reading
  // stops at the mark and the junk after it is left out.
  std::string midMark = lstfix::headerLine(1, lstfix::crcRef(text.substr(0, 5000))) + "\r\n" +
                        text.substr(0, 5000) + "\x1a" + "trailing junk\r\n";
  struct Case {
    const char *name;
    std::string bytes;
    int status;
    std::string err;  // "*" any non-empty text
  };
  // The closing ^Z is optional. A first line that never ends counts as having no checksum, even
  // though digits follow the colon.
  const Case cases[] = {
      {"good", good, 0, ""},
      {"good without ^Z", good.substr(0, good.size() - 1), 0, ""},
      {"damaged", damaged, 8, "*"},
      {"header damaged", wrongHeader, 8, "*"},
      {"^Z inside the body", midMark, 0, ""},
      {"no checksum", ";A Nodelist -- Day number 365\r\n,1,A\r\n", 4,
       "Warning: File does not contain checksum.\n"},
      {"first line unended", ";A Nodelist -- Day number 365 : 00000", 4,
       "Warning: File does not contain checksum.\n"},
      {"empty", "", 4, "Warning: File does not contain checksum.\n"},
  };
  for (const auto &c : cases) {
    spit(dir.path("NODELIST.365"), c.bytes);
    lstfix::RunResult r = lstfix::run(dir.path(), {lstfix::bin("lstcheck"), "NODELIST.365"});
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    if (c.err == "*") {
      EXPECT_NE(r.err, "") << c.name;
    } else {
      EXPECT_EQ(r.err, c.err) << c.name;
    }
  }
  lstfix::RunResult missing = lstfix::run(dir.path(), {lstfix::bin("lstcheck"), "NODELIST.999"});
  EXPECT_EQ(missing.status, 8);
  EXPECT_EQ(missing.err, "Cannot open NODELIST.999.\n");
  lstfix::RunResult folder = lstfix::run(dir.path(), {lstfix::bin("lstcheck"), "."});
  // For a directory only the status is fixed, not the message.
  EXPECT_EQ(folder.status, 8);
}

}  // namespace
