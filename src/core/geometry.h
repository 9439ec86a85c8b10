// SPDX-License-Identifier: GPL-3.0-or-later
// The text screen's size: 80 x 25 cells of 8 x 16 pixels.
#pragma once

namespace vastrel {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;
inline constexpr int kScreenWidth = kColumns * kCellWidth;  // 640
inline constexpr int kScreenHeight = kRows * kCellHeight;   // 400

}  // namespace vastrel
