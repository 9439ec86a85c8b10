// SPDX-License-Identifier: GPL-3.0-or-later
// Wires the Windows back ends to the program: the native window, the raw
// drive (or image file) standing in for drive 0, and the local clock.
#include "platform/win32/launch_win32.h"

#include "platform/common/system_clock.h"
#include "platform/win32/win32_display.h"
#include "platform/win32/win32_drives.h"
#include "platform/win32/win32_messages.h"
#include "program/program.h"
#include "program/window_title.h"
#include "screen/text_screen.h"

namespace vastrel {

namespace {

// Where a folder's name ends in a path: a slash or backslash, or the colon
// after a drive letter.
constexpr std::string_view kPathSeparators = "/\\:";

}  // namespace

int launchOnWindows(const std::string& programName, const std::string& drive0Path, Accepts accepts, int scale) {
  std::string error;
  std::unique_ptr<Display> display = openWin32Display(
      error, windowTitle(kPathSeparators, accepts == Accepts::kDisks ? std::string() : drive0Path), scale);
  if (!display) {
    tell(MessageStream::kError, programName + ": cannot open a window: " + error + "\n");
    return 1;
  }
  handleConsoleEndEvents();
  int status = 0;
  unsigned long openError = 0;
  {
    Win32Drives drives{{drive0Path}};
    SystemClock clock;
    TextScreen screen(*display);
    Session session{screen, drives, clock};
    status = runProgram(session);
    openError = drives.lastOpenError();
  }
  display.reset();
  // Sector 0 could not be read at start-up, as the screen said: why, once it is closed.
  if (status == kUnreadableDriveStatus) {
    tell(MessageStream::kError,
         programName + ": " +
             (openError != 0 ? "cannot open '" + drive0Path + "' for reading and writing: " + systemMessage(openError)
                             : "cannot read sector 0 of '" + drive0Path + "'") +
             "\n");
  }
  return status;
}

}  // namespace vastrel
