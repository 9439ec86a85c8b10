// SPDX-License-Identifier: GPL-3.0-or-later
// What a platform gives the programs: one set of hooks, which the platform
// room makes (its own header names the function that gives them) and hands
// to main(). The command line, the read-only modes and the start of the
// program take what they need from it; nothing of the program's logic is
// defined by a platform room behind a declaration of its own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "disk/raw_drives.h"
#include "disk/read_only_disk.h"
#include "listing/export_files.h"
#include "program/command_line.h"

namespace vastrel {

struct PlatformHooks {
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
  // The system's words for one of its error numbers (a failure's systemError).
  SystemWords systemWords;
  // The path of this machine's drive 0.
  std::function<std::string()> drive0Path;
  // The disk at `path` opened for the modes that only look, held open for
  // reading with its identity noted and, where the platform has one, a
  // shared lock held for as long as it lives. The failure when it cannot be
  // opened, its sector size cannot be learnt, or another program keeps it
  // locked for writing for about a second (kBusy).
  std::function<Result<std::unique_ptr<ReadOnlyDisk>>(const std::string& path, Accepts accepts)> openDisk;
  // The files --export writes.
  std::function<std::unique_ptr<NewFileSystem>()> newFiles;
  // Opens the window at `scale` (0: as suits the desktop), or the terminal
  // where there is no window, and runs the program on drive0Path; returns
  // its exit status (1, with the reason on standard error, when neither can
  // be used, or when sector 0 could not be read at start-up).
  std::function<int(const std::string& programName, const std::string& drive0Path, Accepts accepts, int scale)> launch;
};

}  // namespace vastrel
