// The DOS build's platform operations under the names the reader calls.
#include "korvo/platform/dos/dosplat.h"

// Forwards each call to the entry of the same name in dosPlatformOps and returns its result
// unchanged; nothing is decided or stored here. The entries share one console state in
// console.cpp, so con_open has to come before drawing and input: it sets up the screen, reads its
// size and decides on the mouse. platform_ops hands out the same table for use through pointers.
// No forwarder tests for null, so an empty table entry would crash at its first call.
const PlatformOps *platform_ops() { return &dosPlatformOps; }

int con_open() { return dosPlatformOps.con_open(); }
int con_close() { return dosPlatformOps.con_close(); }
// Painting needs no bracket on DOS: both entries point to a function that just returns 0.
int con_begin_paint() { return dosPlatformOps.con_begin_paint(); }
int con_end_paint() { return dosPlatformOps.con_end_paint(); }
int con_set_attr(int attr) { return dosPlatformOps.con_set_attr(attr); }
int con_show_cursor(int flag) { return dosPlatformOps.con_show_cursor(flag); }
int con_goto(int row, int col) { return dosPlatformOps.con_goto(row, col); }
int con_where(int *row, int *col) { return dosPlatformOps.con_where(row, col); }
int con_read_key() { return dosPlatformOps.con_read_key(); }
int con_put_char(int ch) { return dosPlatformOps.con_put_char(ch); }
int con_write_cells(const uint32_t *cells, int count, int row, int col) { return dosPlatformOps.con_write_cells(cells, count, row, col); }
int con_write_text(const char *text, int row, int col, int length) { return dosPlatformOps.con_write_text(text, row, col, length); }
int con_read_cells(uint32_t *cells, int count, int row, int col) { return dosPlatformOps.con_read_cells(cells, count, row, col); }
int con_clear_rect(int x1, int y1, int x2, int y2) { return dosPlatformOps.con_clear_rect(x1, y1, x2, y2); }
int con_scroll_rect(int x1, int y1, int x2, int y2, int lines, int up) { return dosPlatformOps.con_scroll_rect(x1, y1, x2, y2, lines, up); }
int con_clear_eol() { return dosPlatformOps.con_clear_eol(); }
// The DOS entry ignores ms and returns at once, so no caller gets a delay from it.
int con_pause(int ms) { return dosPlatformOps.con_pause(ms); }
int con_queue_event(int code, int x, int y, int kind) { return dosPlatformOps.con_queue_event(code, x, y, kind); }
int con_poll_input() { return dosPlatformOps.con_poll_input(); }
int con_next_event(EventRecord *ev) { return dosPlatformOps.con_next_event(ev); }
int con_event_pending() { return dosPlatformOps.con_event_pending(); }
int con_flush_events() { return dosPlatformOps.con_flush_events(); }
int con_next_key() { return dosPlatformOps.con_next_key(); }
int con_show_pointer() { return dosPlatformOps.con_show_pointer(); }
int con_hide_pointer() { return dosPlatformOps.con_hide_pointer(); }
int con_pointer_pos(int *x, int *y) { return dosPlatformOps.con_pointer_pos(x, y); }
int con_set_feature(const char *name, int value) { return dosPlatformOps.con_set_feature(name, value); }
int con_multitasker() { return dosPlatformOps.con_multitasker(); }
// Both calls work on a single search state, so a second list_dir_first abandons the scan in
// progress.
int list_dir_first(const char *pattern, int attributes, FindRecord *rec) { return dosPlatformOps.list_dir_first(pattern, attributes, rec); }
int list_dir_next(FindRecord *rec) { return dosPlatformOps.list_dir_next(rec); }
int drive_select(int drive) { return dosPlatformOps.drive_select(drive); }
int drive_current() { return dosPlatformOps.drive_current(); }
// The string comes from malloc and belongs to the caller, who releases it with free; null means no
// memory.
char *drive_list() { return dosPlatformOps.drive_list(); }
int change_dir(const char *path) { return dosPlatformOps.change_dir(path); }
int cwd_query(char *buffer, int size) { return dosPlatformOps.cwd_query(buffer, size); }
