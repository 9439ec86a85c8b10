// SPDX-License-Identifier: GPL-3.0-or-later
// The whole of each program's main(), on every platform: the command line,
// then a read-only mode or the program. What differs between the platforms
// comes in as one set of hooks (platform_hooks.h).
#pragma once

#include "program/command_line.h"
#include "program/platform_hooks.h"

namespace vastrel {

// Reads the command line (argv as main() gets it); answers --help,
// --version and wrong use, or else runs a read-only mode or launches the
// program on drive 0 or FILE. Returns the exit status.
int runTool(Tool tool, int argc, char** argv, const PlatformHooks& platform);

}  // namespace vastrel
