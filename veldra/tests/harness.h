// Loads configuration texts in-process for the tests: fatal errors reach the test as
// an exception carrying the exit status, and standard output is captured.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "testsupport/scratch.h"
#include "veldra/veldra.h"

struct ConfigExit {
  int status;
};

inline void throwConfigExit(int status) { throw ConfigExit{status}; }

struct Loaded {
  CfgSystem *config = nullptr;  // null when the load ended the program
  int status = -1;              // the exit status, or -1
  std::string out;              // standard output of the load
  Loaded() = default;
  Loaded(const Loaded &) = delete;
  Loaded &operator=(const Loaded &) = delete;
  Loaded(Loaded &&other) noexcept : config(other.config), status(other.status), out(std::move(other.out)) {
    other.config = nullptr;
  }
  ~Loaded() { releaseConfig(config); }
};

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setConfigExitHandler(throwConfigExit);
    setCurrentProgram(0);
  }
  void TearDown() override {
    setConfigExitHandler(nullptr);
    setVirtualLinkPassword(nullptr);
    setCurrentProgram(0);
  }

  Loaded loadFile(const std::string &path) {
    Loaded result;
    ::testing::internal::CaptureStdout();
    try {
      result.config = loadConfig(path.c_str());
    } catch (const ConfigExit &e) {
      result.status = e.status;
    }
    result.out = ::testing::internal::GetCapturedStdout();
    return result;
  }
  // Writes text as "config" in the test's directory and loads it.
  // Messages then name the file "config".
  Loaded load(const std::string &text) {
    dir.write("config", text);
    CwdGuard cwd(dir.path());
    return loadFile("config");
  }

  TempDir dir;
};
