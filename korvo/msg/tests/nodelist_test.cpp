// V7 nodelist lookups over generated index and data files: decoding, every key of a
// multi-level tree, points, names, damaged files, and the blocks one lookup reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "korvo/config/loadcfg.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/header.h"
#include "korvo/msg/nodelist.h"
#include "korvo/msg/tests/v7fixture.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/config/tests/cfgfixture.h"
#include "korvo/core/xalloc.h"

namespace {

// The domain stays null, so these addresses own nothing and can be copied freely.
AddrRec ftn(int zone, int net, int node, int point = 0) {
  return AddrRec{zone, net, node, point, nullptr, ADDR_FTN};
}

class NodelistLookup : public ::testing::Test {
 protected:
  // Besides the nodelist settings, the tests need one area: its address, 2:5020/1001 in fidonet,
  // is what a name lookup falls back to when the name is not listed.
  void SetUp() override {
    fresh_configuration();
    // The first name is a base to which .ndx and .dat are added; the sysop index is named in full.
    // install() writes files to match.
    parse_config_text(dir, "NodePath " + dir.path() + "\nNodelist World nodex sysop.ndx\n");
    area_table = static_cast<AreaRec *>(checked_calloc(1, sizeof(AreaRec)));
    area_table[0].address = AddrRec{2, 5020, 1001, 0, checked_strdup("fidonet"), ADDR_FTN};
    reader_switches->word[SW_AREA_COUNT] = 1;
  }
  void TearDown() override { free_configuration(); }

  void install(const V7Nodelist &list) {
    dir.write("nodex.ndx", list.ndx);
    dir.write("nodex.dat", list.dat);
    dir.write("sysop.ndx", list.sysop);
  }
  // A null result becomes a text of its own, so that hits and misses can be compared as strings
  // and a failure prints what came back.
  std::string sysop_of(const AddrRec &a) {
    char out[V7_NAME_SIZE];
    const char *got = v7_sysop_of_addr(&a, out);
    return got ? got : "(not found)";
  }

  TempDir dir;
};

// A small net of nodes and points, sorted on writing.
std::vector<V7Node> sample_net() {
  std::vector<V7Node> nodes;
  const char *first[] = {"JOHN", "MARY", "IVAN", "OLGA", "PETER", "ANNA", "BORIS", "ELENA"};
  const char *last[] = {"SMITH", "JONES", "PETROV", "IVANOVA", "O'BRIEN", "JEAN-PAUL", "KUZNETSOV", "ORLOVA"};
  // Node numbers are ten times the loop counter, which leaves gaps for lookups that must miss.
  // Node 1 of net 5020 becomes 2:5020/10 with the system "STATION 5020-1"; its last name is entry
  // (1 + 5020) % 8 = 5, giving "JOHN JEAN-PAUL5020".
  for (int16_t net : {450, 5020, 5030})
    for (int16_t node = 1; node <= 8; ++node)
      nodes.push_back(node_at(2, net, static_cast<int16_t>(node * 10),
                              std::string(first[node - 1]) + " " + last[(node + net) % 8] + std::to_string(net),
                              "STATION " + std::to_string(net) + "-" + std::to_string(node)));
  // Point 7 of 2:5020/10, a node that is listed too, so the two keys differ in the point alone.
  nodes.push_back(point_at(2, 5020, 10, 7, "POINT USER"));
  nodes.push_back(node_at(1, 1, 1, "ZONE COORDINATOR", "ZC ONE", "USA"));
  // Keep this entry last and highest: the damage test takes back() both as the key in the last
  // leaf and as the final record of the data file.
  nodes.push_back(node_at(3, 0, 0, "LAST NODE", "LAST SYSTEM", "SYDNEY"));
  return nodes;
}

TEST_F(NodelistLookup, EveryKeyOfAMultiLevelTreeIsFoundAndOthersAreNot) {
  const std::vector<V7Node> nodes = sample_net();
  const V7Nodelist list = v7_nodelist(nodes, 64);  // three entries a leaf: several levels
  // Guards the test itself: with a shallow tree the lookups below would no longer pass through
  // several levels of inner blocks.
  ASSERT_GE(list.address_index.depth, 3);
  install(list);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const V7Node &n = nodes[i];
    // In a stored point record the hub field carries the point number, so it becomes the fourth
    // part of the address; for a node the point is 0.
    const bool point = n.flags & V7_POINT_FLAG;
    char want[V7_NAME_SIZE];
    std::snprintf(want, sizeof want, "%s", n.sysop.c_str());
    // Title case as the record gives it.
    V7Record record;
    // The expected name is read straight from the data file at the entry's offset. The comparison
    // therefore checks that the index leads to the right record, while the decoding has a test of
    // its own.
    ASSERT_EQ(read_v7_record(&record, (dir.path() + "/nodex.dat").c_str(), list.offsets[i]), 0);
    EXPECT_EQ(sysop_of(ftn(n.zone, n.net, n.node, point ? n.hub : 0)), record.sysop_name) << n.sysop;
  }
  // The misses lie around listed keys: node 11 between 10 and 20, point 8 after point 7, net 449
  // before 450, node 81 after 80. Zone 0 sorts below the whole tree and zone 32767 above it, so
  // the search also runs off both ends.
  for (const AddrRec &missing : {ftn(2, 5020, 11), ftn(2, 5020, 10, 8), ftn(0, 0, 0), ftn(32767, 1, 1), ftn(2, 449, 10),
                                 ftn(2, 5030, 81)})
    EXPECT_EQ(sysop_of(missing), "(not found)") << missing.net << "/" << missing.node << "." << missing.point;
}

