// SPDX-License-Identifier: GPL-3.0-or-later
// The text screen's size: 80 x 25 cells of 8 x 16 pixels, and a span of its
// cells.
#pragma once

namespace vastrel {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;
inline constexpr int kScreenWidth = kColumns * kCellWidth;  // 640
inline constexpr int kScreenHeight = kRows * kCellHeight;   // 400

// The cells of one row from firstColumn to lastColumn, both included.
struct Span {
  int row = 0;
  int firstColumn = 0;
  int lastColumn = 0;

  constexpr bool covers(int r, int column) const { return r == row && column >= firstColumn && column <= lastColumn; }
  bool operator==(const Span&) const = default;
};

}  // namespace vastrel
