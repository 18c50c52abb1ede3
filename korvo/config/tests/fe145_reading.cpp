// The FastEcho 1.45 reader on configurations written from field tables: what enters the
// area table, the groups, damaged files, and korvo -I on such a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "korvo/config/arealist.h"
#include "korvo/config/fecfg145.h"
#include "korvo/config/loadcfg.h"
#include "korvo/config/tests/cfgfixture.h"
#include "korvo/config/tests/fe145_fixture.h"
#include "korvo/core/addrtext.h"
#include "korvo/core/groups.h"
#include "korvo/core/records.h"

namespace {

// Runs read_fastecho_cfg on files built by Fe145File and compares the global area table and the
// printed text with what the field tables should give. Most tests start from sample(), change a
// field or cut the bytes, pass them to read() and flatten the table with table_lines(). The table,
// the settings and the groups are process-wide, so the fixture resets them around a test, and a
// configuration with a name and an address must be parsed before the reader is called. The last
// test runs the korvo program itself.
const char *base_name(int32_t type) {
  switch (type) {
    case BASE_MSG: return "msg";
    case BASE_HUDSON: return "hudson";
    case BASE_SQUISH: return "squish";
    default: return "jam";
  }
}

// One line per area: tag, path or board, base, flags, flags2, address, description, group.
std::vector<std::string> table_lines() {
  std::vector<std::string> out;
  for (int32_t i = 0; i < reader_switches->word[SW_AREA_COUNT]; i++) {
    const AreaRec &a = area_table[i];
    char flags[16];
    std::snprintf(flags, sizeof flags, "%02x/%02x", a.flags, a.flags2);
    // An area without a path shows its board number instead, so the Hudson area on board 12 prints
    // as "#12"; group 0 means no group and prints as "-".
    out.push_back(std::string(a.tag) + "|" +
                  (a.path ? a.path : "#" + std::to_string(a.board)) + "|" +
                  base_name(a.base_type) + "|" + flags + "|" + addr_to_text(&a.address) + "|" +
                  a.description + "|" + (a.group ? group_name(a.group) : "-"));
  }
  return out;
}

// A sound file that the other tests modify. Its areas differ in kind, format, address index and
// group index, so a field read from a wrong offset changes some line of the expected table.
Fe145File sample() {
  Fe145File f;
  f.netmail_path = "%KORVO_FE_DIR%/NetMail/";
  f.akas = {{2, 5020, 1, 0, ""}, {21, 1, 100, 7, "fsxnet"}};
  f.groups = {"Echoes", "", "Unused"};
  // This block comes before the address block, so the reader has to step over its 17 bytes by the
  // size in its header to find the addresses.
  f.other_blocks = {{3, std::string(17, '\x7F')}};
  // Two node records of 123 bytes put 246 bytes of filler between the extension and the areas; the
  // area records are found only if both numbers are used.
  f.node_count = 2;
  f.node_record_size = 123;
  f.areas = {
      {"ru.talk", "/Fido/Jam/RuTalk/", "Talk here", 0, 3, 1, 0, 0},
      {"LOCAL.SQ", "/Fido/Sq/Local", "", 2, 2, 0, 1, 0},
      {"OTHER.NET", "/Fido/Net2", "Second netmail", 1, 1, 0, 0, 0},
      {"HUD.ECHO", "", "Hudson echo", 0, 0, 0, 0, 12},
      {"PASS.THRU", "/Fido/Pass", "", 0, 7, 0, 0, 0},
      {"FORMAT.FOUR", "/Fido/Four", "", 5, 4, 0, 0, 0},
  };
  return f;
}

class FastEcho : public ::testing::Test {
 protected:
  void SetUp() override {
    // The netmail path of sample() names this variable between percent signs and the reader is
    // expected to expand it.
    setenv("KORVO_FE_DIR", "/Fido", 1);
    free_groups();
    fresh_configuration();
    // extra_ is read here and not in a constructor, so a derived fixture can replace it in its own
    // constructor before SetUp runs.
    parse_config_text(dir_, "Name Jo\nAddress 2:5020/1\nQuickBBS ./hudson\n" + extra_);
  }
  void TearDown() override {
    free_configuration();
    free_groups();
  }
  // Writes the file and reads it; returns what the reader printed.
  std::string read(const std::string &bytes, int *result = nullptr) {
    const std::string name = dir_.write("fastecho.cfg", bytes);
    testing::internal::CaptureStdout();
    const int r = read_fastecho_cfg(name.c_str());
    if (result) *result = r;
    return testing::internal::GetCapturedStdout();
  }
  TempDir dir_;
  std::string extra_ = "Switch UseTosserGroups off\n";
};

TEST_F(FastEcho, AreasEnterTheTableAsTheRecordsSay) {
  int result = 0;
  const std::string out = read(sample().bytes(), &result);
  EXPECT_EQ(result, 1);
  // Six lines come from seven folders: the netmail folder is entered first, and PASS.THRU is left
  // out because format 7 is passthrough. The netmail path is lowercased while area paths keep
  // their case, both lose a trailing slash, and tags are uppercased. Address index 1 picks the
  // second entry, 21:1/100.7@fsxnet.
  const std::vector<std::string> expected = {
      "NETMAIL|/fido/netmail|msg|42/00|2:5020/1|NETMAIL - FastEcho Primary Netmail Folder|-",
      "RU.TALK|/Fido/Jam/RuTalk|jam|04/20|21:1/100.7@fsxnet|RU.TALK - Talk here|-",
      "LOCAL.SQ|/Fido/Sq/Local|squish|01/20|2:5020/1|LOCAL.SQ|-",
      "OTHER.NET|/Fido/Net2|msg|42/20|2:5020/1|OTHER.NET - Second netmail|-",
      "HUD.ECHO|#12|hudson|04/20|2:5020/1|HUD.ECHO - Hudson echo|-",
      "FORMAT.FOUR|/Fido/Four|msg|04/20|2:5020/1|FORMAT.FOUR|-",
  };
  EXPECT_EQ(table_lines(), expected);
  EXPECT_STREQ(reader_settings->word[SET_BBS_CONFIG], (dir_.path() + "/fastecho.cfg").c_str());
  EXPECT_EQ(group_count(), 0);
  // The progress marks are single characters, each followed by a backspace so that the next one
  // overwrites it.
  EXPECT_NE(out.find("-\b\\\b|\b"), std::string::npos) << out;
}

TEST_F(FastEcho, AreaFileLettersApplyToEveryArea) {
  // Parsed on top of the configuration from SetUp and before the read, as the letters are applied
  // while areas are entered. The loop starts at 0, so the netmail folder must carry them too.
  parse_config_text(dir_, "AreaFileFlags pk\n");
  read(sample().bytes());
  for (int32_t i = 0; i < reader_switches->word[SW_AREA_COUNT]; i++) {
    EXPECT_TRUE(area_table[i].flags & AREA_PRIVATE) << area_table[i].tag;
    EXPECT_TRUE(area_table[i].flags2 & AREA2_KILLSENT) << area_table[i].tag;
  }
}

class FastEchoGroups : public FastEcho {
 protected:
  FastEchoGroups() { extra_ = "Switch UseTosserGroups on\n"; }
};

TEST_F(FastEchoGroups, UsedGroupsAreNamedAndNumbered) {
  read(sample().bytes());
  const std::vector<std::string> lines = table_lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].substr(lines[0].rfind('|') + 1), "Primary Netmail Folders");
  EXPECT_EQ(lines[1].substr(lines[1].rfind('|') + 1), "Echoes");
  // Group index 1 has an empty name in sample(), so the reader makes one up from the index: 0
  // would be a, 1 is b.
  EXPECT_EQ(lines[2].substr(lines[2].rfind('|') + 1), "Fastecho Group b");
  // The third group is used by no area and is not created.
  EXPECT_EQ(group_count(), 3);
  // A result of 0 means that the name is not among the groups, so this lookup must not find it.
  EXPECT_EQ(group_find_or_add("Unused", 0), 0);
}

