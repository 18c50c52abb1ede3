// A gtest fixture with a scratch directory of its own for each test, which must be
// removable at the end.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "testsupport/files.h"
#include "testsupport/scratch.h"

class TempDirTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ec = scratch_.remove();
    ASSERT_FALSE(ec) << ec.message();
  }
  std::string path(const std::string &name) const { return scratch_.path(name); }

 private:
  TempDir scratch_{"ferrontest."};

 protected:
  const std::string dir_ = scratch_.path();
};
