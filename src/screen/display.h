// SPDX-License-Identifier: GPL-3.0-or-later
// The platform side of the text screen: one display adapter and one input
// adapter behind the grid model. The grid model (TextScreen) owns every cell;
// a back end only shows cells and reports what the user does.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "core/geometry.h"
#include "core/keys.h"

namespace vastrel {

// One character cell: a code page 437 character and two palette indexes.
struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t foreground = 0;
  std::uint8_t background = 0;
  bool operator==(const Cell&) const = default;
};

// Row-major, row 1 column 1 first: cell (r, c) is at index (r - 1) * 80 + (c - 1).
using Grid = std::array<Cell, std::size_t{kRows} * kColumns>;

// Pointer position in pixels of the drawing area and the button mask
// (1 left, 2 right, 4 middle). All -1 when there is no usable pointer.
struct PointerState {
  int x = -1;
  int y = -1;
  int buttons = -1;
  bool operator==(const PointerState&) const = default;
};

// The keys that arrived and wait to be taken, oldest first.
using KeyQueue = std::deque<Key>;

class Display {
 public:
  virtual ~Display() = default;
  // Make the grid visible. Called only when at least one cell differs from the
  // grid of the previous call; a back end sends only the cells that changed.
  virtual void show(const Grid& grid) = 0;
  // Append the keys that arrived since the last call, oldest first; at most
  // kMostWaitingKeys (core/keys.h) wait in all, later ones are dropped.
  virtual void gatherInput(KeyQueue& keys) = 0;
  // The pointer at this moment.
  virtual PointerState pointer() = 0;
  // Pause for the given number of milliseconds.
  virtual void pause(int milliseconds) = 0;
  // Block until input may have arrived (a key, a pointer change, a close request).
  virtual void waitForInput() = 0;
  // The same, but for at most `milliseconds`: the program waits so only while
  // the disk is busy, which it then looks at again. A back end that cannot
  // wait for input with a time limit pauses that long.
  virtual void waitForInputAtMost(int milliseconds) { pause(milliseconds); }
  // A clock that only goes forward, in milliseconds, by which those waits are
  // timed (a display with a clock of its own, as in tests, gives that one).
  virtual std::int64_t monotonicMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  // The exit status the program must end with because something outside it
  // asked it to end (a deferred signal, the console closed, the terminal hung
  // up); none while nothing has. A back end that learns of such a request
  // returns from the call it is in; the text screen asks before and after
  // every call, and only the program's logic ends the program.
  virtual std::optional<int> endRequest() { return std::nullopt; }
  // The cell where a text terminal's cursor rests after each frame (the
  // first cell of the selection, for magnifiers and Braille displays that
  // follow the cursor). Displays without a cursor of their own ignore it.
  virtual void restCursorAt(int /*row*/, int /*column*/) {}
};

}  // namespace vastrel
