// Test helpers: a scratch directory, files written into it, charset map files and a fresh
// configuration.
#pragma once
#include <array>
#include <string>
#include <vector>

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const std::string &path() const { return path_; }
  // Writes the bytes to a file of the directory and returns its full name.
  std::string write(const std::string &name, const std::string &bytes) const;

 private:
  std::string path_;
};

// Frees what an earlier test loaded and sets up the defaults again.
void fresh_configuration();
// Runs the configuration text through the line engine (standard output is discarded).
void parse_config_text(const ScratchDir &dir, const std::string &text);
// Runs a command through /bin/sh, returning its exit status and standard output.
int run_capture(const std::string &command, std::string &output);

// One table of a charset map file.
struct TableSpec {
  std::string from, to;
  int level;
  // (character, first, second) changes over a table that keeps every character.
  std::vector<std::array<int, 3>> changes;
  int version = 0;
};
// The bytes of a map file (readmaps.dat or writmaps.dat) with the local charset's name.
std::string map_file(const std::string &local, const std::vector<TableSpec> &tables,
                     bool little = true);
