// Text video of the DOS build: writes straight into the adapter's screen buffer (or a
// multitasker's shadow buffer) with a software cursor.
#pragma once
#include <cstdint>

int vid_init();
int vid_term();
uint16_t vid_cols();
uint16_t vid_rows();
void vid_set_fg(int fg);
void vid_set_bg(int bg);
void vid_set_pos(int col, int row);
void vid_sync_cursor();
// The cursor's scan lines through the BIOS; a start line of 0x20 hides it.
void vid_set_cursor_shape(int start, int end);
int vid_cursor_col();
int vid_cursor_row();
void vid_put_char(int c);
void vid_fill_rect(int x1, int y1, int x2, int y2);
void vid_read_rect(int x1, int y1, int x2, int y2, uint16_t *cells);
void vid_write_rect(int x, int y, int width, int height, const uint16_t *cells);
void vid_scroll_up(int x1, int y1, int xend, int y2, int n);
void vid_scroll_down(int x1, int y1, int xend, int y2, int n);

// Offered besides; the reader does not call them.
uint8_t vid_char_height();
uint8_t vid_mode();
int vid_fg();
int vid_bg();
uint16_t vid_read_cell(int col, int row);
void vid_put_string(const char *s);
void vid_shift_left(int x1, int y1, int x2, int y2, int n);
void vid_shift_right(int x1, int y1, int x2, int y2, int n);
void vid_query_cursor(int *start, int *end, int *row, int *col);
void vid_set_segment(uint16_t segment);
void vid_set_rows(uint16_t rows);
void vid_set_cols(uint16_t cols);
