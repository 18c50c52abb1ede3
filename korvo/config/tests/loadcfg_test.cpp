// The loader's completion steps in process: users, group settings and the visible list.
#include "korvo/config/loadcfg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvo/config/tests/cfgfixture.h"
#include "korvo/core/groups.h"
#include "korvo/core/records.h"

namespace {

// Each test writes a whole configuration as korvo.cfg in its own temporary directory, runs
// load_config on it in process and then compares the global tables and switches with fixed values.
// Those globals outlive a test, so the configuration is freed both before and after it. What the
// loader prints is captured and dropped, so a failure shows only through the tables.
class Loading : public ::testing::Test {
 protected:
  void SetUp() override { free_configuration(); }
  void TearDown() override { free_configuration(); }
  void load(const std::string &text) {
    const std::string name = dir_.write("korvo.cfg", text);
    testing::internal::CaptureStdout();
    load_config(name.c_str(), nullptr);
    testing::internal::GetCapturedStdout();
  }
  TempDir dir_;
};

TEST_F(Loading, UsersAndGroupSettings) {
  load("Name First\nName Second second.lrd 7\nAddress 2:5020/1\nUserOffset 3\nLastread lr\n"
       "Template a.tpl\nTemplate b.tpl\n"
       "Group Two TWO.*\nGroupSettings Two 1 1\nGroup Plain PLAIN.*\n"
       "Group Bad BAD.*\nGroupSettings Bad 9 5\n"
       "Fido e Two ./two TWO.X\nFido e Plain ./plain PLAIN.X\nFido e Bad ./bad BAD.X\n");
  EXPECT_STREQ(reader_settings->word[SET_USER_NAME], "First");
  EXPECT_STREQ(reader_settings->word[SET_LASTREAD], "lr");
  EXPECT_EQ(reader_switches->word[SW_USER_OFFSET], 3);
  EXPECT_STREQ(user_table[1].lastread_file, "second.lrd");
  // The trailing 7 of the second Name line stays with that entry, while the switch checked above
  // holds the 3 from UserOffset.
  EXPECT_EQ(user_table[1].offset, 7);
  ASSERT_EQ(reader_switches->word[SW_AREA_COUNT], 3);
  EXPECT_EQ(area_table[0].user_index, 1);
  EXPECT_EQ(area_table[0].template_index, 1);
  // A group without GroupSettings carries -1: neither index may keep it.
  EXPECT_EQ(area_table[1].user_index, 0);
  EXPECT_EQ(area_table[1].template_index, 0);
  EXPECT_EQ(area_table[2].user_index, 0);  // entry 9 is empty
  EXPECT_EQ(area_table[2].template_index, 0);
  EXPECT_EQ(reader_switches->word[SW_GROUP_USER], 1);
}

// In the view a number from 0 up is an index into area_table, and -g stands before the areas of
// group g. Group 0 has no such entry, so loose comes first without one.
TEST_F(Loading, VisibleListWithSeparatorsAndFilter) {
  load("Name Jo\nAddress 2:5020/1\nGroup A A.*\nGroup B B.*\nSortAreas G\n"
       "Fido e b1 ./b1 B.ONE\nFido e a1 ./a1 A.ONE\nFido l loose ./loose\nFido e a2 ./a2 A.TWO\n");
  auto view = [] {
    return std::vector<int32_t>(area_view, area_view + reader_switches->word[SW_VIEW_LENGTH]);
  };
  // Sorted by group: loose (0), A.ONE, A.TWO (1), B.ONE (2).
  EXPECT_EQ(view(), (std::vector<int32_t>{0, -1, 1, 2, -2, 3}));
  select_group(2);
  EXPECT_EQ(view(), (std::vector<int32_t>{-2, 3}));
  // Entry 0 is the separator -2, so the position moves on to 1, where area 3 stands.
  EXPECT_EQ(reader_switches->word[SW_VIEW_POSITION], 1);
  EXPECT_EQ(reader_switches->word[SW_CURRENT_AREA], 3);
  reader_switches->word[SW_GROUP_SEPARATORS] = 0;
  EXPECT_EQ(select_group(0), 2);
  EXPECT_EQ(view(), (std::vector<int32_t>{0, 1, 2, 3}));
}

}  // namespace
