// SPDX-License-Identifier: GPL-3.0-or-later
// The text terminal back end: the grid on an xterm-compatible terminal (or
// the Linux console) on standard output, keys and the mouse from standard
// input. Used when no window can be opened.
#pragma once

#include <memory>
#include <string>

#include "screen/display.h"

namespace vastrel {

// True when standard input and standard output are both terminals.
bool terminalAvailable();
// Which of them is not a terminal, as a phrase for the user; empty when both are.
std::string whyNoTerminal();

struct TerminalOpening {
  std::unique_ptr<Display> display;  // null when the terminal cannot be used
  int status = 0;                    // then the exit status: 2 too small, 1 any other reason
  std::string error;                 // and why
};

// Checks the terminal first and touches nothing when terminfo says it cannot
// show the screen (status 1) or it has fewer than 80 columns or 24 rows
// (status 2). Otherwise switches the terminal to the
// alternate screen with the cursor hidden, raw input, mouse reports and
// bracketed paste, and sets up the restoring of all of it on every way out:
// the display's destruction, exit(), and every signal that ends the process
// (see end_signals.h). After a stop and SIGCONT it sets its modes again and
// redraws the whole screen.
TerminalOpening openTerminalDisplay();

}  // namespace vastrel
