// Decoding of terminal input bytes (xterm and tmux sequences, UTF-8, SGR mouse reports)
// into what the PC keyboard BIOS and mouse driver would have delivered.
#pragma once
#include <cstddef>
#include <cstdint>

#include "hostemu/host.h"

enum DecodeKind {
  DECODE_NOTHING = 0,  // bytes consumed and dropped (unknown sequence, unmapped character)
  DECODE_KEY = 1,
  DECODE_MOUSE = 2,
  DECODE_PASTE_START = 3,  // the terminal's mark before pasted text (bracketed paste)
  DECODE_PASTE_END = 4,    // and after it
};

// One SGR (1006) mouse report; cells are 0-based.
struct MouseReport {
  int button;  // 0 left, 1 middle, 2 right, 3 none (motion without a button)
  int press;   // 1 press or motion, 0 release
  int motion;
  int wheel;
  int x;
  int y;
};

struct DecodedInput {
  int kind;
  HostKey key;
  MouseReport mouse;
};

// Decodes the first input in buf[0..n). Returns the number of bytes it took, or 0 when
// the bytes begin a longer sequence that may still be arriving. With final set (no more
// bytes came within the Alt delay) nothing is left waiting: a lone ESC is the Esc key.
size_t decode_input(const unsigned char *buf, size_t n, bool final, DecodedInput *out);

// Decodes the first input of pasted text in buf[0..n), between the terminal's paste marks:
// it is text, never commands. Printable characters and tabs come as their keys, each line
// end (CR, LF or CR LF) as Enter, other control bytes and escape sequences are dropped;
// the end mark gives DECODE_PASTE_END. Returns the bytes taken, or 0 while a line end or
// the end mark may still be arriving.
size_t decode_paste(const unsigned char *buf, size_t n, bool final, DecodedInput *out);

// Turns the terminal's paste marks on (sent when the terminal is taken over) and off.
inline constexpr char PASTE_MARKS_ON[] = "\033[?2004h";
inline constexpr char PASTE_MARKS_OFF[] = "\033[?2004l";

// Folds a mouse report into the driver's view of the buttons and pointer.
HostMouse apply_mouse_report(HostMouse state, const MouseReport &report);
