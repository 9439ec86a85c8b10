// SPDX-License-Identifier: GPL-3.0-or-later
// The window's scale: the one it opens at on a desktop, the one a resized
// window draws at, where the screen sits in it, and pointer positions mapped
// back to the screen's own pixels (the border being outside the screen).
#include "platform/common/window_scale.h"

#include <gtest/gtest.h>

namespace vastrel {
namespace {

TEST(WindowScale, TheStartScaleSuitsTheDesktop) {
  const struct {
    int width, height, scale;
  } cases[] = {
      {640, 400, 1},   {1024, 768, 1},  {1366, 768, 1},    {1920, 1080, 1}, {1920, 1200, 1},
      {2560, 1440, 2}, {2560, 1600, 2}, {3200, 1800, 2},   {3840, 2160, 3}, {3840, 1080, 1},
      {5120, 2880, 4}, {7680, 4320, 6}, {20000, 20000, 8}, {0, 0, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(startScale(c.width, c.height), c.scale) << c.width << "x" << c.height;
}

TEST(WindowScale, TheLargestWholeScaleThatFitsCentred) {
  const struct {
    int width, height;
    ScreenPlace place;
  } cases[] = {
      {640, 400, {1, 0, 0}},       {641, 401, {1, 0, 0}},   {1279, 900, {1, 319, 250}}, {1280, 800, {2, 0, 0}},
      {1500, 1000, {2, 110, 100}}, {1920, 1200, {3, 0, 0}}, {3000, 1200, {3, 540, 0}},  {600, 300, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    const ScreenPlace place = placeScreen(c.width, c.height);
    EXPECT_EQ(place.scale, c.place.scale) << c.width << "x" << c.height;
    EXPECT_EQ(place.left, c.place.left) << c.width << "x" << c.height;
    EXPECT_EQ(place.top, c.place.top) << c.width << "x" << c.height;
  }
}

TEST(WindowScale, PointerPositionsMapBackToScreenPixels) {
  const ScreenPlace place = placeScreen(1500, 1000);  // scale 2 at (110, 100)
  const struct {
    int x, y, screenX, screenY;
  } cases[] = {
      {110, 100, 0, 0},    {111, 101, 0, 0},
      {112, 102, 1, 1},    {1389, 899, 639, 399},
      {109, 500, -1, -1},  {500, 99, -1, -1},
      {1390, 500, -1, -1}, {500, 900, -1, -1},
      {0, 0, -1, -1},      {110 + 34 * 16, 100 + 5 * 32, 34 * 8, 5 * 16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(place.toScreen(c.x, c.y, 1), (PointerState{c.screenX, c.screenY, 1})) << c.x << "," << c.y;
  }
  const ScreenPlace one = placeScreen(640, 400);
  EXPECT_EQ(one.toScreen(35, 17, 0), (PointerState{35, 17, 0})) << "at scale 1 positions are as they are";
}

}  // namespace
}  // namespace vastrel
