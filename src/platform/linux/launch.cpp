// SPDX-License-Identifier: GPL-3.0-or-later
// Wires the platform back ends to the program: the SDL window (or, without
// one, the text terminal the program was started in), the raw drive (or image
// file) standing in for drive 0, and the local clock.
#include "platform/linux/launch.h"

#include <cstring>
#include <optional>

#include "core/messages.h"
#include "platform/common/system_clock.h"
#include "platform/linux/disk_path.h"
#include "platform/linux/linux_drive0.h"
#include "platform/linux/linux_drives.h"
#include "platform/posix/end_signals.h"
#include "platform/posix/standard_streams.h"
#include "platform/sdl/sdl_display.h"
#include "platform/terminal/terminal_display.h"
#include "program/program.h"
#include "program/window_title.h"
#include "screen/text_screen.h"

namespace vastrel {

namespace {

// Where a folder's name ends in a path.
constexpr std::string_view kPathSeparators = "/";

// Why sector 0 could not be read at start-up, after the screen said that it
// could not: the drive's open or read that failed, in the system's words.
std::string whyUnreadable(const std::string& path, const std::optional<LinuxDrives::Failure>& failure) {
  if (path.empty()) return tr("no disk qualifies as drive 0");
  if (failure && failure->opening && failure->error != 0)
    return fill(tr("cannot open '%s' for reading and writing: %s"), {path, std::strerror(failure->error)});
  if (failure && !failure->opening) {
    return fill(tr("cannot read sector 0 of '%s': %s"),
                {path, failure->error != 0 ? std::strerror(failure->error) : tr("it is shorter than one sector")});
  }
  return fill(tr("cannot read sector 0 of '%s': %s"), {path, tr("the read failed")});
}

}  // namespace

int launchOnLinux(const std::string& programName, const std::string& drive0Path, Accepts accepts, int scale) {
  // Resolved once: every later open follows no link.
  const ResolvedDiskPath resolved = resolveDiskPath(drive0Path);
  WindowOpening window = openSdlDisplay(
      accepts == Accepts::kDisks
          ? windowTitle(kPathSeparators, {})
          : windowTitle(kPathSeparators, drive0Path, resolved.throughLink ? resolved.path : std::string()),
      scale);
  std::unique_ptr<Display> display = std::move(window.display);
  if (!display) {
    // No window: the same program in the terminal, when it was started in one.
    if (!terminalAvailable()) {
      printErr(
          programName + ": " +
          fill(tr("cannot open a window: %s; no terminal to run in instead: %s"), {window.error, whyNoTerminal()}) +
          "\n");
      return 1;
    }
    // A window was to open but SDL cannot be loaded: said before the terminal takes over.
    if (window.libraryMissing)
      printErr(programName + ": " + fill(tr("cannot open a window: %s"), {window.error}) + "\n");
    TerminalOpening terminal = openTerminalDisplay();
    if (!terminal.display) {
      printErr(programName + ": " +
               fill(tr("cannot open a window (%s) nor use the terminal: %s"), {window.error, terminal.error}) + "\n");
      return terminal.status;
    }
    display = std::move(terminal.display);
  }
  int status = 0;
  std::optional<LinuxDrives::Failure> failure;
  {
    LinuxDrives drives{{resolved.path}, rereadPartitionTable, accepts};
    SystemClock clock;
    TextScreen screen(*display);
    Session session{screen, drives, clock};
    status = runProgram(session);
    failure = drives.lastFailure();
  }
  display.reset();  // the terminal, if it was used, is restored here
  endBySignal();
  if (status == kUnreadableDriveStatus) printErr(programName + ": " + whyUnreadable(drive0Path, failure) + "\n");
  return status;
}

}  // namespace vastrel
