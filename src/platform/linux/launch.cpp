// SPDX-License-Identifier: GPL-3.0-or-later
// Wires the platform back ends to the program: the SDL window (or, without
// one, the text terminal the program was started in), the raw drive (or image
// file) standing in for drive 0, and the local clock.
#include "platform/linux/launch.h"

#include <optional>

#include "core/messages.h"
#include "platform/common/system_clock.h"
#include "platform/linux/disk_path.h"
#include "platform/linux/linux_drive0.h"
#include "platform/linux/linux_drives.h"
#include "platform/linux/messages.h"
#include "platform/posix/end_signals.h"
#include "platform/posix/standard_streams.h"
#include "platform/sdl/sdl_display.h"
#include "platform/terminal/terminal_display.h"
#include "program/failure_lines.h"
#include "program/program.h"
#include "program/window_title.h"

namespace vastrel {

namespace {

// Where a folder's name ends in a path.
constexpr std::string_view kPathSeparators = "/";

// Why sector 0 could not be read at start-up, after the screen said that it
// could not: the drive's open or read that failed, in the system's words.
std::string whyUnreadable(const std::string& path, Accepts accepts, const std::optional<Failure>& failure) {
  if (path.empty()) return tr("no disk qualifies as drive 0");
  return failureLine(failure.value_or(Failure(Failed::kRead, 0, 0)), path, accepts, OpenedFor::kReadingAndWriting,
                     systemWords);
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
  ProgramEnd end;
  {
    LinuxDrives drives{{resolved.path}, rereadPartitionTable, accepts};
    SystemClock clock;
    end = runProgramOn(*display, drives, clock);
  }
  display.reset();  // the terminal, if it was used, is restored here
  endBySignal();
  if (end.status == kUnreadableDriveStatus) {
    printErr(programName + ": " + whyUnreadable(drive0Path, accepts, end.unreadable) + "\n");
  }
  return end.status;
}

}  // namespace vastrel
