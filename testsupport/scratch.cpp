// Scratch directories made by mkdtemp and removed whole.
#include "testsupport/scratch.h"

#include <cstdlib>
#include <stdexcept>

#include "testsupport/files.h"

namespace fs = std::filesystem;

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
  removed_ = true;
  return ec;
}

CwdGuard::CwdGuard(const std::string &dir) : saved_(fs::current_path()) { fs::current_path(dir); }

CwdGuard::~CwdGuard() {
  std::error_code ec;
  fs::current_path(saved_, ec);
}
