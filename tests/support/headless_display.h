// SPDX-License-Identifier: GPL-3.0-or-later
// A display for tests: no window, a virtual clock that pauses advance without
// real sleeping, and a script of keys and pointer states that take effect at
// given virtual times.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/common/input_rules.h"
#include "screen/display.h"

namespace vastrel {

// Thrown when the program keeps waiting after the script ran dry and the
// Esc keys sent in its place did not end it either.
class ScriptExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HeadlessDisplay : public Display {
 public:
  // Script building. Every step takes effect at the script's current time;
  // wait() moves that time on. The helpers below leave kStepMilliseconds
  // between their steps, enough for several poll passes of 3 ms each.
  static constexpr int kStepMilliseconds = 12;

  HeadlessDisplay& wait(int milliseconds);
  HeadlessDisplay& key(Key key);  // a key, then a step's wait
  HeadlessDisplay& key(char typed) { return key(Key::typed(typed)); }
  HeadlessDisplay& keys(std::string_view characters);            // each character as one key
  HeadlessDisplay& arrow(char scanCode);                         // the key of a scan code
  HeadlessDisplay& pointerAt(int x, int y, int buttons = 0);     // a pointer state, then a wait
  HeadlessDisplay& hover(int row, int column);                   // pointer to the middle of a cell
  HeadlessDisplay& click(int row, int column, int buttons = 1);  // hover, press, release
  HeadlessDisplay& pointerAway();                                // no usable pointer (-1, -1, -1)

  // When the script has run dry, send Esc every so often (default on) so that
  // a program that is still waiting ends; after many unanswered ones, throw.
  void setEscapeWhenDone(bool on) { escapeWhenDone_ = on; }

  // Display.
  void show(const Grid& grid) override;
  void gatherInput(KeyQueue& keys) override;
  PointerState pointer() override;
  void pause(int milliseconds) override;
  void waitForInput() override;
  void waitForInputAtMost(int milliseconds) override;
  std::int64_t monotonicMilliseconds() override { return now_; }

  // What the test reads.
  std::int64_t now() const { return now_; }
  const Grid& shown() const { return shown_; }
  // Calls of waitForInputAtMost: the waits with a time limit.
  int timedWaits() const { return timedWaits_; }
  int showCount() const { return showCount_; }
  bool scriptDone() const { return next_ >= steps_.size(); }

 private:
  struct Step {
    std::int64_t at = 0;
    bool isKey = false;
    Key key;
    PointerState pointer;
  };
  void applyDueSteps();
  void noteIdlePoll();

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::int64_t scriptTime_ = 0;
  std::int64_t now_ = 0;
  PointerState pointer_{};
  ArrivingKeys arrived_;
  Grid shown_{};
  int showCount_ = 0;
  bool escapeWhenDone_ = true;
  int escapesSent_ = 0;
  std::int64_t lastEscapeAt_ = 0;
  long pollsWithoutTime_ = 0;
  int timedWaits_ = 0;
};

}  // namespace vastrel
