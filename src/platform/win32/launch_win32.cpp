// SPDX-License-Identifier: GPL-3.0-or-later
// Wires the Windows back ends to the program: the native window, the raw
// drive (or image file) standing in for drive 0, and the local clock.
#include "platform/win32/launch_win32.h"

#include "platform/common/system_clock.h"
#include "platform/win32/win32_display.h"
#include "platform/win32/win32_drives.h"
#include "platform/win32/win32_messages.h"
#include "program/failure_lines.h"
#include "program/program.h"
#include "program/window_title.h"

namespace vastrel {

namespace {

// Where a folder's name ends in a path: a slash or backslash, or the colon
// after a drive letter.
constexpr std::string_view kPathSeparators = "/\\:";

}  // namespace

int launchOnWindows(const std::string& programName, const std::string& drive0Path, Accepts accepts, int scale) {
  Result<std::unique_ptr<Display>> window =
      openWin32Display(windowTitle(kPathSeparators, accepts == Accepts::kDisks ? std::string() : drive0Path), scale);
  if (!window) {
    // The step that failed, where it was not the window itself, and why in the system's words.
    const Failure& failure = window.failure();
    const std::string why =
        failure.systemError != 0 ? systemMessage(failure.systemError) : std::string("Windows gave no reason");
    tell(MessageStream::kError,
         programName + ": cannot open a window: " + (failure.words.empty() ? why : failure.words + ": " + why) + "\n");
    return 1;
  }
  std::unique_ptr<Display> display = std::move(*window);
  handleConsoleEndEvents();
  ProgramEnd end;
  {
    Win32Drives drives{{drive0Path}};
    SystemClock clock;
    end = runProgramOn(*display, drives, clock);
  }
  display.reset();
  // Sector 0 could not be read at start-up, as the screen said: why, once it is closed.
  if (end.status == kUnreadableDriveStatus) {
    tell(MessageStream::kError,
         programName + ": " +
             failureLine(end.unreadable.value_or(Failure(Failed::kRead, 0, 0)), drive0Path, accepts,
                         OpenedFor::kReadingAndWriting, [](std::uint32_t code) { return systemMessage(code); }) +
             "\n");
  }
  return end.status;
}

}  // namespace vastrel
