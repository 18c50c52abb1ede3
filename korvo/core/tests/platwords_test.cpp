// The build's words: the chosen record gives the console its cursor defaults and the
// banner its program and platform; korvo's words stand until a program chooses.
#include "korvo/core/platwords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "korvo/core/console.h"
#include "korvo/core/version.h"

namespace {

// Checks that choosing a words record changes both the banner and the console's cursor defaults.
// banner() copies the heap text from make_reader_version() into a string and frees it. The choice
// is shared by the whole process, so the test expects korvo's words at its start and chooses them
// again at its end.
std::string banner() {
  char *text = make_reader_version();
  std::string out = text;
  std::free(text);
  return out;
}

TEST(PlatformWords, ChosenRecordGivesCursorAndBanner) {
  EXPECT_EQ(&platform_words(), &korvo_words);
  EXPECT_EQ(banner(), "korvo/dpmi-djgpp 6.3 2023-02-24");
  EXPECT_EQ(console_info.cur_end, 7);
  EXPECT_EQ(console_info.cur_start, 6);

  // The cursor pair 0 and 1 differs from korvo's 7 and 6 and from korvo2's 0 and 0, so values left
  // from another record cannot pass the checks.
  static const PlatformWords other = {.program = "other",
                                      .banner_platform = "/elsewhere",
                                      .product = "Other/1",
                                      .condition_text = "ELSE",
                                      .cur_end = 0,
                                      .cur_start = 1,
                                      .command_prompt = "Type:",
                                      .command_returned = "%d",
                                      .exit_question = "Leave?",
                                      .shell_notice = "\n"};
  use_platform_words(&other);
  EXPECT_STREQ(platform_words().product, "Other/1");
  EXPECT_EQ(banner(), "other/elsewhere 6.3 2023-02-24");
  EXPECT_EQ(console_info.cur_end, 0);
  EXPECT_EQ(console_info.cur_start, 1);

  use_platform_words(&korvo2_words);
  EXPECT_EQ(banner(), "korvo/os2-emx 6.3 2023-02-24");
  EXPECT_EQ(console_info.cur_end, 0);
  EXPECT_EQ(console_info.cur_start, 0);

  use_platform_words(&korvo_words);
  EXPECT_EQ(console_info.cur_end, 7);
  EXPECT_EQ(console_info.cur_start, 6);
}

}  // namespace
