// SPDX-License-Identifier: GPL-3.0-or-later
// The start of the program on Linux (PlatformHooks::launch).
#pragma once

#include <string>

#include "disk/raw_drives.h"

namespace vastrel {

// Opens the SDL window at `scale` (0: as suits the desktop), or, without one,
// the text terminal the program was started in, and runs the program on
// drive0Path; returns its exit status. Status 1 with the reason on standard
// error when neither can be used, and when sector 0 could not be read at
// start-up (the screen said so; the line says why).
int launchOnLinux(const std::string& programName, const std::string& drive0Path, Accepts accepts, int scale);

}  // namespace vastrel
