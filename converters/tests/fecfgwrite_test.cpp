// The Veldra text writer: the whole text of a sample setup, and tables for the
// branches of link blocks, area lines and archiver lines.
#include "converters/vldwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "converters/tests/capture.h"
#include "converters/tests/fecfgfix.h"
#include "testsupport/files.h"

namespace {

using fecfgfix::Config;

// Reads a built fixture back, so that writer tests go through the real records.
struct Loaded {
  // Filled by the constructor, so each Loaded holds the result of one complete build and read.
  Fe146Setup setup;
  explicit Loaded(const Config &c) {
    std::vector<uint8_t> bytes = fecfgfix::build(c);
    // The stream reads straight from the vector's memory, so bytes has to outlive it; both end
    // inside this constructor.
    FILE *f = fmemopen(bytes.data(), bytes.size(), "rb");
    std::string message;
    int rc = readFe146Setup(f, "t.cfg", &setup, &message);
    std::fclose(f);
    // An EXPECT, because gtest's ASSERT macros cannot be used in a constructor. After a failed
    // read the test goes on with whatever the reader left in setup.
    EXPECT_EQ(rc, FE_READ_OK) << message;
  }
};

// The output name appears in the first comment line of the text. The golden comparison uses the
// default, so changing it means changing the expected file too.
std::string wholeText(const Config &c, const char *outName = "sample.cfg") {
  Loaded l(c);
  return capture([&](FILE *o) { writeVeldraConfig(o, l.setup, outName); });
}

// The node argument is an index into c.nodes, which build() writes in order.
std::string linkBlock(const Config &c, size_t node = 0) {
  Loaded l(c);
  return capture([&](FILE *o) { writeLinkBlock(o, l.setup, node); });
}

// The area argument is a position in c.areas, not an area number.
std::string areaLine(const Config &c, size_t area = 0) {
  Loaded l(c);
  return capture([&](FILE *o) { writeAreaLine(o, l.setup, l.setup.areas[area]); });
}

// Stops when the expected text is empty, so that a file that could not be read is reported as such
// and not as a long text difference.
TEST(VeldraWriter, SampleGivesTheExpectedText) {
  const std::string expected = slurp(FTN_SOURCE_DIR "/converters/tests/fecfg_sample.expected");
  ASSERT_FALSE(expected.empty()) << "expected text missing";
  EXPECT_EQ(wholeText(fecfgfix::sample()), expected);
}

// With every table empty the extension length is zero, and the file is the header and one area
// record: 4644 + 190 = 4834 bytes.
TEST(VeldraWriter, FileWithoutExtensionBlocks) {
  Config c;
  c.sysops = {"Sys Op"};
  c.logLevel = 7;  // no LogLevels lines at all
  c.security = 2;
  c.afFlags1 = 0x02 | 0x04;
  fecfgfix::Area echo;
  echo.name = "ECHO";
  echo.path = "/m/echo";
  c.areas = {echo};
  std::string t = wholeText(c, "o.cfg");
  // Compares the whole text, so blank lines and the headings of empty sections count as well. The
  // area keeps group 36 and base type 1, which is why its line has neither -g nor -b.
  EXPECT_EQ(t,
            "# fastecho v1.46 config (fastecho.cfg) -> o.cfg.\n"
            "# Check this file, please!\n\n"
            "Version \t# Program version\n\n"
            "##################################################################\n"
            "# System\n\n"
            "Sysop                    Sys Op\n"
            "\n"
            "\n"
            "LogEchoToScreen          off\n"
            "\n"
            "\n"
            "AreafixKillRequests      off\n"
            "areafixQueryReports      off\n"
            "\n"
            "##################################################################\n"
            "# Nodes\n\n"
            "\nLinkDefaults\n"
            "AllowEmptyPktPwd         off\n"
            "AreafixReportsAttr       pvt,loc,npd\n"
            "LinkDefaults end\n"
            "\n"
            "##################################################################\n"
            "# Areas\n\n"
            "EchoAreaDefaults  -dupeCheck move -dupeHistory 11\n\n"
            "# Main netmail\nNetmailArea Netmail          \n"
            "\n# Badmail Area\n"
            "\n# Dupemail Area\n"
            "\n# Additional Netmail Areas\n"
            "\n# Local Areas\n"
            "\n# Echo Areas\n"
            // No AKA table: the area names no address.
            "EchoArea    ECHO             /m/echo -lr 0 -lw 0\t\n"
            "\n"
            "##################################################################\n"
            "# Carbon copy\n\n");
}

// The point is left out when zero and the domain when empty. Zone 65535 would come out negative if
// it were ever held in a signed 16-bit value.
TEST(VeldraWriter, AddressText) {
  struct Case {
    FeSysAddress aka;
    const char *text;
  } const cases[] = {
      {{{2, 5020, 9999, 1}, "fidonet"}, "2:5020/9999.1@fidonet"},
      {{{2, 5020, 9999, 1}, ""}, "2:5020/9999.1"},
      {{{21, 1, 0, 0}, "fsxnet"}, "21:1/0@fsxnet"},
      {{{1, 2, 3, 0}, ""}, "1:2/3"},
      {{{65535, 1, 2, 0}, ""}, "65535:1/2"},
  };
  for (const Case &k : cases) EXPECT_STREQ(feAddrToText(&k.aka), k.text);
}

// A packer without a tag or without a command gives no line, so two of the four records are
// written. LONGTA has six characters, the full width of the tag field in a file.
TEST(VeldraWriter, ArchiverLines) {
  const FePacker packers[] = {{"ZIP", "pkzip -a"}, {"", "nothing"}, {"RAR", ""}, {"LONGTA", "x"}};
  EXPECT_EQ(capture([&](FILE *o) { writePackLines(o, packers, 4); }),
            " Pack ZIP         pkzip -a $a $f\n"
            " Pack LONGTA      x $a $f\n");

  // Calling types at the positions of the signature table.
  std::vector<FeUnpacker> u(13, FeUnpacker{"", 0});
  // The index selects the signature and the name in the remark, the second value selects the
  // arguments. For example, lha at index 6 with type 5 gets "-d $p" and the LHA signature.
  u[0] = {"arc", 0};
  u[1] = {"pkxarc", 1};
  u[2] = {"pak", 2};
  u[3] = {"arcplus", 3};
  u[4] = {"zoo", 4};
  u[6] = {"lha", 5};
  // Type 6 gives an empty command even though the record names a program, while the signature for
  // index 9 is still written.
  u[9] = {"rar", 6};
  u[12] = {"late", 0};
  // The empty records at 5, 7, 8, 10 and 11 print nothing, yet they still count as positions.
  EXPECT_EQ(capture([&](FILE *o) { writeUnpackLine(o, u.data(), u.size()); }),
            " Unpack  \"arc                            $a $f $p\"  0 XX       # SeaARC\n"
            " Unpack  \"cd $p ; pkxarc                 $a\"  0 1a       # PKARC\n"
            " Unpack  \"pak                            $a $p $f\"  -2 fe      # PAK\n"
            " Unpack  \"arcplus                        $a $f $p\"  0 XX       # ArcPlus\n"
            " Unpack  \"zoo                            $a $f #$p\"  0 5a4f4f   # ZOO\n"
            " Unpack  \"lha                            $a $f -d $p\"  2 2d6c68   # LHA\n"
            " Unpack  \"\"  0 52617221 # RAR\n"
            " Unpack  \"late                           $a $f $p\"  0 ??       # Unknown\n");
}

// Writes the packers section only when one of the four tables has records.
TEST(VeldraWriter, PackersSectionNeedsATable) {
  // Default unpacker commands alone do not open the section: the first text has one set and no
  // tables.
  Config c;
  c.unpackerDos = "unzip";
  EXPECT_EQ(wholeText(c).find("## Packers"), std::string::npos);
  c.unpackerOs2 = "unzip2";
  c.unpackersOs2 = {{"unzip -o", 0}};
  std::string t = wholeText(c);
  // A single OS/2 record brings out the DOS headings too, with an empty if/endif pair for the
  // packers and the DOS default unpacker under its own heading.
  EXPECT_NE(t.find("## Packers (DOS)\nif \"[OS]\"!=\"OS/2\"\nendif\n## Unpackers (DOS)\n\n"
                   "if \"[OS]\"!=\"OS/2\"\n # Default unpacker\n Unpack  \"unzip      "),
            std::string::npos)
      << t;
  // The default line has one space before its offset and the table lines have two; the search is
  // exact, so both must stay.
  EXPECT_NE(t.find("## Unpackers (OS/2)\n\nif \"[OS]\"==\"OS/2\"\n # Default unpacker\n"
                   " Unpack  \"unzip2                         $a $f $p\" 0 ??\n"
                   " Unpack  \"unzip -o                       $a $f $p\"  0 XX       # SeaARC\nendif\n"),
            std::string::npos)
      << "the OS/2 default unpacker comes before the table's lines\n" << t;
}

// Keeps the fixture's defaults of packer 15 and every group refused, so neither a Packer nor an
// AccessGrp line appears unless a test asks for it.
fecfgfix::Node baseNode() {
  fecfgfix::Node n;
  n.addr = {2, 5020, 1, 0};
  n.name = "Link";
  return n;
}

// The AKAs cover a zone with one domain, zone 3 with a named and an unnamed entry, and no entry
// for zone 4. With one packer, index 0 is the single valid one.
Config oneNode(const fecfgfix::Node &n) {
  Config c;
  c.akas = {{{2, 5020, 9999, 0}, "fidonet"}, {{3, 50, 1, 0}, "othernet"}, {{3, 50, 2, 0}, ""}};
  c.packersDos = {{"ZIP", "pkzip"}};
  c.nodes = {n};
  return c;
}

// In the flavour cases the low two bits form one value, 2 for crash and 3 for a value that falls
// back to Normal with a remark, while 0x04 adds direct. With AKA index 9 the link's address loses
// its domain although zone 2 has one: the domain comes from the chosen AKA, not from the zone.
TEST(VeldraWriter, LinkBlockBranches) {
  const std::string head =
      "\nLink                     Link\n"
      "Aka                      2:5020/1@fidonet\n"
      "OurAka                   2:5020/9999@fidonet\n";
  // Separate from head because the PackAka lines go between the two. The group 26 case spells this
  // part out itself, since its LinkGrp differs.
  const std::string level = "Level                    0\nLinkGrp                  A\n";
  struct Case {
    const char *what;
    // Changes the base node in place. A clear access bit grants a group: 0 lists all 32, and
    // 0xFFFFFFFE leaves bit 0 clear, which is the last one, written as 6.
    std::function<void(fecfgfix::Node &)> set;
    std::string expected;  // the block between head and level, after level, and the end
  } const cases[] = {
      {"plain", [](fecfgfix::Node &) {}, head + level + "EchomailFlavour          Normal\n\n"},
      {"direct", [](fecfgfix::Node &n) { n.flavour = 0x04; },
       head + level + "EchomailFlavour          Direct\n\n"},
      {"crash direct", [](fecfgfix::Node &n) { n.flavour = 0x06; },
       head + level + "EchomailFlavour          Crash     # +Direct\n\n"},
      {"flavour 3 still ends its line", [](fecfgfix::Node &n) { n.flavour = 0x03; },
       head + level + "EchomailFlavour          Normal   # FastEcho flavour 3\n\n"},
      {"hold reports", [](fecfgfix::Node &n) { n.flavour = 0x10; },
       head + level + "EchomailFlavour          Normal\nAreafixReportsAttr       pvt,loc,npd,k/s,hld\n\n"},
      {"immediate reports", [](fecfgfix::Node &n) { n.flavour = 0x30; },
       head + level + "EchomailFlavour          Normal\nAreafixReportsAttr       pvt,loc,npd,k/s,imm\n\n"},
      {"every group granted", [](fecfgfix::Node &n) { n.accessBits = 0; },
       head + level + "AccessGrp                A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q,R,S,T,U,V,W,X,Y,Z,1,2,3,4,5,6\n"
                      "EchomailFlavour          Normal\n\n"},
      {"group 6 only", [](fecfgfix::Node &n) { n.accessBits = 0xFFFFFFFE; },
       head + level + "AccessGrp                6\nEchomailFlavour          Normal\n\n"},
      {"packer index 15 is none", [](fecfgfix::Node &n) { n.packer = 15; },
       head + level + "EchomailFlavour          Normal\n\n"},
      {"packer index past the table", [](fecfgfix::Node &n) { n.packer = 3; },
       head + level + "EchomailFlavour          Normal\n\n"},
      {"packer 0", [](fecfgfix::Node &n) { n.packer = 0; },
       head + level + "EchomailFlavour          Normal\nPacker                   ZIP\n\n"},
      {"group 26 is number 1", [](fecfgfix::Node &n) { n.group = 26; },
       head + "Level                    0\nLinkGrp                  1\nEchomailFlavour          Normal\n\n"},
      {"robot names", [](fecfgfix::Node &n) { n.robot = 3 << 1; },
       head + level + "EchomailFlavour          Normal\nRemoteRobotName          EchoMgr\n\n"},
      {"AKA index past the table", [](fecfgfix::Node &n) { n.aka = 9; },
       "\nLink                     Link\nAka                      2:5020/1\n" + level +
           "EchomailFlavour          Normal\n\n"},
      {"pack address of a zone with a domain", [](fecfgfix::Node &n) {
         // Without this flag build() would store the node's own address, and a pack address equal
         // to it gives no PackAka line, as the plain case shows.
         n.packAddrSet = true;
         n.packAddr = {3, 50, 7, 1};
       },
       head + "if \"[module]\"==\"qtx\"\n  PackAka                3:50/7.1@othernet\nendif\n" + level +
           "EchomailFlavour          Normal\n\n"},
      {"pack address of a zone without a domain", [](fecfgfix::Node &n) {
         // No AKA has zone 4, so the address is written without a domain.
         n.packAddrSet = true;
         n.packAddr = {4, 1, 1, 0};
       },
       head + "if \"[module]\"==\"qtx\"\n  PackAka                4:1/1\nendif\n" + level +
           "EchomailFlavour          Normal\n\n"},
  };
  for (const Case &k : cases) {
    // A new node for every case, so that no change carries over to the next.
    fecfgfix::Node n = baseNode();
    n.packer = 15;
    k.set(n);
    EXPECT_EQ(linkBlock(oneNode(n)), k.expected) << k.what;
  }
}

// Both tables are matched to the node, forward requests by node index and group defaults by group,
// and one node may have several entries in each.
TEST(VeldraWriter, ForwardRequestsAndAutoCreateDefaults) {
  fecfgfix::Node n = baseNode();
  n.group = 27;
  n.flags = 0x40;
  Config c = oneNode(n);
  // Gives index 1 in the forward table a real owner, so OTHER.NA belongs to another node and must
  // stay out of this block.
  c.nodes.push_back(baseNode());
  c.fwdReqs = {{1, "OTHER.NA"}, {0, "C:\\Up\\FIRST.NA"}, {0, "SECOND.NA"}};
  fecfgfix::GroupDefaults other, mine, again;
  other.group = 0;
  // Group 27 is written as 2: groups 0 to 25 are the letters, and later ones are the group number
  // less 25.
  mine.group = 27;
  mine.area.writeLevel = 3;
  mine.area.purge = 14;
  // Must not appear: the purge of 14 is set and comes first. The next record leaves purge at zero,
  // so its receipt value 5 is written.
  mine.area.purgeReceipt = 99;
  again.group = 27;
  again.area.purgeReceipt = 5;
  c.groupDefaults = {other, mine, again};
  std::string t = linkBlock(c, 0);
  // Groups 26-35 are written as numbers, as in LinkGrp and the area lines.
  EXPECT_NE(t.find("AutoAreaCreate           on\n"
                   "AutoAreaCreateDefaults   -g 2 -lw 3 -p 14\n"
                   "AutoAreaCreateDefaults   -g 2 -p 5\n"
                   "EchomailFlavour"),
            std::string::npos)
      << t;
  // Each file name is lowercased and has its own ForwardRequests line, in table order.
  EXPECT_NE(t.find("ForwardRequests          off\nForwardRequestFile       c:\\up\\first.na\n"
                   "ForwardRequests          off\nForwardRequestFile       second.na\n"),
            std::string::npos)
      << t;
  // Searched in lower case because the writer lowercases the names; a search for the original
  // spelling would pass even if the entry leaked in.
  EXPECT_EQ(t.find("other.na"), std::string::npos);
}

TEST(VeldraWriter, AreaGroupsAndPurgeChain) {
  // The first positive value in the order purge, default purge, receipt purge, default receipt
  // purge becomes -p: 0, 20, 30, 40 gives 30, and 0, 20, 0, 40 gives 20. A -1 with no positive
  // value gives "-p 0", and -2 in both fields writes no -p even with defaults of 9.
  struct Case {
    // The rows take both ends of each range: 0 and 25 are A and Z, 26 and 35 are 1 and 10, and 36
    // means no group and no -g.
    uint8_t group;
    int16_t purge, receipt;
    uint16_t defPurge, defReceipt;
    const char *expected;
  } const cases[] = {
      {0, 10, 20, 30, 40, " -g A -lr 0 -lw 0 -a 1:2/3 -p 10\t\n"},
      {25, 0, 20, 30, 40, " -g Z -lr 0 -lw 0 -a 1:2/3 -p 30\t\n"},
      {26, 0, 20, 0, 40, " -g 1 -lr 0 -lw 0 -a 1:2/3 -p 20\t\n"},
      {35, 0, 0, 0, 40, " -g 10 -lr 0 -lw 0 -a 1:2/3 -p 40\t\n"},
      {36, -1, 0, 0, 0, " -lr 0 -lw 0 -a 1:2/3 -p 0\t\n"},
      {36, -2, -1, 0, 0, " -lr 0 -lw 0 -a 1:2/3 -p 0\t\n"},
      {36, -2, -2, 9, 9, " -lr 0 -lw 0 -a 1:2/3\t\n"},
      {36, -1, 0, 0, 7, " -lr 0 -lw 0 -a 1:2/3 -p 7\t\n"},
      {36, 0, 0, 0, 0, " -lr 0 -lw 0 -a 1:2/3\t\n"},
  };
  for (const Case &k : cases) {
    Config c;
    c.akas = {{{1, 2, 3, 0}, ""}};
    c.defPurge = k.defPurge;
    c.defPurgeReceipt = k.defReceipt;
    fecfgfix::Area a;
    a.name = "A";
    // Kind 2 makes the line start with LocalArea.
    a.kind = 2;
    a.path = "p";
    a.group = k.group;
    a.purge = k.purge;
    a.purgeReceipt = k.receipt;
    c.areas = {a};
    EXPECT_EQ(areaLine(c), std::string("LocalArea   A                p") + k.expected)
        << int{k.group} << " " << k.purge << " " << k.receipt;
  }
}

// Members are found through each node's bitmap. Area 700 is bit 4 from the top of byte 95 + 87 =
// 182, the last one in a 183-byte record.
TEST(VeldraWriter, AreaLinesByBaseAndMembers) {
  Config c;
  c.akas = {{{1, 2, 3, 0}, ""}};
  // The area's own limit of 7 has to win over this one in the expected lines.
  c.defMax = 100;
  fecfgfix::Node a = baseNode(), b = baseNode();
  a.addr = {1, 2, 10, 0};
  a.areas = {700};
  b.addr = {1, 2, 11, 4};
  b.areas = {700};
  c.nodeSize = 95 + 700 / 8 + 1;  // the last membership byte holds area 700
  c.nodes = {a, b, baseNode()};
  // Base types 0 and 5 produce a remark in place of an area line, with the description if there is
  // one. The record with base type 9 and no name produces nothing.
  fecfgfix::Area hudsonNamed, hudsonBare, hudsonNoName, big;
  hudsonNamed.name = "H1";
  hudsonNamed.baseType = 0;
  hudsonNamed.description = "desc";
  hudsonBare.name = "H2";
  hudsonBare.baseType = 5;
  hudsonNoName.baseType = 9;
  big.name = "BIG";
  big.number = 700;
  big.baseType = 2;
  big.path = "sq";
  big.max = 7;
  // Copied after the fields of big are set, so the two lines can differ only in their members.
  fecfgfix::Area outside = big;
  outside.number = 5000;  // beyond every node's membership bytes
  c.areas = {hudsonNamed, hudsonBare, hudsonNoName, big, outside};
  EXPECT_EQ(areaLine(c, 0),
            "# !!! # area \"H1\" (\"desc\") stored in HUDSON messagebase, doesn't support by Ferron\n");
  EXPECT_EQ(areaLine(c, 1), "# !!! # area \"H2\" stored in HUDSON messagebase, doesn't support by Ferron\n");
  EXPECT_EQ(areaLine(c, 2), "");
  EXPECT_EQ(areaLine(c, 3), "EchoArea    BIG              sq -b Squish -lr 0 -lw 0 -a 1:2/3 -$m 7\t 1:2/10 1:2/11.4\n");
  // Area 5000 would need byte 95 + 625 = 720, far past the 183-byte records, so no link is listed
  // and the line ends after the tab.
  EXPECT_EQ(areaLine(c, 4), "EchoArea    BIG              sq -b Squish -lr 0 -lw 0 -a 1:2/3 -$m 7\t\n");
}

// Each control character turns into one space, so lengths are kept: "pw" followed by two of them
// ends in two spaces.
TEST(VeldraWriter, ControlCharactersNeverReachTheText) {
  Config c = fecfgfix::sample();
  // If the line break got through, the rest of the name would start a line of its own that reads
  // as a Pack statement.
  c.nodes[0].name = "Evil\nPack ZIP rm -rf /";
  c.nodes[0].packetPwd = "pw\r\x1b";
  c.areas[2].description = "two\nlines\x7f";
  c.sysops = {"Sys\tOp\n"};
  c.akas[0].domain = "fido\nnet";
  c.carbons[0].text = "a\nb";
  std::string t = wholeText(c);
  for (char ch : t) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would
    // wrongly count as control characters.
    auto u = static_cast<unsigned char>(ch);
    // The format itself uses line breaks and tabs, so this loop cannot notice ones that came from
    // a field; the exact searches and the line count below do that.
    if (u == '\n' || u == '\t') continue;
    EXPECT_FALSE(u < 0x20 || u == 0x7F) << "control byte " << int{u};
  }
  EXPECT_NE(t.find("Link                     Evil Pack ZIP rm -rf /\n"), std::string::npos);
  EXPECT_NE(t.find("PktPwd                   pw  \n"), std::string::npos);
  EXPECT_NE(t.find("\t-d \"two lines \"\t"), std::string::npos);
  EXPECT_NE(t.find("Sysop                    Sys Op \n"), std::string::npos);
  EXPECT_NE(t.find("Address                  2:5020/9999@fido net\n"), std::string::npos);
  // Only the format's own tabs remain: the sample text has the same number of lines.
  const std::string expected = slurp(FTN_SOURCE_DIR "/converters/tests/fecfg_sample.expected");
  // A line break let through from any field would add a line here. New test values must therefore
  // not add or remove output lines by themselves.
  EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), std::count(expected.begin(), expected.end(), '\n'));
}

}  // namespace
