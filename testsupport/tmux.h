// A program on a real terminal for the whole-program tests: tmux runs it in a session of
// its own (its own server socket) and gives the screen back as text.
#pragma once
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "testsupport/scratch.h"

class Tmux {
 public:
  Tmux() : socket_(dir_.path("sock")) {}
  ~Tmux() { run("kill-server 2>/dev/null"); }
  int run(const std::string &args) {
    std::string cmd = "tmux -S '" + socket_ + "' -f /dev/null " + args;
    return std::system(cmd.c_str());
  }
  std::string capture(bool escapes) {
    return output("capture-pane -p -t t" + std::string(escapes ? " -e" : ""));
  }
  // Waits up to `tries` times 20 ms (two seconds by default) for the text to appear.
  bool wait_for(const std::string &text, int tries = 100) {
    for (int i = 0; i < tries; ++i) {
      if (capture(false).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool alive() { return run("has-session -t t 2>/dev/null") == 0; }
  // Waits up to `tries` times 20 ms for the session to end with its program.
  bool wait_gone(int tries = 100) {
    for (int i = 0; i < tries && alive(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !alive();
  }
  std::string display(const std::string &format) {
    std::string out = output("display -p -t t '" + format + "'");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

 private:
  // What a tmux command writes on its standard output.
  std::string output(const std::string &args) {
    std::string cmd = "tmux -S '" + socket_ + "' " + args + " 2>/dev/null";
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    return out;
  }

  TempDir dir_{"korvo-tmux-"};
  std::string socket_;
};