TEST_F(NodelistLookup, RecordsDecodeInTitleCaseWithThePointSwapAndNoPassword) {
  std::vector<V7Node> nodes = {node_at(2, 5020, 1001, "JEAN-PAUL O'BRIEN", "MOSCOW 2ND BBS", "ST PETERSBURG"),
                               point_at(2, 5020, 1001, 7, "POINT USER")};
  // On a node record this field is the hub and must come out as hub_node with point 0. The second
  // record, a point, has 7 in the same field and must decode differently.
  nodes[0].hub = 100;
  nodes[0].cost = 30;
  nodes[0].fee = 5;
  nodes[0].modem = 3;
  nodes[0].baud = 96;
  const V7Nodelist list = v7_nodelist(nodes, 512);
  install(list);
  const std::string dat = dir.path() + "/nodex.dat";

  V7Record r;
  ASSERT_EQ(read_v7_record(&r, dat.c_str(), list.offsets[0]), 0);
  EXPECT_STREQ(r.sysop_name, "Jean-Paul O'Brien");
  EXPECT_STREQ(r.system_name, "Moscow 2Nd Bbs");  // a word ends at any non-letter
  EXPECT_STREQ(r.location, "St Petersburg");
  EXPECT_STREQ(r.phone, "7-095-555-0100");
  EXPECT_EQ(r.zone, 2);
  EXPECT_EQ(r.net, 5020);
  EXPECT_EQ(r.node, 1001);
  EXPECT_EQ(r.hub_node, 100);
  EXPECT_EQ(r.point, 0);
  EXPECT_EQ(r.call_cost, 30);
  EXPECT_EQ(r.message_fee, 5);
  EXPECT_EQ(r.modem_type, 3);
  EXPECT_EQ(r.baud_rate, 96);
  // The session password is in the file but nowhere in the decoded record.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&r), sizeof r).find("SECRET"), std::string::npos);

  // For a point the stored hub value 7 moves to point, and hub_node receives the boss's node
  // number, 1001.
  ASSERT_EQ(read_v7_record(&r, dat.c_str(), list.offsets[1]), 0);
  EXPECT_EQ(r.node, 1001);
  EXPECT_EQ(r.hub_node, 1001);
  EXPECT_EQ(r.point, 7);

  // The last record of the file reads like any other; a record that would end past it does not.
  EXPECT_EQ(read_v7_record(&r, dat.c_str(), static_cast<long>(list.dat.size()) - 10), 1);
  // At this offset no byte is left. The call above left ten, fewer than the 22 that come before
  // the packed names when phone and password are empty.
  EXPECT_EQ(read_v7_record(&r, dat.c_str(), static_cast<long>(list.dat.size())), 1);
}

