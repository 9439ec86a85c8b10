// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal as TERM describes it in the terminfo database: the bytes
// that enter and leave the tool's screen, move the cursor and clear, or why
// the terminal cannot show the screen at all.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "platform/terminal/terminal_output.h"  // kAttributeCombinations

namespace vastrel {

struct TerminfoScreen {
  bool usable = false;
  std::string problem;  // when not usable: why, one phrase for the user
  // Fewer than 8 colours: the screen is shown in attributes instead
  // (TerminalPainter::setMonochrome), with these codes for them.
  bool monochrome = false;
  std::array<std::string, kAttributeCombinations> attributeCodes;
  // Alternate screen, cursor hidden, no automatic wrap at the right edge,
  // mouse reports (presses, releases and every motion, in SGR form), focus
  // reports and bracketed paste; where terminfo has no entry for one of
  // them, xterm's sequence.
  std::string enter;
  // Everything above switched back, default colours, the alternate screen
  // cleared and left.
  std::string leave;
  std::string clear;                            // default colours, an empty screen
  std::function<std::string(int, int)> moveTo;  // line and column, from 1
};

// Reads the entry of TERM (for the terminal on `descriptor`; nothing is
// written to it). Not usable when TERM is unset or unknown, or the terminal
// is a hard-copy one or cannot address the cursor, nor when it has fewer than
// 8 colours and lacks bold, underline or reverse video. Every string comes
// with its padding applied as terminfo's tputs applies it (none on a
// terminal with XON/XOFF flow control, as the VT100 and its kin have).
TerminfoScreen readTerminfo(int descriptor);

}  // namespace vastrel
