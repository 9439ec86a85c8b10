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

#include "core/clock.h"
#include "core/failure.h"
#include "core/sector.h"
#include "disk/raw_drives.h"
#include "disk/read_only_disk.h"
#include "listing/export_files.h"
#include "program/command_line.h"

namespace vastrel {

// A disk opened for the actions a script asks for: drive 0 of drives that
// read and write it (every open checked as the screen's are), each transfer
// giving its failure.
class ActionDisk {
 public:
  virtual ~ActionDisk() = default;
  virtual RawDrives& drives() = 0;
  virtual Clock& clock() = 0;
  // The path the disk is read at, when a symbolic link led there from the
  // path it was opened by; empty otherwise.
  virtual std::string linkTarget() const { return {}; }
};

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
  // The disk at `path` for the actions (drive 0's device or FILE), with the
  // local clock; never null (a disk that cannot be opened fails its
  // transfers, each with its failure).
  std::function<std::unique_ptr<ActionDisk>(const std::string& path, Accepts accepts)> openForActions;
  // The 512 bytes of the file at `path` (--restore-file), opened as the
  // export files are: as root, no symbolic link in any part of its path;
  // only a regular file of exactly one sector. None, with the reason in
  // `error`, otherwise.
  std::function<std::optional<Sector>(const std::string& path, std::string& error)> readSectorFile;
  // Whether standard input is a terminal, and the question asked there: the
  // prompt written, one key read as it is typed (nothing waits for Enter),
  // and that key given back (-1 when none could be read).
  std::function<bool()> inputIsTerminal;
  std::function<int(std::string_view prompt)> askKey;
};

}  // namespace vastrel