// Packed names that a compiler would not write still decode within their own bytes.
TEST_F(NodelistLookup, PackedNamesAtTheirLimits) {
  // The change is made to the finished record, after packing, so a case can hold lengths and words
  // that disagree with each other. The three names are packed as one run of text and cut apart
  // again by their stored lengths.
  struct Case {
    const char *what;
    std::string system;                     // stored, then packed with "CD" and "EF"
    std::function<void(std::string &)> change;  // of the stored record
    std::string want_system, want_sysop, want_location;
  };
  // The packed bytes start at 22; the lengths of the names and the packing at 17 to 20.
  const std::vector<Case> cases = {
      {"as written", "AB", [](std::string &) {}, "Ab", "Cd", "Ef"},
      {"packed length 0 unpacks nothing", "AB", [](std::string &r) { r[20] = 0; }, "", "", ""},
      // The second word keeps only its low byte: 0x7D, " NO".
      {"odd packed length", "AB", [](std::string &r) { r[20] = 3; }, "Ab", "C ", "No"},
      {"lengths past the unpacked text", "AB", [](std::string &r) { r[19] = 90; }, "Ab", "Cd", "Ef"},
      // 63999 is index 39 three times, one past the alphabet's end.
      {"a word past the alphabet",
       "AB",
       [](std::string &r) {
         // The word is stored low byte first, so FF F9 is 0xF9FF, or 63999. It decodes to three
         // blanks, and the text "   DEF" is cut into "  ", " D" and "EF".
         r[22] = static_cast<char>(0xFF);
         r[23] = static_cast<char>(0xF9);
       },
       "  ", " D", "Ef"},
      {"a name over 100 characters", std::string(150, 'A'), [](std::string &) {},
       "A" + std::string(99, 'a'), "Cd", "Ef"},
  };
  for (const Case &c : cases) {
    V7Node n = node_at(2, 1, 1, "CD", c.system, "EF");
    // Phone and password stand before the packed names, so both must be empty for the packed bytes
    // to start at 22, where the changes write.
    n.phone.clear();
    n.password.clear();
    std::string rec = v7_data_record(n);
    c.change(rec);
    // The indexes can be empty because the record is read by its offset, 0, without a search.
    install({"", rec, "", {}, {}});
    V7Record r;
    ASSERT_EQ(read_v7_record(&r, (dir.path() + "/nodex.dat").c_str(), 0), 0) << c.what;
    EXPECT_EQ(r.system_name, c.want_system) << c.what;
    EXPECT_EQ(r.sysop_name, c.want_sysop) << c.what;
    EXPECT_EQ(r.location, c.want_location) << c.what;
  }
}

TEST_F(NodelistLookup, SystemInfoShowsTheBossForAPoint) {
  install(v7_nodelist(sample_net(), 64));
  char out[V7_INFO_SIZE];
  // Point 3 has no key, so the search must be repeated for point 0, which finds 2:5020/10 and its
  // system name. The suffix tells the user that the name is the boss's.
  AddrRec point = ftn(2, 5020, 10, 3);  // not listed itself: its boss is
  ASSERT_NE(v7_system_info(&point, out), nullptr);
  EXPECT_STREQ(out, "Station 5020-1 (point)");
  // The fallback to the boss must not show in the caller's address, which still names point 3.
  EXPECT_EQ(point.point, 3);
  AddrRec node = ftn(2, 5020, 10);
  ASSERT_NE(v7_system_info(&node, out), nullptr);
  EXPECT_STREQ(out, "Station 5020-1");
  // Here the boss is not listed either, so the second search fails as well and the result is null.
  AddrRec missing = ftn(2, 5020, 12, 3);
  EXPECT_EQ(v7_system_info(&missing, out), nullptr);
}

TEST_F(NodelistLookup, SixByteKeysHoldNodesOnly) {
  // The last argument, false, asks for keys without a point part. Both offsets start at 0, and the
  // second is set once the length of the first record is known.
  std::vector<V7Key> keys = {{v7_addr_key(2, 5020, 10, 0, false), 0}, {v7_addr_key(2, 5020, 20, 0, false), 0}};
  std::string dat = v7_data_record(node_at(2, 5020, 10, "JOHN SMITH", "ONE"));
  // The second record begins where the first one ends, so its offset must be taken before the
  // record is appended.
  keys[1].value = static_cast<int32_t>(dat.size());
  dat += v7_data_record(node_at(2, 5020, 20, "MARY JONES", "TWO"));
  install({v7_index(keys, 512).bytes, dat, "", {}, {}});
  EXPECT_EQ(sysop_of(ftn(2, 5020, 20)), "Mary Jones");
  EXPECT_EQ(sysop_of(ftn(2, 5020, 20, 1)), "(not found)");  // a 6-byte key has point 0
  char out[V7_INFO_SIZE];
  // A search for the exact address misses, as above, but system info goes on to the boss and finds
  // node 20.
  AddrRec point = ftn(2, 5020, 20, 1);
  ASSERT_NE(v7_system_info(&point, out), nullptr);
  EXPECT_STREQ(out, "Two (point)");
}

