// routix configuration reader: addresses, route statements, keywords in their passes, handler
// errors, and lines with tabs and carriage returns.
#include <gtest/gtest.h>

#include "nodelist/routix/tests/fixture.h"

using namespace routix;
using rtxtest::Session;

namespace {

// Runs small configurations, route lines and single addresses through the reader, then checks the
// tables and messages they leave in a Routix. Most tests build a Session and call load, which
// stores the text as test.cfg and reads it. Tests of single route lines load kBase first, so that
// there is a main address to work from. A route's via is an index into the same routes vector, so
// expectations compare indexes from findRoute and not addresses. The in-memory file table outlives
// a Session, so a test fills in the files it names before it calls load.
const char kBase[] = "Address 2:5020/10\nRouteType squish\nMinimize yes\n";

// Gives -100 for an address without a route, which differs from the -1 of findRoute: when target
// and via are both missing, comparing the two still fails.
int viaOf(const Routix &r, Addr a) {
  int i = findRoute(r, a);
  return i < 0 ? -100 : r.routes[i].via;
}

struct AddrCase {
  Addr prev;
  const char *text;
  Addr want;
  size_t consumed;
};

// Parts left out at the front come from the previous address, and -1 stands for a wildcard part.
// After 2:5020/1, "100" gives 2:5020/100, while "9990/100 x" takes over only zone 2 and stops at
// the blank, 8 characters on.
TEST(RoutixParseRelativeAddr, CompletesFromThePreviousAddress) {
  const AddrCase cases[] = {
      {{2, 5020, 1}, "100", {2, 5020, 100}, 3},
      {{2, 5020, 1}, "9990/100 x", {2, 9990, 100}, 8},
      {{2, 5020, 1}, "1:100/5", {1, 100, 5}, 7},
      {{2, 5020, 1}, "2:All", {2, -1, -1}, 5},
      {{2, 9990, 3}, "2:*", {2, -1, -1}, 3},
      {{2, 5020, 1}, "2:9990/All", {2, 9990, -1}, 10},
      {{2, 5020, 1}, "all", {2, 5020, -1}, 3},
      {{2, 5020, 1}, "*:*/*", {-1, -1, -1}, 5},
      {{2, 5020, 1}, "World", {-1, -1, -1}, 5},
      {{2, 5020, 1}, "  7.1 8", {2, 5020, 7}, 5},  // the point is skipped
      {{2, 5020, 1}, "\t\r7", {2, 5020, 7}, 3},
      {{2, 5020, 1}, "x7", {2, 5020, 0}, 2},        // junk is node 0, never a stall
      {{2, 5020, 1}, "99999", {2, 5020, 32767}, 5},  // no wrap into the wildcard
  };
  for (const AddrCase &c : cases) {
    Routix r;
    // World sends the previous address back to our main address, so there has to be one.
    r.own.push_back({2, 5020, 10});
    r.prev = c.prev;
    const char *p = c.text;
    Addr a;
    // The call moves p past what it read, so the distance from c.text is the number of characters
    // consumed.
    parseRelativeAddr(r, p, a);
    EXPECT_EQ(a, c.want) << c.text;
    EXPECT_EQ(static_cast<size_t>(p - c.text), c.consumed) << c.text;
    Addr wantPrev = std::string(c.text) == "World" ? Addr{2, 5020, 10} : c.want;
    EXPECT_EQ(r.prev, wantPrev) << c.text;
  }
}

TEST(RoutixRouteStatement, ViaThenTargetsRelativeToEachOther) {
  Session s;
  ASSERT_EQ(s.load(kBase), 0);
  // The first address is the via, and each later one is completed from the one before it: 100 and
  // 200 become nodes of 2:9990, and 9992/All takes over only the zone. The semicolon ends the
  // statement.
  ASSERT_EQ(parseRouteStatement(s.r, "2:9990/1 100 200 9992/All ; 300"), 1);
  int via = findRoute(s.r, {2, 9990, 1});
  ASSERT_GE(via, 0);
  EXPECT_EQ(s.r.routes[via].flag, 1);
  EXPECT_EQ(viaOf(s.r, {2, 9990, 100}), via);
  EXPECT_EQ(viaOf(s.r, {2, 9990, 200}), via);
  EXPECT_EQ(viaOf(s.r, {2, 9992, -1}), via);
  // Had 300 been read, it would have been completed to 2:9992/300. The lookup is exact too: the
  // entry for 2:9992/All does not answer for a node in that net.
  EXPECT_EQ(findRoute(s.r, {2, 9992, 300}), -1);
  // The via has an entry of its own beside its three targets.
  EXPECT_EQ(s.r.routes.size(), 4u);
}

// The leading > changes what the second address means, depending on whether the first is ours.
// With 2:5020/10 first, 40 goes via 10 and 41 via 40; with 2:5020/1 first, 40 and 41 both go via
// 1.
TEST(RoutixRouteStatement, ArrowFormThroughUsAndThroughOthers) {
  struct Case {
    const char *extra, *line;
    Addr first, second, target;
    bool secondRouted;
  };
  const Case cases[] = {
      // First address our own: second routed via us, then the via of the rest.
      {"", "> 2:5020/10 2:5020/40 41", {2, 5020, 10}, {2, 5020, 40}, {2, 5020, 41}, true},
      // Another first address: it is the via; the second is a plain target...
      {"", "> 2:5020/1 2:5020/40 41", {2, 5020, 1}, {2, 5020, 40}, {2, 5020, 41}, true},
      // ...unless KillTransit drops it.
      {"KillTransit yes\n", "> 2:5020/1 2:5020/40 41", {2, 5020, 1}, {2, 5020, 40}, {2, 5020, 41}, false},
  };
  for (const Case &c : cases) {
    Session s;
    ASSERT_EQ(s.load(std::string(kBase) + c.extra), 0);
    ASSERT_EQ(parseRouteStatement(s.r, c.line), 1);
    int first = findRoute(s.r, c.first), second = findRoute(s.r, c.second);
    ASSERT_GE(first, 0) << c.line;
    if (isOwn(s.r, c.first)) {
      EXPECT_EQ(s.r.routes[second].via, first) << c.line;
      EXPECT_EQ(viaOf(s.r, c.target), second) << c.line;
    } else {
      // With KillTransit the second address gets no entry at all, so findRoute gives -1, while 41
      // still goes via the first address.
      EXPECT_EQ(second >= 0, c.secondRouted) << c.line;
      EXPECT_EQ(viaOf(s.r, c.target), first) << c.line;
    }
  }
}

TEST(RoutixRouteStatement, TabsAndCarriageReturnsNeverHang) {
  Session s;
  ASSERT_EQ(s.load(kBase), 0);
  // A run of tabs counts as one separator, and a leading tab or a closing CR adds no address.
  ASSERT_EQ(parseRouteStatement(s.r, "\t2:5020/1\t100\t\t200\r"), 1);
  ASSERT_EQ(parseRouteStatement(s.r, "2:5020/1 300 \r 400"), 1);  // a lone CR ends the line
  int via = findRoute(s.r, {2, 5020, 1});
  EXPECT_EQ(viaOf(s.r, {2, 5020, 100}), via);
  EXPECT_EQ(viaOf(s.r, {2, 5020, 200}), via);
  EXPECT_EQ(viaOf(s.r, {2, 5020, 300}), via);
  EXPECT_EQ(findRoute(s.r, {2, 5020, 400}), -1);
  EXPECT_EQ(findRoute(s.r, {2, 5020, 0}), -1);  // no stray node 0 from a tab or CR
}

TEST(RoutixConfig, DosLineEndsAndTabsInTheConfiguration) {
  Session s;
  // The literal is split after \x1a because the 2 that follows is a hex digit and would become
  // part of the escape.
  rtxtest::files()["r.txt"] = "2:5020/1\t2:5020/7\r\n\x1a" "2:5020/1 2:5020/8\r\n";
  ASSERT_EQ(s.load("Address\t2:5020/10\r\nRouteType\tsquish\r\nMinimize yes\r\n"
                   "Link\t2:5020/1\tc\r\nRouteFile\tr.txt\r\n"),
            0);
  ASSERT_EQ(s.r.links.size(), 1u);
  // The c is found although a tab stands before it and a CR after the line.
  EXPECT_EQ(s.r.links[0].flavour, FL_CRASH);
  EXPECT_GE(findRoute(s.r, {2, 5020, 7}), 0);
  EXPECT_EQ(findRoute(s.r, {2, 5020, 8}), -1);  // after ^Z
}

// Letters count in either case and are combined, so "D F" sets both direct and file. Where no
// letter names a flavour of its own, as with none or with "a" alone, normal is set. A semicolon
// ends the list: "h ; c" stays plain hold.
TEST(RoutixConfig, FlavourLetters) {
  struct Case {
    const char *line;
    uint16_t want;
  };
  const Case cases[] = {
      {"Link 2:5020/1 c", FL_CRASH},
      {"Link 2:5020/1 D F", FL_DIRECT | FL_FILE},
      {"Link 2:5020/1 a", FL_NOARC | FL_NORMAL},
      {"Link 2:5020/1", FL_NORMAL},
      {"Link 2:5020/1 h ; c", FL_HOLD},
      {"Link 2:5020/1 xyz n", FL_NORMAL},
  };
  for (const Case &c : cases) {
    Session s;
    ASSERT_EQ(s.load(std::string(kBase) + c.line + "\n"), 0);
    ASSERT_EQ(s.r.links.size(), 1u);
    EXPECT_EQ(s.r.links[0].flavour, c.want) << c.line;
    // A Link line also enters the link's address in the route table, without any route statement.
    EXPECT_GE(findRoute(s.r, {2, 5020, 1}), 0);
  }
  Session s;
  ASSERT_EQ(s.load(std::string(kBase) + "DefaultFlavor c\n"), 0);
  EXPECT_EQ(s.r.defaultFlavour, FL_CRASH | FL_HOLD);  // added to the initial hold
}

TEST(RoutixConfig, EachKeywordRunsInItsOwnPass) {
  Session s;
  // Link (pass 2) before Address (pass 1) still completes from the address.
  ASSERT_EQ(s.load("Link 1 c\nUnknownWord 1 2 3\nAddress 2:5020/10\nRouteType squish\nMinimize no\n"), 0);
  ASSERT_EQ(s.r.links.size(), 1u);
  // The bare 1 is completed to 2:5020/1 although Address stands two lines below it. The unknown
  // word between them does not make load fail.
  EXPECT_EQ(linkAddr(s.r.links[0]), (Addr{2, 5020, 1}));
  EXPECT_EQ(s.r.minimize, 0);
}

// A name matches in any case and may have more letters after it: "squishy" is taken as squish.
// "TMailN" therefore has to be told from "tmail"; it gives the same type and differs only in
// tmailVariant.
TEST(RoutixConfig, RouteTypeNames) {
  struct Case {
    const char *name;
    int type;
    bool variant;
  };
  const Case cases[] = {
      {"Squish", RT_SQUISH, false}, {"itrack", RT_ITRACK, false},   {"tmail", RT_TMAIL, false},
      {"TMailN", RT_TMAIL, true},   {"bpack", RT_BPACK, false},     {"imbink", RT_IMBINK, false},
      {"xmail", RT_XMAIL, false},   {"ifmail", RT_IFMAIL, false},   {"bip", RT_BIP, false},
      {"unimail", RT_UNIMAIL, false}, {"qecho", RT_QECHO, false},   {"fidogate", RT_FIDOGATE, false},
      {"ftrack", RT_FTRACK, false}, {"ferron", RT_FERRON, false},   {"squishy", RT_SQUISH, false},
  };
  for (const Case &c : cases) {
    Session s;
    ASSERT_EQ(s.load(std::string("Address 2:5020/10\nMinimize yes\nRouteType ") + c.name + "\n"), 0) << c.name;
    EXPECT_EQ(s.r.routeType, c.type) << c.name;
    EXPECT_EQ(s.r.tmailVariant, c.variant) << c.name;
  }
}

TEST(RoutixConfig, HandlerErrorsNameFileAndLineAndEndTheRun) {
  struct Case {
    const char *text, *message;
  };
  const Case cases[] = {
      {"Address 2:5020/10\n; comment\nRouteType gecho\n", "test.cfg 3: \nUnsupported route type.\n"},
      {"Address 2:5020/10\nRouteType squish\nMinimize maybe\n", "test.cfg 3: \nIllegal value of \"Minimized\".\n"},
      {"Address 2:5020/10\nRouteType squish\nKillTransit 2\n", "test.cfg 3: \nIllegal value of \"Minimized\".\n"},
      {"Address 2:5020/10\nRouteType squish\nRouteEnd \"open\n", "test.cfg 3: Illegal quoted string.\n"},
      {"Address 2:5020/10\nRouteType squish\nRouteFile none.txt\n", "test.cfg 3: Unable to open file.\n"},
      {"Address 2:5020/10\nRouteType squish\nTrustFile none.txt\n", "test.cfg 3: Unable to open file.\n"},
      {"RouteType squish\n", "\nMissing or illegal main address."},
      {"Address 0:5020/10\nRouteType squish\n", "\nMissing or illegal main address."},
      {"Address 2:5020/10\n", "\nMissing \"RouteType\" keyword."},
  };
  for (const Case &c : cases) {
    Session s;
    EXPECT_EQ(s.load(c.text), 1) << c.text;
    // Looks for the message anywhere in the output, since other messages may stand around it.
    EXPECT_NE(s.messages().find(c.message), std::string::npos) << c.text << "\n--\n" << s.messages();
  }
}

TEST(RoutixConfig, MissingMinimizeWarnsOnceAndMinimises) {
  Session s;
  ASSERT_EQ(s.load("Address 2:5020/10\nRouteType squish\n"), 0);
  std::string m = s.messages();
  const std::string warn = "\nMissing \"Minimize\" keyword. YES Accepted.";
  ASSERT_NE(m.find(warn), std::string::npos);
  // The second search starts one character after the first hit, so it finds only a repeat. The
  // text is read several times over, and the warning must not come with each reading.
  EXPECT_EQ(m.find(warn, m.find(warn) + 1), std::string::npos);
  EXPECT_NE(s.r.minimize, 0);
}

TEST(RoutixConfig, QuotedMarkersAndTempFile) {
  Session s;
  ASSERT_EQ(s.load(std::string(kBase) +
                   "RouteBegin \"; begin here\" trailing\nRouteEnd ; not quoted\nTempFile /tmp/x.tmp more\n"),
            0);
  // Inside the quotes a semicolon is part of the marker and does not start a comment; what follows
  // the closing quote is dropped.
  EXPECT_EQ(s.r.routeBegin, "; begin here");
  // A value without quotes is no error and leaves the marker empty.
  EXPECT_EQ(s.r.routeEnd, "");
  // Only the first word is the name, so "more" is left out.
  EXPECT_EQ(s.r.tempFileName, "/tmp/x.tmp");
}

// A trust line puts the target first and the candidates for its via after it, the reverse of a
// route line. 2:5020/50 goes via 2:5020/2, which has a Link line; 2:5020/51 names only 2:5020/99,
// so it gets no route.
TEST(RoutixConfig, TrustFileRoutesThroughTrustedLinksOnly) {
  Session s;
  rtxtest::files()["t.txt"] = "; comment\n2:5020/50 2:5020/2 2:5020/3\n2:5020/51 2:5020/99\n";
  ASSERT_EQ(s.load(std::string(kBase) + "Link 2:5020/2\nTrustFile t.txt\n"), 0);
  EXPECT_EQ(viaOf(s.r, {2, 5020, 50}), findRoute(s.r, {2, 5020, 2}));
  EXPECT_EQ(findRoute(s.r, {2, 5020, 51}), -1);  // 2:5020/99 is no link
  EXPECT_EQ(findRoute(s.r, {2, 5020, 3}), -1);
}

// With room for three routes, the via 2:5020/1 and the targets 2 and 3 fill the table, and 4 stops
// the run. The entries made so far stay.
TEST(RoutixConfig, FullTablesStopWithAMessage) {
  Session s;
  s.r.maxRoutes = 3;
  rtxtest::files()["r.txt"] = "2:5020/1 2 3 4 5\n";
  EXPECT_EQ(s.load(std::string(kBase) + "RouteFile r.txt\n"), 1);
  // The line given is that of the RouteFile keyword in the configuration, after the three lines of
  // kBase, not a line of r.txt.
  EXPECT_NE(s.messages().find("test.cfg 4: Route table is full.\n"), std::string::npos);
  EXPECT_EQ(s.r.routes.size(), 3u);
  Session t;
  t.r.maxLinks = 1;
  EXPECT_EQ(t.load(std::string(kBase) + "Link 2:5020/1\nLink 2:5020/2\n"), 1);
  EXPECT_NE(t.messages().find("test.cfg 5: Too many links.\n"), std::string::npos);
}

}  // namespace

namespace {

// Only a CR directly before LF goes, and only one: "a\r\r\n" keeps its first CR, and a CR
// elsewhere stays. Text after Ctrl-Z is lost, with or without a line end.
TEST(RoutixTextMode, DropsCrBeforeLfAndEndsAtCtrlZ) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\r\nb\r\n", "a\nb\n"}, {"a\rb", "a\rb"},        {"a\r\r\n", "a\r\n"},
      {"x\x1ay\r\n", "x"},      {"\r", "\r"},            {"", ""},
  };
  for (const auto &[in, want] : cases) EXPECT_EQ(routix::textMode(in), want) << in;
}

}  // namespace
