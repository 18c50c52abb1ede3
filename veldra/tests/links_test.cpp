// Link sections: defaults copied into links, the guard of a link's paths, passwords,
// and the link keywords with rules of their own.
#include <gmock/gmock.h>

#include "testsupport/casename.h"
#include "veldra/tests/harness.h"

using ::testing::HasSubstr;
using ::testing::Not;

// The template is copied when a link line is read, so a and b start with its packet password and
// level 5. Once "linkdefaults destroy" has dropped it, c starts from the plain record defaults,
// such as level 0 and 100 unpacked netmails.
TEST_F(ConfigTest, LinkDefaultsAreCopiedIntoEachLink) {
  Loaded l = load(
      "address 2:1/1\nlinkdefaults\npktpwd x\nlevel 5\nlink a\nlink b\nlinkdefaults destroy\nlink c\n");
  ASSERT_TRUE(l.config) << l.out;
  const auto &links = l.config->links;
  EXPECT_STREQ(links[0]->pktPwd, "x");
  EXPECT_STREQ(links[1]->pktPwd, "x");
  EXPECT_EQ(links[1]->level, 5);
  // The handle comes from the link's own line, not from the template.
  EXPECT_STREQ(links[1]->handle, "b");
  EXPECT_FALSE(links[2]->pktPwd);
  EXPECT_EQ(links[2]->level, 0);
  EXPECT_EQ(links[2]->export_, 1);
  EXPECT_EQ(links[2]->maxUnpackedNetmail, 100);
  EXPECT_FALSE(l.config->linkDefaults);
}

TEST_F(ConfigTest, InheritedFileBoxMayBeReplacedOnce) {
  dir.mkdir("box1");
  Loaded l = load("linkdefaults\nfilebox c:\\box1\nlink a\nfilebox c:\\box2\nfilebox c:\\box3\n");
  EXPECT_EQ(l.status, 78);
  EXPECT_THAT(l.out, HasSubstr("\"config\", line 5: Duplicate path!"));
  EXPECT_THAT(l.out, Not(HasSubstr("line 4:")));
}

struct LinkKeywordCase {
  const char *lines;
  // A pointer to member lets one test body read whichever int field the row is about. Rows with a
  // message return before it is used.
  int CfgLink::*field;
  int expected;
  const char *message;  // "" when the lines load
};

class LinkKeywordCases : public ConfigTest, public ::testing::WithParamInterface<LinkKeywordCase> {};

TEST_P(LinkKeywordCases, SetTheField) {
  const LinkKeywordCase &c = GetParam();
  Loaded l = load(std::string("address 2:1/1\nlink a\n") + c.lines);
  if (*c.message) {
    EXPECT_EQ(l.status, 78);
    EXPECT_THAT(l.out, HasSubstr(c.message));
    return;
  }
  ASSERT_TRUE(l.config) << l.out;
  // The smart pointer has no ->* operator, hence get().
  EXPECT_EQ(l.config->links[0].get()->*c.field, c.expected) << c.lines;
}

// Repeated lines build on the value already there: "pause earea" and "pause farea" add up to 3,
// and "pause off" takes a bare pause back to 0. The same word maps to different numbers per
// keyword: "on" is 1 for forwardpkts but 2 for allowemptypktpwd, and "secure" is 2 and 1. A number
// must use up its whole parameter, so "1x" fails.
INSTANTIATE_TEST_SUITE_P(
    Keywords, LinkKeywordCases,
    ::testing::Values(LinkKeywordCase{"pause earea\npause farea\n", &CfgLink::pause, 3, ""},
                      LinkKeywordCase{"pause\npause off\n", &CfgLink::pause, 0, ""},
                      LinkKeywordCase{"pause sometimes\n", &CfgLink::pause, 0, "Wrong Pause parameter!"},
                      LinkKeywordCase{"forwardpkts secure\n", &CfgLink::forwardPkts, 2, ""},
                      LinkKeywordCase{"forwardpkts on\nforwardpkts\n", &CfgLink::forwardPkts, 1, ""},
                      LinkKeywordCase{"forwardpkts maybe\n", &CfgLink::forwardPkts, 0, "error 2 in: forwardpkts maybe"},
                      LinkKeywordCase{"allowemptypktpwd on\n", &CfgLink::allowEmptyPktPwd, 2, ""},
                      LinkKeywordCase{"allowemptypktpwd Secure\n", &CfgLink::allowEmptyPktPwd, 1, ""},
                      LinkKeywordCase{"allowemptypktpwd\n", &CfgLink::allowEmptyPktPwd, 0,
                                      "Parameters after allowemptypktpwd are missing!"},
                      LinkKeywordCase{"allowpktaddrdiffer ON\n", &CfgLink::allowPktAddrDiffer, 1, ""},
                      LinkKeywordCase{"autopause 12\n", &CfgLink::autoPause, 12, ""},
                      LinkKeywordCase{"autopause 1x\n", &CfgLink::autoPause, 0, "A parameter after autopause is missing!"},
                      LinkKeywordCase{"flavour crash\n", &CfgLink::fileEchoFlavour, FLAVOUR_CRASH, ""},
                      LinkKeywordCase{"aka 2:1\n", &CfgLink::level, 0, "Address 2:1 is incorrect!"},
                      LinkKeywordCase{"ouraka 2:9/9\n", &CfgLink::level, 0, "Address 2:9/9 is not our aka!"},
                      LinkKeywordCase{"packer zip\n", &CfgLink::level, 0, "Packer zip not found for packer statement!"},
                      LinkKeywordCase{"linkdefaults sideways\n", &CfgLink::level, 0, "error 2 in: linkdefaults sideways"}),
    NamedBy<&LinkKeywordCase::lines>());

