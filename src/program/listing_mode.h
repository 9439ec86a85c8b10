// SPDX-License-Identifier: GPL-3.0-or-later
// The read-only modes of both programs: --list, --list --json and
// --export DIR. They open the disk for reading only, never write to it, never
// claim an empty backup area and open no window.
#pragma once

#include <string>

#include "program/command_line.h"
#include "program/platform_hooks.h"

namespace vastrel {

// Runs the mode on the disk at path (drive 0's device or FILE), with the
// platform's out, error, openDisk and newFiles. Exit status 0 when
// everything was printed (or written); 1, with the reason on the error
// stream, when the disk cannot be opened or read, its sectors are not 512
// bytes, or a file to export exists already or cannot be written (then none
// is written). --export writes every backup whose slot can be read even when
// another's cannot: each of those is named on the error stream, and the
// status is 1.
int runListing(Tool tool, Mode mode, const std::string& path, const std::string& exportDirectory,
               const PlatformHooks& platform);

}  // namespace vastrel
