// The reader's own reading of the Veldra configuration: area statements and their
// options, include, address, the settings mode, damaged lines, and korvo -I with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "korvo/config/arealist.h"
#include "korvo/config/loadcfg.h"
#include "korvo/config/tests/cfgfixture.h"
#include "korvo/config/vldareas.h"
#include "korvo/core/addrtext.h"
#include "korvo/core/groups.h"
#include "korvo/core/records.h"

namespace {

// One line per area: tag, path, base type, flags, address, description, group.
std::vector<std::string> table_lines() {
  std::vector<std::string> out;
  for (int32_t i = 0; i < reader_switches->word[SW_AREA_COUNT]; i++) {
    const AreaRec &a = area_table[i];
    char flags[32];
    std::snprintf(flags, sizeof flags, "%d|%02x", a.base_type, a.flags);
    // addr_to_text returns a static buffer, so its text is copied into the string before the next
    // area overwrites it. Group 0 means no group and is shown as a dash.
    out.push_back(std::string(a.tag) + "|" + a.path + "|" + flags + "|" +
                  addr_to_text(&a.address) + "|" + a.description + "|" +
                  (a.group ? group_name(a.group) : "-"));
  }
  return out;
}

// Feeds Veldra text to read_veldra_config through the VELDRA variable and keeps what it prints.
// The tables it fills are global, so configuration and groups are cleared on both sides of a test.
class Veldra : public ::testing::Test {
 protected:
  void SetUp() override {
    free_groups();
    fresh_configuration();
    // Entry 0 of the users and of the own addresses is taken here, so whatever a Veldra file adds
    // starts at entry 1.
    parse_config_text(dir_, "Name Jo\nAddress 2:5020/1\n");
    setenv("KORVO_VLD_ROOT", "/fido", 1);
  }
  void TearDown() override {
    free_configuration();
    free_groups();
    unsetenv("VELDRA");
  }
  // A second call in one test rewrites the same file but leaves the tables as they are, so its
  // results come on top of the first. Without a mode only areas are read.
  std::string read(const std::string &text, const char *mode = nullptr) {
    setenv("VELDRA", dir_.write("config", text).c_str(), 1);
    testing::internal::CaptureStdout();
    read_veldra_config(mode);
    return testing::internal::GetCapturedStdout();
  }
  TempDir dir_;
};

// EARLY stands before the first address line and so keeps the unset address, printed as 0:0/0. The
// second address line changes nothing, because the first one stays the default. PASS and ODD must
// be absent from the table: one is passthrough, the other names an unknown base type.
TEST_F(Veldra, AreaStatementsAndTheirOptions) {
  dir_.write("more.cfg", "localarea INCLUDED /fido/inc\n");
  const std::string out = read(
      "echoarea EARLY /fido/early\n"
      "address 2:5020/1.5@fidonet\n"
      "address 2:5020/1.6\n"
      "# a comment line\n"
      "\xFE\xFE  EchoArea RU.TALK %KORVO_VLD_ROOT%/jam/rutalk -b jam -d \"Talk  here\" -g Local\n"
      "echoarea PLAIN /fido/plain -lr 5 extra -a 2:5020/2 # -b jam is a comment\n"
      "netmailarea NETMAIL /fido/netmail/ -b Squish\n"
      "netarea NET2 /fido/net2 -d single#word\n"
      "badarea BAD /fido/bad\ndupearea DUPES /fido/dupes\n"
      "echoarea PASS passthrough -b jam\n"
      "echoarea ODD /fido/odd -b hudson\n"
      "include " + dir_.path() + "/more.cfg\n"
      "include " + dir_.path() + "/missing.cfg\n"
      "echoarea AFTER /fido/after -d \"unclosed quote\n"
      "echoarea\nechoarea LONELY\ninclude\naddress\nsysop Not Taken\n");
  // The number after the path is the base type, 0 for msg, 2 for squish and 3 for jam, followed by
  // the flags in hex: 04 echo, 42 netmail with private, 01 local. INCLUDED shows that an included
  // file inherits the address set by the outer one.
  const std::vector<std::string> expected = {
      "EARLY|/fido/early|0|04|0:0/0|EARLY|-",
      "RU.TALK|/fido/jam/rutalk|3|04|2:5020/1.5@fidonet|RU.TALK - Talk here|Local",
      "PLAIN|/fido/plain|0|04|2:5020/2|PLAIN|-",
      "NETMAIL|/fido/netmail|2|42|2:5020/1.5@fidonet|NETMAIL|-",
      "NET2|/fido/net2|0|42|2:5020/1.5@fidonet|NET2 - single#word|-",
      "BAD|/fido/bad|0|01|2:5020/1.5@fidonet|BAD|-",
      "DUPES|/fido/dupes|0|01|2:5020/1.5@fidonet|DUPES|-",
      "INCLUDED|/fido/inc|0|01|2:5020/1.5@fidonet|INCLUDED|-",
      "AFTER|/fido/after|0|04|2:5020/1.5@fidonet|AFTER - unclosed quote|-",
  };
  EXPECT_EQ(table_lines(), expected);
  EXPECT_NE(out.find("\r\nError: Can't open " + dir_.path() +
                     "/missing.cfg while parsing veldra file.\n"),
            std::string::npos);
  EXPECT_NE(out.find("\r\nVeldra *area statement missing argument.\r\nVeldra *area statement "
                     "missing argument.\r\nVeldra include statement missing argument.\r\nVeldra "
                     "address statement missing argument."),
            std::string::npos)
      << out;
  // Areas only: the addresses and the sysop stay out of the reader's own records.
  EXPECT_EQ(reader_switches->word[SW_ADDRESS_COUNT], 1);
  EXPECT_EQ(user_table[1].name, nullptr);
}

TEST_F(Veldra, SettingsModeTakesSettingsAndNoArea) {
  setenv("HOME", dir_.path().c_str(), 1);
  read("address 2:5020/1.5\naddress 2:5020/1.6@fidonet\nsysop  Second Sysop \n"
       "echotosslog ~/toss.log\nnodelistdir /fido/nodelist/\nfidouserlist users.lst\n"
       "echoarea RU.TALK /fido/rutalk\n",
       "settings");
  EXPECT_EQ(reader_switches->word[SW_AREA_COUNT], 0);
  ASSERT_EQ(reader_switches->word[SW_ADDRESS_COUNT], 3);
  EXPECT_STREQ(addr_to_text(&own_addresses[2]), "2:5020/1.6@fidonet");
  EXPECT_STREQ(user_table[1].name, "Second Sysop");
  // Jo already holds entry 0, and only a sysop that lands there also becomes the current user
  // name.
  EXPECT_STREQ(reader_settings->word[SET_USER_NAME], nullptr);
  EXPECT_STREQ(reader_settings->word[SET_ECHOTOSS], (dir_.path() + "/toss.log").c_str());
  EXPECT_STREQ(reader_settings->word[SET_USERLIST2], "/fido/nodelist/users.lst");

  read("sysop X\nechoarea RU.TALK /fido/rutalk\nnodelistdir /fido/nl\nfidouserlist u.lst\n", "BOTH");
  EXPECT_EQ(reader_switches->word[SW_AREA_COUNT], 1);
  // Directory and file name are joined as written: the first read had a trailing slash, this one
  // has none.
  EXPECT_STREQ(reader_settings->word[SET_USERLIST2], "/fido/nlu.lst");
  EXPECT_STREQ(user_table[2].name, "X");
}

TEST_F(Veldra, TheFirstSysopIsTheUser) {
  // Drops the user that SetUp entered, so entry 0 is free for the sysop.
  fresh_configuration();
  parse_config_text(dir_, "UserOffset 4\n");
  read("sysop Only One\n", "settings");
  EXPECT_STREQ(user_table[0].name, "Only One");
  EXPECT_STREQ(reader_settings->word[SET_USER_NAME], "Only One");
  EXPECT_EQ(reader_switches->word[SW_USER_OFFSET], user_table[0].offset);
}

TEST_F(Veldra, IncludesThatLoopAreReadOnce) {
  const std::string a = dir_.path() + "/a.cfg", b = dir_.path() + "/b.cfg";
  dir_.write("a.cfg", "echoarea A.AREA /fido/a\ninclude " + b + "\n");
  dir_.write("b.cfg", "echoarea B.AREA /fido/b\ninclude " + a + "\n");
  // The include of a.cfg inside b.cfg is refused because a.cfg is still being read. The second
  // outer include reads it again, and the repeated areas are not entered twice. In the last line
  // the keyword is echo, which matches nothing.
  const std::string out = read("include " + a + "\ninclude " + a + "\necho area\n");
  const std::vector<std::string> tags = {"A.AREA", "B.AREA"};
  std::vector<std::string> got;
  for (int32_t i = 0; i < reader_switches->word[SW_AREA_COUNT]; i++) got.push_back(area_table[i].tag);
  EXPECT_EQ(got, tags);
  EXPECT_NE(out.find("\r\nVeldra include of " + a + " ignored: the file is already being read.\n"),
            std::string::npos)
      << out;
}

TEST_F(Veldra, LongLinesAndLongDescriptions) {
  const std::string words(300, 'w');
  // The text up to the closing quote and its blank takes 331 characters and the run of x 3000
  // more, so -b jam begins past 2047 and is cut off. NEXT proves that reading resumes at the
  // following line.
  const std::string out =
      read("echoarea LONG /fido/long -d \"" + words + "\" " + std::string(3000, 'x') + " -b jam\n"
           "echoarea NEXT /fido/next\n");
  ASSERT_EQ(reader_switches->word[SW_AREA_COUNT], 2) << out;
  // The limit applies to the 300 letters alone, before the tag and dash are put in front.
  EXPECT_EQ(std::string(area_table[0].description), "LONG - " + std::string(256, 'w'));
  // The rest beyond 2047 characters, with its -b, is dropped.
  EXPECT_EQ(area_table[0].base_type, BASE_MSG);
  EXPECT_STREQ(area_table[1].tag, "NEXT");
}

TEST_F(Veldra, WithoutTheVariableNothingIsRead) {
  unsetenv("VELDRA");
  testing::internal::CaptureStdout();
  read_veldra_config(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\r\nError: You must set the VELDRA environment variable!");
  EXPECT_EQ(reader_switches->word[SW_AREA_COUNT], 0);
}

TEST(VeldraRun, KorvoReportListsTheAreas) {
  TempDir dir;
  dir.write("veldra.cfg", "address 2:5020/1.5\nsysop Jo Sysop\n"
                          "echoarea RU.TALK /fido/rutalk -b squish\n"
                          "localarea LOCAL /fido/local -b jam\nnetmailarea NETMAIL /fido/net\n");
  dir.write("korvo.cfg", "AreaFile FI both\n");
  std::string out;
  ASSERT_EQ(run_capture("cd '" + dir.path() + "' && VELDRA='" + dir.path() + "/veldra.cfg' '" +
                            FTN_BIN_DIR "/korvo' -I 2>/dev/null",
                        out),
            0)
      << out;
  // korvo.cfg names neither user nor address, so both must come from the Veldra file, which the
  // second word of AreaFile allows.
  EXPECT_NE(out.find("User              : \"Jo Sysop\" (2:5020/1.5)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("-\nRU.TALK: /fido/rutalk (squish)\nLOCAL: /fido/local (other)\n"
                     "NETMAIL: /fido/net (fido)\n"),
            std::string::npos)
      << out;
}

}  // namespace
