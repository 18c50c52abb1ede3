// routix output: one golden file per route type from the shared fixture, the short address
// text, line continuation, and the destination's marker lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "nodelist/routix/tests/fixture.h"
#include "nodelist/routix/writer.h"

using namespace routix;
using rtxtest::Session;

namespace {

// Checks the text the writers produce. The golden tests run the shared fixture once per route type
// name and compare head, generated part and tail, joined, with a stored file. The short address
// test sets up a Routix by hand and calls writeShortAddr directly; the others give generate or
// load a small configuration. A destination is read from the shared file map during load, so these
// tests put their own dest.cfg there first.
class RoutixGolden : public ::testing::TestWithParam<const char *> {};

TEST_P(RoutixGolden, MatchesTheFile) {
  // Together with the time 0 given to generate, a fixed zone keeps local time from changing the
  // output between machines.
  setenv("TZ", "UTC", 1);
  tzset();
  rtxtest::loadFixtureFiles();
  Session s;
  ASSERT_EQ(s.generate(rtxtest::fixtureConfig(GetParam()), 0), 0) << s.messages();
  std::string name = std::string("golden/") + GetParam() + ".out";
  std::string got = s.r.destHead + s.r.out + s.r.destTail;
  // With this variable set, the file is rewritten from the current output before it is compared,
  // so such a run accepts whatever was generated.
  if (std::getenv("ROUTIX_UPDATE_GOLDEN")) {
    std::ofstream(std::string(FTN_SOURCE_DIR) + "/nodelist/routix/tests/" + name, std::ios::binary) << got;
  }
  EXPECT_EQ(got, rtxtest::readSource(name));
}

// Each name serves three times: as the RouteType value, as the golden file's name and as the
// test's suffix, for which gtest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(RouteTypes, RoutixGolden,
                         ::testing::Values("squish", "itrack", "tmail", "tmailn", "bpack", "imbink", "xmail",
                                           "ifmail", "bip", "unimail", "qecho", "fidogate", "ftrack", "ferron"),
                         [](const auto &info) { return std::string(info.param); });

TEST(RoutixGolden, FixtureMessages) {
  rtxtest::loadFixtureFiles();
  Session s;
  ASSERT_EQ(s.generate(rtxtest::fixtureConfig("squish"), 0), 0);
  std::string m = s.messages();
  EXPECT_NE(m.find("\n2:5020/40 is routed via us"), std::string::npos) << m;
  EXPECT_EQ(m.find("RouteLoop"), std::string::npos) << m;
}

struct ShortCase {
  const char *style;  // letters F full, S keep slash, M mask, P point suffix, R reset to main
  Addr prev, a;
  int level;
  const char *want;
};

// The level matches the number of wildcard parts: 0 for a node, 1 for 5020/All, 2 for All/All, 3
// for World. After 2:5020/1, node 2:5020/3 shrinks to " 3" and 2:5021/3 to " 5021/3", but a whole
// net names its net even when that is unchanged.
TEST(RoutixShortAddress, LeavesOutWhatThePreviousAddressSays) {
  const ShortCase cases[] = {
      {"", {2, 5020, 1}, {2, 5020, 3}, 0, " 3"},
      {"", {1, 5020, 1}, {2, 5020, 3}, 0, " 2:5020/3"},  // a new zone always brings its net
      {"", {2, 5020, 1}, {2, 5021, 3}, 0, " 5021/3"},
      {"", {2, 5020, 1}, {2, 5020, -1}, 1, " 5020/All"},
      {"M", {2, 5020, 1}, {2, 5020, -1}, 1, " 5020/*"},
      {"", {2, 5020, 1}, {2, -1, -1}, 2, " All/All"},
      {"", {2, 5020, 1}, {-1, -1, -1}, 3, " World"},
      {"M", {2, 5020, 1}, {-1, -1, -1}, 3, " *:*/*"},
      {"S", {2, 5020, 1}, {2, 5020, 3}, 0, " /3"},
      {"F", {2, 5020, 1}, {2, 5020, 3}, 0, " 2:5020/3"},
      {"P", {2, 5020, 1}, {2, 5020, 3}, 0, " 3.*"},
      {"", {2, 5020, 1}, {2, 5020, 3}, 1, ""},  // only at its own level
  };
  for (const ShortCase &c : cases) {
    Routix r;
    r.own.push_back({2, 5020, 10});
    std::string st = c.style;
    r.fullAddrs = st.find('F') != std::string::npos;
    r.keepSlash = st.find('S') != std::string::npos;
    r.maskStyle = st.find('M') != std::string::npos;
    r.pointSuffix = st.find('P') != std::string::npos;
    r.prev = c.prev;
    r.level = c.level;
    std::string text;
    writeShortAddr(r, c.a, text);
    EXPECT_EQ(text, c.want) << c.style << " " << addrText(c.a);
    // An address of another level writes nothing, and what then becomes of the previous address is
    // not checked.
    if (*c.want) {
      EXPECT_EQ(r.prev, c.a);
    }
  }
  Routix r;
  r.own.push_back({2, 5020, 10});
  r.resetMain = true;
  std::string text;
  writeShortAddr(r, {2, 5030, 3}, text);
  // With resetMain the previous address goes back to our main one after the write, instead of
  // staying at 2:5030/3.
  EXPECT_EQ(r.prev, (Addr{2, 5020, 10}));
}

