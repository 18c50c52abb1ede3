// Area lines: paths, options, downlinks with their rights, templates and groups.
#include <gmock/gmock.h>

#include "testsupport/casename.h"
#include "veldra/tests/harness.h"

using ::testing::HasSubstr;

namespace {

// Loads small configuration texts and checks how area lines become records: type, path, options,
// downlinks and the rights each downlink gets. A test hands text to load() and reads the config in
// the returned Loaded or, where the load must fail, its status and output. The links below are
// shared by many tests: one and two are in net 9990, far is in net 9991, and only two sets a
// level. Later tests cover templates, area groups and areas added after loading.
const char *const kLinks =
    "address 2:9990/1\n"
    "link one\naka 2:9990/10\n"
    "link two\naka 2:9990/20\nlevel 3\n"
    "link far\naka 2:9991/1\n";

}  // namespace

// Echo areas are indexed in line order without the file area: PASS is 0, FOO 1, ALL 2, LVL 3, P5 4
// and SB 5. An option after a downlink address belongs to that downlink.
TEST_F(ConfigTest, AreaLinesTakePathsOptionsAndDownlinks) {
  Loaded l = load(std::string(kLinks) +
                  "echoarea PASS passthrough\n"
                  "echoarea FOO c:\\msg\\foo -b jam 2:9990/10 -r\n"
                  "echoarea ALL /msg/all 2:9990/*\n"
                  "echoarea LVL /msg/lvl 2:9990/20 -lr 5\n"
                  "filearea BAR d:\\files\\bar -d \"Some  files here\"\n"
                  "echoarea P5 /m/p5 -P 5 -$m 010 -g grp\n"
                  "echoarea SB /m/sb -sbadd(2:1/1,3:2/2) -sbign( 4:4/4 )\n");
  ASSERT_TRUE(l.config) << l.out;
  const auto &echo = l.config->echoAreas;
  ASSERT_EQ(echo.size(), 6u);
  EXPECT_EQ(echo[0].msgbType, MSGTYPE_PASSTHROUGH);
  EXPECT_FALSE(echo[0].path);

  EXPECT_EQ(echo[1].msgbType, MSGTYPE_JAM);
  EXPECT_STREQ(echo[1].path, "c:\\msg\\foo");
  ASSERT_EQ(echo[1].downlinks.size(), 1u);
  EXPECT_EQ(echo[1].downlinks[0].import, 0);
  EXPECT_EQ(echo[1].downlinks[0].export_, 1);
  EXPECT_EQ(echo[1].accessMode, 0);  // the -r belonged to the downlink
  EXPECT_EQ(echo[1].useAka, &l.config->addr[0]);
  EXPECT_EQ(echo[1].dupeHistory, 7);

  ASSERT_EQ(echo[2].downlinks.size(), 2u);
  EXPECT_EQ(echo[2].downlinks[0].mandatory, 1);
  EXPECT_EQ(echo[2].downlinks[1].link->name.str(), "two");

  // -lr 5 is the level needed to read: link two has 3, so it gets no export, while import stays
  // because no -lw was given.
  ASSERT_EQ(echo[3].downlinks.size(), 1u);
  EXPECT_EQ(echo[3].downlinks[0].export_, 0);
  EXPECT_EQ(echo[3].downlinks[0].import, 1);

  // A slash is appended even to a path with backslashes, and two blanks inside the quoted
  // description shrink to one.
  EXPECT_STREQ(l.config->fileAreas[0].path, "d:\\files\\bar/");
  EXPECT_STREQ(l.config->fileAreas[0].description, "Some files here");

  // Options are accepted in upper case too, and 010 is read as octal, giving 8 rather than 10.
  EXPECT_EQ(echo[4].purge, 5);
  EXPECT_EQ(echo[4].max, 8);
  EXPECT_STREQ(echo[4].group, "grp");
  EXPECT_EQ(echo[5].sbAdd.size(), 2u);
  ASSERT_EQ(echo[5].sbIgn.size(), 1u);
  EXPECT_EQ(echo[5].sbIgn[0].zone, 4);
}

// One faulty line, loaded after kLinks, and a fragment of the message it must print. The line also
// feeds the test's name, so no two cases may share one.
struct AreaErrorCase {
  const char *line;
  const char *message;
};

