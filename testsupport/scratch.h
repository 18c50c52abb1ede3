// Scratch directories of the tests and runs of their own, and for one scope a working
// directory changed or standard output silenced.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

class TempDir {
 public:
  // A new directory "<prefix>XXXXXX" for this object alone: in the system's temporary
  // directory, or where an absolute prefix says. std::runtime_error when it cannot be made.
  explicit TempDir(const std::string &prefix = "ftntest-");
  ~TempDir();  // removes the directory with everything in it
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  std::string path(const std::string &name) const { return path_ + "/" + name; }
  // Writes a file of the directory (making the directories on its way) and gives its
  // full name; std::runtime_error when it cannot be written.
  std::string write(const std::string &name, std::string_view bytes) const;
  // Makes a directory (and those on its way) and gives its full name.
  std::string mkdir(const std::string &name) const;
  // Removes the directory now, for a test that checks it goes; the error, if any.
  std::error_code remove();

 private:
  std::string path_;
  bool removed_ = false;
};

// Runs the rest of a scope in another working directory.
class CwdGuard {
 public:
  explicit CwdGuard(const std::string &dir);
  ~CwdGuard();
  CwdGuard(const CwdGuard &) = delete;
  CwdGuard &operator=(const CwdGuard &) = delete;

 private:
  std::filesystem::path saved_;
};

// Sends standard output to the null device for the rest of a scope: what a configuration
// load prints while a benchmark or a generator runs it.
class StdoutSilenced {
 public:
  StdoutSilenced();
  ~StdoutSilenced();
  StdoutSilenced(const StdoutSilenced &) = delete;
  StdoutSilenced &operator=(const StdoutSilenced &) = delete;

 private:
  int saved_, null_fd_;
};
