// SPDX-License-Identifier: GPL-3.0-or-later
// The window back end: SDL2, the 640 x 400 screen with the VGA glyphs at a
// whole scale.
#pragma once

#include <memory>
#include <string>

#include "driver/window_title.h"
#include "screen/display.h"

namespace vastrel {

// Opens the window with the given title, at the given scale (1 to 8; 0: the
// scale that suits the desktop, see window_scale.h). It can be resized; the
// screen is drawn at the largest whole scale that fits. On failure returns
// null and says why in `error`.
std::unique_ptr<Display> openSdlDisplay(std::string& error, const std::string& title = windowTitle({}), int scale = 0);

}  // namespace vastrel