TEST_F(FastEchoGroups, IndexesOutsideTheTables) {
  Fe145File f = sample();
  // Indexes count from 0, so with two addresses 2 is the first one out of range, and 9 is past the
  // three groups. A bad address drops the area, whereas a bad group only leaves it without a
  // group.
  f.areas = {{"BAD.AKA", "/a", "", 0, 3, 2, 0, 0}, {"BAD.GROUP", "/b", "", 0, 3, 1, 9, 0}};
  const std::string out = read(f.bytes());
  EXPECT_NE(out.find("area BAD.AKA uses system address 2, which is not defined; area skipped."),
            std::string::npos) << out;
  EXPECT_NE(out.find("area BAD.GROUP names group 9, which is not defined"), std::string::npos);
  const std::vector<std::string> expected = {
      "NETMAIL|/fido/netmail|msg|42/00|2:5020/1|NETMAIL - FastEcho Primary Netmail Folder|"
      "Primary Netmail Folders",
      "BAD.GROUP|/b|jam|04/20|21:1/100.7@fsxnet|BAD.GROUP|-"};
  EXPECT_EQ(table_lines(), expected);
}

TEST_F(FastEcho, FieldsWithoutNulStopAtTheirWidth) {
  Fe145File f = sample();
  f.akas[0].domain = std::string(40, 'd');
  // The fields touch in the record: the path ends at offset 138, where the description begins.
  // Reading past 56 characters of path would therefore add x to the p's. The table's description
  // joins tag and text, 52 + 3 + 52 = 107 characters.
  f.areas = {{std::string(70, 't'), std::string(70, 'p'), std::string(70, 'x'), 0, 1, 0, 0, 0}};
  read(f.bytes());
  ASSERT_EQ(reader_switches->word[SW_AREA_COUNT], 2);
  const AreaRec &a = area_table[1];
  EXPECT_EQ(std::string(a.tag), std::string(52, 'T'));
  EXPECT_EQ(std::string(a.path), std::string(56, 'p'));
  EXPECT_EQ(std::string(a.description), std::string(52, 'T') + " - " + std::string(52, 'x'));
  EXPECT_EQ(std::string(area_table[0].address.domain), std::string(28, 'd'));
}

