// SPDX-License-Identifier: GPL-3.0-or-later
// What the Windows programs' main() is given: messages through tell() (the
// console, else a message box), FILE checked by its attributes, drive 0 as
// \\.\PhysicalDrive0. English only.
#include "platform/win32/win32_hooks.h"

#include <windows.h>

#include <string>

#include "core/escape_controls.h"
#include "core/messages.h"
#include "platform/win32/launch_win32.h"
#include "platform/win32/win32_actions.h"
#include "platform/win32/win32_drives.h"
#include "platform/win32/win32_export.h"
#include "platform/win32/win32_messages.h"
#include "platform/win32/win32_read_only_disk.h"

namespace vastrel {

namespace {

std::string fileProblem(const std::string& file) {
  // A device path (\\.\NAME) is opened as it stands; anything else must be a file.
  if (file.starts_with("\\\\.\\")) return {};
  const DWORD attributes = ::GetFileAttributesA(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    return fill("cannot use '%s': %s", {escapeControls(file), systemMessage(code)});
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return fill("'%s' is a directory, not a disk image", {escapeControls(file)});
  return {};
}

Host host() {
  return Host{
      .drive0 = "Drive 0 is \\\\.\\PhysicalDrive0, the disk that Disk Management lists as Disk 0.",
      .rights = "Needs administrator rights; Windows asks for them when the program starts.",
      .fileKinds = "a raw disk image, or a device such as \\\\.\\PhysicalDrive1",
      .fileProblem = fileProblem,
  };
}

}  // namespace

const PlatformHooks& win32Hooks() {
  static const PlatformHooks hooks{
      .start = {},
      .host = host,
      .out = [](std::string_view text) { tell(MessageStream::kOut, text); },
      .error = [](std::string_view text) { tell(MessageStream::kError, text); },
      .systemWords = [](std::uint32_t code) { return systemMessage(code); },
      .drive0Path = [] { return physicalDrivePath(0); },
      .openDisk = openWin32ReadOnlyDisk,
      .newFiles = win32NewFiles,
      .launch = launchOnWindows,
      .openForActions = openWin32ActionDisk,
      .readSectorFile = readWin32SectorFile,
      .inputIsTerminal = win32InputIsConsole,
      .askKey = askWin32Key,
  };
  return hooks;
}

}  // namespace vastrel