TEST_F(NodelistLookup, NamesGiveTheirAddressOrTheAreaAddressUnset) {
  install(v7_nodelist(sample_net(), 64));
  struct Case {
    const char *name;
    AddrRec want;
  };
  // Lookups ignore case and blanks around the name. For a hit the flags must equal ADDR_FTN
  // exactly, which also shows that ADDR_UNSET is clear, and the domain stays null.
  const std::vector<Case> found = {
      {"Zone Coordinator", ftn(1, 1, 1)},
      {"point user", ftn(2, 5020, 10, 7)},
      {"  LAST NODE  ", ftn(3, 0, 0)},
  };
  for (const Case &c : found) {
    AddrRec a = v7_addr_of_name(c.name);
    EXPECT_EQ(a.flags, ADDR_FTN) << c.name;
    EXPECT_EQ(a.domain, nullptr) << c.name;
    EXPECT_EQ(std::vector<int32_t>({a.zone, a.net, a.node, a.point}),
              std::vector<int32_t>({c.want.zone, c.want.net, c.want.node, c.want.point}))
        << c.name;
  }
  // "Coordinator" is the last word of a listed name, with which that name's key begins; a match on
  // part of a key must not count as a hit. The empty name must miss too.
  for (const char *name : {"Nobody Here", "", "Coordinator"}) {
    AddrRec a = v7_addr_of_name(name);
    EXPECT_TRUE(a.flags & ADDR_UNSET) << name;
    EXPECT_EQ(std::vector<int32_t>({a.zone, a.net, a.node}), std::vector<int32_t>({2, 5020, 1001})) << name;
    ASSERT_NE(a.domain, nullptr) << name;
    EXPECT_STREQ(a.domain, "fidonet");
    // The fallback address carries its own copy of the domain. If it shared the area's string, the
    // free below would leave the area with a dangling pointer.
    EXPECT_NE(a.domain, area_table[0].address.domain);
    std::free(a.domain);
  }
}

TEST_F(NodelistLookup, ThreeWordNamesAreKeyedByTheirLastWord) {
  // The key begins with the last word, so a name of three words is found only if the lookup turns
  // it round in the same way as the index.
  install(v7_nodelist({node_at(2, 5020, 5, "ANNA MARIA SCHMIDT", "SCHMIDT BOX")}, 512));
  AddrRec a = v7_addr_of_name("Anna Maria Schmidt");
  EXPECT_EQ(a.flags, ADDR_FTN);
  EXPECT_EQ(a.node, 5);

  struct Case {
    const char *name, *want;
  };
  // The last word moves to the front with a comma and the remaining words keep their order. Blanks
  // around the name are dropped first, and a single word or an empty name gets no comma.
  for (const Case &c : std::vector<Case>{{"Anna Maria Schmidt", "Schmidt, Anna Maria"},
                                          {"John Smith", "Smith, John"},
                                          {"Sysop", "Sysop"},
                                          {" John Smith  ", "Smith, John"},
                                          {"", ""}}) {
    char out[64];
    last_comma_first(out, sizeof out, c.name);
    EXPECT_STREQ(out, c.want) << '"' << c.name << '"';
  }
  // Six bytes hold five characters and the terminator, so "Smith, John" is cut to "Smith" instead
  // of running past the buffer.
  char small[6];
  last_comma_first(small, sizeof small, "John Smith");
  EXPECT_STREQ(small, "Smith");
}

