// A temporary directory for one test, removed with everything in it at the end.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Creates a uniquely named directory and turns relative names into paths below it, making files
// and subdirectories on request; CwdGuard separately switches the working directory and restores
// it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veldra-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so it needs this writable buffer.
    char *made = mkdtemp(pattern.data());
    root_ = made ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // A copy's destructor would delete the directory while the other object still uses it.
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &root() const { return root_; }
  std::string path(const std::string &name) const { return root_ + "/" + name; }
  std::string write(const std::string &name, const std::string &content) const {
    std::string p = path(name);
    // ofstream creates no directories, so a name like "a/b.cfg" needs "a" made first.
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::string mkdir(const std::string &name) const {
    std::filesystem::create_directories(path(name));
    return path(name);
  }

 private:
  std::string root_;
};

// Runs the rest of a scope in another working directory.
class CwdGuard {
 public:
  // saved_ is taken before the body changes directory.
  explicit CwdGuard(const std::string &dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CwdGuard() {
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
  }
  CwdGuard(const CwdGuard &) = delete;
  CwdGuard &operator=(const CwdGuard &) = delete;

 private:
  std::filesystem::path saved_;
};