class AreaErrors : public ConfigTest, public ::testing::WithParamInterface<AreaErrorCase> {};

TEST_P(AreaErrors, AreReported) {
  Loaded l = load(std::string(kLinks) + GetParam().line + "\n");
  EXPECT_EQ(l.status, 78);
  EXPECT_THAT(l.out, HasSubstr(GetParam().message)) << l.out;
}

// 2:9990/77 is a well-formed address that matches no link, while 2:bad can't be parsed as one,
// hence the different messages.
INSTANTIATE_TEST_SUITE_P(
    Lines, AreaErrors,
    ::testing::Values(
        AreaErrorCase{"echoarea FOO", "A pathname is missing echoarea FOO!"},
        AreaErrorCase{"echoarea FOO /m/foo -r -w", "Can't mix area options \"-r\" and \"-w\"!"},
        AreaErrorCase{"echoarea FOO /m/foo -lr 0x5", "The number after -lr in areaOptions is wrong!"},
        AreaErrorCase{"echoarea FOO /m/foo -lw -1", "The number after -lw in areaOptions is wrong (negative values not alloved)!"},
        AreaErrorCase{"filearea FOO /f/foo -b jam", "Option '-b' is allowed for echoareas and localareas only!"},
        AreaErrorCase{"filearea FOO /f/foo -tooold 3", "Option '-tooold' is allowed for echoareas only!"},
        AreaErrorCase{"echoarea FOO /m/foo -rename", "Option '-rename' is allowed for fileareas only!"},
        AreaErrorCase{"echoarea FOO /m/foo -b zip", "MsgBase type zip not valid after -b in areaOptions!"},
        AreaErrorCase{"echoarea FOO /m/foo -p 5x", "The number after -p in areaOptions is wrong!"},
        AreaErrorCase{"echoarea FOO /m/foo -frobnicate", "unknown area option \"-frobnicate\"!"},
        AreaErrorCase{"echoarea FOO /m/foo 2:9990/77", "no links like \"2:9990/77\" in config!"},
        AreaErrorCase{"echoarea FOO /m/foo 2:bad", "Error in areaOptions token=2:bad!"},
        AreaErrorCase{"echoarea FOO /m/foo -dupecheck maybe", "Wrong dupeCheck parameter!"},
        AreaErrorCase{"echoarea FOO /m/foo -d", "Error in area description!"},
        AreaErrorCase{"echoarea", "Parameters after echoarea are missing!"},
        AreaErrorCase{"areagroup G", "Error in areaGroup definition - no patterns specified!"},
        AreaErrorCase{"areagroupdefaults H -p 1", "Group H is undefined, please define it first using 'areaGroup' token!"}),
    NamedBy<&AreaErrorCase::line>());

// Tags are compared without regard to case and across area kinds, so local area a collides with
// echo area A. The message goes to stderr, which leaves just the closing line in l.out.
TEST_F(ConfigTest, TagDefinedTwiceEndsTheLoad) {
  ::testing::internal::CaptureStderr();
  Loaded l = load("address 2:1/1\nechoarea A /m/a\nlocalarea a /m/b\n");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(l.status, 78);
  EXPECT_EQ(err, "\nArea [a]  defined twice\n");
  EXPECT_EQ(l.out, "Please correct above error(s) first!\n");
}

TEST_F(ConfigTest, LinkListedTwiceIsReportedAndTheLineSucceeds) {
  Loaded l = load(std::string(kLinks) + "echoarea FOO /m/foo 2:9990/10 2:9990/10\n");
  ASSERT_TRUE(l.config) << l.out;
  EXPECT_THAT(l.out, HasSubstr("link 2:9990/10 is subscribed twice!"));
  EXPECT_EQ(l.config->echoAreas[0].downlinks.size(), 1u);
}

