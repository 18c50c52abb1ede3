// The area table: exclusions, duplicates, area definitions, sorting and shown names.
#include "korvo/core/areas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "korvo/config/arealist.h"
#include "korvo/config/loadcfg.h"
#include "korvo/config/tests/cfgfixture.h"
#include "korvo/core/records.h"
#include "testsupport/files.h"

namespace {

// Checks how configuration text turns into rows of area_table. The first test calls the pattern
// matcher directly; most of the AreaTable tests push text through the line engine with run() and
// then read the globals area_table, reader_switches and reader_settings. Those globals belong to
// the whole process, so the fixture rebuilds them before each test and frees them after it. run()
// puts the address 2:5020/1 ahead of the text, so an expected node 1 means that the area took the
// default address.
TEST(Exclusion, Table) {
  // The matcher is not an ordinary glob. RU.* also takes the bare RU, and FOO*BAR takes FOO, where
  // the text ends at the star. *AB refuses XABAB although it ends in AB.
  struct Case {
    const char *pattern, *tag;
    bool match;
  } cases[] = {
      {"RU.*", "RU.TALK", true},  {"RU.*", "RU", true},       {"RU.*", "RUS.TALK", false},
      {"*AB", "XABAB", false},    {"*AB", "XAB", true},       {"ru.*", "RU.TALK", true},
      {"FOO*BAR", "FOO", true},   {"A?C", "ABC", true},       {"A?C", "ABD", false},
      {"*", "ANY", true},         {"*??", "A", false},        {"ABC", "ABC", true},
      {"ABC", "ABCD", false},     {"*.TALK", "RU.TALK", true}, {"*X*Y", "AXBY", true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(exclusion_matches(c.pattern, c.tag), c.match) << c.pattern << " " << c.tag;
}

class AreaTable : public ::testing::Test {
 protected:
  void SetUp() override { fresh_configuration(); }
  void TearDown() override { free_configuration(); }
  std::string run(const std::string &text) {
    testing::internal::CaptureStdout();
    parse_config_text(dir_, "Name Jo\nAddress 2:5020/1\n" + text);
    return testing::internal::GetCapturedStdout();
  }
  static int32_t count() { return reader_switches->word[SW_AREA_COUNT]; }
  TempDir dir_;
};

TEST_F(AreaTable, DefinitionsWordsAndDuplicates) {
  // Nine area lines leave five rows: Again joins the Netmail row, the Quick line ahead of QuickBBS
  // draws the message, Gone falls to *.BAD and Short has no path.
  const std::string out = run(
      "Fido m Netmail /mail/net/\nSquish e \"Echo One\" /mail/echo1 ECHO1 2:5020/7\n"
      "Jam e Jammed /mail/jam\nFido l Local /mail/local 2:5020/3\nFido lp Again /MAIL/NET\\ 2:5020/9\n"
      "Quick e Board 12\nQuickBBS /bbs\nQuick e Board 12\nAreaExcl *.BAD\nSquish e Gone /x GO.BAD\n"
      "Fido e Short\n");
  EXPECT_NE(out.find("\r\aFor QuickBBS areas, set QuickBBS path!"), std::string::npos);
  ASSERT_EQ(count(), 5);
  const AreaRec &net = area_table[0];
  EXPECT_STREQ(net.path, "/mail/net");
  EXPECT_STREQ(net.tag, "Netmail");
  EXPECT_STREQ(net.description, "Netmail");
  // The second definition of the same directory gives flags and address, keeps the names.
  EXPECT_EQ(net.flags, AREA_LOCAL | AREA_PRIVATE);
  EXPECT_EQ(net.address.node, 9);
  const AreaRec &echo = area_table[1];
  EXPECT_STREQ(echo.tag, "ECHO1");
  EXPECT_STREQ(echo.description, "Echo One");
  EXPECT_EQ(echo.base_type, BASE_SQUISH);
  EXPECT_EQ(echo.address.node, 7);
  EXPECT_STREQ(area_table[2].tag, "Jammed");
  EXPECT_EQ(area_table[2].address.node, 1);
  // The address stands where a tag could have been and is still read as an address.
  EXPECT_EQ(area_table[3].address.node, 3);
  EXPECT_EQ(area_table[4].base_type, BASE_HUDSON);
  EXPECT_EQ(area_table[4].board, 12);
  // A Hudson area is known by its board number and has no path, so code that walks the table must
  // expect null here.
  EXPECT_EQ(area_table[4].path, nullptr);
}

TEST_F(AreaTable, SortLettersAndDisplayNames) {
  run("Fido e Zed /a ZED\nFido l Local /b\nFido m Net /c\nFido e Alpha /d ALPHA\nSortAreas NT\n");
  for (int32_t i = 0; i < count(); i++) area_table[i].position = i;
  sort_area_table();
  const char *order[] = {"Net", "Local", "ALPHA", "ZED"};
  for (int i = 0; i < 4; i++) EXPECT_STREQ(area_table[i].tag, order[i]);
  // ZED was defined first and went in with position 0; the 3 shows that sorting also renumbers the
  // rows.
  EXPECT_EQ(area_table[3].position, 3);

  // Bits 1, 2 and 4 show the tag as it is, in upper or in lower case; 8, 16 and 32 do the same for
  // the description. So 4 | 16 gives a lower-case tag and an upper-case description. The dash
  // appears only between two parts that have text.
  struct Case {
    int bits;
    const char *tag, *desc, *expected;
  } cases[] = {
      {9, "RU.TALK", "Talk Here", "RU.TALK - Talk Here"},
      {9, "RU.TALK", "", "RU.TALK"},
      {8, "RU.TALK", "Talk", "Talk"},
      {1, "RU.TALK", "Talk", "RU.TALK"},
      {4 | 16, "RU.Talk", "Talk", "ru.talk - TALK"},
      {2 | 32, "ru.talk", "Talk", "RU.TALK - talk"},
      {9, nullptr, nullptr, ""},
  };
  for (const Case &c : cases) {
    reader_switches->word[SW_AREA_DESC] = c.bits;
    char *name = area_display_name(c.tag, c.desc);
    EXPECT_STREQ(name, c.expected);
    std::free(name);
  }
}

TEST_F(AreaTable, EchotossLogOnceAndNeverGlued) {
  const std::string log = dir_.write("echotoss.log", "OTHER");  // no line end at the end
  std::free(reader_settings->word[SET_ECHOTOSS]);
  // The setting gets a heap copy, because log is already destroyed when TearDown runs.
  reader_settings->word[SET_ECHOTOSS] = strdup(log.c_str());
  AreaRec area{};
  area.flags = AREA_ECHO;
  area.tag = const_cast<char *>("RU.TALK");
  note_echotoss(&area);
  // The repeated call must add nothing, and the first one has to end the OTHER line before it
  // writes the tag.
  note_echotoss(&area);
  area.flags = AREA_LOCAL;
  area.tag = const_cast<char *>("LOCAL");
  note_echotoss(&area);
  EXPECT_EQ(slurp(log), "OTHER\nRU.TALK\n");
}

TEST_F(AreaTable, AreasBbsList) {
  // The first entry line is taken as the origin line even though it looks like a JAM area, so
  // JAM.ONE makes no row. The comment, the empty line and the one-word line make none either,
  // which leaves five.
  const std::string list = dir_.write(
      "areas.bbs",
      "; comment\r\n\r\n!/mail/jam1 JAM.ONE\r\n/mail/echo/ ru.talk 2:5020/5 -P2:5020/77\r\n"
      "$/mail/sq sq.area -P2:5020/44\r\n!/mail/jam2 JAM.TWO\r\n12 hud.area\r\n0 zero.area\r\n"
      "single\r\n");
  run("QuickBBS /bbs\nAreaFileFlags p\nAreaFile areas.bbs " + list + "\n");
  EXPECT_STREQ(reader_settings->word[SET_ORIGIN], "");  // the JAM line was the origin line
  ASSERT_EQ(count(), 5);
  EXPECT_STREQ(area_table[0].tag, "RU.TALK");
  EXPECT_STREQ(area_table[0].description, "ru.talk");
  EXPECT_STREQ(area_table[0].path, "/mail/echo");
  EXPECT_EQ(area_table[0].address.node, 1);  // option word is 2:5020/5, not -P
  EXPECT_EQ(area_table[0].flags, AREA_ECHO | AREA_PRIVATE);
  EXPECT_EQ(area_table[1].base_type, BASE_SQUISH);
  // Here -P is the third word, the place where options are read, so its address counts.
  EXPECT_EQ(area_table[1].address.node, 44);
  EXPECT_EQ(area_table[2].base_type, BASE_JAM);
  EXPECT_EQ(area_table[3].base_type, BASE_HUDSON);
  EXPECT_EQ(area_table[3].board, 12);
  // 12 became a board, but 0 does not: it is taken as a directory named 0.
  EXPECT_EQ(area_table[4].base_type, BASE_MSG);
  EXPECT_STREQ(area_table[4].path, "0");
}

TEST_F(AreaTable, SquishCfgList) {
  setenv("KORVO_MAIL", "/var/mail", 1);
  const std::string list = dir_.write(
      "squish.cfg",
      "Origin ignored\nNetArea NETMAIL %KORVO_MAIL%/net\nEchoArea RU.TALK /e/talk -$ -p2:5020/8\n"
      "EchoArea PASS /e/pass -0\nDupeArea DUPES /e/dupes\nLocalArea LOC /e/loc -$g ; -0 is a comment\n"
      "  # EchoArea COMMENTED /x\nBadArea\n");
  // Four rows come out: -0 drops PASS, and BadArea has neither tag nor path. LOC stays because its
  // -0 stands behind the semicolon.
  run("AreaFile Squish " + list + "\n");
  ASSERT_EQ(count(), 4);
  EXPECT_STREQ(area_table[0].path, "/var/mail/net");
  EXPECT_EQ(area_table[0].flags, AREA_NETMAIL | AREA_PRIVATE);
  EXPECT_EQ(area_table[1].base_type, BASE_SQUISH);
  EXPECT_EQ(area_table[1].address.node, 8);
  EXPECT_STREQ(area_table[2].tag, "DUPES");
  EXPECT_EQ(area_table[2].flags, AREA_NETMAIL | AREA_PRIVATE);
  EXPECT_EQ(area_table[3].flags, AREA_LOCAL);
  EXPECT_EQ(area_table[3].base_type, BASE_SQUISH);
}

TEST_F(AreaTable, AreaFileWithoutNameIsDeferred) {
  run("AreaFile Squish\n");
  EXPECT_EQ(deferred_area_list, AREALIST_SQUISH);
  // The configuration is not reset between the two runs, so this also shows that the later kind
  // replaces the earlier one.
  run("AreaFile bbs\n");
  EXPECT_EQ(deferred_area_list, AREALIST_AREAS_BBS);
  EXPECT_EQ(count(), 0);
}

}  // namespace