TEST_F(NodelistLookup, FileNamesMadeOnDosAreFoundWhateverTheirCase) {
  const V7Nodelist list = v7_nodelist(sample_net(), 512);
  // The settings name the files in lower case, so on a file system that tells case apart the
  // lookup has to search for the name in capitals.
  dir.write("NODEX.NDX", list.ndx);
  dir.write("NODEX.DAT", list.dat);
  dir.write("SYSOP.NDX", list.sysop);
  EXPECT_EQ(sysop_of(ftn(1, 1, 1)), "Zone Coordinator");
  EXPECT_EQ(v7_addr_of_name("Zone Coordinator").flags, ADDR_FTN);
}

TEST_F(NodelistLookup, WithoutNodelistSettingsNothingIsFound) {
  install(v7_nodelist(sample_net(), 512));
  std::free(reader_settings->word[SET_NODELIST]);
  // The pointer is cleared after the free so that neither the lookup nor the teardown meets the
  // old string.
  reader_settings->word[SET_NODELIST] = nullptr;
  EXPECT_EQ(sysop_of(ftn(1, 1, 1)), "(not found)");
  // With the path gone as well, the name lookup still has to return the area's address marked
  // unset, not fail.
  std::free(reader_settings->word[SET_NODE_PATH]);
  reader_settings->word[SET_NODE_PATH] = nullptr;
  AddrRec a = v7_addr_of_name("Zone Coordinator");
  EXPECT_TRUE(a.flags & ADDR_UNSET);
  std::free(a.domain);
}

