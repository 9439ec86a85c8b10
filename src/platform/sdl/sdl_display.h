// SPDX-License-Identifier: GPL-3.0-or-later
// The window back end: SDL2, the 640 x 400 screen with the VGA glyphs at a
// whole scale.
#pragma once

#include <memory>
#include <string>

#include "screen/display.h"

namespace vastrel {

struct WindowOpening {
  std::unique_ptr<Display> display;  // null when no window opened
  std::string error;                 // then why
  bool libraryMissing = false;       // because SDL, or a library under it, cannot be loaded
};

// Opens the window with the given title, at the given scale (1 to 8; 0: the
// scale that suits the desktop, see window_scale.h). It can be resized; the
// screen is drawn at the largest whole scale that fits. SDL is loaded only
// when the session names a window system (DISPLAY, WAYLAND_DISPLAY) or
// SDL_VIDEODRIVER names a driver; a variable set to nothing names none.
WindowOpening openSdlDisplay(const std::string& title, int scale = 0);

}  // namespace vastrel
