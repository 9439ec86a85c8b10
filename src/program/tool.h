// SPDX-License-Identifier: GPL-3.0-or-later
// The whole of each program's main(), on every platform: the command line,
// then a read-only mode or the program. What differs between the platforms
// is handed in as a few hooks.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "program/command_line.h"
#include "program/launch.h"
#include "program/listing_mode.h"

namespace vastrel {

// What a platform gives the programs' main().
struct ToolPlatform {
  // Before anything else (the environment kept as root, the language of
  // the messages), given main()'s argv; none where there is nothing to set
  // up. An exit status when the program must end at once.
  std::function<std::optional<int>(Tool tool, char** argv)> start;
  // What the platform says of itself in the usage, and its check of FILE;
  // asked for after start, so that its texts can be translated.
  std::function<Host()> host;
  // Text for standard output and standard error (never empty).
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> error;
  // The path of this machine's drive 0.
  std::function<std::string()> drive0Path;
  // The read-only modes' disk and files (ListingPlatform).
  decltype(ListingPlatform::openDisk) openDisk;
  decltype(ListingPlatform::newFiles) newFiles;
  // Opens the window (at the scale asked for) and runs the program; see launch.h.
  std::function<int(const std::string& programName, const std::string& drive0Path, Drive0Kind kind, int scale)> launch;
};

// The platform the build is for (platform/linux/linux_hooks.cpp, platform/win32/win32_hooks.cpp).
const ToolPlatform& thisPlatform();

// Reads the command line (argv as main() gets it); answers --help,
// --version and wrong use, or else runs a read-only mode or launches the
// program on drive 0 or FILE. Returns the exit status.
int runTool(Tool tool, int argc, char** argv, const ToolPlatform& platform = thisPlatform());

}  // namespace vastrel
