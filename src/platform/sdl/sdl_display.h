// The window back end: SDL2, a 640 x 400 drawing area with the VGA glyphs.
#pragma once

#include <memory>
#include <string>

#include "screen/display.h"

namespace vastrel {

// Opens the window. On failure returns null and says why in `error`.
std::unique_ptr<Display> openSdlDisplay(std::string& error);

}  // namespace vastrel
