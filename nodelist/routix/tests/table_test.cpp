// routix route table: rerouting, the three adjusting steps on small tables, loop breaking and
// minimising.
#include <gtest/gtest.h>

#include "nodelist/routix/tests/fixture.h"

using namespace routix;
using rtxtest::Session;

namespace {

// Feeds a few route statements to a session through the fixture's file table, runs the adjusting
// steps by hand, and checks which entry an address ends up routed through. A statement names the
// via first and its targets after it, so "2:5020/1 100" sends 2:5020/100 through 2:5020/1. The
// steps build on each other: loading fills the table, step 1 applies the wildcard rules, steps 2
// and 3 add links and shorten chains, and minimising comes last. A via is an index into the route
// table, so expectations look the index up by address instead of writing a number.
const char kBase[] = "Address 2:5020/10\nRouteType xmail\nMinimize no\nWriteTo dest.cfg\n";

// A session whose route file holds the given statements.
int loadRoutes(Session &s, const std::string &routes, const std::string &extra = "") {
  // Both files have to be in place before the load below; the extra statements go ahead of
  // RouteFile, so Link lines are read before the routes that depend on them.
  rtxtest::files()["r.txt"] = routes;
  rtxtest::files()["dest.cfg"] = "\n\n";
  return s.load(std::string(kBase) + extra + "RouteFile r.txt\n");
}

int idx(const Session &s, Addr a) { return findRoute(s.r, a); }
// A missing entry gives -100 and not the -1 of findRoute, so comparing via() with idx() cannot
// pass just because both addresses are absent.
int via(const Session &s, Addr a) {
  int i = idx(s, a);
  return i < 0 ? -100 : s.r.routes[i].via;
}

TEST(RoutixRerouteVia, MessagesOnlyWhenAnotherRouteIsReplaced) {
  Session s;
  // The second statement repeats the same via and must stay silent; the third moves 100 from node
  // 1 to node 2 and is the one that reports.
  ASSERT_EQ(loadRoutes(s, "2:5020/1 100\n2:5020/1 100\n2:5020/2 100\n2:5020/2 2:5020/10\n"), 0);
  std::string m = s.messages();
  // Equal first and last positions mean at most one message; the next check rules out that there
  // is none.
  EXPECT_EQ(m.find("Rerouting"), m.rfind("Rerouting"));
  EXPECT_NE(m.find("\nRerouting for 2:5020/100."), std::string::npos);
  EXPECT_EQ(via(s, {2, 5020, 100}), idx(s, {2, 5020, 2}));
  EXPECT_EQ(idx(s, {2, 5020, 10}), -1);  // our own address is never a target
}

TEST(RoutixAdjustStep1, MostSpecificRuleWins) {
  Session s;
  // 2:9990/200 is an unrouted holder; the net rule (122) beats the zone rule (112) and World (111).
  ASSERT_EQ(loadRoutes(s, "2:5020/3 World\n2:5020/4 2:All\n2:9990/1 2:9990/All\n2:9990/2 2:9990/100\n"
                          "2:9990/200\n1:1/1\n"),
            0);
  adjustStep1(s.r);
  EXPECT_EQ(via(s, {2, 9990, 100}), idx(s, {2, 9990, 2}));
  EXPECT_EQ(via(s, {2, 9990, 200}), idx(s, {2, 9990, -1}));
  // The via is the entry of the rule itself, not the node the rule names: node 3 points at 2:All,
  // which in turn points at node 4.
  EXPECT_EQ(via(s, {2, 5020, 3}), idx(s, {2, -1, -1}));  // a via takes rules like any entry
  EXPECT_EQ(via(s, {1, 1, 1}), idx(s, {-1, -1, -1}));
}

TEST(RoutixAdjustStep1, RuleWhoseChainLeadsBackIsRefused) {
  Session s;
  // Node 1 is itself covered by the net rule that goes through it. Taking the rule would give 1 ->
  // 2:5026/All -> 1, so the node must stay unrouted.
  ASSERT_EQ(loadRoutes(s, "2:5026/1 2:5026/All\n"), 0);
  adjustStep1(s.r);
  EXPECT_EQ(via(s, {2, 5026, 1}), VIA_NONE);
}

TEST(RoutixAdjustStep1, OwnAndLinkEntriesStayUnrouted) {
  Session s;
  // World covers both our own address and the link 2:5020/7, so a step that skipped the exception
  // would route them through 2:5020/1. Our address has an entry here only because the second
  // statement uses it as a via.
  ASSERT_EQ(loadRoutes(s, "2:5020/1 World\n> 2:5020/10 2:5020/40\n", "Link 2:5020/7\n"), 0);
  ASSERT_GE(idx(s, {2, 5020, 10}), 0);
  adjustRoutes(s.r);
  EXPECT_EQ(via(s, {2, 5020, 10}), VIA_NONE);
  EXPECT_EQ(via(s, {2, 5020, 7}), VIA_NONE);
  writeRouting(s.r, 0);
  EXPECT_EQ(s.r.out.find("2:5020/10 VIA"), std::string::npos) << s.r.out;
}

TEST(RoutixAdjustStep1, WildcardNormalForm) {
  Session s;
  ASSERT_EQ(loadRoutes(s, "2:5020/1 *:5030/3 2:*/4\n"), 0);
  adjustStep1(s.r);
  EXPECT_GE(idx(s, {-1, -1, -1}), 0);
  EXPECT_GE(idx(s, {2, -1, -1}), 0);
}

TEST(RoutixAdjustStep2, NodesRoutedThroughUsBecomeLinks) {
  Session s;
  ASSERT_EQ(loadRoutes(s, "> 2:5020/10 2:5020/40 41\n", "DefaultFlavor c\n"), 0);
  adjustStep1(s.r);
  adjustStep2(s.r);
  int l = findLink(s.r, {2, 5020, 40});
  ASSERT_GE(l, 0);
  // The new link carries the hold bit besides the crash flavour that "DefaultFlavor c" asks for.
  EXPECT_EQ(s.r.links[l].flavour, FL_CRASH | FL_HOLD);
  EXPECT_NE(s.messages().find("\n2:5020/40 is routed via us, but missing in \"Link\" definitions.\n "
                              "'DefaultFlavor' assumed."),
            std::string::npos);
}

TEST(RoutixAdjustStep3, ChainsEndAtTheFirstLink) {
  Session s;
  // The statements build 4 -> 3 -> 2 -> 1. Node 1 is a link, so the whole chain collapses and both
  // 4 and 3 point straight at it.
  ASSERT_EQ(loadRoutes(s, "2:5020/1 2:5020/2\n2:5020/2 2:5020/3\n2:5020/3 2:5020/4\n", "Link 2:5020/1\n"), 0);
  adjustRoutes(s.r);
  EXPECT_EQ(via(s, {2, 5020, 4}), idx(s, {2, 5020, 1}));
  EXPECT_EQ(via(s, {2, 5020, 3}), idx(s, {2, 5020, 1}));
}

TEST(RoutixAdjustStep3, TwoEntriesRoutedThroughEachOther) {
  Session s;
  ASSERT_EQ(loadRoutes(s, "2:5020/1 2:5020/2\n2:5020/2 2:5020/1\n"), 0);
  adjustRoutes(s.r);
  std::string m = s.messages();
  EXPECT_NE(m.find("\nRouteLoop detected for 2:5020/1. Try to route by default"), std::string::npos);
  // Cutting the via of node 1 already breaks the loop: the chain from node 2 then ends at node 1,
  // so a second report would be wrong. With no rule to fall back on, node 1 stays unrouted.
  EXPECT_EQ(m.find("RouteLoop detected for 2:5020/2"), std::string::npos);
  EXPECT_EQ(via(s, {2, 5020, 1}), VIA_NONE);
}

TEST(RoutixAdjustStep3, ChainIntoACycleElsewhereEnds) {
  Session s;
  // 2:5020/20 leads into the cycle 30 -> 40 -> 30, which does not pass through 20.
  ASSERT_EQ(loadRoutes(s, "2:5020/50 2:5020/20\n2:5020/30 2:5020/20\n2:5020/40 2:5020/30\n2:5020/30 2:5020/40\n"),
            0);
  adjustRoutes(s.r);
  std::string m = s.messages();
  EXPECT_NE(m.find("RouteLoop detected for 2:5020/20."), std::string::npos);
  EXPECT_NE(m.find("RouteLoop detected for 2:5020/30."), std::string::npos);
  EXPECT_EQ(via(s, {2, 5020, 20}), VIA_NONE);
}

TEST(RoutixMinimise, RemovesWhatARuleAlreadySays) {
  struct Case {
    const char *extra;
    int16_t want;  // via of 2:9990/100 afterwards; -3 for "the via entry"
  };
  // Node 100 has the same via as its net rule and is dropped as redundant, unless it is a link
  // itself. The table index of the via is known only after loading, hence the -3 marker that is
  // resolved further down.
  const Case cases[] = {{"", VIA_REMOVED}, {"Link 2:9990/100\n", -3}};
  for (const Case &c : cases) {
    Session s;
    ASSERT_EQ(loadRoutes(s, "2:9990/1 2:9990/100\n2:9990/1 2:9990/All\n2:9990/2 2:9990/200\n",
                         std::string("Link 2:9990/1\nLink 2:9990/2\n") + c.extra),
              0);
    adjustRoutes(s.r);
    minimiseRoutes(s.r);
    int want = c.want == -3 ? idx(s, {2, 9990, 1}) : c.want;
    EXPECT_EQ(via(s, {2, 9990, 100}), want) << c.extra;
    EXPECT_EQ(via(s, {2, 9990, 200}), idx(s, {2, 9990, 2}));  // another via: it stays
  }
}

TEST(RoutixMinimise, WithoutMemoryTheTableStaysUnminimised) {
  Session s;
  // Makes the work memory request fail. Minimising must then report it and leave the routes as
  // they were, since the unminimised table is still correct.
  s.r.allocWork = [](size_t) -> void * { return nullptr; };
  ASSERT_EQ(loadRoutes(s, "2:9990/1 2:9990/100\n2:9990/1 2:9990/All\n", "Link 2:9990/1\n"), 0);
  adjustRoutes(s.r);
  minimiseRoutes(s.r);
  EXPECT_EQ(via(s, {2, 9990, 100}), idx(s, {2, 9990, 1}));  // the rule would have removed it
  std::string m = s.messages();
  EXPECT_NE(m.find("\nUnable to minimize tree - out of memory"), std::string::npos) << m;
}

TEST(RoutixMinimise, UnsignedOrderPutsWildcardsLast) {
  RouteEntry a, b;
  // Read as unsigned, -1 is the largest value. So 2:5020/All sorts before 2:All, because 5020 is
  // below the wildcard net, but after 2:5020/7, because the wildcard node is above 7.
  a.zone = 2, a.net = 5020, a.node = -1;
  b.zone = 2, b.net = -1, b.node = -1;
  EXPECT_LT(compareRouteEntries(a, b), 0);
  b.net = 5020, b.node = 7;
  EXPECT_GT(compareRouteEntries(a, b), 0);
  EXPECT_EQ(compareRouteEntries(a, a), 0);
}

TEST(RoutixMinimise, MostSpecificCoverDecides) {
  Session s;
  // The net rule (via 2) covers 2:9990/5 before the zone rule (via 1) does: the node stays.
  ASSERT_EQ(loadRoutes(s, "2:9990/1 2:All 2:9990/5\n2:9990/2 2:9990/All\n", "Link 2:9990/1\nLink 2:9990/2\n"),
            0);
  adjustRoutes(s.r);
  minimiseRoutes(s.r);
  // Judging by the zone rule alone, node 5 would look redundant, as both go via node 1. Once
  // removed, it would fall under the net rule and go through node 2 instead.
  EXPECT_EQ(via(s, {2, 9990, 5}), idx(s, {2, 9990, 1}));
}

}  // namespace
