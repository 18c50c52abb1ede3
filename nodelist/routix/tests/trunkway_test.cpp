// routix Trunkway: the hub scan on small nodelists, its definition errors, the greatest match
// of a name pattern, and a nodelist of realistic size.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "nodelist/routix/tests/fixture.h"
#include "testsupport/scratch.h"

using namespace routix;
using rtxtest::Session;

namespace {

const char kBase[] = "Address 2:5020/10\nRouteType squish\nMinimize yes\n";

// Both zones hold a net 5030, which is what tells the modes apart. In zone 2, node 5 stands before
// the first hub and so belongs to the host, the comment line must not end the net, and Host 5031
// must.
const char kList[] =
    ";A nodelist\n"
    "Zone,1,North,Town,ZC,-Unpublished-,300\n"
    "Host,5030,Wrong_Zone,Town,NC,-Unpublished-,300\n"
    ",7,Other_Zone_Node,Town,Sysop,-Unpublished-,300\n"
    "Zone,2,Europe,Town,ZC,-Unpublished-,300\n"
    "Region,50,Region,Town,RC,-Unpublished-,300\n"
    "Host,5030,Our_Net,Town,NC,-Unpublished-,300\n"
    ",5,Before_Hubs,Town,Sysop,-Unpublished-,300\n"
    "Hub,100,Hub_One,Town,Sysop,-Unpublished-,300\n"
    ",101,Node,Town,Sysop,-Unpublished-,300\n"
    "Pvt,102,Node,Town,Sysop,-Unpublished-,300\n"
    ";S a comment inside the net\n"
    "Hub,200,Hub_Two,Town,Sysop,-Unpublished-,300\n"
    "Hold,201,Node,Town,Sysop,-Unpublished-,300\n"
    "Down,202,Node,Town,Sysop,-Unpublished-,300\n"
    "Host,5031,Other_Net,Town,NC,-Unpublished-,300\n"
    ",1,Not_Ours,Town,Sysop,-Unpublished-,300\n";

int via(const Routix &r, Addr a) {
  int i = findRoute(r, a);
  return i < 0 ? -100 : r.routes[i].via;
}

TEST(RoutixTrunkway, NodesGoThroughTheirHub) {
  struct Case {
    const char *line;
    bool otherZoneSeen;  // N mode takes every host of the number, whatever its zone
  };
  // The lower case z also checks that the mode letter is folded to upper case.
  const Case cases[] = {{"Trunkway list.txt N 2 5030", true}, {"Trunkway list.txt z 2 5030", false}};
  for (const Case &c : cases) {
    Session s;
    rtxtest::files()["list.txt"] = kList;
    ASSERT_EQ(s.load(std::string(kBase) + c.line + "\n"), 0) << s.messages();
    const Routix &r = s.r;
    int host = findRoute(r, {2, 5030, 0}), hub1 = findRoute(r, {2, 5030, 100}), hub2 = findRoute(r, {2, 5030, 200});
    ASSERT_GE(host, 0);
    ASSERT_GE(hub1, 0);
    ASSERT_GE(hub2, 0);
    EXPECT_EQ(r.routes[hub1].via, VIA_NONE);  // a hub is registered, not routed via the host
    EXPECT_EQ(r.routes[hub1].flag, 1);
    // No hub has been seen when node 5 is read, so the host is still the current via.
    EXPECT_EQ(via(r, {2, 5030, 5}), host);
    EXPECT_EQ(via(r, {2, 5030, 101}), hub1);
    EXPECT_EQ(via(r, {2, 5030, 102}), hub1);
    EXPECT_EQ(via(r, {2, 5030, 201}), hub2);
    EXPECT_EQ(via(r, {2, 5030, 202}), hub2);
    EXPECT_EQ(findRoute(r, {2, 5031, 1}), -1);
    // Node 1 is listed under net 5031; finding it as 2:5030/1 would mean the scan ran on past the
    // end of the net.
    EXPECT_EQ(findRoute(r, {2, 5030, 1}), -1);
    // The scan stores nodes under the zone of the definition, not that of the list. In N mode the
    // zone 1 node 7 therefore turns up as 2:5030/7.
    EXPECT_EQ(findRoute(r, {2, 5030, 7}) >= 0, c.otherZoneSeen) << c.line;
    EXPECT_NE(s.messages().find("\nScanning nodelist list.txt for 2:5030 trunkway..."), std::string::npos);
  }
}

TEST(RoutixTrunkway, BadDefinitionsAndMissingFiles) {
  struct Case {
    const char *line, *message;
  };
  // The file is opened before the mode and numbers are checked, so the four bad definitions name a
  // list that exists; otherwise they would end in the file error. "NN" fails because a mode must
  // be a single letter, and "none.*" fails in the pattern search before any read.
  const Case cases[] = {
      {"Trunkway list.txt X 2 5030", "test.cfg 4: Bad \"TrunkWay\" definition.\n"},
      {"Trunkway list.txt NN 2 5030", "test.cfg 4: Bad \"TrunkWay\" definition.\n"},
      {"Trunkway list.txt N 2", "test.cfg 4: Bad \"TrunkWay\" definition.\n"},
      {"Trunkway list.txt N two 5030", "test.cfg 4: Bad \"TrunkWay\" definition.\n"},
      {"Trunkway none.txt N 2 5030", "test.cfg 4: Unable to open file.\n"},
      {"Trunkway none.* N 2 5030", "test.cfg 4: Unable to open file.\n"},
  };
  for (const Case &c : cases) {
    Session s;
    rtxtest::files()["list.txt"] = kList;
    EXPECT_EQ(s.load(std::string(kBase) + c.line + "\n"), 1) << c.line;
    EXPECT_NE(s.messages().find(c.message), std::string::npos) << c.line << "\n" << s.messages();
  }
}

TEST(RoutixTrunkway, PatternTakesTheGreatestName) {
  TempDir scratch("routix-glob-");
  const std::string &dir = scratch.path();
  // Names are compared byte by byte, not as numbers or by age: .253 beats .1 because '2' is above
  // '1', and .1 beats .099 because '1' is above '0'.
  for (const char *n : {"nodelist.099", "nodelist.253", "nodelist.1", "other.999"}) std::ofstream(dir + "/" + n) << "x";
  // By name alone this would win over nodelist.253, so it shows that the type of an entry is
  // checked.
  ASSERT_EQ(mkdir((dir + "/nodelist.999").c_str(), 0755), 0);  // directories never count
  std::string found;
  EXPECT_TRUE(hostIo.expandPattern(dir + "/nodelist.*", found));
  EXPECT_EQ(found, dir + "/nodelist.253");
  EXPECT_TRUE(hostIo.expandPattern(dir + "/NODELIST.0??", found));  // DOS names fold case
  EXPECT_EQ(found, dir + "/nodelist.099");
  EXPECT_FALSE(hostIo.expandPattern(dir + "/nodediff.*", found));
  ASSERT_FALSE(scratch.remove());
}

// A zone of 400 nets with 3 hubs of 30 nodes each: about 37,000 lines, 3 MB with long lines.
std::string bigNodelist() {
  std::string s = ";A generated nodelist\n";
  const std::string tail = ",Some_Place_Name,Sysop_Name_Here,7-000-0000000,33600,CM,XA,IBN,IFC,INA:host.example.org,U,PING";
  for (int zone = 1; zone <= 2; ++zone) {
    s.append("Zone,").append(std::to_string(zone)).append(tail).append("\n");
    // Each net takes 99 lines: the host, 5 nodes ahead of any hub, and 3 hubs with 30 nodes each.
    // Both zones use the same net numbers.
    for (int net = 100; net < 300; ++net) {
      s.append("Host,").append(std::to_string(net)).append(tail).append("\n");
      for (int n = 1; n <= 5; ++n) s.append(",").append(std::to_string(n)).append(tail).append("\n");
      for (int hub = 100; hub <= 300; hub += 100) {
        s.append("Hub,").append(std::to_string(hub)).append(tail).append("\n");
        // Every seventh node carries the Pvt keyword, so the number is read from both offsets, 1
        // and 4.
        for (int n = 1; n <= 30; ++n) s.append((n % 7 ? "," : "Pvt,")).append(std::to_string(hub + n)).append(tail).append("\n");
      }
    }
  }
  // The closing ^Z of a DOS file; reading in text mode cuts the list there.
  s += "\x1a";
  return s;
}

TEST(RoutixTrunkway, RealisticNodelist) {
  const std::string list = bigNodelist();
  ASSERT_GT(list.size(), 3000000u);
  Session s;
  rtxtest::files()["big.lst"] = list;
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(s.load(std::string(kBase) + "Trunkway big.lst Z 2 250\n"), 0) << s.messages();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // The time covers the whole load: reading, text conversion and scan.
  EXPECT_LT(ms, 3000);
  const Routix &r = s.r;
  // The host, the 5 nodes before the hubs, the 3 hubs and 3 x 30 nodes behind them: 99 entries for
  // the one net asked for.
  EXPECT_EQ(r.routes.size(), 1u + 5 + 3 + 90);
  for (int hub = 100; hub <= 300; hub += 100) {
    // The cast is needed because braces do not allow an int variable to narrow to int16_t
    // silently.
    int h = findRoute(r, {2, 250, static_cast<int16_t>(hub)});
    ASSERT_GE(h, 0);
    for (int n = 1; n <= 30; ++n) EXPECT_EQ(via(r, {2, 250, static_cast<int16_t>(hub + n)}), h) << hub + n;
  }
  EXPECT_EQ(findRoute(r, {1, 250, 101}), -1);
}

}  // namespace
