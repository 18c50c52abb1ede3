// A program on a real terminal for the tests: tmux runs it in a pane of a server of its
// own and gives the screen back as text, with the keys sent as a person would type them.
#pragma once
#include <string>

class Tmux {
 public:
  Tmux();
  ~Tmux();
  Tmux(const Tmux &) = delete;
  Tmux &operator=(const Tmux &) = delete;

  // True when tmux is installed (tests skip without it).
  static bool available();
  // Runs "tmux -S socket -f /dev/null ARGS" through the shell; its exit status.
  int run(const std::string &args);
  // Starts command (a shell command line) in session "t" of cols x rows, in a shell that
  // stays after it and shows "[exit status N]", so that the status and the terminal's
  // state afterwards can be read.
  bool start(const std::string &command, int cols = 80, int rows = 25);
  // tmux key names ("Enter", "M-x", "Escape"), or literal text with literal set.
  void send(const std::string &keys, bool literal = false);
  // The pane's text, with the colours as escape sequences when escapes is set.
  std::string capture(bool escapes = false);
  // Waits up to timeout_ms for the text to appear on the screen.
  bool wait_for(const std::string &text, int timeout_ms = 3000);
  // Waits until the text is gone from the screen.
  bool wait_gone(const std::string &text, int timeout_ms = 3000);
  // A tmux format of the pane, e.g. "#{pane_dead_status}".
  std::string display(const std::string &format);
  // Waits for the command of start to end; its exit status (128 + the signal for one
  // ended by a signal), or -1 when it did not end.
  int wait_exit(int timeout_ms = 5000);
  bool alive();
  // The scratch directory of this server (removed with it).
  const std::string &dir() const { return dir_; }

 private:
  std::string dir_, socket_;
};
