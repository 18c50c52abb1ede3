// The emulated PC under the DOS build: BIOS, DOS, multiplex and mouse interrupts as plain
// calls on a register record, text video memory as cell arrays reached through their
// segments, and the few C-runtime services of the DOS compiler that the build relies on.
#pragma once
#include <cstddef>
#include <cstdint>

#include "hostemu/hostfs.h"

// The registers an interrupt call reads and writes; 8-bit halves through the helpers below.
struct DosRegs {
  uint16_t ax, bx, cx, dx;
  uint16_t si, di, bp;
  uint16_t ds, es;
  uint16_t flags;
};

constexpr uint16_t DOS_CARRY = 0x0001;
constexpr uint16_t DOS_ZERO = 0x0040;

inline uint8_t reg_hi(uint16_t r) { return static_cast<uint8_t>(r >> 8); }
inline uint8_t reg_lo(uint16_t r) { return static_cast<uint8_t>(r & 0xFF); }
inline void set_hi(uint16_t &r, uint8_t v) { r = static_cast<uint16_t>((r & 0x00FF) | v << 8); }
inline void set_lo(uint16_t &r, uint8_t v) { r = static_cast<uint16_t>((r & 0xFF00) | v); }

// Issues interrupt 10h, 15h, 16h, 21h, 28h, 2Fh or 33h; others return with carry set.
void dos_int(int number, DosRegs &r);

// Text memory seen through a real-mode segment (B000h, B800h or the multitasker's shadow
// buffer): cells of character | attribute << 8. Null for any other segment. Every segment
// holds 65536 cells, so any 16-bit cell offset stays inside it.
uint16_t *dos_segment(uint16_t segment);
constexpr size_t DOS_SEGMENT_CELLS = 65536;

// What the emulated machine has. Tests change it before the program starts.
struct DosMachine {
  int video_mode = 3;            // 3 colour text, 7 monochrome
  bool font_query = true;        // the adapter answers INT 10h AX=1130h
  uint16_t shadow_segment = 0;   // non-zero: a multitasker offers this shadow buffer
  bool desqview = false;
  bool mouse = true;
  int mouse_buttons = 2;
  bool share = true;             // SHARE resident: region locks work
};
DosMachine &dos_machine();
// Power-on state: default machine, blank video memory, cursor home, mouse hidden.
void dos_reset_machine();

// Shows video memory and the cursor on the host; done on every input poll, time-slice
// release and cursor call, and before a child process starts.
void dos_flush();
// False when the host could not take the console (no terminal): nothing drawn is shown
// and no key will come.
bool dos_have_screen();
// 1 once after the host's screen changed size.
int dos_screen_changed();
// Whether the mouse driver shows its pointer.
bool dos_pointer_shown();
// Gives the terminal back while the program has no screen open (the video module ended).
void dos_video_end();

// C-runtime services.
struct DosTime {
  int hour, minute, second, hundredths;
};
void dos_gettime(DosTime *t);
int dos_kbhit();
// Drives are numbered from 1 = A here, as the C library does; the one drive is C: = "/".
void dos_setdrive(unsigned drive, unsigned *total);
void dos_getdrive(unsigned *drive);
int dos_chdir(const char *path);
char *dos_getcwd(char *buf, size_t size);

// One find-first/find-next search. Wildcards and names compare without case, "*.*" also
// takes names without a dot; entries come in byte order of their names.
struct DosFind {
  uint8_t attrib = 0;
  uint16_t wr_time = 0, wr_date = 0;
  uint32_t size = 0;
  char name[256] = {};
  HostFind search;
};
int dos_findfirst(const char *pattern, unsigned attrib, DosFind *f);
int dos_findnext(DosFind *f);

// Text written to the console while the program shows no screen of its own (the key-code
// display): every byte as the glyph the adapter would show, control codes included, so
// that no byte reaches the terminal as a command.
void dos_print_glyphs(const char *text, size_t length);

// Runs a command through the command processor (host_system) with the terminal handed
// over while the program has its screen.
int dos_system(const char *command);