// Damage anywhere must leave the table empty, without even the netmail folder, and give one
// message that names the cause.
TEST_F(FastEcho, DamagedFilesAddNothing) {
  struct Case {
    const char *name;
    std::string bytes;
    const char *message;
  };
  std::vector<Case> cases;
  const std::string whole = sample().bytes();
  cases.push_back({"main record cut", whole.substr(0, 4000), "the main record is cut short"});
  cases.push_back({"area records cut", whole.substr(0, whole.size() - 1),
                   "the area records run past the end of the file"});
  Fe145File f = sample();
  f.extension_size = 1 << 30;
  cases.push_back({"extension past end", f.bytes(), "the extension data runs past the end"});
  f = sample();
  f.address_block = false;
  cases.push_back({"no address block", f.bytes(), "it holds no system address block"});
  f = sample();
  f.aka_count = 0;
  cases.push_back({"no address", f.bytes(), "no system address is defined"});
  f = sample();
  // Nine addresses need 9 * 42 = 378 bytes, but the block holds two, 84 bytes.
  f.aka_count = 9;
  cases.push_back({"address count", f.bytes(), "shorter than its address count"});
  f = sample();
  // 200 groups would need 7200 bytes, but the block holds three names, 108 bytes.
  f.group_count = 200;
  cases.push_back({"group count", f.bytes(), "shorter than its group count"});
  f = sample();
  f.other_blocks = {{3, std::string(10, '\0')}};
  std::string bad = f.bytes();
  // The first block header starts at 4644 and its 32-bit size at 4646, so this is the third size
  // byte: 10 becomes 0x7F000A.
  bad[4644 + 4] = '\x7F';  // the block claims more than the extension holds
  cases.push_back({"block size", bad, "an extension block runs past the extension data"});
  f = Fe145File{};
  f.akas = {{2, 5020, 1, 0, ""}};
  // One header and one address make 48 bytes, and the declared size adds 3. With no nodes or areas
  // in this file, the three bytes appended below fall inside the extension, too few for a 6-byte
  // header.
  f.extension_size = 6 + 42 + 3;
  cases.push_back({"header cut", f.bytes() + std::string(3, '\0'),
                   "an extension block header is cut short"});
  for (const Case &c : cases) {
    // Clears what the previous case left, so that the area count belongs to this case alone.
    SetUp();
    int result = -1;
    const std::string out = read(c.bytes, &result);
    EXPECT_EQ(result, 0) << c.name;
    EXPECT_EQ(reader_switches->word[SW_AREA_COUNT], 0) << c.name;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
    // Position 0 means that nothing, not even a progress mark, was printed before the error.
    EXPECT_EQ(out.find("\r\aError! FastEcho configuration '"), 0u) << c.name << ": " << out;
  }
}

