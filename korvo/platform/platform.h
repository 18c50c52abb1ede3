// The reader's platform layer: everything it does with the screen, the keyboard, the mouse,
// drives and the current directory. Each build links one implementation of these operations
// (the DOS one in korvo/platform/dos/); nothing else in the reader touches the machine.
#pragma once
#include <cstdint>

// The 21 frame, shade and arrow characters (code page 437) that windows, lists, menus and
// the editor draw with, by index, and a NUL.
extern const char screen_glyphs[22];

enum : int {
  GLYPH_DV = 0, GLYPH_DH, GLYPH_DTL, GLYPH_DTR, GLYPH_DBL, GLYPH_DBR,
  GLYPH_SV, GLYPH_SH, GLYPH_STL, GLYPH_STR, GLYPH_SBL, GLYPH_SBR,
  GLYPH_SHADE, GLYPH_RIGHT, GLYPH_LEFT, GLYPH_LOWER_HALF, GLYPH_UPPER_HALF,
  GLYPH_UP, GLYPH_DOWN, GLYPH_PARAGRAPH, GLYPH_LEFT_RIGHT,
};

// Console settings shared with the reader, which owns them; the layer writes cols and rows
// when the console opens.
struct ConsoleInfo {
  int cur_end;          // CurEnd
  int cur_start;        // CurStart
  uint16_t cols;
  uint16_t rows;
  uint8_t options;      // CONSOLE_NO_MOUSE
  const char *glyphs;   // screen_glyphs
};
constexpr uint8_t CONSOLE_NO_MOUSE = 0x40;
extern ConsoleInfo console_info;

// One input event.
struct EventRecord {
  int32_t x, y;     // text cell of a mouse event; 0, 0 for keys
  int32_t kind;     // EVENT_*
  int32_t code;     // key code, or a MouseEventCode
  int32_t zone;     // hot-zone id of kind 32; the platform layer always delivers 0
};
enum : int32_t { EVENT_MOUSE = 1, EVENT_KEY = 2, EVENT_SCREEN = 3, EVENT_ZONE = 32 };

enum MouseEventCode : int32_t {
  MOUSE_RIGHT_HELD = 247,
  MOUSE_RIGHT_UP = 248,
  MOUSE_LEFT_UP = 249,
  MOUSE_RIGHT_DOWN = 250,
  MOUSE_LEFT_DOWN = 251,
  MOUSE_LEFT_HELD = 252,
  MOUSE_LEFT_CLICK = 253,
  MOUSE_RIGHT_CLICK = 254,
  MOUSE_DRAG = 255,
};

// One directory entry of list_dir_first and list_dir_next.
struct FindRecord {
  uint8_t attribute;    // DOS attribute bits; 0x10 directory
  int32_t date;         // DOS packed last-write date
  int32_t time;         // DOS packed last-write time
  uint32_t size;
  char name[256];
};

// The operations of one build. Rows come before columns in con_goto, con_where and the cell
// and text calls; rectangles take column, row, column, row, inclusive. Cells across the
// interface are 32 bits: character in bits 0-7, attribute in bits 16-23.
struct PlatformOps {
  const char *name;
  // Opens the console: screen size into console_info, attribute 7, the mouse unless
  // console_info.options has CONSOLE_NO_MOUSE.
  int (*con_open)();
  // Hides the pointer and ends the video module.
  int (*con_close)();
  // Bracket every batch of screen writes (both builds do nothing).
  int (*con_begin_paint)();
  int (*con_end_paint)();
  int (*con_set_attr)(int attr);
  // 1 shows the cursor with CurStart and CurEnd, 0 hides it.
  int (*con_show_cursor)(int flag);
  int (*con_goto)(int row, int col);
  int (*con_where)(int *row, int *col);
  // Waits for one key and returns its key code, bypassing the event ring.
  int (*con_read_key)();
  // Writes at the cursor in the current attribute and moves the cursor on (DOS build).
  int (*con_put_char)(int ch);
  // Neither of the two writes moves the cursor.
  int (*con_write_cells)(const uint32_t *cells, int count, int row, int col);
  int (*con_write_text)(const char *text, int row, int col, int length);
  int (*con_read_cells)(uint32_t *cells, int count, int row, int col);
  int (*con_clear_rect)(int x1, int y1, int x2, int y2);
  int (*con_scroll_rect)(int x1, int y1, int x2, int y2, int lines, int up);
  int (*con_clear_eol)();
  int (*con_pause)(int ms);
  // Appends an event unless the ring is full.
  int (*con_queue_event)(int code, int x, int y, int kind);
  // One pass of input collection into the ring.
  int (*con_poll_input)();
  // Waits for an event, copies it out with zone 0, removes it and returns its code.
  int (*con_next_event)(EventRecord *ev);
  // One pass of input collection, then 1 when an event is queued.
  int (*con_event_pending)();
  int (*con_flush_events)();
  // Waits like con_next_event and returns only the code.
  int (*con_next_key)();
  int (*con_show_pointer)();
  int (*con_hide_pointer)();
  int (*con_pointer_pos)(int *x, int *y);
  // Terminal feature settings by name ("pseudographics", "highascii"); ignored.
  int (*con_set_feature)(const char *name, int value);
  int (*con_multitasker)();
  // 0 and the first entry, or -1 when nothing matches (the record is then left alone).
  int (*list_dir_first)(const char *pattern, int attributes, FindRecord *rec);
  int (*list_dir_next)(FindRecord *rec);
  // Drives are numbered from 0 = A.
  int (*drive_select)(int drive);
  int (*drive_current)();
  // A malloc'ed string of the letters of all drives that can be made current; caller frees.
  char *(*drive_list)();
  int (*change_dir)(const char *path);
  int (*cwd_query)(char *buffer, int size);
};

// The build's operations under their own names (defined by the build's layer).
int con_open();
int con_close();
int con_begin_paint();
int con_end_paint();
int con_set_attr(int attr);
int con_show_cursor(int flag);
int con_goto(int row, int col);
int con_where(int *row, int *col);
int con_read_key();
int con_put_char(int ch);
int con_write_cells(const uint32_t *cells, int count, int row, int col);
int con_write_text(const char *text, int row, int col, int length);
int con_read_cells(uint32_t *cells, int count, int row, int col);
int con_clear_rect(int x1, int y1, int x2, int y2);
int con_scroll_rect(int x1, int y1, int x2, int y2, int lines, int up);
int con_clear_eol();
int con_pause(int ms);
int con_queue_event(int code, int x, int y, int kind);
int con_poll_input();
int con_next_event(EventRecord *ev);
int con_event_pending();
int con_flush_events();
int con_next_key();
int con_show_pointer();
int con_hide_pointer();
int con_pointer_pos(int *x, int *y);
int con_set_feature(const char *name, int value);
int con_multitasker();
int list_dir_first(const char *pattern, int attributes, FindRecord *rec);
int list_dir_next(FindRecord *rec);
int drive_select(int drive);
int drive_current();
char *drive_list();
int change_dir(const char *path);
int cwd_query(char *buffer, int size);

// The table the build's names above call through.
const PlatformOps *platform_ops();
