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

struct TerminalOpening {
  std::unique_ptr<Display> display;  // null when the terminal cannot be used
  int status = 0;                    // then the exit status: 2 too small, 1 any other reason
  std::string error;                 // and why
};

// Checks the terminal's size first and touches nothing when it has fewer
// than 80 columns or 25 rows. Otherwise switches the terminal to the
// alternate screen with the cursor hidden, raw input and mouse reports, and
// sets up the restoring of all of it on every way out: the display's
// destruction, exit(), SIGINT, SIGTERM and SIGHUP (which end the program at
// its next screen or input call) and fatal signals (restored at once).
TerminalOpening openTerminalDisplay();

// When a signal ended the program in the terminal, ends the process by that
// same signal. Called after the display is gone and the terminal restored.
void endByTerminalSignal();

}  // namespace vastrel
