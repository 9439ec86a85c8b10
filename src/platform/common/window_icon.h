// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon as pixel tables, rendered at build time from
// packaging/vastrel.svg, smallest first.
#pragma once

#include <array>
#include <cstdint>

namespace vastrel {

struct WindowIcon {
  int size;                   // width and height in pixels
  const std::uint32_t* argb;  // size * size pixels, row by row, straight alpha
};

extern const std::array<WindowIcon, 4> kWindowIcons;

}  // namespace vastrel