TEST(RoutixStatements, LongLinesContinueWithTheSamePrefix) {
  // Without markers the first line is the begin line and the second the end line, so two empty
  // lines are enough for a destination.
  rtxtest::files()["dest.cfg"] = "\n\n";
  rtxtest::files()["r.txt"] = "2:5020/1 100 101 102 103 104 105 106 107 108 109 110 111 112 113 114 115 116 117\n";
  Session s;
  ASSERT_EQ(s.generate("Address 2:5020/10\nRouteType squish\nMinimize no\nWriteTo dest.cfg\nLink 2:5020/1 c\n"
                       "RouteFile r.txt\n"),
            0);
  // The prefix is 33 characters long and each target adds 4: seven targets make 61, the eighth 65,
  // which passes 64 and ends the line. The 18 targets thus split into 8, 8 and 2.
  const std::string prefix = "Route Crash             2:5020/1 ";
  std::vector<std::string> lines;
  size_t pos = 0;
  while ((pos = s.r.out.find(prefix, pos)) != std::string::npos) {
    size_t end = s.r.out.find('\n', pos);
    lines.push_back(s.r.out.substr(pos, end - pos));
    // Going on from the line end lets the next search find the following statement and not the
    // same one again.
    pos = end;
  }
  ASSERT_EQ(lines.size(), 3u) << s.r.out;
  EXPECT_EQ(lines[0], prefix + " 100 101 102 103 104 105 106 107");  // 64 reached with 107
  EXPECT_EQ(lines[1], prefix + " 108 109 110 111 112 113 114 115");
  EXPECT_EQ(lines[2], prefix + " 116 117");
}

// destHead runs up to and including the begin line, and destTail starts after the end line. The
// end line and the old text between them are in neither: of three lines without markers, "second"
// is dropped.
TEST(RoutixDestination, MarkerLines) {
  struct Case {
    const char *markers, *dest, *head, *tail;
  };
  const Case cases[] = {
      // No markers: the first line is the begin line, the second the end line.
      {"", "first\nsecond\nthird\n", "first\n", "third\n"},
      // An end marker before the begin marker stays; the search for it starts after the begin.
      {"RouteBegin \"<<\"\nRouteEnd \">>\"\n", ">> early\nkeep\n<< begin\nold\n>> end\nrest", ">> early\nkeep\n<< begin\n",
       "rest"},
      // DOS line ends are read as text; markers compare case-sensitively.
      {"RouteBegin \"<<\"\nRouteEnd \">>\"\n", "a\r\n<<\r\nold\r\n>X\r\n>>\r\nz\r\n\x1a", "a\n<<\n", "z\n"},
  };
  for (const Case &c : cases) {
    rtxtest::files()["dest.cfg"] = c.dest;
    Session s;
    // The markers stand after WriteTo here and before it in the next test; both orders work.
    ASSERT_EQ(s.load(std::string("Address 2:5020/10\nRouteType squish\nMinimize no\nWriteTo dest.cfg\n") + c.markers),
              0)
        << s.messages();
    EXPECT_EQ(s.r.destHead, c.head) << c.dest;
    EXPECT_EQ(s.r.destTail, c.tail) << c.dest;
  }
}

TEST(RoutixDestination, MissingMarkersAreErrors) {
  struct Case {
    const char *dest, *message;
  };
  const Case cases[] = {
      {"nothing here\n", "\nMissing \"RouteBegin\" in dest file.\n"},
      {"<< begin\nno end\n", "\nMissing \"RouteEnd\" in dest file.\n"},
  };
  for (const Case &c : cases) {
    rtxtest::files()["dest.cfg"] = c.dest;
    Session s;
    EXPECT_EQ(s.load("Address 2:5020/10\nRouteType squish\nMinimize no\nRouteBegin \"<<\"\nRouteEnd \">>\"\n"
                     "WriteTo dest.cfg\n"),
              1);
    EXPECT_NE(s.messages().find(c.message), std::string::npos) << s.messages();
    // A destination that lacks a marker does not count as one, so callers that check haveDest
    // write nothing.
    EXPECT_FALSE(s.r.haveDest);
  }
  Session s;
  // No test may put none.cfg into the shared map, or this open would succeed.
  EXPECT_EQ(s.load("Address 2:5020/10\nRouteType squish\nWriteTo none.cfg\n"), 1);
  EXPECT_NE(s.messages().find("\nUnable to open dest file.\n"), std::string::npos);
}

}  // namespace

namespace {

TEST(RoutixFormats, FtrackWholeNetOfOurOwnNamesTheDestination) {
  rtxtest::files()["dest.cfg"] = "\n\n";
  rtxtest::files()["r.txt"] = "2:5020/All 2:5021/All\n2:5030/All 2:5031/All\n";
  Session s;
  ASSERT_EQ(s.generate("Address 2:5020/10\nRouteType ftrack\nMinimize no\nWriteTo dest.cfg\nLink 2:5020/All c\n"
                       "Link 2:5030/All h\nRouteFile r.txt\n"),
            0);
  EXPECT_NE(s.r.out.find("\\ *** Nets\nMask: * * *  2:5021/*.* * *\nAction: Route Crash  %.0\n\\\n"
                         "Mask: * * *  2:5031/*.* * *\nAction: Route Hold   2:5030/*\n\\\n"),
            std::string::npos)
      << s.r.out;
}

}  // namespace
