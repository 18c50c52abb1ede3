// The help window on the in-memory host: placement and colours, paging with its limits,
// "*High" lines, and the topics and files that show nothing.
#include <string>

#include "korvo/reader/help.h"
#include "korvo/core/switches.h"
#include "korvo/config/tests/cfgfixture.h"
#include "korvo/ui/tests/fixture.h"

namespace {

// The 60 x 18 window centred on 80 x 25 covers columns 9 to 69 and rows 2 to 20; its text
// starts three columns and two rows inside.
constexpr int TEXT_COL = 12, TEXT_ROW = 4, TEXT_WIDTH = 55;
constexpr uint8_t NORM = 0x1F, HIGH = 0x1E, BORDER = 0x13, TITLE = 0x1A;

enum : int { ESC = 27, UP = 0x4800, DOWN = 0x5000, PGUP = 0x4900, PGDN = 0x5100 };

std::string text_row(int row) { return screen(TEXT_ROW + row, TEXT_COL, TEXT_WIDTH); }
std::string padded(std::string s) {
  s.resize(TEXT_WIDTH, ' ');
  return s;
}

class HelpWindow : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    reset_colours_and_flags();
    colour_item_index("HelpNorm", NORM);
    colour_item_index("HelpHilight", HIGH);
    colour_item_index("HelpBorder", BORDER);
    colour_item_index("HelpTitle", TITLE);
  }
  void TearDown() override {
    help_close();
    UiTest::TearDown();
  }
  // Compiles the source and opens the result as the help file.
  void use_help(const std::string &source) {
    const std::string src = dir.write("help.src", source), target = dir.path() + "/help.hlp";
    const char *argv[] = {"-hc", src.c_str(), target.c_str()};
    testing::internal::CaptureStdout();
    ASSERT_EQ(help_compile(3, argv), 0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(help_open(target.c_str()), 1);
  }
  TempDir dir;
};

const std::string FOUR_PAGES =
    "*Begin\nPage one A\n*High Bright line\n\nPage one D\n*Page\nPage two\n*Page\nPage three\n*Page\nPage four\n*End\n";

void expect_page(const char *first_line, const char *what) {
  EXPECT_EQ(text_row(0), padded(first_line)) << what;
  EXPECT_EQ(text_row(1), padded(std::string(first_line) == "Page one A" ? " Bright line" : "")) << what;
}

TEST_P(HelpWindow, PagesMoveWithinTheTopicAndEscRestoresTheScreen) {
  use_help(FOUR_PAGES);
  paint_pattern();
  const std::vector<uint16_t> before = snapshot();
  memhost_checkpoint([] {
    expect_page("Page one A", "first page");
    EXPECT_EQ(attr_at(TEXT_ROW, TEXT_COL), NORM);
    EXPECT_EQ(attr_at(TEXT_ROW + 1, TEXT_COL), HIGH);
    EXPECT_EQ(text_row(2), padded(""));
    EXPECT_EQ(text_row(3), padded("Page one D"));
    // The frame stands one row and two columns inside the window, the title on it.
    EXPECT_EQ(char_at(3, 11), 0xC9);
    EXPECT_EQ(attr_at(3, 11), BORDER);
    const size_t title = screen(3, 11, 57).find(" Help ");
    ASSERT_NE(title, std::string::npos);
    EXPECT_EQ(attr_at(3, static_cast<int>(11 + title + 1)), TITLE);
  });
  struct Step {
    int key;
    const char *shows;
  };
  const Step steps[] = {
      {PGUP, "Page one A"},  {UP, "Page one A"},   {PGDN, "Page two"},   {DOWN, "Page three"},
      {PGDN, "Page four"},   {PGDN, "Page four"},  {DOWN, "Page four"},  {UP, "Page three"},
      {PGUP, "Page two"},    {'x', "Page two"},    {UP, "Page one A"},
  };
  for (const Step &s : steps) {
    memhost_keycode(s.key);
    memhost_checkpoint([s] { expect_page(s.shows, s.shows); });
  }
  memhost_keycode(ESC);
  help_show(HELP_READ_LOOP);
  EXPECT_EQ(memhost_script_left(), 0u);
  EXPECT_EQ(snapshot(), before);
}

TEST_P(HelpWindow, APageShowsFourteenLinesCutToTheWindow) {
  std::string source = "*Begin\n";
  for (int i = 0; i < 16; ++i) source += "Line " + std::to_string(i) + "\n";
  source += std::string(300, 'w') + "\n*End\n";
  use_help(source);
  WindowRecord *outer = win_open(0, 0, 79, 24, WIN_NO_FRAME, 0x07, 0x07);
  memhost_checkpoint([] {
    for (int i = 0; i < 14; ++i) EXPECT_EQ(text_row(i), padded("Line " + std::to_string(i))) << i;
    EXPECT_EQ(text_row(14), padded(""));
  });
  memhost_keycode(PGDN);  // one page only: nothing changes
  memhost_checkpoint([] { EXPECT_EQ(text_row(13), padded("Line 13")); });
  memhost_keycode(ESC);
  help_show(HELP_READ_LOOP);
  EXPECT_EQ(win_current(), outer);
  win_close(outer);
}

TEST_P(HelpWindow, TopicsThatCannotBeShownShowNothing) {
  use_help("*Begin\nzero\n*End\nnot a topic\n*Begin\nwithout its end\n");
  paint_pattern();
  const std::vector<uint16_t> before = snapshot();
  for (int topic : {1, 2, -1, 7}) {  // 1 has no "*End"; 2 is the count
    help_show(topic);
    EXPECT_EQ(snapshot(), before) << topic;
  }
  memhost_keycode(ESC);
  help_show(0);  // the one whole topic still shows
  EXPECT_EQ(snapshot(), before);
}

TEST_P(HelpWindow, WithoutAHelpFileHelpIsOff) {
  paint_pattern();
  const std::vector<uint16_t> before = snapshot();
  const std::string files[] = {dir.path() + "/missing.hlp", dir.write("source.txt", FOUR_PAGES),
                               dir.write("empty.hlp", ""), dir.write("short.hlp", std::string("cz\0\x05\x00", 5))};
  for (const std::string &file : files) {
    EXPECT_EQ(help_open(file.c_str()), 0) << file;
    help_show(0);
    EXPECT_EQ(snapshot(), before) << file;
  }
  EXPECT_EQ(help_open(nullptr), 0);
  use_help(FOUR_PAGES);
  EXPECT_EQ(help_open(files[0].c_str()), 0);  // a failed open turns help off
  help_show(0);
  EXPECT_EQ(snapshot(), before);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Builds, HelpWindow, BOTH_BUILDS, build_name);
