// Test helpers of the reader's configuration: a fresh configuration, configuration text
// run through the line engine, charset map files, and the program's report run and read.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "testsupport/scratch.h"

// Frees what an earlier test loaded and sets up the defaults again.
void fresh_configuration();
// Runs the configuration text through the line engine as the file test.cfg of the
// directory (standard output is discarded).
void parse_config_text(const std::string &dir, const std::string &text);
inline void parse_config_text(const TempDir &dir, const std::string &text) { parse_config_text(dir.path(), text); }
// Runs a command through /bin/sh, returning its exit status and standard output.
int run_capture(const std::string &command, std::string &output);
// The lines of a settings report after its 79-dash rule: one per area.
std::vector<std::string> report_area_lines(const std::string &out);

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
