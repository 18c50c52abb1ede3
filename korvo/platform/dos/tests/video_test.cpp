// The DOS text-video module: initialisation from the BIOS answers, cell writes, rectangles,
// scrolling, and clipping at the screen's edges.
#include <gtest/gtest.h>

#include <vector>

#include "korvo/platform/dos/tests/fixture.h"

namespace {

using VideoTest = PlatformTest;

TEST_F(VideoTest, InitFollowsModeFontAndShadowBuffer) {
  struct {
    const char *name;
    int host_cols, host_rows, mode;
    bool font;
    uint16_t shadow;
    int cols, rows;
    uint16_t segment;
  } cases[] = {
      {"colour 80x25", 80, 25, 3, true, 0, 80, 25, 0xB800},
      {"50-line mode", 80, 50, 3, true, 0, 80, 50, 0xB800},
      {"43 lines, 132 columns", 132, 43, 3, true, 0, 132, 43, 0xB800},
      {"adapter without font query", 80, 50, 3, false, 0, 80, 25, 0xB800},
      {"monochrome keeps 80x25", 132, 50, 7, true, 0, 80, 25, 0xB000},
      {"multitasker shadow", 80, 25, 3, true, 0x3000, 80, 25, 0x3000},
  };
  for (const auto &c : cases) {
    fresh(c.host_cols, c.host_rows);
    dos_machine().video_mode = c.mode;
    dos_machine().font_query = c.font;
    dos_machine().shadow_segment = c.shadow;
    vid_set_segment(0xB000);
    vid_init();
    EXPECT_EQ(vid_cols(), c.cols) << c.name;
    EXPECT_EQ(vid_rows(), c.rows) << c.name;
    // Writes land in the segment the module settled on.
    vid_set_fg(0xE);
    vid_set_pos(0, 0);
    vid_put_char('Q');
    EXPECT_EQ(dos_segment(c.segment)[0], 0x0E51) << c.name;
  }
}

TEST_F(VideoTest, PutCharWrapsAndStopsAtTheScreenEnd) {
  vid_init();
  vid_set_fg(7);
  vid_set_bg(1);
  vid_set_pos(79, 0);
  vid_put_char(0xDB);
  EXPECT_EQ(vid_cursor_col(), 0);
  EXPECT_EQ(vid_cursor_row(), 1);
  vid_put_char('x');
  uint16_t *mem = dos_segment(0xB800);
  EXPECT_EQ(mem[79], 0x17DB);  // a byte of 0x80 and up keeps its attribute
  EXPECT_EQ(mem[80], 0x1778);
  // Past the last row nothing is stored: the cells beyond the screen stay as they were.
  vid_set_pos(79, 24);
  vid_put_char('a');
  vid_put_char('b');
  EXPECT_EQ(mem[80 * 25 - 1], 0x1761);
  EXPECT_EQ(mem[80 * 25], 0x0720);
}

TEST_F(VideoTest, RectanglesAndScrolling) {
  vid_init();
  // rows 0..3 of columns 0..3 hold 'a'+row
  for (int y = 0; y < 4; ++y) {
    vid_set_pos(0, y);
    for (int x = 0; x < 4; ++x) vid_put_char('a' + y);
  }
  vid_set_fg(7);
  vid_set_bg(2);
  vid_scroll_up(1, 0, 3, 3, 1);  // columns 1..2
  uint16_t cells[16];
  vid_read_rect(0, 0, 3, 3, cells);
  auto ch = [&](int x, int y) { return static_cast<char>(cells[y * 4 + x] & 0xFF); };
  EXPECT_EQ(ch(0, 0), 'a');
  EXPECT_EQ(ch(1, 0), 'b');
  EXPECT_EQ(ch(2, 2), 'd');
  EXPECT_EQ(ch(3, 0), 'a');
  EXPECT_EQ(cells[3 * 4 + 1], 0x2720);  // the freed row in the current attribute
  vid_scroll_down(0, 0, 4, 3, 2);
  vid_read_rect(0, 0, 3, 3, cells);
  EXPECT_EQ(ch(0, 2), 'a');
  EXPECT_EQ(ch(0, 3), 'b');
  EXPECT_EQ(cells[0], 0x2720);
  vid_scroll_up(0, 0, 4, 3, 0);  // n = 0 does nothing
  vid_read_rect(0, 0, 3, 3, cells);
  EXPECT_EQ(ch(0, 2), 'a');

  vid_fill_rect(2, 1, 1, 1);  // x2 < x1: nothing
  vid_fill_rect(0, 3, 3, 3);
  vid_read_rect(0, 3, 3, 3, cells);
  EXPECT_EQ(cells[0], 0x2720);

  uint16_t in[6] = {0x1F41, 0x1F42, 0x1F43, 0x1F44, 0x1F45, 0x1F46};
  vid_write_rect(10, 5, 3, 2, in);
  vid_write_rect(10, 5, 0, 2, in);
  uint16_t out[6];
  vid_read_rect(10, 5, 12, 6, out);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 6), std::vector<uint16_t>(in, in + 6));
}

TEST_F(VideoTest, AccessOutsideTheScreenIsClipped) {
  vid_init();
  uint16_t *mem = dos_segment(0xB800);
  std::vector<uint16_t> before(mem + 80 * 25, mem + 80 * 26);
  uint16_t in[4] = {0x0141, 0x0142, 0x0143, 0x0144};
  vid_write_rect(78, 24, 4, 1, in);  // two cells fit, two would run into the next row
  EXPECT_EQ(mem[80 * 24 + 78], 0x0141);
  EXPECT_EQ(mem[80 * 24 + 79], 0x0142);
  vid_write_rect(-2, 0, 4, 1, in);
  EXPECT_EQ(mem[0], 0x0143);
  vid_fill_rect(70, 20, 200, 200);
  vid_scroll_up(70, 20, 300, 300, 3);
  EXPECT_EQ(std::vector<uint16_t>(mem + 80 * 25, mem + 80 * 26), before);
  uint16_t out[4];
  vid_read_rect(79, 24, 82, 24, out);
  EXPECT_EQ(out[1], 0x0720);  // outside: a blank grey cell
  EXPECT_EQ(out[3], 0x0720);
}

}  // namespace
