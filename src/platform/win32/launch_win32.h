// SPDX-License-Identifier: GPL-3.0-or-later
// The start of the program on Windows (PlatformHooks::launch).
#pragma once

#include <string>

#include "disk/raw_drives.h"

namespace vastrel {

// Opens the window at `scale` (0: as suits the work area) and runs the
// program on drive0Path; returns its exit status. Status 1 with the reason
// on standard error when no window opens, and when sector 0 could not be
// read at start-up (the screen said so; the line says why).
int launchOnWindows(const std::string& programName, const std::string& drive0Path, Accepts accepts, int scale);

}  // namespace vastrel
