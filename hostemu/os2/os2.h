// The OS/2 services under the reader's OS/2 build, as plain calls over the installed host:
// the Vio, Kbd and Mou services on the default handles (0) with their own cell buffer, and
// the Dos calls for sleeping, the clock, directory searches, drives, the current directory,
// region locks and file sizes. Records carry the fields the build relies on; each call
// answers 0 or one of the error numbers below.
#pragma once
#include <cstdint>

namespace os2 {

constexpr uint32_t NO_ERROR = 0;
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_INVALID_DRIVE = 15;
constexpr uint32_t ERROR_NO_MORE_FILES = 18;
constexpr uint32_t ERROR_LOCK_VIOLATION = 33;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_BUFFER_OVERFLOW = 111;
constexpr uint32_t ERROR_INVALID_LEVEL = 124;
constexpr uint32_t ERROR_KBD_INVALID_LENGTH = 376;
constexpr uint32_t ERROR_MOUSE_NO_DEVICE = 385;
constexpr uint32_t ERROR_MOUSE_INVALID_HANDLE = 386;
constexpr uint32_t ERROR_VIO_INVALID_HANDLE = 436;
constexpr uint32_t ERROR_VIO_INVALID_LENGTH = 438;
constexpr uint32_t ERROR_VIO_ROW = 358;
constexpr uint32_t ERROR_VIO_COL = 359;
constexpr uint32_t ERROR_VIO_DETACHED = 465;  // the process has no screen

// ---- video ----

// length: the bytes of the record the caller offers (sizeof, or less for an older record).
struct VioModeInfo {
  uint16_t length;
  uint8_t type;     // 1: text mode
  uint8_t colours;  // colour bits: 4 for sixteen colours
  uint16_t cols;
  uint16_t rows;
};

// Cursor lines of the character cell; hidden -1 (0xFFFF) switches the cursor off.
struct VioCursorInfo {
  uint16_t start;
  uint16_t end;
  uint16_t width;
  uint16_t hidden;
};
constexpr uint16_t VIO_CURSOR_HIDDEN = 0xFFFF;

uint32_t VioGetMode(VioModeInfo *mode, uint16_t hvio);
uint32_t VioGetCurType(VioCursorInfo *cursor, uint16_t hvio);
uint32_t VioSetCurType(const VioCursorInfo *cursor, uint16_t hvio);
uint32_t VioSetCurPos(uint16_t row, uint16_t col, uint16_t hvio);
// Cell strings are pairs of character and attribute bytes; writes and reads run on into the
// next row and stop at the end of the screen. None of them moves the cursor.
uint32_t VioWrtCellStr(const uint8_t *cells, uint16_t bytes, uint16_t row, uint16_t col,
                       uint16_t hvio);
uint32_t VioWrtCharStrAtt(const char *text, uint16_t length, uint16_t row, uint16_t col,
                          const uint8_t *attr, uint16_t hvio);
// bytes: room in, bytes read out.
uint32_t VioReadCellStr(uint8_t *cells, uint16_t *bytes, uint16_t row, uint16_t col,
                        uint16_t hvio);
// Moves the rectangle's rows by lines (0xFFFF or more than its height: clears it), filling
// the freed rows with the blank cell; the rectangle is limited to the screen.
uint32_t VioScrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                     uint16_t lines, const uint8_t *blank, uint16_t hvio);
uint32_t VioScrollDn(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                     uint16_t lines, const uint8_t *blank, uint16_t hvio);

// ---- keyboard ----

struct KbdInfo {
  uint16_t length;  // sizeof(KbdInfo): 10
  uint16_t mask;    // KEYBOARD_*
  uint16_t turnaround;
  uint16_t interim;
  uint16_t shift_state;
};
constexpr uint16_t KEYBOARD_BINARY_MODE = 0x0004;
constexpr uint16_t KEYBOARD_ASCII_MODE = 0x0008;

struct KbdKeyInfo {
  uint8_t ch;
  uint8_t scan;
  uint8_t status;  // KBD_*
  uint8_t nls_shift;
  uint16_t shift_state;
  uint32_t time;
};
// The key is one of the extended form (a grey key: character E0h, or scan code E0h).
constexpr uint8_t KBD_EXTENDED = 0x02;
// A whole key is there.
constexpr uint8_t KBD_FINAL = 0x40;

constexpr uint16_t IO_WAIT = 0;
constexpr uint16_t IO_NOWAIT = 1;

uint32_t KbdSetStatus(const KbdInfo *info, uint16_t hkbd);
// The next key without taking it. The host tells that a key waits, not which: a waiting
// key of the terminal reports KBD_FINAL with character and scan code 0.
uint32_t KbdPeek(KbdKeyInfo *key, uint16_t hkbd);
uint32_t KbdCharIn(KbdKeyInfo *key, uint16_t wait, uint16_t hkbd);

// ---- mouse ----