// Each damage gives "not found" for the address looked up, never a crash or a read
// outside the files (the sanitizer build watches the reads).
TEST_F(NodelistLookup, DamagedFilesGiveNotFound) {
  const std::vector<V7Node> nodes = sample_net();
  const V7Nodelist good = v7_nodelist(nodes, 64);
  const uint16_t B = 64;
  // Blocks are numbered from the start of the file and block 0 is the control block, so a block's
  // number times its size gives its offset.
  const size_t root = static_cast<size_t>(good.address_index.root) * B;
  const size_t last_record = static_cast<size_t>(good.offsets.back());
  // Leaves come first in the file, then the inner blocks; the last leaf holds the last key.
  const size_t last_leaf = static_cast<size_t>(good.address_index.inner_blocks.front() - 1) * B;
  const V7Node &last = nodes.back();
  struct Case {
    const char *what;
    std::function<void(V7Nodelist &)> damage;
    bool record_damaged = false;  // the data file itself
  };
  // The cases write at fixed places. The control block holds the block size at 0 and the root
  // number at 2. A tree block has its first child at 0, its entry count at 12 and its entries from
  // 16. An inner entry takes 12 bytes: key offset, key length, data offset at 4 and child at 8. A
  // leaf entry takes 8, without the child. A count of 5 in the root would need 16 + 5 * 12 = 76
  // bytes of a 64-byte block.
  const std::vector<Case> cases = {
      {"empty index", [](V7Nodelist &l) { l.ndx.clear(); }},
      {"index cut inside its head", [](V7Nodelist &l) { l.ndx.resize(20); }},
      {"index cut inside the root", [&](V7Nodelist &l) { l.ndx.resize(root + 10); }},
      {"negative entry count in the last leaf", [&](V7Nodelist &l) { put_le16(l.ndx, last_leaf + 12, 0xFFFF); }},
      {"last leaf cut off", [&](V7Nodelist &l) { l.ndx.resize(last_leaf + B / 2); }},
      {"block size 0", [](V7Nodelist &l) { put_le16(l.ndx, 0, 0); }},
      {"block size smaller than a block head", [](V7Nodelist &l) { put_le16(l.ndx, 0, 12); }},
      {"block size larger than the file", [](V7Nodelist &l) { put_le16(l.ndx, 0, 65535); }},
      {"root past the end", [](V7Nodelist &l) { put_le32(l.ndx, 2, 100000); }},
      {"root negative", [](V7Nodelist &l) { put_le32(l.ndx, 2, 0xFFFFFFF0u); }},
      {"root at the control block", [](V7Nodelist &l) { put_le32(l.ndx, 2, 0); }},
      {"negative entry count", [&](V7Nodelist &l) { put_le16(l.ndx, root + 12, 0x8000); }},
      {"entry count past the block", [&](V7Nodelist &l) { put_le16(l.ndx, root + 12, 5); }},
      {"key offsets past the block",
       [&](V7Nodelist &l) {
         // Offset 60 leaves four bytes of the block, too few for a key.
         for (size_t e = 0; e < 2; ++e) put_le16(l.ndx, root + 16 + 12 * e, 60);
       }},
      {"key lengths past the block",
       [&](V7Nodelist &l) {
         for (size_t e = 0; e < 2; ++e) put_le16(l.ndx, root + 18 + 12 * e, 200);
       }},
      {"keys of length 0",
       [&](V7Nodelist &l) {
         for (size_t e = 0; e < 2; ++e) put_le16(l.ndx, root + 18 + 12 * e, 0);
       }},
      {"children linked back to the root",
       [&](V7Nodelist &l) {
         // With these links a descent meets the root again and again and no leaf, so the search
         // has to stop by a limit of its own.
         for (int32_t b : l.address_index.inner_blocks) {
           const size_t at = static_cast<size_t>(b) * B;
           put_le32(l.ndx, at, static_cast<uint32_t>(l.address_index.root));
           for (size_t e = 0; e < 2; ++e) put_le32(l.ndx, at + 16 + 12 * e + 8, static_cast<uint32_t>(l.address_index.root));
         }
       }},
      {"children past the end",
       [&](V7Nodelist &l) {
         // Block 9999 would start at byte 639936, far behind the end of this small file.
         put_le32(l.ndx, root, 9999);
         for (size_t e = 0; e < 2; ++e) put_le32(l.ndx, root + 16 + 12 * e + 8, 9999);
       }},
      {"data offsets negative",
       [&](V7Nodelist &l) {
         // Inner entries carry data offsets as well as leaf entries, so both kinds are
         // overwritten. A first byte of 0xFF belongs to a first child of -1, which marks a leaf
         // and selects the 8-byte step. The loop starts at 1 to leave the control block whole.
         for (size_t b = 1; b * B < l.ndx.size(); ++b)
           if (static_cast<int32_t>(b) != l.address_index.root)
             for (size_t e = 0; e < 3; ++e) put_le32(l.ndx, b * B + 16 + (l.ndx[b * B] == '\xff' ? 8 : 12) * e + 4, 0xFFFFFFFFu);
         for (size_t e = 0; e < 2; ++e) put_le32(l.ndx, root + 16 + 12 * e + 4, 0xFFFFFFFFu);
       }},
      {"empty data file", [](V7Nodelist &l) { l.dat.clear(); }, true},
      {"data cut inside the last record's fixed part", [&](V7Nodelist &l) { l.dat.resize(last_record + 10); }, true},
      {"data cut inside the last record's names", [&](V7Nodelist &l) { l.dat.resize(l.dat.size() - 1); }, true},
  };
  for (const Case &c : cases) {
    // Each case starts from a fresh copy, so damages do not add up.
    V7Nodelist damaged = good;
    c.damage(damaged);
    install(damaged);
    // Every damage lies on the last key's path or in its record.
    const AddrRec target = ftn(last.zone, last.net, last.node);
    EXPECT_EQ(sysop_of(target), "(not found)") << c.what;
    char out[V7_INFO_SIZE];
    EXPECT_EQ(v7_system_info(&target, out), nullptr) << c.what;
    // Other keys may or may not survive a given damage, so their results are ignored; the calls
    // are made for the reads they cause.
    for (const V7Node &n : nodes) sysop_of(ftn(n.zone, n.net, n.node, n.flags & V7_POINT_FLAG ? n.hub : 0));
    // The sysop index is whole: only a damaged record hides the name's address.
    AddrRec a = v7_addr_of_name("Last Node");
    // A name lookup goes through the sysop index to the data record and does not use the address
    // index. It therefore still succeeds after damage to nodex.ndx and falls back when the record
    // itself is cut.
    EXPECT_EQ((a.flags & ADDR_UNSET) != 0, c.record_damaged) << c.what;
    std::free(a.domain);
  }
  // A missing file must end like a damaged one. Both files are installed again first, so one at a
  // time is absent.
  for (const char *gone : {"nodex.ndx", "nodex.dat"}) {
    install(good);
    std::remove((dir.path() + "/" + gone).c_str());
    EXPECT_EQ(sysop_of(ftn(last.zone, last.net, last.node)), "(not found)") << gone;
  }
}

