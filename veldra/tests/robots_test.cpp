// Robot sections, routes, packers and unpackers, carbon-copy rules and the other list
// keywords.
#include <gmock/gmock.h>

#include "testsupport/casename.h"
#include "veldra/tests/harness.h"

using ::testing::HasSubstr;
using ::testing::Not;

// A robot section starts as a copy of the default robot, so "robot default" has to come first.
// filefix sets nothing itself and still gets message size 1000.
TEST_F(ConfigTest, RobotSectionsCopyTheDefaultRobot) {
  Loaded l = load(
      "robot default\nfromname \"Robo\"\nmsgsize 1000\nreportsattr pvt loc npd\n"
      "robot areafix\nrobotnames AreaFix Fixer\nrobot filefix\n");
  ASSERT_TRUE(l.config) << l.out;
  CfgRobot *areafix = findOrAddRobot(l.config, "areafix", 0);
  CfgRobot *filefix = findOrAddRobot(l.config, "filefix", 0);
  ASSERT_TRUE(areafix && filefix);
  EXPECT_STREQ(areafix->fromName, "Robo");
  EXPECT_EQ(filefix->msgSize, 1000);
  // The word npd sets no attribute bit, so pvt and loc are what remains.
  EXPECT_EQ(areafix->reportsAttr, ATTR_PVT | ATTR_LOC);
  // Items count from 0, so this is the second name on the robotnames line.
  EXPECT_STREQ(strArrayItem(areafix->names.get(), 1), "Fixer");
  EXPECT_EQ(strArrayCount(filefix->names.get()), 5);  // filled in when loading completes
  EXPECT_STREQ(filefix->areaKeyword, "filearea");
}

// The section is opened in spite of the error. Otherwise the fromname line would add a second,
// misleading message about being outside a robot section.
TEST_F(ConfigTest, RobotAfterALinkIsReportedButOpened) {
  Loaded l = load("address 2:1/1\nlink a\nrobot late\nfromname x\n");
  EXPECT_EQ(l.status, 78);
  EXPECT_THAT(l.out, HasSubstr("Any robots should be described before any link or linkdefaults!"));
  EXPECT_THAT(l.out, Not(HasSubstr("must appear inside robot section")));
}

// A route line adds one row per mask, and the rows of a line share the target. The target is
// either a defined link or a word such as host.
TEST_F(ConfigTest, RoutesNameTargetsAndMasks) {
  Loaded l = load(
      "address 2:1/1\nlink hub\naka 2:9990/100\nflavour hold\n"
      "route crash 2:9990/100 2:9990/* 2:9991/*\n"
      "route crash host 2:9990/1\n"
      "routemail direct 2:9990/100\n"
      "routefile 2:9990/100 2:9992/* normal 2:9993/*\n"
      "route 2:9990/100 2:9994/* 2:9995/*\n");
  ASSERT_TRUE(l.config) << l.out;
  const auto &r = l.config->routes;
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[0].flavour, 3);
  EXPECT_STREQ(r[0].target->name, "hub");
  EXPECT_STREQ(r[0].pattern, "2:9990/*");
  EXPECT_STREQ(r[1].pattern, "2:9991/*");
  EXPECT_EQ(r[1].target, r[0].target);
  // The target was resolved to a link, so no text is kept for it.
  EXPECT_FALSE(r[1].viaText);
  // "host" sets routeVia instead of a target link, which leaves the target null.
  EXPECT_EQ(r[2].routeVia, 1);
  EXPECT_STREQ(r[2].pattern, "2:9990/1.0");
  EXPECT_FALSE(r[2].target);
  // Both rows of the last line end with the line's flavour.
  EXPECT_EQ(r[3].flavour, 1);
  EXPECT_EQ(r[4].flavour, 1);
  // routeId holds the kind of route line; 2 belongs to routefile.
  EXPECT_EQ(r[4].routeId, 2);
  // Without a flavour word every row of the line takes the target's flavour, the
  // first one included.
  EXPECT_EQ(r[5].flavour, FLAVOUR_HOLD);
  // The value comes from "flavour hold" in the hub's section, so the link has to be described
  // before the route line.
  EXPECT_EQ(r[6].flavour, FLAVOUR_HOLD);
}

// A target address must belong to a defined link even when the flavour is given. A word such as
// hub has no link to take a flavour from, so there the flavour must be written out.
TEST_F(ConfigTest, RouteErrors) {
  Loaded missing = load("address 2:1/1\nroute crash 2:9990/100 2:9990/*\n");
  EXPECT_EQ(missing.status, 78);
  EXPECT_THAT(missing.out, HasSubstr("Link 2:9990/100 not found in Route statement!"));
  Loaded noFlavour = load("address 2:1/1\nroute hub 2:9990/*\n");
  EXPECT_THAT(noFlavour.out, HasSubstr("You must either specify flavour or use defined link as target"));
}

