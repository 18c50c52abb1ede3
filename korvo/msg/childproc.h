// Programs message handling starts (the external editor, an export program) and the
// private temporary file it hands them.
#pragma once
#include <string>

// A file only this user can read (0600), alone in a new private directory (0700) under
// TMPDIR or /tmp; the directory goes with everything in it when the object goes.
class PrivateTempFile {
 public:
  PrivateTempFile();
  ~PrivateTempFile();
  PrivateTempFile(const PrivateTempFile &) = delete;
  PrivateTempFile &operator=(const PrivateTempFile &) = delete;
  bool ok() const { return fd_ >= 0; }
  const std::string &path() const { return path_; }
  const std::string &directory() const { return directory_; }
  // Open for reading and writing, closed on exec.
  int fd() const { return fd_; }

 private:
  std::string directory_;
  std::string path_;
  int fd_ = -1;
};

// Runs argv (a null-terminated vector; argv[0] searched along PATH, never a shell) with
// the terminal handed over to it; stdin_fd, unless negative, is its standard input.
// The status as spawn_command_argv gives it: 255 when it could not be started.
int run_child_program(const char *const *argv, int stdin_fd);
