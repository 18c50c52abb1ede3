// The tmux driver of the terminal tests.
#include "korvo/reader/tests/tmux.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Drives tmux through shell commands: the constructor picks a socket path in a scratch directory,
// and the tmux calls pass it with -S, so they reach a server of their own. start comes before
// send, capture and the waits, because those address session t, which it creates. The waits poll
// the screen through capture until the text shows up, vanishes or the time is over.
std::string output_of(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string quoted(const std::string &text) {
  std::string out = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote added
    // and the string opened again: it's becomes 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

Tmux::Tmux() {
  char tmpl[] = "/tmp/korvo-tmux-XXXXXX";
  const char *made = mkdtemp(tmpl);
  dir_ = made ? made : "/tmp";
  socket_ = dir_ + "/sock";
}

Tmux::~Tmux() {
  run("kill-server 2>/dev/null");
  const std::string cmd = "rm -rf " + quoted(dir_);
  (void)std::system(cmd.c_str());
}

bool Tmux::available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

int Tmux::run(const std::string &args) {
  const std::string cmd = "tmux -S " + quoted(socket_) + " -f /dev/null " + args;
  return std::system(cmd.c_str());
}

bool Tmux::start(const std::string &command, int cols, int rows) {
  // The shell stays after the command and shows its exit status: tmux's own record of a
  // dead pane's status sometimes stays empty.
  const std::string shell = "(" + command + "); echo \"[exit status $?]\"; exec sleep 600";
  return run("new-session -d -s t -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
             " " + quoted(shell)) == 0;
}

void Tmux::send(const std::string &keys, bool literal) {
  // Key names go unquoted so that the shell splits them and one call can send several; literal
  // text is quoted to stay one argument.
  run(std::string("send-keys -t t ") + (literal ? "-l " + quoted(keys) : keys));
  // A lone Escape must not run into the next key: that would make it Alt.
  if (!literal && keys.find("Escape") != std::string::npos) pause_ms(120);
}

std::string Tmux::capture(bool escapes) {
  return output_of("tmux -S " + quoted(socket_) + " capture-pane -p -t t" + (escapes ? " -e" : "") +
                   " 2>/dev/null");
}

bool Tmux::wait_for(const std::string &text, int timeout_ms) {
  // waited adds up the sleeps alone, not the time capture takes, so the real wait can be longer
  // than timeout_ms. With a timeout of 0 the screen is still read once.
  for (int waited = 0; waited <= timeout_ms; waited += 20) {
    if (capture().find(text) != std::string::npos) return true;
    pause_ms(20);
  }
  return false;
}

bool Tmux::wait_gone(const std::string &text, int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 20) {
    if (capture().find(text) == std::string::npos) return true;
    pause_ms(20);
  }
  return false;
}

std::string Tmux::display(const std::string &format) {
  std::string out = output_of("tmux -S " + quoted(socket_) + " display -p -t t " + quoted(format) +
                              " 2>/dev/null");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

int Tmux::wait_exit(int timeout_ms) {
  const std::string mark = "[exit status ";
  for (int waited = 0; waited <= timeout_ms; waited += 20) {
    const std::string screen = capture();
    // The last mark counts, as the program's own output may hold the same words further up. atoi
    // stops at the bracket: "[exit status 3]" gives 3.
    const size_t at = screen.rfind(mark);
    if (at != std::string::npos) return std::atoi(screen.c_str() + at + mark.size());
    pause_ms(20);
  }
  return -1;
}

bool Tmux::alive() { return run("has-session -t t 2>/dev/null") == 0; }
