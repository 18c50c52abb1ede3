// The platform table the window library draws and reads input through. It is the build's
// own table; tests put a recording table in its place to watch paint brackets and the
// mouse pointer.
#pragma once
#include "korvo/platform/platform.h"

// Null: the build's own table.
extern const PlatformOps *ui_platform;

inline const PlatformOps &plat() { return ui_platform ? *ui_platform : *platform_ops(); }

// Brackets one batch of screen writes.
struct PaintBatch {
  PaintBatch() { plat().con_begin_paint(); }
  ~PaintBatch() { plat().con_end_paint(); }
  PaintBatch(const PaintBatch &) = delete;
  PaintBatch &operator=(const PaintBatch &) = delete;
};

// Keeps the mouse pointer off the screen while cells under it change.
struct PointerHidden {
  explicit PointerHidden(bool hide = true) : hidden(hide) {
    if (hidden) plat().con_hide_pointer();
  }
  ~PointerHidden() {
    if (hidden) plat().con_show_pointer();
  }
  PointerHidden(const PointerHidden &) = delete;
  PointerHidden &operator=(const PointerHidden &) = delete;
  bool hidden;
};
