// SPDX-License-Identifier: GPL-3.0-or-later
// The window's size on the desktop and where the 640 x 400 screen sits in
// it: a whole number of window pixels per screen pixel (crisp, every pixel
// the same size), centred, black around it. Pointer positions in the window
// map back to the screen's own pixels, so that the program sees the same
// positions at every scale.
#pragma once

#include <algorithm>

#include "screen/display.h"

namespace vastrel {

inline constexpr int kLeastScale = 1;
inline constexpr int kMostScale = 8;
// The window opens covering at most this share of the usable desktop, in
// tenths, in both directions.
inline constexpr int kDesktopShareTenths = 6;

// The scale the window opens at on a usable desktop of width x height
// pixels: the largest whole scale at which the screen covers at most 60 % of
// it both ways, and at least 1 (1920 x 1080 gives 1, 2560 x 1440 gives 2,
// 3840 x 2160 gives 3).
constexpr int startScale(int width, int height) {
  const int byWidth = width * kDesktopShareTenths / (10 * kScreenWidth);
  const int byHeight = height * kDesktopShareTenths / (10 * kScreenHeight);
  return std::clamp(std::min(byWidth, byHeight), kLeastScale, kMostScale);
}

// Where the screen sits in a drawing area of width x height pixels.
struct ScreenPlace {
  int scale = 1;
  int left = 0;
  int top = 0;

  // The screen pixel at window pixel (x, y); -1, -1 over the black border.
  constexpr PointerState toScreen(int x, int y, int buttons) const {
    if (x < left || y < top) return PointerState{-1, -1, buttons};
    const int screenX = (x - left) / scale;
    const int screenY = (y - top) / scale;
    if (screenX >= kScreenWidth || screenY >= kScreenHeight) return PointerState{-1, -1, buttons};
    return PointerState{screenX, screenY, buttons};
  }
};

// The largest whole scale that fits (at least 1; a smaller area shows the
// top-left part), centred.
constexpr ScreenPlace placeScreen(int width, int height) {
  ScreenPlace place;
  place.scale = std::max(kLeastScale, std::min(width / kScreenWidth, height / kScreenHeight));
  place.left = std::max(0, (width - kScreenWidth * place.scale) / 2);
  place.top = std::max(0, (height - kScreenHeight * place.scale) / 2);
  return place;
}

}  // namespace vastrel
