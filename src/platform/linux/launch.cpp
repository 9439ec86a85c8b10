// SPDX-License-Identifier: GPL-3.0-or-later
// Wires the platform back ends to the program: the SDL window (or, without
// one, the text terminal the program was started in), the raw drive (or image
// file) standing in for drive 0, and the local clock.
#include "driver/launch.h"

#include "core/messages.h"
#include "driver/program.h"
#include "driver/window_title.h"
#include "platform/common/system_clock.h"
#include "platform/linux/disk_path.h"
#include "platform/linux/linux_drive0.h"
#include "platform/linux/linux_drives.h"
#include "platform/posix/end_signals.h"
#include "platform/posix/standard_streams.h"
#include "platform/sdl/sdl_display.h"
#include "platform/terminal/terminal_display.h"
#include "screen/text_screen.h"

namespace vastrel {

std::string drive0OfThisMachine() { return findDrive0OfThisMachine().path; }

int launch(const std::string& programName, const std::string& drive0Path, Drive0Kind kind, int scale) {
  // Resolved once: every later open follows no link.
  const ResolvedDiskPath resolved = resolveDiskPath(drive0Path);
  WindowOpening window = openSdlDisplay(
      kind == Drive0Kind::kDisk ? windowTitle({})
                                : windowTitle(drive0Path, resolved.throughLink ? resolved.path : std::string()),
      scale);
  std::unique_ptr<Display> display = std::move(window.display);
  if (!display) {
    // No window: the same program in the terminal, when it was started in one.
    if (!terminalAvailable()) {
      printErr(programName + ": " +
               fill(tr("cannot open a window: %s; started in a terminal, the tool runs in that terminal instead"),
                    {window.error}) +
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
  {
    LinuxDrives drives{
        {resolved.path},
        rereadPartitionTable,
        kind == Drive0Kind::kDisk ? LinuxDrives::Accepts::kBlockDevices : LinuxDrives::Accepts::kBlockDevicesAndFiles};
    SystemClock clock;
    TextScreen screen(*display);
    Session session{screen, drives, clock};
    status = runProgram(session);
  }
  display.reset();  // the terminal, if it was used, is restored here
  endBySignal();
  return status;
}

}  // namespace vastrel
