// Scratch directories, fixture files and a fresh configuration for the reader tests.
#include "korvo/config/tests/cfgfixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "korvo/config/cfgfile.h"
#include "korvo/config/loadcfg.h"
#include "korvo/core/records.h"

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/korvocfg.XXXXXX";
  if (char *made = mkdtemp(pattern)) path_ = made;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::write(const std::string &name, const std::string &bytes) const {
  const std::string full = path_ + "/" + name;
  std::ofstream out(full, std::ios::binary);
  out << bytes;
  return full;
}

void fresh_configuration() {
  free_configuration();
  alloc_settings();
}

void parse_config_text(const ScratchDir &dir, const std::string &text) {
  const std::string name = dir.write("test.cfg", text);
  std::FILE *file = std::fopen(name.c_str(), "r");
  if (!file) return;
  std::fflush(stdout);
  parse_config_file(file);
  std::fflush(stdout);
  std::fclose(file);
}

int run_capture(const std::string &command, std::string &output) {
  output.clear();
  std::FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
