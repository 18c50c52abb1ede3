// The GEcho reader on setup.ge and areafile.ge written from field tables: what enters the
// area table, the stride, damaged files, and korvo -I on such a directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvo/config/arealist.h"
#include "korvo/config/gestr120.h"
#include "korvo/config/loadcfg.h"
#include "korvo/config/tests/cfgfixture.h"
#include "korvo/config/tests/gecho_fixture.h"
#include "korvo/core/addrtext.h"
#include "korvo/core/groups.h"
#include "korvo/core/records.h"

namespace {

// One line per area: tag, path or board, base type, flags, flags2, address, description.
std::vector<std::string> table_lines() {
  std::vector<std::string> out;
  for (int32_t i = 0; i < reader_switches->word[SW_AREA_COUNT]; i++) {
    const AreaRec &a = area_table[i];
    char flags[32];
    // The base type is printed as the table's own number, which differs from the format byte in
    // the file: JAM is 3 in both, but Squish is 5 in the file and 2 here.
    std::snprintf(flags, sizeof flags, "%d|%02x/%02x", a.base_type, a.flags, a.flags2);
    out.push_back(std::string(a.tag) + "|" + (a.path ? a.path : "#" + std::to_string(a.board)) +
                  "|" + flags + "|" + addr_to_text(&a.address) + "|" + a.description);
  }
  return out;
}

GeSetupFile setup() {
  GeSetupFile s;
  s.netmail_path = "/fido/netmail/";
  // The two addresses differ only in the point, so an area using index 1 must show 2:5020/1.7. The
  // other 30 slots are zeros.
  s.akas = {{2, 5020, 1, 0}, {2, 5020, 1, 7}};
  return s;
}

GeAreaFile areas() {
  GeAreaFile f;
  // All three values differ from the defaults, so fixed sizes in the reader would miss the
  // records. From one area to the next it is 250 + 3 * 9 = 277 bytes.
  f.header_size = 10;
  f.record_size = 250;
  f.system_count = 3;
  f.areas = {
      {"ru.talk", "Talk here", "/fido/jam/rutalk/", 0, 3, 1, 0, 0},
      {"LOCAL.SQ", "", "/fido/sq/local", 2, 5, 0, 0, 0},
      {"NET.TWO", "Second netmail", "/fido/net2", 1, 2, 0, 0, 0},
      {"HUD.ECHO", "Hudson echo", "", 0, 1, 0, 0, 12},
      {"OFF.ECHO", "", "/fido/off", 0, 2, 0, 0x10, 0},
      {"FORMAT.FOUR", "", "/fido/four", 0, 4, 0, 0, 0},
      {"AFTER.FOUR", "", "/fido/after", 0, 2, 0, 0, 0},
  };
  return f;
}

// Eight folders give six lines. OFF.ECHO is dropped for its options value 0x10 and FORMAT.FOUR for
// a format that is not accepted, while AFTER.FOUR shows that reading goes on after a skipped
// record.
const std::vector<std::string> sample_table = {
    "NETMAIL|/fido/netmail|0|42/00|2:5020/1|NETMAIL - GEcho Netmail Folder",
    "RU.TALK|/fido/jam/rutalk|3|04/20|2:5020/1.7|RU.TALK - Talk here",
    "LOCAL.SQ|/fido/sq/local|2|01/20|2:5020/1|LOCAL.SQ",
    "NET.TWO|/fido/net2|0|42/20|2:5020/1|NET.TWO - Second netmail",
    "HUD.ECHO|#12|1|04/20|2:5020/1|HUD.ECHO - Hudson echo",
    "AFTER.FOUR|/fido/after|0|04/20|2:5020/1|AFTER.FOUR",
};

class GEcho : public ::testing::Test {
 protected:
  void SetUp() override {
    // Groups are kept apart from the configuration, so both have to be cleared before and after a
    // test.
    free_groups();
    fresh_configuration();
    parse_config_text(dir_, "Name Jo\nAddress 2:5020/1\nQuickBBS ./hudson\n");
  }
  void TearDown() override {
    free_configuration();
    free_groups();
  }
  // Writes both files into the test's directory, runs the reader on it and returns the printed
  // text. The files stay there for later calls in the same test. The default suffix makes the
  // directory end in a slash; CutSetupOrMissingFilesReadNothing also tries it without one.
  std::string read(const std::string &setup_bytes, const std::string &area_bytes,
                   const std::string &directory_suffix = "/") {
    dir_.write("setup.ge", setup_bytes);
    dir_.write("areafile.ge", area_bytes);
    testing::internal::CaptureStdout();
    read_gecho_files((dir_.path() + directory_suffix).c_str());
    return testing::internal::GetCapturedStdout();
  }
  TempDir dir_;
};

TEST_F(GEcho, AreasEnterTheTableAsTheRecordsSay) {
  read(setup().bytes(), areas().bytes());
  EXPECT_EQ(table_lines(), sample_table);
}

TEST_F(GEcho, RecordsFollowTheStrideToTheEnd) {
  GeAreaFile f = areas();
  f.areas.clear();
  // An error in the stride adds up over 40 records. The last one, AREA.39, starts at 10 + 39 * 277
  // = 10813 and lands at table index 40, after the netmail folder.
  for (int i = 0; i < 40; i++)
    f.areas.push_back({"AREA." + std::to_string(i), "", "/fido/a" + std::to_string(i), 0, 2, 0, 0, 0});
  const std::string out = read(setup().bytes(), f.bytes());
  ASSERT_EQ(reader_switches->word[SW_AREA_COUNT], 41);
  EXPECT_STREQ(area_table[40].tag, "AREA.39");
  EXPECT_STREQ(area_table[40].path, "/fido/a39");
  // One mark before records 0, 16 and 32.
  EXPECT_EQ(out, "-\b\\\b|\b");
}

// A damaged areafile.ge adds none of its areas, not even the sound ones before the damage, but the
// netmail folder from setup.ge stays. The last case differs: its file is whole and only one area
// is refused.
TEST_F(GEcho, FilesThatAddNothingFromAreafile) {
  struct Case {
    const char *name;
    GeSetupFile setup;
    std::string areafile;
    size_t areas;  // besides the netmail folder
    const char *message;
  };
  GeSetupFile old = setup();
  old.version = 1;
  GeSetupFile no_netmail = setup();
  no_netmail.netmail_path = "";
  GeAreaFile small = areas();
  // The smallest accepted record is 244 bytes and the smallest header 6, so this value and the 5
  // below each fall short by one.
  small.record_size = 243;
  GeAreaFile no_header = areas();
  no_header.header_size = 5;
  GeAreaFile bad_aka = areas();
  // Index 40 lies outside the 32 address slots. GOOD follows it to prove that only the faulty area
  // is skipped.
  bad_aka.areas = {{"BAD.AKA", "", "/fido/bad", 0, 2, 40, 0, 0}, {"GOOD", "", "/fido/good", 0, 2, 1, 0, 0}};
  const std::string whole = areas().bytes();
  const Case cases[] = {
      {"version 1", old, whole, 0, nullptr},
      {"record size 243", setup(), small.bytes(), 1, "its header gives impossible record sizes"},
      {"header size 5", setup(), no_header.bytes(), 1, "its header gives impossible record sizes"},
      {"header cut", setup(), whole.substr(0, 4), 1, "its header is cut short"},
      {"last record cut", setup(), whole.substr(0, whole.size() - 9 * 3 - 6 - 10), 1,
       "its last area record is cut short"},
      {"no netmail folder", no_netmail, bad_aka.bytes(), 1,
       "area BAD.AKA uses AKA 40, which is not defined; area skipped."},
  };
  for (const Case &c : cases) {
    SetUp();
    const std::string out = read(c.setup.bytes(), c.areafile);
    // The count compared is that of the whole table. For the damaged files 1 stands for the
    // netmail folder alone; in the last case there is no netmail folder and the 1 is GOOD.
    EXPECT_EQ(static_cast<size_t>(reader_switches->word[SW_AREA_COUNT]), c.areas) << c.name;
    // Version 1 is passed over silently, so with no message given the output must be empty.
    if (c.message)
      EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
    else
      EXPECT_EQ(out, "") << c.name;
  }
  // Looks at the table left by the last case, so that case has to stay at the end of the list.
  EXPECT_STREQ(area_table[0].tag, "GOOD");
}

TEST_F(GEcho, CutSetupOrMissingFilesReadNothing) {
  // 5000 bytes are fewer than the 5762 of a full setup record. Without a usable setup.ge the sound
  // areafile.ge must not be read either.
  std::string out = read(setup().bytes().substr(0, 5000), areas().bytes());
  EXPECT_NE(out.find("\r\aError! GEcho file '"), std::string::npos) << out;
  EXPECT_NE(out.find("setup.ge' is damaged: its record is cut short"), std::string::npos);
  EXPECT_EQ(reader_switches->word[SW_AREA_COUNT], 0);
  testing::internal::CaptureStdout();
  read_gecho_files((dir_.path() + "/nowhere").c_str());
  read_gecho_files(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(reader_switches->word[SW_AREA_COUNT], 0);
  // Without areafile.ge the netmail folder of setup.ge is still taken.
  dir_.write("setup.ge", setup().bytes());
  // The read at the top of this test left an areafile.ge in the directory, which has to go for
  // this check.
  std::remove((dir_.path() + "/areafile.ge").c_str());
  testing::internal::CaptureStdout();
  read_gecho_files(dir_.path().c_str());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(reader_switches->word[SW_AREA_COUNT], 1);
}

TEST_F(GEcho, FieldsWithoutNulStopAtTheirWidth) {
  GeSetupFile s = setup();
  s.netmail_path = std::string(60, 'n');
  GeAreaFile f = areas();
  // The tag, description and path fields touch at offsets 51 and 112, so a read past the width
  // would pull in letters of the next field. They stop at 51, 61 and 51 characters, and the
  // netmail path at 53.
  f.areas = {{std::string(60, 't'), std::string(70, 'd'), std::string(60, 'p'), 0, 2, 0, 0, 0}};
  read(s.bytes(), f.bytes());
  ASSERT_EQ(reader_switches->word[SW_AREA_COUNT], 2);
  EXPECT_EQ(std::string(area_table[0].path), std::string(53, 'n'));
  EXPECT_EQ(std::string(area_table[1].tag), std::string(51, 'T'));
  EXPECT_EQ(std::string(area_table[1].path), std::string(51, 'p'));
  EXPECT_EQ(std::string(area_table[1].description), std::string(51, 'T') + " - " + std::string(61, 'd'));
}

TEST(GEchoIdentity, WithoutAddressTheReaderEnds) {
  TempDir dir;
  // Runs in a child process, so the reader's exit leaves the test program running. The setup.ge is
  // not even present: the missing address alone ends it.
  EXPECT_EXIT(
      {
        fresh_configuration();
        parse_config_text(dir, "Name Jo\n");
        read_gecho_files(dir.path().c_str());
      },
      testing::ExitedWithCode(255), "");
}

TEST(GEchoRun, KorvoReportListsTheAreas) {
  TempDir dir;
  std::string out;
  run_capture("mkdir -p '" + dir.path() + "/ge'", out);
  dir.write("ge/setup.ge", setup().bytes());
  dir.write("ge/areafile.ge", areas().bytes());
  // QuickBBS stands before the AreaFile line, so that its path is known when the Hudson area is
  // read.
  dir.write("korvo.cfg", "Name Jo\nAddress 2:5020/1\nQuickBBS ./hudson\nAreaFile GEcho ~/ge\n");
  ASSERT_EQ(run_capture("cd '" + dir.path() + "' && HOME='" + dir.path() + "' '" FTN_BIN_DIR
                        "/korvo' -I 2>/dev/null",
                        out),
            0)
      << out;
  // Compared as one block beginning with the ruled line, so an extra area before, between or out
  // of order would break the match. The Hudson area has a board and no path, hence "<not set>".
  const std::string expected =
      "-------------------------------------------------------------------------------\n"
      "NETMAIL: /fido/netmail (fido)\nRU.TALK: /fido/jam/rutalk (other)\n"
      "LOCAL.SQ: /fido/sq/local (squish)\nNET.TWO: /fido/net2 (fido)\n"
      "HUD.ECHO: <not set> (hudson)\nAFTER.FOUR: /fido/after (fido)\n";
  EXPECT_NE(out.find(expected), std::string::npos) << out;
  EXPECT_NE(out.find("Areas                     : 6 areas configured\n"), std::string::npos);
}

}  // namespace