// A group's defaults build on the general ones: ONE.X matches ONE.* and keeps purge 9 while taking
// jam and gg from G.
TEST_F(ConfigTest, TemplatesAndGroupsGiveNewAreasTheirValues) {
  Loaded l = load(std::string(kLinks) +
                  "echoareadefaults -p 9 2:9990/10 -def\n"
                  "areagroup G ONE.* TWO.*\n"
                  "areagroupdefaults G -b jam -g gg 2:9991/1\n"
                  "echoarea PLAIN /m/plain\n"
                  "echoarea ONE.X /m/onex\n"
                  "echoarea TAIL passthrough\n");
  ASSERT_TRUE(l.config) << l.out;
  const auto &echo = l.config->echoAreas;
  EXPECT_EQ(echo[0].purge, 9);
  EXPECT_EQ(echo[0].msgbType, MSGTYPE_MSG);  // the template's reset chose *.MSG
  ASSERT_EQ(echo[0].downlinks.size(), 1u);
  EXPECT_EQ(echo[0].downlinks[0].defLink, 0);  // downlinks are added again, with fresh flags
  EXPECT_EQ(echo[1].msgbType, MSGTYPE_JAM);
  EXPECT_STREQ(echo[1].group, "gg");
  EXPECT_EQ(echo[1].purge, 9);
  // The general template's link one comes first, then the group's link far.
  ASSERT_EQ(echo[1].downlinks.size(), 2u);
  EXPECT_EQ(echo[1].downlinks[1].link->name.str(), "far");
  EXPECT_EQ(echo[2].msgbType, MSGTYPE_PASSTHROUGH);
}

// With a passthrough template the path may be left out, and an address standing in its place is
// taken as a downlink. Without the template a bare echoarea FOO is an error.
TEST_F(ConfigTest, PassthroughDefaultsLetAreasGoWithoutAPath) {
  Loaded l = load(std::string(kLinks) + "echoareadefaults passthrough\nechoarea FOO\nechoarea BAR 2:9990/10\n");
  ASSERT_TRUE(l.config) << l.out;
  EXPECT_EQ(l.config->echoAreas[0].msgbType, MSGTYPE_PASSTHROUGH);
  EXPECT_EQ(l.config->echoAreas[1].downlinks.size(), 1u);
  EXPECT_EQ(l.config->echoAreas[1].downlinks[0].rescan, 0);
}

TEST_F(ConfigTest, DefaultsOffLeavesTheResetTemplate) {
  Loaded ok = load("address 2:1/1\nechoareadefaults OFF\nechoarea A /m/a\n");
  ASSERT_TRUE(ok.config) << ok.out;
  EXPECT_EQ(ok.config->echoAreas[0].msgbType, MSGTYPE_MSG);
}

// Link g may use group SECRET, link p names no access group, and PUB is the public one. A group
// the link can't use denies both directions; pause takes away export unless the area has -nopause.
TEST_F(ConfigTest, AccessGroupsAndPauseClearDownlinkRights) {
  Loaded l = load(
      "address 2:1/1\npublicgroup PUB\n"
      "link g\naka 2:1/2\naccessgrp SECRET\n"
      "link p\naka 2:1/3\npause\n"
      "echoarea S /m/s -g SECRET 2:1/2 2:1/3\n"
      "echoarea O /m/o -g OTHER 2:1/2\n"
      "echoarea N /m/n -nopause 2:1/3\n");
  ASSERT_TRUE(l.config) << l.out;
  const auto &echo = l.config->echoAreas;
  EXPECT_EQ(echo[0].downlinks[0].export_, 1);
  EXPECT_EQ(echo[0].downlinks[1].export_, 0);  // no access group: group not public
  EXPECT_EQ(echo[0].downlinks[1].import, 0);
  EXPECT_EQ(echo[1].downlinks[0].import, 0);
  EXPECT_EQ(echo[2].downlinks[0].export_, 1);
}

