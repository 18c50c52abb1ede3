// Terminal byte sequences to BIOS (character, scan) pairs. Keys without a character come out
// as character 0 and the scan code the PC keyboard gives, grey keys like their keypad twins.
#include "hostemu/keydecode.h"

#include "hostemu/cp437.h"

namespace {

// Scan codes of the printable ASCII keys on a US keyboard, from 0x20.
const uint8_t ascii_scan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

// Keys that carry no character, by their scan codes plain, with Shift, Ctrl and Alt.
struct SpecialKey {
  uint8_t plain, shift, ctrl, alt;
};

enum Special {
  K_UP, K_DOWN, K_RIGHT, K_LEFT, K_HOME, K_END, K_PGUP, K_PGDN, K_INS, K_DEL,
  K_F1, K_F2, K_F3, K_F4, K_F5, K_F6, K_F7, K_F8, K_F9, K_F10, K_F11, K_F12,
  K_NONE
};

const SpecialKey special_keys[K_NONE] = {
    {0x48, 0x48, 0x8D, 0x98}, {0x50, 0x50, 0x91, 0xA0}, {0x4D, 0x4D, 0x74, 0x9D},
    {0x4B, 0x4B, 0x73, 0x9B}, {0x47, 0x47, 0x77, 0x97}, {0x4F, 0x4F, 0x75, 0x9F},
    {0x49, 0x49, 0x84, 0x99}, {0x51, 0x51, 0x76, 0xA1}, {0x52, 0x52, 0x92, 0xA2},
    {0x53, 0x53, 0x93, 0xA3}, {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69},
    {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C},
    {0x40, 0x59, 0x63, 0x6D}, {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B},
    {0x86, 0x88, 0x8A, 0x8C},
};

constexpr int MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4;
constexpr size_t MAX_SEQUENCE = 48;

size_t emit_key(DecodedInput *out, uint8_t ch, uint8_t scan, size_t used) {
  out->kind = DECODE_KEY;
  out->key = {ch, scan};
  return used;
}

size_t emit_nothing(DecodedInput *out, size_t used) {
  out->kind = DECODE_NOTHING;
  return used;
}

size_t emit_special(DecodedInput *out, int key, int mods, size_t used) {
  if (key == K_NONE) return emit_nothing(out, used);
  const SpecialKey &k = special_keys[key];
  // Where the keyboard has more than one shift held, Alt wins over Ctrl over Shift.
  uint8_t scan = (mods & MOD_ALT) ? k.alt : (mods & MOD_CTRL) ? k.ctrl
               : (mods & MOD_SHIFT) ? k.shift : k.plain;
  return emit_key(out, 0, scan, used);
}

// A single byte as a key: control characters, ASCII and the terminal's DEL.
bool plain_byte(unsigned char b, HostKey *key) {
  switch (b) {
    case 0x00: *key = {0, 0x03}; return true;   // Ctrl-@, as Ctrl-2 gives it
    case 0x08: case 0x7F: *key = {8, 0x0E}; return true;
    case 0x09: *key = {9, 0x0F}; return true;
    case 0x0A: *key = {10, 0x24}; return true;
    case 0x0D: *key = {13, 0x1C}; return true;
    case 0x1B: *key = {27, 0x01}; return true;
    case 0x1C: *key = {0x1C, 0x2B}; return true;
    case 0x1D: *key = {0x1D, 0x1B}; return true;
    case 0x1E: *key = {0x1E, 0x07}; return true;
    case 0x1F: *key = {0x1F, 0x0C}; return true;
    default: break;
  }
  if (b < 0x1B) {
    *key = {b, ascii_scan['a' + b - 1 - 0x20]};
    return true;
  }
  if (b >= 0x20 && b < 0x7F) {
    *key = {b, ascii_scan[b - 0x20]};
    return true;
  }
  return false;
}

// Alt with a key that has a character: the BIOS drops the character and keeps the scan,
// except on the digit row, which has scan codes of its own for Alt.
bool alt_byte(unsigned char b, HostKey *key) {
  if (b >= '1' && b <= '9') { *key = {0, static_cast<uint8_t>(0x78 + b - '1')}; return true; }
  switch (b) {
    case '0': *key = {0, 0x81}; return true;
    case '-': *key = {0, 0x82}; return true;
    case '=': *key = {0, 0x83}; return true;
    case ' ': *key = {' ', 0x39}; return true;
    case 0x7F: case 0x08: *key = {0, 0x0E}; return true;
    case 0x0D: *key = {0, 0x1C}; return true;
    case 0x09: *key = {0, 0xA5}; return true;
    default: break;
  }
  if (b > 0x20 && b < 0x7F) {
    *key = {0, ascii_scan[b - 0x20]};
    return true;
  }
  return false;
}

size_t decode_utf8(const unsigned char *buf, size_t n, bool final, DecodedInput *out) {
  unsigned char b = buf[0];
  size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  if (b < 0xC2 || b > 0xF4) return emit_nothing(out, 1);
  if (n < len) {
    for (size_t i = 1; i < n; ++i)
      if ((buf[i] & 0xC0) != 0x80) return emit_nothing(out, i);
    return final ? emit_nothing(out, n) : 0;
  }
  uint32_t cp = b & (0xFF >> (len + 1));
  for (size_t i = 1; i < len; ++i) {
    if ((buf[i] & 0xC0) != 0x80) return emit_nothing(out, i);
    cp = cp << 6 | (buf[i] & 0x3F);
  }
  int byte = unicode_to_cp437(cp);
  // Only the glyphs of the upper half stand for typed characters; a pictured control
  // code would turn a typed symbol into a command key.
  if (byte < 0x80) return emit_nothing(out, len);
  return emit_key(out, static_cast<uint8_t>(byte), 0, len);
}

int tilde_key(int number) {
  switch (number) {
    case 1: case 7: return K_HOME;
    case 2: return K_INS;
    case 3: return K_DEL;
    case 4: case 8: return K_END;
    case 5: return K_PGUP;
    case 6: return K_PGDN;
    case 11: case 12: case 13: case 14: case 15: return K_F1 + number - 11;
    case 17: case 18: case 19: case 20: case 21: return K_F6 + number - 17;
    case 23: return K_F11;
    case 24: return K_F12;
    default: return K_NONE;
  }
}

int letter_key(unsigned char final) {
  switch (final) {
    case 'A': return K_UP;
    case 'B': return K_DOWN;
    case 'C': return K_RIGHT;
    case 'D': return K_LEFT;
    case 'H': return K_HOME;
    case 'F': return K_END;
    case 'P': return K_F1;
    case 'Q': return K_F2;
    case 'R': return K_F3;
    case 'S': return K_F4;
    default: return K_NONE;
  }
}

// A control sequence after ESC [ or ESC O (start points at the byte after the introducer).
// Returns the bytes used, 0 when incomplete.
size_t decode_sequence(const unsigned char *buf, size_t n, size_t start, bool csi, int alt,
                       bool final, DecodedInput *out) {
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  bool sgr = false, digits = false;
  size_t i = start;
  if (csi && i < n && buf[i] == '<') { sgr = true; ++i; }
  for (; i < n; ++i) {
    unsigned char c = buf[i];
    if (c >= '0' && c <= '9') {
      if (count < 4 && params[count] < 100000) params[count] = params[count] * 10 + (c - '0');
      digits = true;
    } else if (c == ';') {
      if (count < 4) ++count;
    } else if (c >= 0x20 && c <= 0x3F) {
      // private markers and intermediates: not ours, but the sequence must still be eaten
    } else {
      break;
    }
    if (i - start > MAX_SEQUENCE) return emit_nothing(out, i + 1);
  }
  if (i >= n) return final ? emit_nothing(out, n) : 0;
  unsigned char fin = buf[i];
  size_t used = i + 1;
  if (fin < 0x40 || fin > 0x7E) return emit_nothing(out, i);  // broken: keep the byte
  if (digits || count) ++count;

  if (sgr) {
    if ((fin != 'M' && fin != 'm') || count < 3) return emit_nothing(out, used);
    int b = params[0];
    out->kind = DECODE_MOUSE;
    out->mouse.button = b & 3;
    out->mouse.motion = (b & 32) != 0;
    out->mouse.wheel = (b & 64) != 0;
    out->mouse.press = fin == 'M';
    out->mouse.x = params[1] > 0 ? params[1] - 1 : 0;
    out->mouse.y = params[2] > 0 ? params[2] - 1 : 0;
    return used;
  }
  int mods = alt ? MOD_ALT : 0;
  if (count >= 2 && params[1] >= 2) mods |= (params[1] - 1) & (MOD_SHIFT | MOD_ALT | MOD_CTRL);
  if (csi && fin == '~' && params[0] == 200) {
    out->kind = DECODE_PASTE_START;
    return used;
  }
  if (csi && fin == '~') return emit_special(out, tilde_key(params[0]), mods, used);
  if (csi && fin == 'Z') return emit_key(out, 0, (mods & MOD_ALT) ? 0xA5 : 0x0F, used);
  return emit_special(out, letter_key(fin), mods, used);
}

size_t decode_escape(const unsigned char *buf, size_t n, bool final, DecodedInput *out) {
  if (n < 2) return final ? emit_key(out, 27, 0x01, 1) : 0;
  unsigned char b = buf[1];
  if (b == '[' || b == 'O') {
    if (n == 2 && final) {
      HostKey key{};
      alt_byte(b, &key);
      return emit_key(out, key.ch, key.scan, 2);
    }
    return decode_sequence(buf, n, 2, b == '[', 0, final, out);
  }
  if (b == 0x1B) {
    // ESC ESC [ ...: the older way to send Alt with a cursor or function key.
    if (n == 2 && !final) return 0;
    if (n > 2 && (buf[2] == '[' || buf[2] == 'O'))
      return decode_sequence(buf, n, 3, buf[2] == '[', 1, final, out);
    return emit_key(out, 27, 0x01, 1);
  }
  HostKey key{};
  if (alt_byte(b, &key)) return emit_key(out, key.ch, key.scan, 2);
  // Alt with a control key or a non-ASCII character: the keyboard has no Alt code for
  // it, so the key goes through alone.
  return emit_nothing(out, 1);
}

}  // namespace

