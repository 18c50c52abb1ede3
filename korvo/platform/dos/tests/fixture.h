// A fresh emulated PC on the in-memory host for each platform test.
#pragma once
#include <gtest/gtest.h>

#include "hostemu/dos/dos.h"
#include "hostemu/memhost.h"
#include "korvo/platform/dos/dosplat.h"
#include "korvo/platform/dos/video.h"

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh(80, 25); }
  static void fresh(int cols, int rows) {
    memhost_reset(cols, rows);
    set_platform_ops(dos_platform());
    dos_reset_machine();
    dos_platform_reset();
    vid_set_rows(25);
    vid_set_cols(80);
    console_info = ConsoleInfo{7, 6, 80, 25, 0, screen_glyphs};
  }
};
