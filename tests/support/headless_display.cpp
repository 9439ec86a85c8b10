// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/headless_display.h"

#include <algorithm>
#include <utility>

namespace vastrel {

namespace {
constexpr int kEscapeIntervalMilliseconds = 50;
constexpr int kMostEscapes = 20;
constexpr long kMostPollsWithoutTime = 1'000'000;
constexpr std::int64_t kMostIdleMillisecondsAfterScript = 60'000;
}  // namespace

HeadlessDisplay& HeadlessDisplay::wait(int milliseconds) {
  scriptTime_ += milliseconds;
  return *this;
}

HeadlessDisplay& HeadlessDisplay::key(Key key) {
  steps_.push_back(Step{scriptTime_, true, key, {}});
  return wait(kStepMilliseconds);
}

HeadlessDisplay& HeadlessDisplay::keys(std::string_view characters) {
  for (char character : characters) key(character);
  return *this;
}

HeadlessDisplay& HeadlessDisplay::arrow(char scanCode) { return key(Key::extended(scanCode)); }

HeadlessDisplay& HeadlessDisplay::pointerAt(int x, int y, int buttons) {
  steps_.push_back(Step{scriptTime_, false, {}, PointerState{x, y, buttons}});
  return wait(kStepMilliseconds);
}

HeadlessDisplay& HeadlessDisplay::hover(int row, int column) {
  return pointerAt((column - 1) * kCellWidth + kCellWidth / 2, (row - 1) * kCellHeight + kCellHeight / 2);
}

HeadlessDisplay& HeadlessDisplay::click(int row, int column, int buttons) {
  const int x = (column - 1) * kCellWidth + kCellWidth / 2;
  const int y = (row - 1) * kCellHeight + kCellHeight / 2;
  pointerAt(x, y, 0);
  pointerAt(x, y, buttons);
  return pointerAt(x, y, 0);
}

HeadlessDisplay& HeadlessDisplay::pointerAway() { return pointerAt(-1, -1, -1); }

void HeadlessDisplay::show(const Grid& grid) {
  shown_ = grid;
  ++showCount_;
}

void HeadlessDisplay::applyDueSteps() {
  if (scriptDone() && now_ > scriptTime_ + kMostIdleMillisecondsAfterScript) {
    throw ScriptExhausted("the program still runs a minute after the script ran dry");
  }
  while (next_ < steps_.size() && steps_[next_].at <= now_) {
    Step& step = steps_[next_++];
    if (step.isKey) {
      arrived_.push(step.key);
    } else {
      pointer_ = step.pointer;
    }
  }
  if (scriptDone() && escapeWhenDone_ && now_ >= scriptTime_ &&
      (escapesSent_ == 0 || now_ - lastEscapeAt_ >= kEscapeIntervalMilliseconds)) {
    if (escapesSent_ >= kMostEscapes) {
      throw ScriptExhausted("the program did not end after the script ran dry");
    }
    arrived_.push(kEscapeKey);
    ++escapesSent_;
    lastEscapeAt_ = now_;
  }
}

void HeadlessDisplay::noteIdlePoll() {
  if (++pollsWithoutTime_ > kMostPollsWithoutTime) {
    throw ScriptExhausted("the program polls without ever pausing");
  }
}

void HeadlessDisplay::gatherInput(KeyQueue& keys) {
  noteIdlePoll();
  applyDueSteps();
  arrived_.handOver(keys);
}

PointerState HeadlessDisplay::pointer() {
  noteIdlePoll();
  applyDueSteps();
  // As in a window: a pointer off the drawing area is no usable pointer.
  const bool inside = pointer_.x >= 0 && pointer_.x < kScreenWidth && pointer_.y >= 0 && pointer_.y < kScreenHeight;
  return inside ? pointer_ : PointerState{};
}

void HeadlessDisplay::pause(int milliseconds) {
  now_ += milliseconds;
  pollsWithoutTime_ = 0;
  applyDueSteps();
}

void HeadlessDisplay::waitForInput() {
  pollsWithoutTime_ = 0;
  if (!scriptDone()) {
    now_ = std::max(now_, steps_[next_].at);
  } else if (escapeWhenDone_) {
    now_ = std::max({now_, scriptTime_, lastEscapeAt_ + kEscapeIntervalMilliseconds});
  } else {
    throw ScriptExhausted("the program waits for input after the script ran dry");
  }
  applyDueSteps();
}

void HeadlessDisplay::waitForInputAtMost(int milliseconds) {
  ++timedWaits_;
  pollsWithoutTime_ = 0;
  std::int64_t until = now_ + milliseconds;
  if (!scriptDone()) {
    until = std::min(until, steps_[next_].at);
  } else if (escapeWhenDone_) {
    until = std::min(until, std::max({scriptTime_, lastEscapeAt_ + kEscapeIntervalMilliseconds}));
  }
  now_ = std::max(now_, until);
  applyDueSteps();
}

}  // namespace vastrel
