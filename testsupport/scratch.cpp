// Scratch directories made by mkdtemp and removed whole; scopes of their own.
#include "testsupport/scratch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "testsupport/files.h"

namespace fs = std::filesystem;

// Makes and removes scratch directories, and changes the working directory or standard output for
// one scope. The constructors save or create what the destructors later restore or remove, and
// those destructors drop file system errors instead of throwing.
TempDir::TempDir(const std::string &prefix) {
  fs::path base = fs::path(prefix).is_absolute() ? fs::path() : fs::temp_directory_path();
  std::string pattern = (base / (prefix + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() { remove(); }

std::string TempDir::write(const std::string &name, std::string_view bytes) const {
  std::string full = path(name);
  std::error_code ec;
  // An error here is left to spit, which fails without the directory.
  fs::create_directories(fs::path(full).parent_path(), ec);
  if (!spit(full, bytes)) throw std::runtime_error("cannot write " + full);
  return full;
}

std::string TempDir::mkdir(const std::string &name) const {
  std::string full = path(name);
  fs::create_directories(full);
  return full;
}

std::error_code TempDir::remove() {
  std::error_code ec;
  if (!removed_) fs::remove_all(path_, ec);
  // Set even after a failure, so the destructor does not try again.
  removed_ = true;
  return ec;
}

CwdGuard::CwdGuard(const std::string &dir) : saved_(fs::current_path()) { fs::current_path(dir); }

CwdGuard::~CwdGuard() {
  std::error_code ec;
  fs::current_path(saved_, ec);
}

StdoutSilenced::StdoutSilenced() : saved_(dup(STDOUT_FILENO)), null_fd_(open("/dev/null", O_WRONLY)) {
  // Text buffered earlier must leave while the descriptor still points at the real output; the
  // destructor likewise flushes before it restores.
  std::fflush(stdout);
  if (null_fd_ >= 0) dup2(null_fd_, STDOUT_FILENO);
}

StdoutSilenced::~StdoutSilenced() {
  std::fflush(stdout);
  if (saved_ >= 0) {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  if (null_fd_ >= 0) close(null_fd_);
}
