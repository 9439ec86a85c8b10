#pragma once

#include <string_view>

namespace vastrel {

struct Program;

// Shown on row 19 from column 18 when sector 0 could not be written.
inline constexpr std::string_view kWriteFailedMessage = "Schrijven mislukt.";
inline constexpr std::string_view kReadFailedMessage = "Lezen mislukt.";

void toggleHidden(Program& program, int row);
void toggleActive(Program& program, int row);

// The one place on the screen for the outcome of an action: row 19, columns 18..35.
void showFailure(Program& program, std::string_view message);

}  // namespace vastrel
