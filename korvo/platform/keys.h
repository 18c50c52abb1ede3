// Key codes as the platform layer delivers them: the character of a key, or for a key
// without one its scan code shifted left by 8. The names of the keys the screens test.
#pragma once

enum KeyCode : int {
  KEY_CTRL_G = 0x07,
  KEY_BACKSPACE = 0x08,
  KEY_TAB = 0x09,
  KEY_ENTER = 0x0D,
  KEY_ESC = 0x1B,
  KEY_SPACE = 0x20,
  KEY_ALT_Q = 0x1000,
  KEY_ALT_T = 0x1400,
  KEY_ALT_I = 0x1700,
  KEY_ALT_A = 0x1E00,
  KEY_ALT_S = 0x1F00,
  KEY_ALT_G = 0x2200,
  KEY_ALT_H = 0x2300,
  KEY_ALT_L = 0x2600,
  KEY_ALT_X = 0x2D00,
  KEY_ALT_M = 0x3200,
  KEY_F1 = 0x3B00,
  KEY_HOME = 0x4700,
  KEY_UP = 0x4800,
  KEY_PGUP = 0x4900,
  KEY_LEFT = 0x4B00,
  KEY_RIGHT = 0x4D00,
  KEY_END = 0x4F00,
  KEY_DOWN = 0x5000,
  KEY_PGDN = 0x5100,
  KEY_INS = 0x5200,
  KEY_DEL = 0x5300,
  KEY_CTRL_LEFT = 0x7300,
  KEY_CTRL_RIGHT = 0x7400,
  KEY_ALT_1 = 0x7800,  // Alt-1 to Alt-9 follow one scan code apart
  KEY_ALT_9 = 0x8000,
  KEY_ALT_0 = 0x8100,
};
