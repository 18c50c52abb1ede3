// A program on a real terminal for the whole-program tests: tmux runs it in a session "t"
// of a server of its own (its own socket in a scratch directory) and gives the screen back
// as text, with the keys sent as a person would type them.
#pragma once
#include <string>

#include "testsupport/scratch.h"

class Tmux {
 public:
  Tmux();
  ~Tmux();
  Tmux(const Tmux &) = delete;
  Tmux &operator=(const Tmux &) = delete;

  // True when tmux is installed (the tests skip without it).
  static bool available();
  // Runs "tmux -S socket -f /dev/null ARGS" through the shell; its exit status.
  int run(const std::string &args);
  // Starts command (a shell command line) in session "t" of cols x rows, in a shell that
  // stays after it and shows "[exit status N]", so that the status and the terminal's
  // state afterwards can be read (wait_exit).
  bool start(const std::string &command, int cols = 80, int rows = 25);
  // tmux key names ("Enter", "M-x", "Escape"), or with literal set the text as typed.
  void send(const std::string &keys, bool literal = false);
  // The pane's text, with the colours as escape sequences when escapes is set.
  std::string capture(bool escapes = false);
  // Waits up to `tries` times 20 ms (three seconds by default) for the text to appear.
  bool wait_for(const std::string &text, int tries = 150);
  // Waits up to `tries` times 20 ms for the text to leave the screen.
  bool wait_text_gone(const std::string &text, int tries = 150);
  // Waits up to `tries` times 20 ms for the session to end with its program.
  bool wait_gone(int tries = 100);
  // Waits for the command of start to end: its exit status (128 + the signal for one ended
  // by a signal), or -1 when it did not end in `tries` times 20 ms.
  int wait_exit(int tries = 250);
  bool alive();
  // A tmux format of the pane, e.g. "#{alternate_on}".
  std::string display(const std::string &format);
  // The server's scratch directory, removed with it.
  const std::string &dir() const { return dir_.path(); }

 private:
  // What a tmux command writes on its standard output.
  std::string output(const std::string &args);

  TempDir dir_{"korvo-tmux-"};
  std::string socket_;
};