// A program may change a loaded link (pause it, lower its level) before it adds an
// area: the new area's rights follow the record as it is then.
TEST_F(ConfigTest, AreasAddedAfterLoadingReadTheLinksAsChanged) {
  Loaded l = load(std::string(kLinks) + "echoarea A /m/a 2:9990/10 2:9990/20\n");
  ASSERT_TRUE(l.config) << l.out;
  CfgLink *one = linkByAddrText(l.config, "2:9990/10");
  CfgLink *two = linkByAddrText(l.config, "2:9990/20");
  ASSERT_TRUE(one && two);
  EXPECT_EQ(l.config->echoAreas[0].downlinks[0].export_, 1);
  one->pause = 1;
  one->level = 5;
  two->level = 0;
  two->rescanGrp = {"G"};
  // addEchoArea takes the line without its keyword and returns 0 on success. Link one now has
  // level 5 against -lw 1 and may write; link two has 0 and may not.
  ASSERT_EQ(addEchoArea("B /m/b -g H -lw 1 2:9990/10 2:9990/20", l.config), 0);
  const CfgArea &b = l.config->echoAreas.back();
  ASSERT_EQ(b.downlinks.size(), 2u);
  EXPECT_EQ(b.downlinks[0].export_, 0);  // paused now
  EXPECT_EQ(b.downlinks[0].import, 1);
  EXPECT_EQ(b.downlinks[1].import, 0);  // level now below -lw
  EXPECT_EQ(b.downlinks[1].rescan, 0);  // rescan only for group G now
  // Rights are worked out when an area is added, so pausing link one later leaves area A's export
  // at 1.
  EXPECT_EQ(l.config->echoAreas[0].downlinks[0].export_, 1);
}

TEST_F(ConfigTest, GroupDescriptionsAndBbsAreas) {
  Loaded l = load(
      "grpdesc A \"first\\tline\\\"q\\\"\"\ngrpdesc B plain text  \ngrpdesc A again\n"
      "bbsarea B1 /bbs/one -D \"Board one\"\n");
  ASSERT_TRUE(l.config) << l.out;
  ASSERT_EQ(l.config->groupDescs.size(), 2u);
  EXPECT_STREQ(l.config->groupDescs[0].description, "again");
  EXPECT_STREQ(l.config->groupDescs[1].description, "plain text");
  EXPECT_STREQ(l.config->bbsAreas[0].path, "/bbs/one/");
  EXPECT_STREQ(l.config->bbsAreas[0].description, "Board one");

  // Loaded on its own because the repeated A above replaces the quoted text. The file holds a
  // backslash and a t, which become one tab.
  Loaded esc = load("grpdesc A \"first\\tline\\\"q\\\"\"\n");
  ASSERT_TRUE(esc.config);
  EXPECT_STREQ(esc.config->groupDescs[0].description, "first\tline\"q\"");
}

// useAka is compared as a pointer into addr. L precedes the address lines, so it must be bound
// later and still point to the first entry once a second has been added.
TEST_F(ConfigTest, AreasBeforeTheAddressTakeTheMainAddressLater) {
  Loaded ok = load("localarea L /m/l\naddress 2:1/1\naddress 2:1/2\nechoarea E /m/e -a 2:1/2\n");
  ASSERT_TRUE(ok.config) << ok.out;
  EXPECT_EQ(ok.config->localAreas[0].useAka, &ok.config->addr[0]);
  EXPECT_EQ(ok.config->echoAreas[0].useAka, &ok.config->addr[1]);
}

// Order of first definition decides, not how narrow a pattern is: Y.1 fits both WIDE and LATE, and
// WIDE comes first. xy.1 misses ?.* because ? stands for one character, so NARROW gets it. The
// second WIDE line adds a pattern to the group; its backslash makes the star literal, so Z*
// matches and Zz doesn't.
TEST_F(ConfigTest, FirstDefinedGroupWithAMatchingPatternWins) {
  Loaded l = load(
      "areagroup WIDE ?.*,Q*\nareagroup NARROW XY*\nareagroup LATE Y.1\nareagroup WIDE Z\\*\n"
      "areagroup PRE MN?X\nareagroup POST MN*\n");
  ASSERT_TRUE(l.config) << l.out;
  struct {
    const char *tag;
    const char *group;
  } cases[] = {{"X.1", "WIDE"}, {"xy.1", "NARROW"}, {"Y.1", "WIDE"}, {"ab", nullptr},
               {"qq", "WIDE"},  {"Z*", "WIDE"},     {"Zz", nullptr}, {"", nullptr},
               {"mnox", "PRE"}, {"mnoo", "POST"}};
  for (const auto &c : cases) {
    CfgAreaGroup *group = groupForAreaTag(c.tag);
    if (!c.group) {
      EXPECT_FALSE(group) << c.tag;
    } else {
      ASSERT_TRUE(group) << c.tag;
      EXPECT_STREQ(group->name, c.group) << c.tag;
    }
  }
}