size_t decode_input(const unsigned char *buf, size_t n, bool final, DecodedInput *out) {
  out->kind = DECODE_NOTHING;
  if (n == 0) return 0;
  unsigned char b = buf[0];
  if (b == 0x1B) return decode_escape(buf, n, final, out);
  HostKey key{};
  if (plain_byte(b, &key)) return emit_key(out, key.ch, key.scan, 1);
  if (b >= 0x80) return decode_utf8(buf, n, final, out);
  return emit_nothing(out, 1);
}

size_t decode_paste(const unsigned char *buf, size_t n, bool final, DecodedInput *out) {
  static const unsigned char end_mark[] = {0x1B, '[', '2', '0', '1', '~'};
  out->kind = DECODE_NOTHING;
  if (n == 0) return 0;
  const unsigned char b = buf[0];
  if (b == 0x1B) {
    size_t same = 0;
    while (same < n && same < sizeof end_mark && buf[same] == end_mark[same]) ++same;
    if (same == sizeof end_mark) {
      out->kind = DECODE_PASTE_END;
      return same;
    }
    if (same == n && !final) return 0;
    return emit_nothing(out, 1);  // an escape inside pasted text is no key
  }
  if (b == '\r' || b == '\n') {
    if (b == '\r' && n == 1 && !final) return 0;  // its line feed may be on its way
    return emit_key(out, 13, 0x1C, b == '\r' && n > 1 && buf[1] == '\n' ? 2 : 1);
  }
  if (b == '\t') return emit_key(out, 9, 0x0F, 1);
  if (b < 0x20 || b == 0x7F) return emit_nothing(out, 1);
  return decode_input(buf, n, final, out);
}

HostMouse apply_mouse_report(HostMouse state, const MouseReport &report) {
  if (report.wheel) return state;
  state.x = report.x;
  state.y = report.y;
  if (report.motion) return state;
  int bit = report.button == 0 ? 1 : report.button == 2 ? 2 : report.button == 1 ? 4 : 0;
  if (report.press)
    state.buttons |= bit;
  else if (bit)
    state.buttons &= ~bit;
  else
    state.buttons = 0;  // a release that names no button (X10 style) lets go of all
  return state;
}