TEST_F(FastEcho, MissingFileReadsNothingQuietly) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_fastecho_cfg((dir_.path() + "/none.cfg").c_str()), 0);
  EXPECT_EQ(read_fastecho_cfg(nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(reader_switches->word[SW_AREA_COUNT], 0);
}

TEST(FastEchoIdentity, WithoutAddressOrNameTheReaderEnds) {
  TempDir dir;
  const std::string name = dir.write("fastecho.cfg", sample().bytes());
  // The statement runs in a child process, so the exit does not end the test program. Each of the
  // two blocks leaves out one of the required lines, and either lack is fatal.
  EXPECT_EXIT(
      {
        fresh_configuration();
        parse_config_text(dir, "Name Jo\n");
        read_fastecho_cfg(name.c_str());
      },
      testing::ExitedWithCode(255), "");
  EXPECT_EXIT(
      {
        fresh_configuration();
        parse_config_text(dir, "Address 2:5020/1\n");
        read_fastecho_cfg(name.c_str());
      },
      testing::ExitedWithCode(255), "");
}

TEST(FastEchoRun, KorvoReportListsTheAreas) {
  TempDir dir;
  std::string out;
  run_capture("mkdir -p '" + dir.path() + "/fe'", out);
  dir.write("fe/fastecho.cfg", sample().bytes());
  dir.write("korvo.cfg", "Name Jo\nAddress 2:5020/1\nAreaFile Fastecho ~/fe/fastecho.cfg\n"
                         "AreaExcl LOCAL.*\n");
  // Here AreaFile names only the type, and the file itself is given by -a on the command line.
  // QuickBBS is set, so the Hudson area is now accepted.
  dir.write("deferred.cfg", "Name Jo\nAddress 2:5020/1\nAreaFile FE\nQuickBBS ./hudson\n");
  const std::string run = "cd '" + dir.path() + "' && HOME='" + dir.path() +
                          "' KORVO_FE_DIR=/Fido '" FTN_BIN_DIR "/korvo' ";
  ASSERT_EQ(run_capture(run + "-I 2>/dev/null", out), 0) << out;
  // The exclusion comes after the AreaFile line and drops nothing; Hudson needs its path.
  EXPECT_NE(out.find("\r\aFor QuickBBS areas, set QuickBBS path!"), std::string::npos);
  std::vector<std::string> expected = {
      "NETMAIL: /fido/netmail (fido)", "RU.TALK: /Fido/Jam/RuTalk (other)",
      "LOCAL.SQ: /Fido/Sq/Local (squish)", "OTHER.NET: /Fido/Net2 (fido)",
      "FORMAT.FOUR: /Fido/Four (fido)"};
  EXPECT_EQ(report_area_lines(out), expected) << out;
  ASSERT_EQ(run_capture(run + "-I -cdeferred.cfg -afe/fastecho.cfg 2>/dev/null", out), 0) << out;
  // Position 4 lies between OTHER.NET and FORMAT.FOUR, the place of HUD.ECHO in the file.
  expected.insert(expected.begin() + 4, "HUD.ECHO: <not set> (hudson)");
  EXPECT_EQ(report_area_lines(out), expected) << out;
}

}  // namespace
