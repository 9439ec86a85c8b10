// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "driver/program.h"
#include "screen/display.h"
#include "screen/layout.h"

namespace vastrel {

inline constexpr int kPollPauseMilliseconds = 3;

class TextScreen;

// The pause of each poll pass of the selection loop, the restore dialog and
// their waits for release. A pass that found no key and the pointer (buttons
// included) as the pass before found it, when that pass changed no cell,
// would be followed by the very same pass for as long as nothing happens:
// instead of pausing 3 ms, the program then blocks until input may have
// arrived. A pass that found a key does not pause: the key is acted on at
// once. Every other pass that follows input keeps the 3 ms pause.
class PollPause {
 public:
  explicit PollPause(TextScreen& screen) : screen_(screen) {}
  void afterPoll(bool keyFound, const PointerState& pointer);

 private:
  TextScreen& screen_;
  bool polledBefore_ = false;
  PointerState lastPointer_;
  std::uint64_t changesAtLastPause_ = 0;
};

// Waits until no button is down (or there is no usable pointer).
void waitForRelease(TextScreen& screen);

// Shows an action's outcome on the message place.
void showActionMessage(Program& program, std::string_view message);

// The hot spot under a cell, as the selection it stands for.
std::optional<Span> hitTest(const Program& program, int row, int column);
// True for a click in the stop area of the footer.
bool inStopArea(int row, int column);

// Offers the hot spots to the pointer and the keys until Space, Enter, Esc or
// a click on a hot spot (which leaves Space as the key) ends it.
// Returns the exit status when the program is to end instead: a click on the
// stop area (0), or a request from outside (TextScreen::endRequest).
[[nodiscard]] std::optional<int> runSelectionLoop(Program& program);

}  // namespace vastrel
