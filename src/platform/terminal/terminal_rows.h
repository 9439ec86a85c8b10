// SPDX-License-Identifier: GPL-3.0-or-later
// Which terminal line shows which screen row. Rows 2 and 3 of the screen are
// always blank, so a terminal of exactly 24 lines (the size most terminal
// emulators and SSH clients open with) shows every row but row 2: row 1 on
// line 1, row r on line r - 1 for r >= 3. Any other terminal shows row r on
// line r.
#pragma once

#include "screen/display.h"

namespace vastrel {

// The fewest lines and columns a terminal needs to show the whole screen.
inline constexpr int kLeastTerminalLines = kRows - 1;  // 24
inline constexpr int kLeastTerminalColumns = kColumns;
// The always blank row that a terminal of kLeastTerminalLines leaves out.
inline constexpr int kLeftOutRow = 2;

class TerminalRows {
 public:
  TerminalRows() = default;
  explicit TerminalRows(int terminalLines) : leavesOutRow_(terminalLines == kLeastTerminalLines) {}

  // The terminal line of screen row `row`; 0 for the row left out.
  constexpr int lineOf(int row) const {
    if (!leavesOutRow_ || row < kLeftOutRow) return row;
    return row == kLeftOutRow ? 0 : row - 1;
  }
  // The screen row that terminal line `line` shows (any line past the
  // screen's last row gives a row past it too).
  constexpr int rowOf(int line) const { return leavesOutRow_ && line >= kLeftOutRow ? line + 1 : line; }

 private:
  bool leavesOutRow_ = false;
};

}  // namespace vastrel