// One lookup reads the blocks of one root-to-leaf path: a hundred times the entries
// cost at most two blocks more.
TEST_F(NodelistLookup, ALookupReadsOnePathOfBlocks) {
  const auto build = [](int entries) {
    std::vector<V7Key> keys;
    // Keys are made in rising order: entry 1234 is 2:101/235. The value is the entry's own number,
    // so a search result shows directly which key was found.
    for (int i = 0; i < entries; ++i) keys.push_back({v7_addr_key(2, 100 + i / 1000, 1 + i % 1000, 0, false), i});
    return v7_index(keys, 512);
  };
  const auto most_reads = [&](int entries) {
    const V7Index index = build(entries);
    const std::string name = dir.write("big.ndx", index.bytes);
    int most = 0;
    // The step spreads the samples over the tree: 1000 entries give a step of 11 and 91 samples,
    // 100000 give 1031 and 97.
    for (int i = 0; i < entries; i += entries / 97 + 1) {
      for (int miss = 0; miss < 2; ++miss) {
        // Nodes run from 1 to 1000 in a net, so adding 1000 makes an address that sorts between
        // two nets and is not listed.
        const AddrRec a = ftn(2, 100 + i / 1000, 1 + i % 1000 + (miss ? 1000 : 0));
        BtreeSearch state;
        const long got = btree_search(&state, name.c_str(), &a, compare_v7_addr);
        EXPECT_EQ(got, miss ? -1 : i) << entries << " " << i;
        EXPECT_LE(state.blocks_read, index.depth);
        most = std::max(most, state.blocks_read);
      }
    }
    // A hit can end early in an inner block, so single searches may read less than the depth. The
    // maximum must equal it, which shows that the counter works and that the limit above is
    // reached.
    EXPECT_EQ(most, index.depth);
    return most;
  };
  const int small = most_reads(1000), large = most_reads(100000);
  EXPECT_LE(small, 2);
  EXPECT_LE(large, 4);
  EXPECT_LE(large - small, 2);
}

// A name typed into the header finds its address in the nodelist; a listed name that
// differs is offered, and an address typed finds its sysop.
TEST_F(NodelistLookup, HeaderNamesAreLookedUpInTheNodelist) {
  install(v7_nodelist(sample_net(), 64));
  // The answers are fed to the dialogs in order: 0 accepts the change and 1 declines it. Declining
  // keeps the typed name but still takes the address. A name spelled as listed raises no question,
  // and an unknown one leaves the area's address marked unset.
  struct Case {
    const char *typed;
    std::vector<int> answers;
    const char *name;
    AddrRec want;
    bool unset;
    std::vector<std::string> shown;
  } cases[] = {
      {"Zone Coordinator", {}, "Zone Coordinator", ftn(1, 1, 1), false, {}},
      {"zone coordinator", {0}, "Zone Coordinator", ftn(1, 1, 1), false,
       {" Change Name |Zone Coordinator at 1:1/1 found, change?"}},
      {"zone coordinator", {1}, "zone coordinator", ftn(1, 1, 1), false,
       {" Change Name |Zone Coordinator at 1:1/1 found, change?"}},
      {"2:5020/10.7", {0}, "Point User", ftn(2, 5020, 10, 7), false,
       {" Change Name |Point User at 2:5020/10.7 found, change?"}},
      {"Nobody Here", {}, "Nobody Here", ftn(2, 5020, 1001), true, {}},
  };
  for (const Case &c : cases) {
    DialogScript script{c.answers, {}, false};
    // The script is a local of this loop, so it is withdrawn right after the call, before it goes
    // out of scope.
    use_dialog_script(&script);
    AddrRec address{};
    address.flags = ADDR_UNSET;
    char *name = lookup_alias(c.typed, &address);
    use_dialog_script(nullptr);
    EXPECT_STREQ(name, c.name) << c.typed;
    EXPECT_EQ(std::vector<int32_t>({address.zone, address.net, address.node, address.point}),
              std::vector<int32_t>({c.want.zone, c.want.net, c.want.node, c.want.point}))
        << c.typed;
    EXPECT_EQ((address.flags & ADDR_UNSET) != 0, c.unset) << c.typed;
    EXPECT_EQ(script.shown, c.shown) << c.typed;
    // Both the returned name and the address's domain belong to the caller; the domain is null
    // after a hit, which free accepts.
    std::free(name);
    std::free(address.domain);
  }
}

}  // namespace
