#pragma once

#include <optional>
#include <string_view>

#include "driver/program.h"

namespace vastrel {

inline constexpr int kHoverForeground = 0, kHoverBackground = 10;
inline constexpr int kPressedForeground = 15, kPressedBackground = 4;
inline constexpr int kNormalForeground = 4, kNormalBackground = 15;
inline constexpr int kPollPauseMilliseconds = 3;

// The message place of row 19, columns 18..35: an action's outcome stands
// there until the next key press or click erases it.
inline constexpr int kMessageRow = 19;
inline constexpr int kMessageColumn = 18;
inline constexpr int kMessageWidth = 18;
void showActionMessage(Program& program, std::string_view message);

// The hot spot under a cell, as the selection it stands for.
std::optional<Span> hitTest(const Program& program, int row, int column);
// True for a click in the stop area of the footer.
bool inStopArea(int row, int column);

void runSelectionLoop(Program& program);

}  // namespace vastrel
