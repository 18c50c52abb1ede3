// Lookups of links, own addresses, areas, groups and robots, and link creation.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "veldra/tests/addr.h"
#include "veldra/veldra.h"

namespace {

// Appending to a deque leaves references to its existing elements valid, so tests may keep the
// returned area while adding more.
CfgArea &addArea(std::deque<CfgArea> &areas, const char *tag, int kind = 1) {
  areas.emplace_back();
  areas.back().kind = kind;
  areas.back().tag = tag;
  return areas.back();
}

TEST(VeldraRecords, DefaultsOfAnEmptyConfiguration) {
  CfgSystem c;
  // A text that was not set is a null pointer, which differs from an empty string.
  EXPECT_EQ(c.name.c_str(), nullptr);
  EXPECT_EQ(c.addrCount(), 0);
  EXPECT_EQ(c.linkCount(), 0);
  EXPECT_STREQ(c.tossingExt.c_str(), "tos");
  EXPECT_EQ(c.logOwnerUid, -1);
  EXPECT_EQ(c.logPerm, -1);
  EXPECT_EQ(c.convertLongNames, 2);
  EXPECT_EQ(c.dupeBaseType, 1);
  // The sum stands for three flags that are each expected to be 1.
  EXPECT_EQ(c.packNetmailOnScan + c.recodeMsgBase + c.reportRequester, 3);
  EXPECT_EQ(c.minDiskFreeSpace, 10);
  EXPECT_EQ(c.dupeArea.kind, 1);
  EXPECT_EQ(c.badArea.kind, 1);
  EXPECT_EQ(c.echoAreaDefaults.kind, 1);
  EXPECT_EQ(c.fileAreaDefaults.kind, 2);
  EXPECT_EQ(c.linkDefaults, nullptr);
}

// Links are made in three situations: before an own address exists, with an address but no
// template, and with a template.
TEST(VeldraRecords, LinksFromDefaultsAndPasswords) {
  CfgSystem c;
  CfgLink *before = createLinkRecord(&c, "first");  // no address yet: no own address to use
  EXPECT_EQ(before->ourAka, nullptr);
  c.addr.push_back(addr(2, 5020, 1));
  CfgLink *plain = createLinkRecord(&c, "plain");
  // Without a template the first own address is used. The link made earlier is not updated and
  // keeps its null pointer.
  EXPECT_EQ(plain->ourAka, &c.addr.front());
  EXPECT_EQ(plain->areafix.on + plain->filefix.on + plain->export_ + plain->import, 4);
  EXPECT_EQ(plain->maxUnpackedNetmail, 100);
  EXPECT_EQ(plain->filefixFsc87Subset, 1);
  EXPECT_STREQ(plain->handle.c_str(), "plain");

  // From here on createLinkRecord copies this template instead of using the plain defaults.
  CfgLink *defaults = createLinkDefaults(&c);
  EXPECT_EQ(defaults->dailyBundles, 0);
  defaults->level = 50;
  defaults->accessGrp = {"A", "B"};
  setLinkPassword(defaults, "secret");
  CfgLink *copied = createLinkRecord(&c, "copied");
  EXPECT_EQ(copied->level, 50);
  EXPECT_EQ(copied->accessGrp, (CfgWords{"A", "B"}));
  // Name and handle are set after the copy, so the template cannot overwrite them.
  EXPECT_STREQ(copied->name.c_str(), "copied");
  EXPECT_STREQ(copied->handle.c_str(), "copied");
  copied->accessGrp.push_back("C");
  EXPECT_EQ(defaults->accessGrpCount(), 2);  // the copy owns its own list

  // pktpwd after password replaces only the packet password; password after it all.
  copied->pktPwd = "pkt";
  EXPECT_STREQ(copied->sessionPwd.c_str(), "secret");
  setLinkPassword(copied, "new");
  EXPECT_STREQ(copied->pktPwd.c_str(), "new");
  EXPECT_STREQ(copied->areafix.pwd.c_str(), "new");
  EXPECT_STREQ(defaults->pktPwd.c_str(), "secret");

  // Own addresses added later leave earlier pointers valid.
  for (int i = 2; i < 200; ++i) c.addr.push_back(addr(2, 5020, i));
  // ourAka points into the address container, which has grown by 198 entries since. This fails if
  // the container ever moves its elements on push_back.
  EXPECT_EQ(plain->ourAka->node, 1);
}

// Links a and b share 2:450/7 and differ in their own address; p is point 1 of the same node and
// must be kept apart from both.
TEST(VeldraLookups, LinksAndOwnAddresses) {
  CfgSystem c;
  c.addr.push_back(addr(2, 5020, 1));
  c.addr.push_back(addr(2, 5020, 2));
  CfgLink *a = createLinkRecord(&c, "a");
  a->hisAka = addr(2, 450, 7);
  CfgLink *b = createLinkRecord(&c, "b");
  b->hisAka = addr(2, 450, 7);
  b->ourAka = &c.addr[1];
  CfgLink *p = createLinkRecord(&c, "p");
  p->hisAka = addr(2, 450, 7, 1);

  EXPECT_EQ(linkByAddrText(&c, "2:450/7"), a);
  EXPECT_EQ(linkByAddrText(&c, "2:450/7.1"), p);
  EXPECT_EQ(linkByAddrText(&c, "450/7"), nullptr);  // a zone is required
  EXPECT_EQ(linkByAddr(&c, addr(2, 450, 8)), nullptr);
  CfgArea area;
  // The area's own address decides between links with the same address: the second one selects b,
  // the first one selects a.
  area.useAka = &c.addr[1];
  EXPECT_EQ(linkByAddrForArea(&c, "2:450/7", &area), b);
  area.useAka = &c.addr[0];
  EXPECT_EQ(linkByAddrForArea(&c, "2:450/7", &area), a);

  // The link being described gets its address after the link line.
  CfgLink *late = createLinkRecord(&c, "late");
  // This failed lookup must not be remembered, because the address is written straight into the
  // record on the next line without telling the index.
  EXPECT_EQ(linkByAddrText(&c, "2:9/9"), nullptr);
  late->hisAka = addr(2, 9, 9);
  EXPECT_EQ(linkByAddrText(&c, "2:9/9"), late);
  // Link late is no longer the newest link now, so it has to be found without the special
  // treatment of the link being described.
  CfgLink *next = createLinkRecord(&c, "next");
  next->hisAka = addr(2, 9, 10);
  EXPECT_EQ(linkByAddrText(&c, "2:9/9"), late);
  EXPECT_EQ(linkByAddrText(&c, "2:9/10"), next);

  EXPECT_EQ(ownAkaByAddrText(&c, "2:5020/2"), &c.addr[1]);
  EXPECT_EQ(ownAkaByAddrText(&c, "2:5020/3"), nullptr);
  EXPECT_EQ(addrIsOwn(&c, addr(2, 5020, 1)), 1);
  // Point 1 of an own node is a different address, so it does not count as own.
  EXPECT_EQ(addrIsOwnByValue(&c, addr(2, 5020, 1, 1)), 0);

  area.downlinks.push_back({b, 1, 1, 0, 0, 0, 0});
  EXPECT_EQ(linkServesArea(b, &area), 1);
  // Link a has the same address as the subscribed b and is still not served: the link itself is
  // compared. areaLinkIndexByAddr goes by address instead and returns a position, or -1 when there
  // is none.
  EXPECT_EQ(linkServesArea(a, &area), 0);
  EXPECT_EQ(areaLinkIndexByAddr(addr(2, 450, 7), &area), 0);
  EXPECT_EQ(areaLinkIndexByAddr(addr(2, 450, 8), &area), -1);

  // The null entry in the middle has to be stepped over for "beta" to be found.
  const char *names[] = {"Alpha", nullptr, "beta"};
  EXPECT_EQ(isNameInList("beta", names, 3), 1);
  EXPECT_EQ(isNameInList("alpha", names, 3), 0);  // case counts
  EXPECT_EQ(isNameInList(nullptr, names, 3), 0);
  EXPECT_EQ(isNameInList("x", CfgWords{"x"}), 1);
}

// Many links, some sharing an address: the first of an address is found, the one
// with the area's own address preferred; an indexed link whose address changes is
// found by its new address once a lookup has met it under the old one.
TEST(VeldraLookups, LinkIndexOverManyLinks) {
  CfgSystem c;
  c.addr.push_back(addr(2, 5020, 1));
  c.addr.push_back(addr(2, 5020, 2));
  constexpr int kLinks = 3000;
  std::vector<CfgLink *> first, second;
  // Nets take a hundred nodes each, so link 1234 gets 2:112/34. Every tenth address gets a second
  // link that uses the other own address, which makes second[i / 10] the partner of first[i].
  for (int i = 0; i < kLinks; ++i) {
    first.push_back(createLinkRecord(&c, ("a" + std::to_string(i)).c_str()));
    first.back()->hisAka = addr(2, 100 + i / 100, i % 100);
    first.back()->ourAka = &c.addr[0];
    if (i % 10 == 0) {
      second.push_back(createLinkRecord(&c, ("b" + std::to_string(i)).c_str()));
      second.back()->hisAka = addr(2, 100 + i / 100, i % 100);
      second.back()->ourAka = &c.addr[1];
    }
  }
  CfgArea area;
  area.useAka = &c.addr[1];
  for (int i = 0; i < kLinks; ++i) {
    std::string text = "2:" + std::to_string(100 + i / 100) + "/" + std::to_string(i % 100);
    ASSERT_EQ(linkByAddrText(&c, text.c_str()), first[static_cast<size_t>(i)]) << text;
    ASSERT_EQ(linkByAddrForArea(&c, text.c_str(), &area), i % 10 ? first[static_cast<size_t>(i)]
                                                                   : second[static_cast<size_t>(i / 10)])
        << text;
  }
  // The nets end at 129, so 999 is free for the moves below.
  EXPECT_EQ(linkByAddrText(&c, "2:999/1"), nullptr);
  // The address changes behind the index's back. The lookup under the old address has to come
  // before the one under the new address, since that is where the stale entry is noticed.
  first[5]->hisAka = addr(2, 999, 1);
  EXPECT_EQ(linkByAddrText(&c, "2:100/5"), nullptr);
  EXPECT_EQ(linkByAddrText(&c, "2:999/1"), first[5]);
  first[10]->hisAka = addr(2, 999, 2);
  // The link made for i = 10 shared this address, so it takes over once first[10] has moved away.
  EXPECT_EQ(linkByAddrText(&c, "2:100/10"), second[1]);
  EXPECT_EQ(linkByAddrText(&c, "2:999/2"), first[10]);
}

// The indexes have to be built before a lookup by tag. Echo and local areas share one index, file
// areas have their own, and netmail areas are searched through the configuration.
TEST(VeldraLookups, AreasByTag) {
  CfgSystem c;
  c.badArea.tag = "BAD";
  addArea(c.echoAreas, "NET.ECHO");
  addArea(c.localAreas, "LOCAL.ONE");
  addArea(c.fileAreas, "FILES", 2);
  addArea(c.netMailAreas, "NETMAIL");
  addArea(c.netMailAreas, "ROBOTS");
  ASSERT_EQ(buildEchoAreaIndex(&c), 1);
  ASSERT_EQ(buildFileAreaIndex(&c), 1);
  EXPECT_EQ(areaByTag(&c, "net.echo"), &c.echoAreas[0]);
  EXPECT_EQ(echoAreaByTag(&c, "LOCAL.one"), &c.localAreas[0]);
  // A missing or unknown tag yields the bad area, not null, so callers compare with &c.badArea. A
  // file area's tag counts as unknown here.
  EXPECT_EQ(areaByTag(&c, nullptr), &c.badArea);
  EXPECT_EQ(areaByTag(&c, "NOPE"), &c.badArea);
  EXPECT_EQ(areaByTag(&c, "BAD"), &c.badArea);
  EXPECT_EQ(areaByTag(&c, "FILES"), &c.badArea);
  // No configuration is passed, because the index is process-wide; an unknown file tag has no bad
  // area to fall back on.
  EXPECT_EQ(fileAreaByTag("files"), &c.fileAreas[0]);
  EXPECT_EQ(fileAreaByTag(nullptr), nullptr);
  EXPECT_EQ(netmailAreaByTag(&c, "robots"), &c.netMailAreas[1]);
  // With robotsArea unset the first netmail area serves the robots, and without netmail areas the
  // result is null.
  EXPECT_EQ(robotsNetmailArea(&c), &c.netMailAreas[0]);
  c.robotsArea = "ROBOTS";
  EXPECT_EQ(robotsNetmailArea(&c), &c.netMailAreas[1]);
  CfgSystem none;
  EXPECT_EQ(robotsNetmailArea(&none), nullptr);

  // This differs from NET.ECHO in case alone and sits in the other container, which still makes it
  // a duplicate. The build then returns 0, but the index stays usable.
  addArea(c.localAreas, "net.ECHO");
  testing::internal::CaptureStderr();
  EXPECT_EQ(buildEchoAreaIndex(&c), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nArea [net.ECHO]  defined twice\n");
  EXPECT_EQ(findEchoAreaIndexed("NET.ECHO"), &c.echoAreas[0]) << "the area defined first keeps the tag";
  EXPECT_EQ(findEchoAreaIndexed("LOCAL.ONE"), &c.localAreas[0]);
  addArea(c.fileAreas, "Files", 2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(buildFileAreaIndex(&c), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nFileArea [Files]  defined twice\n");
  // The index points at areas owned by c, so it is released before c goes out of scope.
  freeAreaIndexes();
  EXPECT_EQ(findEchoAreaIndexed("NET.ECHO"), nullptr);
}

// Tags around and past sixteen characters, alike but for case or their last bytes:
// each is found under any case, and only a tag equal in all its bytes is defined twice.
TEST(VeldraLookups, AreaTagsOfEveryLength) {
  CfgSystem c;
  const std::string stem = "Fido.Net.Echo.Area";  // longer than sixteen characters
  std::vector<std::string> tags;
  // Eighteen lengths with five endings give 90 tags. Two pairs are equal but for case, such as the
  // stem cut after "Echo." plus "a" and the stem cut one letter later, so 88 remain. The last
  // ending is a byte above 127.
  for (size_t length = 1; length <= stem.size(); ++length)
    for (const char *tail : {"", "a", "B", "~", "\xe4"}) tags.push_back(stem.substr(0, length) + tail);
  auto noCase = [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; };
  // std::unique drops neighbours only, so tags equal but for case must be sorted next to each
  // other first.
  std::sort(tags.begin(), tags.end(), noCase);
  tags.erase(std::unique(tags.begin(), tags.end(),
                         [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }),
             tags.end());
  std::reverse(tags.begin(), tags.end());  // the tree gets them out of order
  // Alternating between the two containers spreads the tags over both sources of the shared index.
  for (size_t i = 0; i < tags.size(); ++i) addArea(i % 2 ? c.localAreas : c.echoAreas, tags[i].c_str());
  ASSERT_EQ(buildEchoAreaIndex(&c), 1);
  for (const std::string &tag : tags) {
    // The lookup uses the opposite case of each letter, for example "fIDO" for "Fido", and must
    // lead back to the tag as it was defined.
    std::string other = tag;
    for (char &ch : other) ch = static_cast<char>(std::islower(static_cast<unsigned char>(ch)) ? std::toupper(ch) : std::tolower(ch));
    CfgArea *found = areaByTag(&c, other.c_str());
    // A failed lookup returns the bad area and not null, so that is ruled out before the tag is
    // compared.
    ASSERT_NE(found, &c.badArea) << other;
    EXPECT_STREQ(found->tag.c_str(), tag.c_str());
  }
  // The whole stem in another case, so it must be reported even though it is longer than sixteen
  // characters.
  addArea(c.echoAreas, "FIDO.NET.ECHO.AREa");
  testing::internal::CaptureStderr();
  EXPECT_EQ(buildEchoAreaIndex(&c), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nArea [FIDO.NET.ECHO.AREa]  defined twice\n");
  freeAreaIndexes();
}

TEST(VeldraLookups, LargeConfigurationStaysFast) {
  CfgSystem c;
  c.addr.push_back(addr(2, 5020, 1));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 2000; ++i) {
    CfgLink *link = createLinkRecord(&c, ("link" + std::to_string(i)).c_str());
    link->hisAka = addr(2, 100 + i / 100, i % 100);
  }
  for (int i = 0; i < 20000; ++i) {
    CfgArea &area = addArea(c.echoAreas, ("AREA." + std::to_string(i)).c_str());
    // Each area line subscribes a few links by address, as the dispatcher does.
    for (int k = 0; k < 5; ++k) {
      // Spreads the lookups over the 2000 links: i = 1 and k = 2 give n = 33 and so 2:100/33. The
      // remainder keeps n below 2000, so a link is expected for each address.
      int n = (i * 7 + k * 13) % 2000;
      std::string text = "2:" + std::to_string(100 + n / 100) + "/" + std::to_string(n % 100);
      CfgLink *link = linkByAddrForArea(&c, text.c_str(), &area);
      ASSERT_NE(link, nullptr);
      area.downlinks.push_back({link, 1, 1, 0, 0, 0, 0});
    }
  }
  ASSERT_EQ(buildEchoAreaIndex(&c), 1);
  for (int i = 0; i < 20000; ++i) {
    // 7919 shares no factor with 20000, so the loop asks for each tag exactly once, in scattered
    // order.
    std::string tag = "area." + std::to_string((i * 7919) % 20000);
    ASSERT_NE(areaByTag(&c, tag.c_str()), &c.badArea);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 5.0);  // linear scans per line would take minutes here
  freeAreaIndexes();
}

TEST(VeldraLookups, GroupsInDefinitionOrder) {
  // The groups live in process-wide state, which is set up here and released at the end of the
  // test.
  groupTreeInit();
  EXPECT_EQ(groupTreeAdd("Fido", "FIDO.* ,NET.*"), 1);
  EXPECT_EQ(groupTreeAdd("Net", "NET.LOCAL"), 1);
  EXPECT_EQ(groupTreeAdd("empty", ""), 1);
  // The name is already known in another case, so 0 is returned, yet the patterns are not lost:
  // they are appended to the existing group after a space.
  EXPECT_EQ(groupTreeAdd("FIDO", "RU.*"), 0);
  CfgAreaGroup *fido = groupByName("fido");
  ASSERT_NE(fido, nullptr);
  EXPECT_STREQ(fido->patterns.c_str(), "FIDO.* ,NET.* RU.*");
  EXPECT_EQ(fido->defaults->kind, 0);
  EXPECT_EQ(groupForAreaTag("net.local"), fido);  // both match: the first defined wins
  EXPECT_EQ(groupForAreaTag("ru.test"), fido);
  EXPECT_EQ(groupForAreaTag("OTHER"), nullptr);
  EXPECT_EQ(groupForAreaTag(nullptr), nullptr);
  // The tree takes over this record; the test does not delete it after groupTreeFree. Its patterns
  // show that a tab separates masks as well as blanks and commas do.
  auto *ready = new CfgAreaGroup;
  ready->name = "ready";
  ready->patterns = "R\tS";
  groupTreeAddRecord(ready);
  EXPECT_EQ(groupForAreaTag("S"), ready);
  EXPECT_EQ(groupByName("nope"), nullptr);
  groupTreeFree();
  EXPECT_EQ(groupByName("fido"), nullptr);
}

// The last argument selects the mode: 0 only looks up, 1 creates what is missing, and -1 falls
// back to the default robot. While no default robot exists, -1 gives null too.
TEST(VeldraLookups, Robots) {
  CfgSystem c;
  EXPECT_EQ(findOrAddRobot(&c, "areafix", 0), nullptr);
  EXPECT_EQ(findOrAddRobot(&c, "areafix", -1), nullptr);
  CfgRobot *def = findOrAddRobot(&c, "default", 1);
  ASSERT_NE(def, nullptr);
  // The default robot is stored under "*", although it is asked for as "default" in any case.
  EXPECT_STREQ(def->name.c_str(), "*");
  EXPECT_EQ(def->reportsAttr, 385);
  EXPECT_STREQ(def->reportsFlags.c_str(), "NPD");
  // One sum checks three timeouts: 7 + 3 * 10 + 4 * 100 = 437.
  EXPECT_EQ(def->forwardRequestTimeout + def->killedRequestTimeout * 10 + def->idlePassthruTimeout * 100, 437);
  def->fromName = "Robot";
  // A writable array and not a literal, because makeStrArray takes the text as non-const.
  char names[] = "AreaFix AreaMgr";
  def->names.reset(makeStrArray(names));
  CfgRobot *areafix = findOrAddRobot(&c, "AreaFix", 1);
  EXPECT_STREQ(areafix->name.c_str(), "AreaFix");
  EXPECT_STREQ(areafix->fromName.c_str(), "Robot");
  ASSERT_TRUE(areafix->names);
  // The names are duplicated, since each robot owns its array; a shared one would be freed twice.
  EXPECT_NE(areafix->names.get(), def->names.get());
  EXPECT_EQ(strArrayCount(areafix->names.get()), 2);
  EXPECT_EQ(findOrAddRobot(&c, "areafix", 0), areafix);
  EXPECT_EQ(findOrAddRobot(&c, "filefix", -1), def);
  EXPECT_EQ(findOrAddRobot(&c, "DEFAULT", 0), def);
  // The lookups with 0 and -1 must not have added records of their own.
  EXPECT_EQ(c.robotCount(), 2);
}

}  // namespace
