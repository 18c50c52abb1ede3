// lstpatch against an independent nodediff applier (the Debian ifcico package's nlpatch) on
// generated lists: both must accept the same diffs with the same bytes, and refuse the same
// broken ones. The peer writes no closing ^Z and refuses a diff that ends in one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "nodelist/tests/lstfixture.h"

namespace {

// Runs two patch programs on the same old list and diff, each in a scratch directory of its own,
// and compares their exit statuses and the lists they write. runBoth does the setup and both runs,
// and the tests judge the PeerRun it returns: one on intact diffs, the other on diffs damaged in
// one place. The fixture skips them where the peer cannot be executed.
const char kPeer[] = "/usr/lib/ifmail/nlpatch";

struct PeerRun {
  int ours, peer;
  std::string ourList, peerList;
};

PeerRun runBoth(const std::string &list, const std::string &diff) {
  TempDir ours, peer;
  spit(ours.path("NODELIST.253"), list);
  spit(ours.path("NODEDIFF.260"), diff);
  spit(peer.path("NODELIST.253"), list);
  std::string peerDiff = diff;
  // Only a ^Z in the very last place goes, so the two diffs differ by at most that byte.
  if (!peerDiff.empty() && peerDiff.back() == '\x1a') peerDiff.pop_back();
  spit(peer.path("NODEDIFF.260"), peerDiff);
  spit(peer.path("peer.cfg"), "logfile " + (peer.path("log")) + "\ndebugfile " +
                                           (peer.path("debug")) + "\naddress 2:5020/999\noutbound " +
                                           (peer.path("out")) + "\n");
  PeerRun r;
  r.ours = lstfix::run(ours.path(), {lstfix::bin("lstpatch"), "NODELIST.253", "NODEDIFF.260"})
               .status;
  r.peer = lstfix::run(peer.path(), {kPeer, "-I", peer.path("peer.cfg"), "NODELIST.253",
                                     "NODEDIFF.260"})
               .status;
  // A list that was never written reads as empty, which is how a refusal shows. Both must be read
  // before the return removes the directories.
  r.ourList = slurp(ours.path("NODELIST.260"));
  r.peerList = slurp(peer.path("NODELIST.260"));
  return r;
}

class LstPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kPeer, X_OK) != 0) GTEST_SKIP() << "the peer " << kPeer << " is not installed";
  }
};

TEST_F(LstPeer, SameBytesOnGeneratedDiffs) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    // Seed 1 asks for a body of 15000 and seed 6 for one of 40000, with diff seeds 101 to 106.
    lstfix::DiffPair pair =
        lstfix::makeDiff(253, 260, lstfix::makeBody(10000 + seed * 5000, seed), seed + 100);
    PeerRun r = runBoth(pair.oldList, pair.diff);
    ASSERT_EQ(r.ours, 0) << seed;
    ASSERT_EQ(r.peer, 0) << seed;
    // Must stop the test here, since back() and size() - 1 below need at least one byte.
    ASSERT_FALSE(r.ourList.empty());
    EXPECT_EQ(r.ourList.back(), '\x1a');
    EXPECT_TRUE(r.ourList.substr(0, r.ourList.size() - 1) == r.peerList) << seed;
    EXPECT_EQ(r.ourList, pair.newList) << seed;
  }
}

TEST_F(LstPeer, BothRefuseBrokenDiffs) {
  lstfix::DiffPair pair = lstfix::makeDiff(253, 260, lstfix::makeBody(5000, 21), 22);
  std::string wrongCrc = pair.diff;
  size_t colon = wrongCrc.find(" : ", wrongCrc.find("Day number 260"));
  // Swaps one character for a digit that surely differs, so the line keeps its length and form.
  wrongCrc[colon + 3] = wrongCrc[colon + 3] == '9' ? '8' : '9';
  std::string pastEnd = pair.diff;
  // Goes in before the last byte, so that a closing ^Z stays last and runBoth can still strip it.
  pastEnd.insert(pastEnd.size() - 1, "C5\r\n");
  std::string lowerCase = pair.diff;
  size_t c = lowerCase.find("\r\nC");
  lowerCase[c + 2] = 'c';
  std::string otherList = ";A Another list\r\n" + pair.diff.substr(pair.diff.find("\r\n") + 2);
  struct Case {
    const char *name;
    std::string diff;
  };
  const Case cases[] = {
      {"wrong CRC", wrongCrc},
      {"copy past the end", pastEnd},
      {"lower-case command", lowerCase},
      {"first line differs", otherList},
  };
  for (const auto &k : cases) {
    PeerRun r = runBoth(pair.oldList, k.diff);
    // Ours must end with exactly 8; for the peer any nonzero status counts as a refusal.
    EXPECT_EQ(r.ours, 8) << k.name;
    EXPECT_NE(r.peer, 0) << k.name;
    EXPECT_EQ(r.ourList, "") << k.name;  // no new list left behind
  }
}

}  // namespace
