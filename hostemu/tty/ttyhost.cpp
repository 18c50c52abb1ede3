// The terminal host: draws the emulated screen with ncursesw on the alternate screen and reads
// raw terminal bytes itself, decoding them into BIOS keys and mouse driver states. Its
// keys-only form takes raw keys and leaves the screen and what the program prints alone.
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "ferronlib/fdio.h"
#include "hostemu/cp437.h"
#include "hostemu/host.h"
#include "hostemu/keydecode.h"
#include "hostemu/tty/ttyhost.h"

namespace {

// How long the rest of an escape sequence may take before ESC counts as the Esc key.
constexpr int ESC_DELAY_MS = 30;
// Mouse reports kept while nobody polls; older ones go first.
constexpr size_t MOUSE_QUEUE_MAX = 1024;
constexpr size_t KEY_QUEUE_MAX = 1024;

const char MOUSE_ON[] = "\033[?1000h\033[?1002h\033[?1006h";
const char MOUSE_OFF[] = "\033[?1006l\033[?1002l\033[?1000l";

struct Tty {
  SCREEN *screen = nullptr;
  bool open = false;
  bool keys_only = false;  // raw keys only: no curses, no alternate screen, no mouse
  bool input_gone = false;  // no terminal, or it went away: no key will come
  bool suspended = false;
  bool mouse_on = false;
  bool in_paste = false;  // between the terminal's paste marks
  bool have_termios = false;
  struct termios saved {};
  std::vector<unsigned char> pending;
  std::deque<HostKey> keys;
  std::deque<HostMouse> mice;
  HostMouse mouse{0, 0, 0};     // what the driver shows now
  HostMouse queued{0, 0, 0};    // the state after the last queued report
  std::vector<HostCell> shown;  // what the terminal shows, for drawing only changed rows
  int shown_cols = -1, shown_rows = -1;
  bool pair_ready[257] = {};
  int colour_mode = 0;  // 2: 16 colours, 1: 8 colours with bold, 0: monochrome
};

Tty tty;

// The restore text for signal handlers, built while it is still safe to call the library.
char restore_text[128];
size_t restore_len = 0;
volatile sig_atomic_t winch_seen = 0;
volatile sig_atomic_t tty_active = 0;
volatile sig_atomic_t keys_only_active = 0;
volatile sig_atomic_t fatal_seen = 0;
bool handlers_installed = false;

const int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The fatal signals held back while the terminal is being given back in order, so that
// one arriving then cannot run the handler's restore in the middle of it.
struct FatalSignalsHeld {
  FatalSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : fatal_signals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~FatalSignalsHeld() { sigprocmask(SIG_SETMASK, &old, nullptr); }
  sigset_t old;
};

void write_all(const char *s, size_t n) { writeFull(STDOUT_FILENO, s, n); }

void on_winch(int) { winch_seen = 1; }

// Gives the terminal back and ends the process by the signal. The other fatal signals are
// blocked while it runs (sa_mask), and a second one that still gets through does not
// restore again.
void on_fatal(int sig) {
  if (!fatal_seen) {
    fatal_seen = 1;
    if (tty_active) {
      if (!keys_only_active) write_all(restore_text, restore_len);
      if (tty.have_termios) tcsetattr(STDIN_FILENO, TCSAFLUSH, &tty.saved);
      tty_active = 0;
    }
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void tty_close();

void at_exit() { tty_close(); }

void install_handlers() {
  if (handlers_installed) return;
  handlers_installed = true;
  struct sigaction sa {};
  sa.sa_handler = on_winch;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
  sa.sa_handler = on_fatal;
  for (int sig : fatal_signals) sigaddset(&sa.sa_mask, sig);
  for (int sig : fatal_signals) sigaction(sig, &sa, nullptr);
  std::atexit(at_exit);
}

void build_restore_text() {
  std::string text = MOUSE_OFF;
  text += PASTE_MARKS_OFF;
  const char *rmcup = tigetstr(const_cast<char *>("rmcup"));
  text += (rmcup && rmcup != reinterpret_cast<char *>(-1)) ? rmcup : "\033[?1049l";
  text += "\033[0m\033[?25h\r\n";
  restore_len = std::min(text.size(), sizeof restore_text);
  std::memcpy(restore_text, text.data(), restore_len);
}

// Only the character type: numbers and messages of the program keep the C conventions.
void choose_locale() {
  std::setlocale(LC_CTYPE, "");
  const char *codeset = nl_langinfo(CODESET);
  // The glyphs need a UTF-8 terminal; a process started in the C locale still gets them.
  if (!codeset || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Raw keys for the keys-only host. Output processing stays on, so that a line feed the
// program prints still returns the carriage.
int open_keys_only() {
  if (!isatty(STDIN_FILENO)) return -1;
  if (!tty.have_termios) tty.have_termios = tcgetattr(STDIN_FILENO, &tty.saved) == 0;
  if (!tty.have_termios) return -1;
  struct termios raw = tty.saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return -1;
  tty.open = true;
  tty.suspended = false;
  keys_only_active = 1;
  tty_active = 1;
  return 0;
}

int tty_open() {
  if (tty.open) return 0;
  install_handlers();
  if (tty.keys_only) return open_keys_only();
  if (!tty.screen) {
    choose_locale();
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return -1;
    tty.have_termios = tcgetattr(STDIN_FILENO, &tty.saved) == 0;
    tty.screen = newterm(nullptr, stdout, stdin);
    if (!tty.screen) return -1;
    if (has_colors()) {
      start_color();
      if (COLORS >= 16 && COLOR_PAIRS > 256) tty.colour_mode = 2;
      else if (COLORS >= 8 && COLOR_PAIRS > 64) tty.colour_mode = 1;
    }
    build_restore_text();
  } else {
    reset_prog_mode();
  }
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  clearok(curscr, TRUE);
  tty.shown.clear();
  tty.shown_cols = tty.shown_rows = -1;
  tty.open = true;
  tty.suspended = false;
  tty.in_paste = false;
  tty_active = 1;
  // Pasted text then comes marked, so that its line ends and control bytes stay text.
  write_all(PASTE_MARKS_ON, sizeof PASTE_MARKS_ON - 1);
  if (tty.mouse_on) {
    refresh();
    write_all(MOUSE_ON, sizeof MOUSE_ON - 1);
  }
  return 0;
}

void tty_close() {
  if (!tty.open) return;
  FatalSignalsHeld held;
  if (tty.keys_only) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &tty.saved);
    keys_only_active = 0;
  } else {
    if (tty.mouse_on) write_all(MOUSE_OFF, sizeof MOUSE_OFF - 1);
    write_all(PASTE_MARKS_OFF, sizeof PASTE_MARKS_OFF - 1);
    curs_set(1);
    endwin();
  }
  tty.open = false;
  tty_active = 0;
}

void tty_size(int *cols, int *rows) {
  if (tty.open && !tty.keys_only) {
    getmaxyx(stdscr, *rows, *cols);
    return;
  }
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col && ws.ws_row) {
    *cols = ws.ws_col;
    *rows = ws.ws_row;
  } else {
    *cols = 80;
    *rows = 25;
  }
}

// CGA colour order (blue before red) to the terminal's (red before blue).
const short cga_to_ansi[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                              COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void cell_style(uint8_t attr, attr_t *attrs, short *pair) {
  int fg = attr & 0x0F, bg = attr >> 4;
  *attrs = A_NORMAL;
  *pair = 0;
  if (tty.colour_mode == 2) {
    *pair = static_cast<short>(1 + fg + bg * 16);
    if (!tty.pair_ready[*pair]) {
      init_pair(*pair, static_cast<short>(cga_to_ansi[fg & 7] + (fg & 8)),
                static_cast<short>(cga_to_ansi[bg & 7] + (bg & 8)));
      tty.pair_ready[*pair] = true;
    }
  } else if (tty.colour_mode == 1) {
    *pair = static_cast<short>(1 + (fg & 7) + (bg & 7) * 8);
    if (!tty.pair_ready[*pair]) {
      init_pair(*pair, cga_to_ansi[fg & 7], cga_to_ansi[bg & 7]);
      tty.pair_ready[*pair] = true;
    }
    if (fg & 8) *attrs |= A_BOLD;
  } else {
    if (bg & 7) *attrs |= A_REVERSE;
    if (fg & 8) *attrs |= A_BOLD;
  }
}

void check_resize() {
  if (!winch_seen || !tty.open || tty.keys_only) return;
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col && ws.ws_row)
    resizeterm(ws.ws_row, ws.ws_col);
  tty.shown.clear();
  tty.shown_cols = tty.shown_rows = -1;
}

void tty_present(const HostCell *cells, int cols, int rows, int cur_row, int cur_col,
                 int visible, int start, int end) {
  if (tty_open() != 0 || tty.keys_only) return;
  check_resize();
  int scr_rows, scr_cols;
  getmaxyx(stdscr, scr_rows, scr_cols);
  if (cols != tty.shown_cols || rows != tty.shown_rows) {
    erase();
    tty.shown.assign(static_cast<size_t>(cols) * rows, HostCell{0, 0xFF});
    tty.shown_cols = cols;
    tty.shown_rows = rows;
  }
  int draw_cols = std::min(cols, scr_cols), draw_rows = std::min(rows, scr_rows);
  std::vector<cchar_t> line(static_cast<size_t>(draw_cols > 0 ? draw_cols : 1));
  for (int y = 0; y < draw_rows; ++y) {
    const HostCell *src = cells + static_cast<size_t>(y) * cols;
    HostCell *seen = tty.shown.data() + static_cast<size_t>(y) * cols;
    if (std::memcmp(src, seen, sizeof(HostCell) * draw_cols) == 0) continue;
    for (int x = 0; x < draw_cols; ++x) {
      wchar_t wc[2] = {static_cast<wchar_t>(cp437_unicode[src[x].ch]), 0};
      attr_t attrs;
      short pair;
      cell_style(src[x].attr, &attrs, &pair);
      setcchar(&line[x], wc, attrs, pair, nullptr);
    }
    mvadd_wchnstr(y, 0, line.data(), draw_cols);
    std::memcpy(seen, src, sizeof(HostCell) * draw_cols);
  }
  bool show = visible && cur_row >= 0 && cur_row < draw_rows && cur_col >= 0 &&
              cur_col < draw_cols && start <= end;
  if (show) {
    move(cur_row, cur_col);
    // A cursor that fills most of the cell is the block form, the rest the underline.
    curs_set(end - start >= 3 ? 2 : 1);
  } else {
    curs_set(0);
  }
  refresh();
}

void queue_mouse(const MouseReport &report) {
  if (!tty.mouse_on) return;
  tty.queued = apply_mouse_report(tty.queued, report);
  if (tty.mice.size() >= MOUSE_QUEUE_MAX) tty.mice.pop_front();
  tty.mice.push_back(tty.queued);
}

// Decodes what has come. A full key queue leaves the rest undecoded until keys are taken
// (a long paste is never cut); true when what is left is an unfinished sequence.
bool decode_pending(bool final) {
  size_t pos = 0;
  bool unfinished = false;
  while (pos < tty.pending.size() && tty.keys.size() < KEY_QUEUE_MAX) {
    DecodedInput in{};
    const unsigned char *at = tty.pending.data() + pos;
    const size_t left = tty.pending.size() - pos;
    size_t used = tty.in_paste ? decode_paste(at, left, final, &in) : decode_input(at, left, final, &in);
    if (used == 0) {
      unfinished = true;
      break;
    }
    pos += used;
    if (in.kind == DECODE_KEY) tty.keys.push_back(in.key);
    if (in.kind == DECODE_MOUSE) queue_mouse(in.mouse);
    if (in.kind == DECODE_PASTE_START) tty.in_paste = true;
    if (in.kind == DECODE_PASTE_END) tty.in_paste = false;
  }
  tty.pending.erase(tty.pending.begin(), tty.pending.begin() + static_cast<long>(pos));
  return unfinished;
}

// Reads what the terminal has sent, waiting up to timeout_ms (-1: until something comes).
bool read_bytes(int timeout_ms) {
  struct pollfd p {STDIN_FILENO, POLLIN, 0};
  int r = poll(&p, 1, timeout_ms);
  if (r <= 0) return false;
  unsigned char buf[4096];
  ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
  if (n <= 0) return false;
  tty.pending.insert(tty.pending.end(), buf, buf + n);
  return true;
}

void pump(int timeout_ms) {
  if (tty_open() != 0) return;
  check_resize();
  // Bytes left by a full queue come first, and no wait while keys are queued.
  decode_pending(false);
  read_bytes(tty.keys.empty() ? timeout_ms : 0);
  // An unfinished sequence gets a short grace time; after it ESC is the Esc key.
  while (decode_pending(false)) {
    if (!read_bytes(ESC_DELAY_MS)) {
      decode_pending(true);
      break;
    }
  }
}

int tty_key_ready() {
  // Without a terminal no key will ever come; the Esc that read_key then gives lets the
  // program wind down instead of waiting for ever.
  if (tty_open() != 0) return 1;
  pump(0);
  return !tty.keys.empty();
}

HostKey tty_read_key() {
  if (tty_open() != 0) {
    tty.input_gone = true;
    return HostKey{27, 0x01};
  }
  while (tty.keys.empty()) {
    pump(-1);
    // A terminal that went away can give no more keys; Esc lets the program wind down.
    struct pollfd p {STDIN_FILENO, POLLIN, 0};
    if (tty.keys.empty() && poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) {
      tty.input_gone = true;
      return HostKey{27, 0x01};
    }
  }
  HostKey k = tty.keys.front();
  tty.keys.pop_front();
  return k;
}

void tty_mouse_enable(int on) {
  if (tty_open() != 0 || tty.keys_only) return;
  if (on && !tty.mouse_on) {
    refresh();
    write_all(MOUSE_ON, sizeof MOUSE_ON - 1);
  } else if (!on && tty.mouse_on) {
    write_all(MOUSE_OFF, sizeof MOUSE_OFF - 1);
    tty.mice.clear();
  }
  tty.mouse_on = on != 0;
}

HostMouse tty_mouse_poll() {
  pump(0);
  if (!tty.mice.empty()) {
    tty.mouse = tty.mice.front();
    tty.mice.pop_front();
  }
  return tty.mouse;
}

void tty_wait_input(int ms) {
  if (!tty.keys.empty() || !tty.mice.empty()) return;
  if (tty_open() != 0) return;
  pump(ms);
}

int tty_resized() {
  if (!winch_seen) return 0;
  check_resize();
  winch_seen = 0;
  return 1;
}

HostTime tty_now() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm {};
  localtime_r(&ts.tv_sec, &tm);
  return HostTime{tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ts.tv_nsec / 10000000),
                  tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

void tty_sleep(int ms) {
  if (ms <= 0) return;
  struct timespec ts {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void tty_suspend() {
  if (!tty.open) return;
  bool mouse = tty.mouse_on;
  tty_close();
  tty.mouse_on = mouse;
  tty.suspended = true;
}

void tty_resume() {
  if (!tty.suspended) return;
  tty_open();
  // Whatever the child typed ahead belongs to it, not to us.
  tty.pending.clear();
}

// The key-code display is all the keys-only host serves, and 'q' ends it: without input it
// would otherwise print Esc for ever.
HostKey keys_read_key() {
  const HostKey k = tty_read_key();
  return tty.input_gone ? HostKey{'q', 0x10} : k;
}

int keys_open() {
  if (tty.open && !tty.keys_only) return -1;
  tty.keys_only = true;
  return tty_open();
}

}  // namespace

const HostConsole ttyHost = {
    .name = "terminal",
    .open = tty_open,
    .close = tty_close,
    .size = tty_size,
    .present = tty_present,
    .key_ready = tty_key_ready,
    .read_key = tty_read_key,
    .mouse_enable = tty_mouse_enable,
    .mouse_poll = tty_mouse_poll,
    .wait_input = tty_wait_input,
    .resized = tty_resized,
    .now = tty_now,
    .sleep = tty_sleep,
    .suspend = tty_suspend,
    .resume = tty_resume,
};

namespace {

HostConsole keys_host() {
  HostConsole host = ttyHost;
  host.name = "terminal keys";
  host.open = keys_open;
  host.read_key = keys_read_key;
  return host;
}

}  // namespace

const HostConsole ttyKeysHost = keys_host();