struct MouEventInfo {
  uint16_t status;  // MOUSE_*
  uint32_t time;    // milliseconds; 0: the queue was empty
  int16_t row;
  int16_t col;
};
constexpr uint16_t MOUSE_MOTION = 0x01;
constexpr uint16_t MOUSE_MOTION_WITH_BN1_DOWN = 0x02;
constexpr uint16_t MOUSE_BN1_DOWN = 0x04;
constexpr uint16_t MOUSE_MOTION_WITH_BN2_DOWN = 0x08;
constexpr uint16_t MOUSE_BN2_DOWN = 0x10;
constexpr uint16_t MOUSE_ALL_EVENTS = 0x7F;

struct NoPtrRect {
  int16_t row, col, last_row, last_col;
};

constexpr uint16_t MOU_NOWAIT = 0;
constexpr uint16_t MOU_WAIT = 1;

// driver null: the default driver.
uint32_t MouOpen(const char *driver, uint16_t *hmou);
uint32_t MouClose(uint16_t hmou);
uint32_t MouSetEventMask(const uint16_t *mask, uint16_t hmou);
uint32_t MouReadEventQue(MouEventInfo *event, const uint16_t *wait, uint16_t hmou);
uint32_t MouDrawPtr(uint16_t hmou);
uint32_t MouRemovePtr(const NoPtrRect *rect, uint16_t hmou);

// ---- kernel ----

uint32_t DosSleep(uint32_t ms);

struct DateTime {
  uint8_t hours, minutes, seconds, hundredths;
  uint8_t day, month;
  uint16_t year;
  int16_t timezone;  // minutes from UTC; -1: not known
  uint8_t weekday;   // 0 Sunday
};
uint32_t DosGetDateTime(DateTime *now);

constexpr uint32_t HDIR_SYSTEM = 1;
constexpr uint32_t HDIR_CREATE = 0xFFFFFFFF;
constexpr uint32_t FIL_STANDARD = 1;

// One entry of a directory search; date and time packed as DOS packs them.
struct FindBuf {
  uint16_t write_date;
  uint16_t write_time;
  uint32_t size;
  uint32_t attributes;
  uint8_t name_length;
  char name[256];
};

// handle: HDIR_SYSTEM, the handle of an earlier search (both start over), or HDIR_CREATE for
// a new one, which is then written back. count: entries asked for in, found out (one per call).
uint32_t DosFindFirst(const char *pattern, uint32_t *handle, uint32_t attributes, FindBuf *buf,
                      uint32_t buf_length, uint32_t *count, uint32_t level);
uint32_t DosFindNext(uint32_t handle, FindBuf *buf, uint32_t buf_length, uint32_t *count);
uint32_t DosFindClose(uint32_t handle);

// Drives count from 1 = A; the one drive is C: standing for "/".
uint32_t DosSetDefaultDisk(uint32_t drive);
uint32_t DosQueryCurrentDisk(uint32_t *drive, uint32_t *logical_map);
uint32_t DosSetCurrentDir(const char *dir);
// The current directory of a drive (0: the current one) without drive and without the
// leading separator; length: room in, bytes needed with the NUL out.
uint32_t DosQueryCurrentDir(uint32_t drive, char *buf, uint32_t *length);

// Handles are the C runtime's, which are the system's. A range of length 0 is refused.
struct FileLock {
  int64_t offset;
  int64_t range;
};
// Unlocks, then locks, waiting up to timeout_ms for a range held elsewhere; flags 0 (an
// exclusive lock) only.
uint32_t DosSetFileLocks(int handle, const FileLock *unlock, const FileLock *lock,
                         uint32_t timeout_ms, uint32_t flags);
uint32_t DosSetFileSize(int handle, int64_t size);

}  // namespace os2

// ---- the emulated machine ----

// What the emulated machine has. Tests change it before the program starts.
struct Os2Machine {
  bool mouse = true;
  // The cursor the system shows until a program sets another, in lines of a 16-line cell.
  uint16_t cursor_start = 14, cursor_end = 15;
};
Os2Machine &os2_machine();
// Power-on state: default machine, blank screen, no mouse open, no searches.
void os2_reset_machine();

// Shows the cell buffer and the cursor on the host; done on every Kbd, Mou, DosSleep and
// cursor call, and before a child process starts.
void os2_flush();
// 1 once after the host's screen changed size.
int os2_screen_changed();
// Gives the terminal back until the next screen, keyboard or mouse call (the program has
// closed its console).
void os2_screen_release();
// A key record as the keyboard sends it, taken before the host's keys: the forms no
// terminal makes (an extended prefix with scan code 0, a grey Enter).
void os2_kbd_inject(uint8_t ch, uint8_t scan, uint8_t status);
// Whether the mouse pointer is drawn.
bool os2_pointer_drawn();
// The C runtime's system(): the command processor with the terminal handed over while the
// program has its screen (host_system).
int os2_system(const char *command);