// The specific keywords have to follow password, which overwrites them when it comes later. A bare
// sessionpwd leaves an empty string, not null.
TEST_F(ConfigTest, PasswordIsSharedAndSpecificOnesReplaceTheirOwn) {
  Loaded l = load("address 2:1/1\nlink a\npassword secret\nticpwd t\nsessionpwd\n");
  ASSERT_TRUE(l.config) << l.out;
  const CfgLink &link = *l.config->links[0];
  EXPECT_STREQ(link.defaultPwd, "secret");
  EXPECT_STREQ(link.pktPwd, "secret");
  EXPECT_STREQ(link.areafix.pwd, "secret");
  EXPECT_STREQ(link.bbsPwd, "secret");
  EXPECT_STREQ(link.ticPwd, "t");
  EXPECT_STREQ(link.sessionPwd, "");
}

// The packer is matched without regard to case, so "ZIP" finds "zip". For link b, "none" undoes
// the line before it and leaves a null pointer.
TEST_F(ConfigTest, PackerNoneAndPackerByName) {
  Loaded l = load("address 2:1/1\npack zip zip -j $a $f\nlink a\npacker ZIP\nlink b\npacker zip\npacker none\n");
  ASSERT_TRUE(l.config) << l.out;
  ASSERT_TRUE(l.config->links[0]->packer);
  EXPECT_STREQ(l.config->links[0]->packer->packer, "zip");
  EXPECT_FALSE(l.config->links[1]->packer);
}

// Inside linkdefaults no link exists yet, so the address goes to the system record. ouraka must
// name a configured address and becomes a pointer to that entry, while packaka is stored by value
// and may be a foreign address such as 2:1/9.
TEST_F(ConfigTest, EmailBeforeTheFirstLinkIsTheSystemsAndOurAkaMustBeOwn) {
  Loaded l = load(
      "address 2:1/1\naddress 2:1/2\nlinkdefaults\nemail \"sys@here\"\nlinkdefaults end\nlink a\nemail a@there\n"
      "ouraka 2:1/2\npackaka 2:1/9\n");
  ASSERT_TRUE(l.config) << l.out;
  EXPECT_STREQ(l.config->email, "sys@here");
  EXPECT_STREQ(l.config->links[0]->email, "a@there");
  EXPECT_EQ(l.config->links[0]->ourAka, &l.config->addr[1]);
  EXPECT_EQ(l.config->links[0]->packAka.node, 9);
}

// With denyRescan set, the listed groups are the refused ones: group A gives 0 and group B gives
// 1. A passthrough area keeps no messages to rescan, so it is refused even in group B.
TEST(LinkRescan, GroupsAndDenyRescan) {
  CfgLink link;
  CfgArea area;
  area.group = "A";
  EXPECT_EQ(linkMayRescanArea(&link, &area), 1);
  link.rescanGrp = {"A"};
  link.denyRescan = 1;
  EXPECT_EQ(linkMayRescanArea(&link, &area), 0);
  area.group = "B";
  EXPECT_EQ(linkMayRescanArea(&link, &area), 1);
  area.msgbType = MSGTYPE_PASSTHROUGH;
  EXPECT_EQ(linkMayRescanArea(&link, &area), 0);
}
