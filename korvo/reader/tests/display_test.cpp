// The message screen on the in-memory host over the demo tree: the first message of each
// base type at 80 x 25 and 132 x 40, the counter's place by StatBar and DMore, reply
// pointers, attribute words, line marks and colours, scrolling, bytes a terminal would act
// on, and the screen-size check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "korvo/core/console.h"
#include "korvo/core/datetext.h"
#include "korvo/core/groups.h"
#include "korvo/core/switches.h"
#include "korvo/core/version.h"
#include "korvo/msg/readmsg.h"
#include "korvo/reader/display.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "korvo/reader/tests/readerfix.h"
#include "korvo/ui/events.h"

namespace {

using DisplayTest = ReaderTest;
INSTANTIATE_TEST_SUITE_P(Builds, DisplayTest, BOTH_BUILDS, build_name);

std::string padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// The message at the area's current position, drawn as the read loop draws it.
void show_current() {
  AreaRec *area = current_area();
  current_msg = discard_message(current_msg);
  if (area->current == 0) area->current = 1;  // as the read loop does (Hudson)
  current_msg = read_message(static_cast<uint32_t>(area->current));
  draw_header_labels();
  draw_header(current_msg);
  if (current_msg)
    draw_text_lines(current_msg->first_line, TEXT_FIRST_ROW);
  else
    clear_message_area();
}

struct BaseCase {
  const char *tag;
  const char *description;
  const char *from;     // row 1 after the label: name, address, and the system and place
  const char *to;       // row 2                   the demo's nodelist lists there
  const char *subject;
  long count;
  const char *first_text;
  bool reply_mark;      // one reply: a pointer and its position at W - 10
};

const BaseCase base_cases[] = {
    {"Netmail", "Netmail", "Anna Coordinator, 2:5020/1001, Demo Boss, Moscow Russia",
     "Demo Sysop, 2:5020/1001.7, Demo Boss (point), Moscow Russia",
     "Welcome to the demo point", 4, "Hello Demo Sysop,", true},
    {"DEMO.ECHO", "Demo echo", "Ivan Petrov, 2:5020/100, Harbour Lights Bbs, Moscow Russia", "All", "Hello", 32, "Hello everybody,", true},
    {"JAM.ECHO", "JAM echo", "Ivan Petrov, 2:5020/100, Harbour Lights Bbs, Moscow Russia", "All", "JAM base news", 5,
     "JAM echo message 1.", true},
    {"HUDSON.THREE", "Hudson board", "Ivan Petrov, 2:5020/100, Harbour Lights Bbs, Moscow Russia", "All", "Welcome to board three", 4,
     "Hudson board message 1.", true},
    {"JAM local", "JAM local", "Demo Sysop", "Demo Sysop", "Shopping list", 2,
     "Milk, bread, a new modem cable.", false},
};

TEST_P(DisplayTest, FirstMessageOfEachBaseAtTwoSizes) {
  load_demo();
  const int sizes[][2] = {{80, 25}, {132, 40}};
  for (const auto &size : sizes) {
    for (const BaseCase &c : base_cases) {
      SCOPED_TRACE(std::string(c.tag) + " at " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
      screen_up(size[0], size[1]);
      const int W = size[0], H = size[1];
      open_tagged(c.tag);
      show_current();
      ASSERT_NE(current_msg, nullptr);
      EXPECT_EQ(row(0, 2, static_cast<int>(std::strlen(c.description))), c.description);
      EXPECT_EQ(row(0, W - 27, 26), "Scan   List   Setup  Quit ");
      EXPECT_EQ(row(1, 0, 8), " From : ");
      // A name field of W - 28 columns holds W - 29 characters.
      const size_t field = static_cast<size_t>(W - 28);
      EXPECT_EQ(row(1, 8, W - 28), padded(padded(c.from, field - 1), field));
      EXPECT_EQ(row(2, 0, 8), " To   : ");
      EXPECT_EQ(row(2, 8, W - 28), padded(padded(c.to, field - 1), field));
      EXPECT_EQ(row(3, 8, 72), padded(c.subject, 72));
      EXPECT_EQ(row(1, W - 20, 19), format_fts_date(static_cast<time_t>(current_msg->written)));
      EXPECT_EQ(char_at(5, 0), 0xC4);
      EXPECT_EQ(char_at(5, W - 1), 0xC4);
      EXPECT_EQ(row(5, 3, 13), "2:5020/1001.7");
      EXPECT_EQ(row(5, 40, 21), " 2026-02-10 14:30:00 ");
      EXPECT_EQ(row(TEXT_FIRST_ROW, 0, W), padded(c.first_text, static_cast<size_t>(W)));
      EXPECT_EQ(attr_at(TEXT_FIRST_ROW, 0), colour_of(COL_MAIN_NORM));
      // The status bar: the version, the status mark, then the counter.
      const std::string bar = std::string(" ") + reader_version + " \xB3 ";
      EXPECT_EQ(row(H - 1, 0, static_cast<int>(bar.size())), bar);
      const std::string counter = "1 of " + std::to_string(c.count) + " \xB3";
      EXPECT_EQ(row(H - 1, static_cast<int>(std::strlen(reader_version)) + 6, 19), padded(counter, 19));
      EXPECT_EQ(attr_at(H - 1, 0), colour_of(COL_MAIN_INFO));
      if (c.reply_mark) {
        EXPECT_EQ(char_at(2, W - 10), 0x10);
        EXPECT_EQ(row(2, W - 9, 7), "2      ");
      } else {
        EXPECT_EQ(row(2, W - 10, 8), "        ");
      }
      // The text rows end above the status bar; nothing past the message's lines.
      EXPECT_EQ(text_bottom_row(), H - 2);
      EXPECT_EQ(zone_hit(W / 2, H - 2, main_window->id), ZONE_SCROLL_ON);
      EXPECT_EQ(zone_hit(W - 1, 10, main_window->id), ZONE_NEXT);
    }
  }
}

TEST_P(DisplayTest, EmptyAreaShowsNoMessage) {
  load_demo();
  screen_up();
  open_tagged("Local notes");
  show_current();
  EXPECT_EQ(current_msg, nullptr);
  EXPECT_EQ(row(1, 8, 20), std::string(20, ' '));
  EXPECT_EQ(row(24, static_cast<int>(std::strlen(reader_version)) + 6, 8), "0 of 0 \xB3");
  EXPECT_EQ(row(TEXT_FIRST_ROW, 0, 80), std::string(80, ' '));
}

// Where the counter goes: the status bar shows it unless DMore puts it on row 0, four
// columns after the description; without the status bar the text reaches the last row.
TEST_P(DisplayTest, CounterByStatBarAndDMore) {
  struct Case {
    int statbar, dmore;
    bool on_bar;
    int bottom;
  } cases[] = {{1, 0, true, 23}, {1, 1, false, 23}, {0, 0, false, 24}, {0, 1, false, 24}};
  load_demo();
  for (const Case &c : cases) {
    SCOPED_TRACE("StatBar " + std::to_string(c.statbar) + " DMore " + std::to_string(c.dmore));
    reader_switches->word[SW_STAT_BAR] = c.statbar;
    reader_switches->word[SW_DMORE] = c.dmore;
    screen_up();
    open_tagged("Netmail");
    show_current();
    const int after_description = 2 + 7 + 4;  // "Netmail"
    if (c.on_bar) {
      EXPECT_EQ(row(24, static_cast<int>(std::strlen(reader_version)) + 6, 8), "1 of 4 \xB3");
      EXPECT_EQ(row(0, after_description, 8), "        ");
    } else {
      EXPECT_EQ(row(0, after_description, 18), padded("(1 of 4)", 18));
      EXPECT_EQ(attr_at(0, after_description), colour_of(COL_MAIN_NORM));
    }
    EXPECT_EQ(text_bottom_row(), c.bottom);
    EXPECT_EQ(zone_hit(40, c.bottom, main_window->id), ZONE_SCROLL_ON);
    if (!c.statbar) {
      EXPECT_EQ(row(24, 0, 3), "   ");
    }
  }
}

TEST_P(DisplayTest, ReplyToAndReplyPointers) {
  load_demo();
  screen_up();
  AreaRec *area = open_tagged("Netmail");
  area->current = 2;
  show_current();
  // Message 2 answers 1 and is answered by 3.
  EXPECT_EQ(row(2, 63, 6), "     1");
  EXPECT_EQ(char_at(2, 69), 0x11);
  EXPECT_EQ(attr_at(2, 69), colour_of(COL_MAIN_HEADER) ^ 0x08);
  EXPECT_EQ(char_at(2, 70), 0x10);
  EXPECT_EQ(row(2, 71, 7), "3      ");
  // Three replies show two pointers and the first reply's position.
  current_msg->replies[1] = 4;
  current_msg->replies[2] = 7;
  draw_header(current_msg);
  EXPECT_EQ(row(2, 70, 8), "\x10\x10" "3     ");
}

TEST_P(DisplayTest, LineColoursAndMarks) {
  load_demo("Switch ShowCR on\nSwitch ShowEOL on\n");
  screen_up();
  TextLine *quoted = add_line_after(nullptr, " IP> quoted\n");
  quoted->flags = LINE_QUOTED;
  TextLine *kludge = add_line_after(quoted, "\1MSGID: x\n");
  kludge->flags = LINE_CONTROL;
  TextLine *block = add_line_after(kludge, "block and quoted");  // no line end: no marks
  block->flags = LINE_BLOCK | LINE_QUOTED;
  TextLine *plain = add_line_after(block, "plain\r");
  draw_text_lines(quoted, TEXT_FIRST_ROW);
  EXPECT_EQ(attr_at(6, 0), colour_of(COL_MAIN_QUOTE));
  EXPECT_EQ(row(6, 0, 13), " IP> quoted\x14\x1D");
  EXPECT_EQ(attr_at(6, 11), colour_of(COL_MAIN_QUOTE) ^ 0x08);
  EXPECT_EQ(attr_at(7, 0), colour_of(COL_MAIN_KLUDGE));
  EXPECT_EQ(char_at(7, 0), 0x01);  // drawn as its glyph, never sent as a control
  EXPECT_EQ(attr_at(8, 0), colour_of(COL_MAIN_BLOCK));
  EXPECT_EQ(row(8, 16, 2), "  ");
  EXPECT_EQ(row(9, 0, 8), "plain\x14\x1D ");
  EXPECT_EQ(top_line, quoted);
  reader_switches->word[SW_SHOW_EOL] = 0;
  draw_text_lines(quoted, TEXT_FIRST_ROW);
  EXPECT_EQ(row(6, 0, 13), " IP> quoted\x14 ");
  reader_switches->word[SW_SHOW_CR] = 0;
  draw_text_lines(quoted, TEXT_FIRST_ROW);
  EXPECT_EQ(row(6, 0, 13), " IP> quoted  ");
  free_lines(quoted);
  (void)plain;
}

// Control bytes, ESC, DEL and 0x80-0x9F in names, subject and text are cells like any
// other byte: the host draws each as its code page 437 glyph.
TEST_P(DisplayTest, EveryByteIsACellOfItsOwn) {
  load_demo();
  screen_up();
  open_tagged("JAM local");
  show_current();
  ASSERT_NE(current_msg, nullptr);
  const char *odd = "a\x1b[2J\x07\x7f\x9b\x85\x01z";
  for (char **field : {&current_msg->from, &current_msg->subject}) {
    std::free(*field);
    *field = strdup(odd);
  }
  free_lines(current_msg->first_line);
  current_msg->first_line = add_line_after(nullptr, (std::string(odd) + "\n").c_str());
  draw_header(current_msg);
  draw_text_lines(current_msg->first_line, TEXT_FIRST_ROW);
  EXPECT_EQ(row(1, 8, 11), odd);  // a local area shows the name alone
  EXPECT_EQ(row(3, 8, 11), odd);
  EXPECT_EQ(row(6, 0, 11), odd);
}

TEST_P(DisplayTest, ScrollingAndPaging) {
  load_demo();
  screen_up();
  AreaRec *area = open_tagged("DEMO.ECHO");
  area->current = 3;  // the long message: 122 lines of text and the trailer
  show_current();
  const int rows = text_bottom_row() - TEXT_FIRST_ROW + 1;
  EXPECT_EQ(row(6, 0, 20), "A long message, to p");
  cmd_up();  // nothing above the first line
  EXPECT_EQ(row(6, 0, 20), "A long message, to p");
  cmd_down();
  EXPECT_EQ(row(6, 0, 1), " ");  // the empty second line moved up
  EXPECT_EQ(row(7, 0, 7), "Line 1 ");
  cmd_up();
  EXPECT_EQ(row(6, 0, 20), "A long message, to p");
  page_down();
  EXPECT_EQ(row(6, 0, 8), "Line " + std::to_string(rows - 1) + " ");
  page_up();
  EXPECT_EQ(row(6, 0, 20), "A long message, to p");
  page_up();
  EXPECT_EQ(row(6, 0, 20), "A long message, to p");
  for (int i = 0; i < 20; ++i) page_down();
  // The last page keeps the end of the text on screen; a further PgDn changes nothing.
  const std::string last_top = row(6);
  page_down();
  EXPECT_EQ(row(6), last_top);
  for (int i = 0; i < 5; ++i) cmd_down();
  EXPECT_EQ(row(6), last_top);

  area->current = 1;  // a short message
  show_current();
  const std::string before = row(6) + row(7);
  page_down();
  cmd_down();
  EXPECT_EQ(row(6) + row(7), before);
}

TEST_P(DisplayTest, MaxXAndMaxYBeyondTheScreenWarnAndAreUsed) {
  load_demo("MaxX 100\nMaxY 30\n");
  close_screen();
  fresh(80, 25);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(check_screen_size());
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_NE(warnings.find("Warning: MaxX setting does not seem to match your actual terminal size."),
            std::string::npos)
      << warnings;
  EXPECT_NE(warnings.find("remove the MaxY setting\nsetting from your configuration.\n"),
            std::string::npos);
  EXPECT_EQ(console_info.cols, 100);
  EXPECT_EQ(console_info.rows, 30);
}

TEST_P(DisplayTest, ProgressWindowTexts) {
  load_demo();
  screen_up();
  WindowRecord *before = win_current();
  ASSERT_TRUE(progress_open(50, 6, " Title ", "at two", 2, 1));
  progress_text("centred", 0);
  // 51 x 7 cells centred on 80 x 25: columns 14..64, rows 8..14; the title on the inset
  // frame, the text three columns and two rows in.
  EXPECT_EQ(row(9, 36, 7), " Title ");
  EXPECT_EQ(row(11, 19, 6), "at two");
  EXPECT_EQ(row(10, 36, 7), "centred");
  EXPECT_EQ(attr_at(10, 36), colour_of(COL_INPUT_NORM));
  EXPECT_EQ(attr_at(10, 65), 0x08);  // the shadow right of the window
  progress_close();
  EXPECT_EQ(win_current(), before);
  EXPECT_EQ(row(10, 36, 7), std::string(7, ' '));
}

TEST_P(DisplayTest, SwitchShadowsOffReachesTheWindows) {
  load_demo("Switch Shadows off\n");
  screen_up();
  const uint8_t beside = attr_at(10, 65);
  ASSERT_TRUE(progress_open(50, 6, " Title ", nullptr, 0, 0));
  EXPECT_EQ(attr_at(10, 65), beside);
  progress_close();
}

}  // namespace
