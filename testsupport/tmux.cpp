// The tmux driver of the terminal tests.
#include "testsupport/tmux.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Single quotes keep the shell from expanding anything in the text. A quote inside it closes the
// string, adds an escaped quote and opens the string again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string &text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// dir_ is declared before socket_ and so is built first; swapping the two members would ask an
// unbuilt directory for its path.
Tmux::Tmux() : socket_(dir_.path("sock")) {}

// The body runs before the members are destroyed, so the server is stopped while its socket
// directory still exists.
Tmux::~Tmux() { run("kill-server 2>/dev/null"); }

bool Tmux::available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

int Tmux::run(const std::string &args) {
  // The empty configuration keeps the user's own tmux settings out of the tests.
  const std::string cmd = "tmux -S " + shell_quoted(socket_) + " -f /dev/null " + args;
  return std::system(cmd.c_str());
}

bool Tmux::start(const std::string &command, int cols, int rows) {
  // The shell stays after the command and shows its exit status: tmux's own record of a
  // dead pane's status sometimes stays empty.
  const std::string shell = "(" + command + "); echo \"[exit status $?]\"; exec sleep 600";
  // The whole line is quoted once more, since it passes through the shell of std::system before
  // tmux hands it to the shell of the pane.
  return run("new-session -d -s t -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
             " " + shell_quoted(shell)) == 0;
}

void Tmux::send(const std::string &keys, bool literal) {
  run(std::string("send-keys -t t ") + (literal ? "-l " + shell_quoted(keys) : keys));
  // A lone Escape must not run into the next key: that would make it Alt.
  if (!literal && keys.find("Escape") != std::string::npos) pause_ms(120);
}

std::string Tmux::capture(bool escapes) {
  return output("capture-pane -p -t t" + std::string(escapes ? " -e" : ""));
}

bool Tmux::wait_for(const std::string &text, int tries) {
  for (int i = 0; i < tries; ++i) {
    if (capture().find(text) != std::string::npos) return true;
    pause_ms(20);
  }
  return false;
}

bool Tmux::wait_text_gone(const std::string &text, int tries) {
  for (int i = 0; i < tries; ++i) {
    if (capture().find(text) == std::string::npos) return true;
    pause_ms(20);
  }
  return false;
}

bool Tmux::wait_gone(int tries) {
  // The session is asked once more after the last pause, so an end during that pause still counts.
  for (int i = 0; i < tries && alive(); ++i) pause_ms(20);
  return !alive();
}

int Tmux::wait_exit(int tries) {
  const std::string mark = "[exit status ";
  for (int i = 0; i < tries; ++i) {
    const std::string screen = capture();
    // The last mark on the screen counts, and atoi stops at the bracket: "[exit status 139]" gives
    // 139.
    const size_t at = screen.rfind(mark);
    if (at != std::string::npos) return std::atoi(screen.c_str() + at + mark.size());
    pause_ms(20);
  }
  return -1;
}

bool Tmux::alive() { return run("has-session -t t 2>/dev/null") == 0; }

std::string Tmux::display(const std::string &format) {
  std::string out = output("display -p -t t " + shell_quoted(format));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string Tmux::output(const std::string &args) {
  const std::string cmd = "tmux -S " + shell_quoted(socket_) + " " + args + " 2>/dev/null";
  std::string out;
  // When popen fails the result is an empty string, the same as from a command that prints
  // nothing.
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}