// The match code is read as pairs of hex digits, and "?" leaves its half byte open. In "50?B" the
// second byte becomes code 0x0B with mask 0x0F, so 0x1B would match as well. The offset may be
// hexadecimal: 0x10 is 16. The pack line loads although zipInternal has neither $a nor $f.
TEST_F(ConfigTest, PackAndUnpackLines) {
  Loaded l = load(
      "unpack \"unzip -j $a\" 0 504B0304\nunpack \"unarj $a\" 0x10 50?B\npack zip zipInternal\n");
  ASSERT_TRUE(l.config) << l.out;
  const auto &u = l.config->unpacks;
  EXPECT_EQ(u[0].matchCode, (std::vector<unsigned char>{0x50, 0x4B, 0x03, 0x04}));
  EXPECT_EQ(u[0].mask, (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(u[1].offset, 16);
  EXPECT_EQ(u[1].matchCode, (std::vector<unsigned char>{0x50, 0x0B}));
  EXPECT_EQ(u[1].mask, (std::vector<unsigned char>{0xFF, 0x0F}));
  EXPECT_STREQ(u[1].call, "unarj $a");
}

struct ListErrorCase {
  const char *lines;
  const char *message;
};

class ListErrors : public ConfigTest, public ::testing::WithParamInterface<ListErrorCase> {};

// The message is searched for as a part of the output, because the position in the configuration
// is printed with it.
TEST_P(ListErrors, AreReported) {
  Loaded l = load(std::string("address 2:1/1\n") + GetParam().lines);
  EXPECT_EQ(l.status, 78);
  EXPECT_THAT(l.out, HasSubstr(GetParam().message)) << l.out;
}

// Several rows depend on what came before: a packer is refused once a link exists, a carbon action
// needs a condition, and a condition takes one target. "50F" has an odd number of digits and so
// does not fill whole bytes. The NOWHERE row fails because no bad area is defined to take the
// copies; with one, the load goes on.
INSTANTIATE_TEST_SUITE_P(
    Lines, ListErrors,
    ::testing::Values(
        ListErrorCase{"pack zip pkzip $a\n", "$f missing in pack statement pack zip pkzip $a!"},
        ListErrorCase{"link a\npack zip z $a $f\n", "Unable to add commandline for packer after link definition!"},
        ListErrorCase{"unpack \"x $a\" 0 50F\n", "matchCode must be byte-aligned in unpack statement"},
        ListErrorCase{"unpack \"x $a\" 0 50GX\n", "matchCode can't contain G in unpack statement"},
        ListErrorCase{"unpack \"x $a\" 1z 50\n", "The number is wrong for offset in unpack!"},
        ListErrorCase{"unpack x\n", "$a missing in unpack statement unpack x!"},
        ListErrorCase{"readonly 2:* AREA extra\n", "Extra parameters in readonly 2:* AREA extra"},
        ListErrorCase{"writeonly 2:*\n", "An AreaMask in writeonly is missing!"},
        ListErrorCase{"carbondelete\n", "No carbon condition specified before carbondelete"},
        ListErrorCase{"carboncopy A\n", "No carbon codition specified before carboncopy"},
        ListErrorCase{"carbonto x\ncarbondelete now\n", "There are extra parameters after carbondelete!"},
        ListErrorCase{"carbonto x\ncarboncopy A\ncarbonmove B\n", "CarbonArea already defined before carbonmove"},
        ListErrorCase{"carbonrule XOR\n", "OR|AND|NOT after carbonrule is missing!"},
        ListErrorCase{"carbonto x\ncarboncopy NOWHERE\n", "BadArea not defined. Can't use this area for carbon copy"},
        ListErrorCase{"remap *,*,2:1/1\n", "One of the two first parameters of remap must not be \"*\""},
        ListErrorCase{"remap Joe,2:1,2:1/1\n", "Invalid address in the 2nd parameter of remap (2:1)"},
        ListErrorCase{"filelist tree a b\n", "Unknown filelist type tree!"},
        ListErrorCase{"annareatag\n", "A name after annareatag is missing!"}),
    NamedBy<&ListErrorCase::lines>());

// The first three conditions form one AND chain ending in "carboncopy SAVE", and the others stand
// alone. A reason given after the action still goes to the last rule.
TEST_F(ConfigTest, CarbonChainsShareTheirTarget) {
  Loaded l = load(
      "address 2:1/1\nechoarea SAVE /m/save\nbadarea BAD /m/bad\n"
      "carbonto Bob\ncarbonrule AND\ncarbonsubj \"Test\"\ncarbonrule AND\ncarbonfrom Ann\ncarboncopy SAVE\n"
      "carbonreason why\n"
      "carbonto Joe\ncarbonmove *MISSING\n"
      "carbonkludge X\ncarbonextern \"run it\"\n"
      "carbonaddr 2:5/5\ncarbondelete\n"
      "carbonrule OR\ncarbontext a\n");
  ASSERT_TRUE(l.config) << l.out;
  const auto &c = l.config->carbons;
  ASSERT_EQ(c.size(), 7u);
  // Bit 1 ties a condition to the one after it. It is set on the first two and clear on the third,
  // where the chain ends.
  EXPECT_EQ(c[0].rule & 1, 1);
  EXPECT_EQ(c[1].rule & 1, 1);
  EXPECT_EQ(c[2].rule & 1, 0);
  // The area name is copied back to the earlier conditions of the chain, though their area pointer
  // stays null.
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(c[i].areaName, "SAVE");
  EXPECT_FALSE(c[0].area);  // only the last rule of an AND chain names the target
  EXPECT_EQ(c[2].area, &l.config->echoAreas[0]);
  EXPECT_EQ(c[2].isEchoTarget, 1);
  EXPECT_STREQ(c[2].reason, "why");
  // The area was not found, so the bad area replaces it in both name and pointer. The leading "*"
  // of the request is kept.
  EXPECT_STREQ(c[3].areaName, "*BAD");
  EXPECT_EQ(c[3].area, &l.config->badArea);
  EXPECT_THAT(l.out, HasSubstr("Could not find area \"*MISSING\" for carbon copy. Use BadArea\n"));
  EXPECT_EQ(c[4].externCmd, 1);
  // For an external command the area name holds the command line, with its quotes.
  EXPECT_STREQ(c[4].areaName, "\"run it\"");
  // carbondelete is stored as move 2 and needs no area.
  EXPECT_EQ(c[5].move, 2);
  EXPECT_EQ(c[5].condAddr.node, 5);
  // The last condition has no action and still loads. OR sets neither the AND bit nor the NOT bit,
  // so the rule is 0.
  EXPECT_EQ(c[6].rule, 0);
}

// carbonrule is accepted without a condition, unlike carboncopy and carbondelete, which are
// refused there. The NOT waits for the condition made by carbonto.
TEST_F(ConfigTest, CarbonRuleBeforeAnyConditionOnlySetsTheNextRule) {
  Loaded l = load("address 2:1/1\nechoarea A /m/a\ncarbonrule NOT\ncarbonto x\ncarbondelete\n");
  ASSERT_TRUE(l.config) << l.out;
  EXPECT_EQ(l.config->carbons[0].rule, 2);  // the NOT bit stays, the AND bit is cleared by the action
  EXPECT_EQ(l.config->carbons[0].move, 2);
}

// Several keywords extend the entry opened last: nodelistformat and dailynodelist belong to the
// nodelist line before them, and the ann lines belong to annareatag.
TEST_F(ConfigTest, OtherListKeywords) {
  dir.mkdir("tics");
  Loaded l = load(
      "address 2:1/1\nremap Joe,*,2:1/5\nsavetic NEWS* -l " + dir.path("tics") + " 3\n"
      "execonfile AREA *.zip unzip -o here\nfilelist dirlist a b c d\n"
      "readonly 2:* !AREA\nnodelist net.lst\nnodelistformat points24\ndailynodelist\n"
      "annareatag NEWS\nannto \"All\"\nannaddrto 2:1/7\nanninclude a,b\n"
      "filedescname files.bbs\nuueechogroup UUE\n");
  ASSERT_TRUE(l.config) << l.out;
  const CfgSystem &c = *l.config;
  EXPECT_STREQ(c.remaps[0].name, "Joe");
  EXPECT_EQ(c.remaps[0].newaddr.node, 5);
  // The -l switch selects action 2, and the number after the path is stored separately. The path
  // itself gains a trailing slash.
  EXPECT_EQ(c.saveTics[0].fileAction, 2);
  EXPECT_EQ(c.saveTics[0].number, 3);
  EXPECT_EQ(c.saveTics[0].pathName.str(), dir.path("tics") + "/");
  // The command is the rest of the line, blanks included, and needs no quotes.
  EXPECT_STREQ(c.execOnFiles[0].command, "unzip -o here");
  // The last of the four parameters lands in slot 8, so the slots do not simply follow the order
  // on the line.
  EXPECT_STREQ(c.fileLists[0].slots[8], "d");
  EXPECT_EQ(c.fileLists[0].type, 2);
  // The mask keeps its "!", which is needed later when the rule is applied.
  EXPECT_STREQ(c.readOnlyRules[0].areaMask, "!AREA");
  EXPECT_EQ(c.nodelists[0].format, 1);
  EXPECT_EQ(c.nodelists[0].dailyNodelist, 1);
  // The address is optional and may be null, so it is checked before it is dereferenced.
  ASSERT_TRUE(c.announces[0].toAddr);
  EXPECT_EQ(c.announces[0].toAddr->node, 7);
  EXPECT_STREQ(c.announces[0].to, "All");
  EXPECT_EQ(c.announces[0].include, (CfgWords{"a", "b"}));
  EXPECT_EQ(c.uueEchoGroups, std::vector<std::string>{"UUE"});
}
