// Attributes, flavours, address text, outbound names, busy flags, file boxes, file
// names, unique names, the message cleaner and the area path rule.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "ferronlib/fexist.h"
#include "testsupport/scratch.h"
#include "veldra/tests/addr.h"
#include "veldra/veldra.h"

namespace {

// Checks the common helpers by their return values, the files they leave in a scratch directory
// and the log text they print to stdout. Helpers that return heap text go through take, which
// copies the text, frees the buffer and turns a null result into "(null)", so a failed call shows
// up as a mismatch and not as a crash. The outbound tests share a fixture with a fresh directory,
// configuration and link; within one test the busy flags stay on disk between calls, so the order
// of calls matters there.
std::string take(char *heap) {
  std::string text = heap ? heap : "(null)";
  std::free(heap);
  return text;
}

TEST(VeldraAttributes, ListsNamesAndFlagsWords) {
  CfgText flags;
  int bits = 0;
  const char *text = "pvt,k/s NPD foo";
  const char *end = nullptr;
  // Parsing stops at the first word that is neither an attribute nor a flags word, and end points
  // at it. pvt is 1 and k/s is 0x80, which gives 0x81; NPD goes into the flags text.
  EXPECT_EQ(attrListToBits(text, &flags, &bits, &end), 3);
  EXPECT_EQ(bits, 0x81);
  EXPECT_STREQ(flags.c_str(), "NPD");
  EXPECT_STREQ(end, "foo");
  // The flags text is not cleared between calls, so DIR and CFM join the NPD of the first call, in
  // upper case. With the whole text used up, end rests on the closing null.
  EXPECT_EQ(attrListToBits("crash,dir cfm", &flags, &bits, &end), 3);
  EXPECT_STREQ(flags.c_str(), "NPD DIR CFM");
  EXPECT_EQ(*end, '\0');
  EXPECT_EQ(attrListToBits(nullptr, &flags, &bits, nullptr), -1);
  EXPECT_EQ(attrListToBits("pvt", nullptr, &bits, nullptr), -1);

  EXPECT_EQ(attrNameToBit("K/S"), 0x80);
  EXPECT_EQ(attrNameToBit("private"), -1);
  EXPECT_EQ(attrNameToBit("pvtx"), 1);  // a word that begins with a name counts
  // 0x8301 is 0x8000 + 0x200 + 0x100 + 1: four bits give four names, lowest bit first.
  EXPECT_EQ(take(attrBitsToNames(0x8301)), "pvt loc hld urq");
  EXPECT_EQ(attrBitsToNames(ATTR_DIRECT), nullptr);
  EXPECT_STREQ(findFlagsWord("imm"), "IMM");
  // Unlike attrNameToBit, which takes "pvtx" for pvt, the flags lookup wants the whole word. Case
  // is ignored in both.
  EXPECT_EQ(findFlagsWord("IMMX"), nullptr);
}

TEST(VeldraFlavours, Conversions) {
  // Hold is 0x200 and crash is 2; both together mean direct, the same as ATTR_DIRECT alone.
  // Immediate wins over a hold bit set beside it.
  struct {
    int bits, flavour;
  } toFlavour[] = {{0, 1}, {0x200, 2}, {0x2, 3}, {0x202, 4}, {ATTR_DIRECT, 4}, {ATTR_IMMEDIATE | 0x200, 5}};
  for (auto c : toFlavour) EXPECT_EQ(attrsToFlavour(c.bits), c.flavour) << c.bits;
  EXPECT_EQ(flavourToAttrs(2), 0x200);
  EXPECT_EQ(flavourToAttrs(5), ATTR_IMMEDIATE);
  EXPECT_EQ(flavourToAttrs(1), 0);
  // Numbers outside the known flavours fall back to no attributes, and a flavour of 0 is named
  // "normal".
  EXPECT_EQ(flavourToAttrs(9), 0);
  EXPECT_STREQ(flavourToName(4), "direct");
  EXPECT_STREQ(flavourToName(0), "normal");
  // Short forms are fixed words and not prefixes: "H" and "HLD" mean hold, but "ho" is refused
  // with -1. Case is ignored.
  struct {
    const char *text;
    int flavour;
  } fromText[] = {{"H", 2}, {"hold", 2}, {"HLD", 2}, {"ho", -1}, {"Imm", 5}, {"n", 1}, {"norm", 1}, {"", -1}};
  for (auto c : fromText) EXPECT_EQ(flavourFromText(c.text), c.flavour) << c.text;
}

TEST(VeldraAddressText, Forms) {
  FtnAddr a = addr(2, 450, 7);
  EXPECT_STREQ(ftnAddrToText(&a), "2:450/7");
  a.point = 3;
  EXPECT_STREQ(ftnAddrToText(&a), "2:450/7.3");
  // A point of -1 shows that the two functions print at different widths: 16 bits give 65535, 32
  // bits give 4294967295.
  a.point = -1;
  EXPECT_STREQ(ftnAddrToText(&a), "2:450/7.65535");
  EXPECT_EQ(take(ftnAddrToNewText(a)), "2:450/7.4294967295");
  a.point = 0;
  std::strcpy(a.domain, "fidonet");
  EXPECT_EQ(take(ftnAddrToNewText(a)), "2:450/7@fidonet");
  FtnAddr b = addr(2, 450, 8, 1);
  // Node and point both differ here and the result is 2; equal addresses give 0.
  EXPECT_EQ(compareFtnAddrs(&a, &b), 2);
  b = addr(2, 450, 7);
  EXPECT_EQ(compareFtnAddrs(&a, &b), 0);  // the domain is ignored

  CfgLink link;
  link.hisAka = addr(2, 1, 1);
  // The result points into the link itself, so it must not outlive the link. packAka wins once it
  // is set, and hisAka is the fallback.
  EXPECT_EQ(pickLinkAltAddr(&link), &link.hisAka);
  link.packAka = addr(2, 1, 2);
  EXPECT_EQ(pickLinkAltAddr(&link), &link.packAka);
}

// The own address is in zone 2, so zone 2 nodes land in "out" while other zones get a directory of
// their own. The outbound path must end in a slash, and the fixture does not free the link it gets
// from createLinkRecord.
class VeldraOutbound : public testing::Test {
 protected:
  void SetUp() override {
    config.addr.push_back(addr(2, 5020, 1));
    config.outbound = dir.path() + "/out/";
    link = createLinkRecord(&config, "l");
    link->hisAka = addr(2, 450, 7);
  }
  TempDir dir;
  CfgSystem config;
  CfgLink *link = nullptr;
};

TEST_F(VeldraOutbound, NamesAndBusyFlags) {
  // The base name is net and node as four hex digits each: 450 is 01c2 and node 7 is 0007. Zone 3
  // adds ".003" to the directory, and a point gets a ".pnt" directory with its number in eight
  // digits. The flavour picks the first letter of the suffix, except for kind 1, which is "req" in
  // any case.
  struct Case {
    FtnAddr address;
    int flavour, kind;
    std::string file, busy;
  } cases[] = {
      {addr(2, 450, 7), 1, 2, "out/01c20007.flo", "out/01c20007.bsy"},
      {addr(2, 450, 8), 2, 0, "out/01c20008.hut", "out/01c20008.bsy"},
      {addr(2, 450, 9), 3, 1, "out/01c20009.req", "out/01c20009.bsy"},
      {addr(3, 450, 7), 5, 2, "out.003/01c20007.ilo", "out.003/01c20007.bsy"},
      {addr(2, 450, 7, 5), 4, 0, "out/01c20007.pnt/00000005.dut", "out/01c20007.pnt/00000005.bsy"},
  };
  // The addresses all differ because each call leaves its busy flag behind; a repeated address
  // would come back as busy.
  for (const Case &c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(buildOutboundName(&config, link, c.flavour, c.kind, &c.address), 0) << c.file;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(link->outboundFileName.str(), dir.path(c.file));
    EXPECT_EQ(link->busyFileName.str(), dir.path(c.busy));
    struct stat st;
    // A failed stat would leave st unset, so the test stops here before it reads the mode.
    ASSERT_EQ(stat(link->busyFileName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // The same node again before its flag is gone: busy.
  testing::internal::CaptureStdout();
  // The first row has already created the flag of 2:450/7, the link's own address. Both names are
  // cleared on a busy result, so the caller cannot go on with those of the last row.
  EXPECT_EQ(buildOutboundNameForLink(&config, link, 1, 2), 1);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("link 2:450/7 is busy."), std::string::npos) << log;
  EXPECT_FALSE(link->outboundFileName.isSet());
  EXPECT_FALSE(link->busyFileName.isSet());
}

TEST_F(VeldraOutbound, AmigaStyleAndSeparateBundles) {
  // Style 4 writes the address in decimal with dots and keeps zone 3 in the plain outbound
  // directory. The ".sep" directory for bundles takes the same base name in either style.
  link->linkBundleNameStyle = 4;
  config.separateBundles = 1;
  FtnAddr a = addr(3, 450, 7, 1);
  ASSERT_EQ(buildOutboundName(&config, link, 3, 0, &a), 0);
  EXPECT_EQ(link->outboundFileName.str(), dir.path("out/3.450.7.1.cut"));
  EXPECT_EQ(link->busyFileName.str(), dir.path("out/3.450.7.1.bsy"));
  EXPECT_TRUE(isDirectory(dir.path("out/3.450.7.1.sep").c_str()));
  link->linkBundleNameStyle = 0;
  a = addr(2, 450, 7);
  ASSERT_EQ(buildOutboundName(&config, link, 1, 0, &a), 0);
  EXPECT_TRUE(isDirectory(dir.path("out/01c20007.sep").c_str()));
}

TEST_F(VeldraOutbound, FailuresAreReported) {
  // A plain file in place of the directory makes creation fail for root as well, which a
  // permission bit would not.
  dir.write("blocked", "a file where the directory should be");
  config.outbound = dir.path("blocked") + "/";
  testing::internal::CaptureStdout();
  EXPECT_EQ(buildOutboundName(&config, link, 1, 0, nullptr), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("cannot create *.bsy file"), std::string::npos);
  config.outbound.reset();
  EXPECT_EQ(buildOutboundName(&config, link, 1, 0, nullptr), -1);
}

TEST_F(VeldraOutbound, FileBoxes) {
  // The "no box" answer is stored as state 1; state 0 means not yet worked out.
  EXPECT_EQ(linkUsesFileBoxSelf(&config, link), 0);  // no box anywhere
  EXPECT_EQ(link->fileBoxState, 1);
  EXPECT_EQ(fileBoxPathForLink(&config, link), nullptr);

  CfgLink *other = createLinkRecord(&config, "boxed");
  other->hisAka = addr(2, 450, 9, 2);
  config.fileBoxesDir = "/boxes/";
  // The hold flavour is what adds ".h" to the box name.
  other->echoMailFlavour = FLAVOUR_HOLD;
  EXPECT_EQ(take(fileBoxPathForLink(&config, other)), "/boxes/2.450.9.2.h/");
  // Without fileBoxAlways the box is used while the link's busy flag exists.
  EXPECT_EQ(linkUsesFileBoxSelf(&config, other), 0);
  // Clears the stored "no", without which the new busy flag would not be looked at.
  other->fileBoxState = 0;
  dir.write("out/01c20009.pnt/00000002.bsy", "");
  EXPECT_EQ(linkUsesFileBoxSelf(&config, other), 1);
  // The answer is kept once known.
  std::remove(dir.path("out/01c20009.pnt/00000002.bsy").c_str());
  EXPECT_EQ(linkUsesFileBoxSelf(&config, other), 1);

  CfgLink *always = createLinkRecord(&config, "always");
  always->fileBoxAlways = 1;
  EXPECT_EQ(linkUsesFileBoxSelf(&config, always), 1);
  // The program number is not part of config and would carry over into later tests, hence the call
  // with 0 at the end.
  setCurrentProgram(2);
  always->fileBoxState = 0;
  EXPECT_EQ(linkUsesFileBoxSelf(&config, always), 0);  // the file processor needs tickerPackToBox
  setCurrentProgram(0);
}

TEST(VeldraFileNames, EscapeAndSuffix) {
  CfgSystem config;
  EXPECT_EQ(take(escapeFileNameChars(&config, "a*b")), "a%2ab");
  EXPECT_EQ(take(escapeFileNameChars(&config, "x/y\\z+")), "x%2fy%5cz%2b");
  EXPECT_EQ(escapeFileNameChars(&config, ""), nullptr);
  // A configured set replaces the built-in one: 'a' becomes %61 and the star now stays.
  config.notValidFileNameChars = "a";
  EXPECT_EQ(take(escapeFileNameChars(&config, "a*b")), "%61*b");

  testing::internal::CaptureStdout();
  EXPECT_EQ(take(changeFileSuffix("a.pkt", "tic", 0)), "a.tic");
  EXPECT_EQ(take(changeFileSuffix("a", "tic", 0)), "a.tic");
  // The dot belongs to the directory, so the suffix is added and nothing is cut.
  EXPECT_EQ(take(changeFileSuffix("dir.d/a", "tic", 0)), "dir.d/a.tic");
  EXPECT_EQ(changeFileSuffix(nullptr, "tic", 0), nullptr);
  EXPECT_EQ(errno, EINVAL);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("../src/common:884: old: 'a.pkt' new: 'a.tic'"), std::string::npos) << log;
  EXPECT_NE(log.find("changeFileSuffix() illegal call: 1st parameter is NULL"), std::string::npos);
}

TEST(VeldraFileNames, RenameNeverReplaces) {
  TempDir dir;
  const std::string a = dir.write("a.pkt", "A");
  dir.write("a.tic", "existing");
  dir.write("a.t00", "existing too");
  testing::internal::CaptureStdout();
  // With 1 as third argument the file is really renamed. The last two letters of the suffix become
  // a hex counter: tic and t00 are taken, so t01 is used.
  std::string renamed = take(changeFileSuffix(a.c_str(), "tic", 1));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(renamed, dir.path("a.t01"));
  EXPECT_FALSE(fileExists(a.c_str()));
  EXPECT_EQ(fileLength(dir.path("a.tic").c_str()), 8);

  // Every variant taken: nothing moves.
  const std::string b = dir.write("b.pkt", "B");
  dir.write("b.tic", "");
  // Fills t00 to tfe, the 255 variants tried; tff stays free and the call still fails.
  for (int i = 0; i < 255; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "b.t%02x", i);
    dir.write(name, "");
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(changeFileSuffix(b.c_str(), "tic", 1), nullptr);
  // errno is checked before the captured log is fetched, as that works on files and may change it.
  EXPECT_EQ(errno, EEXIST);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("File is already there and the 255 files after it"),
            std::string::npos);
  EXPECT_TRUE(fileExists(b.c_str()));
}

TEST(VeldraFileNames, UniqueShortNamesNeverRepeat) {
  // In a child: the exit hook waits until the clock has caught up with the names used.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    CfgSystem config;
    config.addr.push_back(addr(2, 5020, 1234, 5));
    std::set<std::string> seen;
    std::string first, thirtySeventh;
    for (int i = 0; i < 40; ++i) {
      std::string name = take(uniqueShortFileName("/tmp", "pkt", &config));
      // A failed expectation in the child would not reach the parent, so each check has its own
      // exit code. _exit also skips the exit hooks.
      if (!seen.insert(name).second) _exit(1);
      if (name.size() != std::strlen("/tmp/12345678.pkt") || name.compare(0, 5, "/tmp/") != 0) _exit(2);
      if (i == 0) first = name;
      if (i == 36) thirtySeventh = name;
    }
    // The 37th name takes the next time value: its seventh character moves on.
    if (first.substr(5, 7) == thirtySeventh.substr(5, 7)) _exit(3);
    if (first[12] != thirtySeventh[12]) _exit(4);
    std::string bare = take(uniqueShortFileName("", "tic", &config));
    if (bare.size() != 12 || bare.find('/') != std::string::npos) _exit(5);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(VeldraMessageText, StripKludgesAndTear) {
  // The tear line ends the text, so the origin line goes with it. Blank lines and those starting
  // with \x01 are dropped, and line feeds become carriage returns. A kludge name starting with A
  // to F would be read as part of the hex escape.
  std::string text = "\x01MSGID: 1\rHello\r\n\r\nWorld\n\x01PID: x\r--- tear\r * Origin\r";
  EXPECT_EQ(stripKludgesAndTear(text), "Hello\rWorld\r");
  text = "a\r---\rb\r";
  EXPECT_EQ(stripKludgesAndTear(text), "a\r");
  // Four dashes are ordinary text, and a last line without a carriage return is given one.
  text = "a\r----\rb";
  EXPECT_EQ(stripKludgesAndTear(text), "a\r----\rb\r");
}

TEST(VeldraAreaPaths, PathsAndAddressesBothHoldSlashes) {
  // A slash or backslash makes a path unless the word is an address, an address mask or an option
  // starting with a dash.
  struct {
    const char *word;
    int path;
  } cases[] = {
      {"/var/spool/fido/echo", 1},
      {"./msgbase/echo", 1},
      {"msgbase/echo -b squish", 1},
      {"c:\\fido\\echo", 1},
      {"2:5020/1", 0},
      {"2:5020/1.3", 0},
      {"2:5020/1@fidonet", 0},
      {"*:*/*", 0},
      {"2:50*/*", 0},
      {"5020/1", 1},  // no zone: not a downlink word, so taken as a relative path
      {"-sbadd(2:5020/1)", 0},
      {"-b", 0},
      {"echo", 0},
      {"passthrough", 0},
      {"2day/echo", 1},
      {"", 0},
  };
  for (auto c : cases) EXPECT_EQ(isAreaPathWord(c.word), c.path) << c.word;
}

}  // namespace
