// SPDX-License-Identifier: GPL-3.0-or-later
// The whole of each program's main(): the command line, then the program.
#pragma once

#include "driver/command_line.h"

namespace vastrel {

// Reads the command line (argv as main() gets it); answers --help,
// --version and wrong use, or else launches the program on drive 0 or FILE.
// Returns the exit status.
int runTool(Tool tool, int argc, char** argv);

}  // namespace vastrel
