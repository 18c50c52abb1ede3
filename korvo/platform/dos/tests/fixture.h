// A fresh emulated PC on the in-memory host for each test of the DOS build's own modules.
#pragma once
#include <gtest/gtest.h>

#include "hostemu/dos/dos.h"
#include "hostemu/memhost.h"
#include "korvo/platform/dos/dosplat.h"
#include "korvo/platform/dos/video.h"
#include "korvo/platform/tests/builds.h"

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh(80, 25); }
  static void fresh(int cols, int rows) { dos_test_build().reset(cols, rows); }
};
