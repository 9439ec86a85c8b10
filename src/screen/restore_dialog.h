// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace vastrel {

struct Program;

// Shows the dialog and returns true when it is answered Ja; false for Nee,
// and when the program is asked to end meanwhile (TextScreen::endRequest).
[[nodiscard]] bool confirmRestore(Program& program);
void closeRestoreDialog(Program& program);

}  // namespace vastrel
