// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vastrel {

class TextScreen;
struct Selection;

// Shows the dialog and returns true when it is answered Ja; false for Nee,
// and when the program is asked to end meanwhile (TextScreen::endRequest).
[[nodiscard]] bool confirmRestore(TextScreen& screen);
// Erases the dialog. The key that answered it was the dialog's: the
// selection shows no press when the selection loop starts again.
void closeRestoreDialog(TextScreen& screen, Selection& selection);

}  // namespace vastrel
