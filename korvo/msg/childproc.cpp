// Private temporary files and child programs with the screen handed over.
#include "korvo/msg/childproc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "ferronlib/ioutil.h"
#include "korvo/msg/dialogs.h"

PrivateTempFile::PrivateTempFile() {
  const char *base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvo-XXXXXX";
  if (!mkdtemp(pattern.data())) return;
  directory_ = pattern;
  std::string name = directory_ + "/korvoXXXXXX.tmp";
  fd_ = mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd_ >= 0) {
    fchmod(fd_, 0600);
    path_ = name;
  }
}

PrivateTempFile::~PrivateTempFile() {
  if (fd_ >= 0) close(fd_);
  // An editor may leave a backup or swap file beside the text: the whole directory goes.
  if (!directory_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(directory_, ec);
  }
}

int run_child_program(const char *const *argv, int stdin_fd) {
  reader_dialogs.suspend_screen();
  // The child takes its standard input from the reader's descriptor 0, which is swapped
  // only while the terminal is handed over.
  int saved = -1;
  if (stdin_fd >= 0) {
    saved = fcntl(0, F_DUPFD_CLOEXEC, 3);
    lseek(stdin_fd, 0, SEEK_SET);
    dup2(stdin_fd, 0);
  }
  const int status = spawn_command_argv(argv);
  if (saved >= 0) {
    dup2(saved, 0);
    close(saved);
  } else if (stdin_fd >= 0) {
    close(0);
  }
  reader_dialogs.resume_screen();
  return status;
}
