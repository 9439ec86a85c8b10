#pragma once

#include <string_view>

namespace vastrel {

struct Program;

inline constexpr std::string_view kRestoreQuestion = "   BackUp terugzetten. Zeker weten?   ";
inline constexpr std::string_view kYesButton = "   Ja   ";
inline constexpr std::string_view kNoButton = "   Nee   ";

bool confirmRestore(Program& program);
void closeRestoreDialog(Program& program);

}  // namespace vastrel
