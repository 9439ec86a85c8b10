// SPDX-License-Identifier: GPL-3.0-or-later
// A script of user input for the headless display that keeps track of its own
// virtual time, so that a test can name "just before the next step" and look
// at the frame the display showed then.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "program/program.h"
#include "support/headless_display.h"

namespace vastrel {

// So that a failed comparison of selections names them.
inline std::ostream& operator<<(std::ostream& out, const Span& s) {
  return out << "(row " << s.row << ", columns " << s.firstColumn << " to " << s.lastColumn << ")";
}

}  // namespace vastrel

namespace vastrel::testing {

class Script {
 public:
  static constexpr int kStep = HeadlessDisplay::kStepMilliseconds;

  explicit Script(HeadlessDisplay& display) : display_(display) {}

  Script& key(Key key) {
    display_.key(key);
    return advance(kStep);
  }
  Script& key(char typed) { return key(Key::typed(typed)); }
  Script& arrow(char scanCode) {
    display_.arrow(scanCode);
    return advance(kStep);
  }
  Script& hover(int row, int column) {
    display_.hover(row, column);
    return advance(kStep);
  }
  // Hover, press, release.
  Script& click(int row, int column, int buttons = 1) {
    display_.click(row, column, buttons);
    return advance(3 * kStep);
  }
  // The pointer on the middle of a cell with these buttons down (0: released).
  Script& pointerOn(int row, int column, int buttons) {
    display_.pointerAt((column - 1) * kCellWidth + kCellWidth / 2, (row - 1) * kCellHeight + kCellHeight / 2, buttons);
    return advance(kStep);
  }
  Script& pointerAway() {
    display_.pointerAway();
    return advance(kStep);
  }
  Script& wait(int milliseconds) {
    display_.wait(milliseconds);
    return advance(milliseconds);
  }
  // The next step takes effect at the same moment as the one before it.
  Script& atTheSameMoment() { return wait(-kStep); }

  // When the next step will take effect; the step before it has been seen by
  // then (the program polls every 3 ms).
  std::int64_t now() const { return time_; }
  std::int64_t justBeforeNextStep() const { return time_ - 1; }

 private:
  Script& advance(int milliseconds) {
    time_ += milliseconds;
    return *this;
  }

  HeadlessDisplay& display_;
  std::int64_t time_ = 0;
};

}  // namespace vastrel::testing
