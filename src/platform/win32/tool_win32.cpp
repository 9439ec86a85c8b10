// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of the Windows programs: messages through tell() (the
// console, else a message box), FILE checked by its attributes, drive 0 as
// \\.\PhysicalDrive0. English only.
#include <windows.h>

#include <string>

#include "driver/launch.h"
#include "driver/listing_mode.h"
#include "driver/tool.h"
#include "platform/win32/win32_drives.h"
#include "platform/win32/win32_messages.h"

namespace vastrel {

namespace {

std::string fileProblem(const std::string& file) {
  // A device path (\\.\NAME) is opened as it stands; anything else must be a file.
  if (file.starts_with("\\\\.\\")) return {};
  const DWORD attributes = ::GetFileAttributesA(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "cannot use '" + file + "': " + systemMessage(::GetLastError());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "'" + file + "' is a directory, not a disk image";
  return {};
}

}  // namespace

int runTool(Tool tool, int argc, char** argv) {
  const Host host{
      .drive0 = "Drive 0 is \\\\.\\PhysicalDrive0, the disk that Disk Management lists as Disk 0.",
      .rights = "Needs administrator rights; Windows asks for them when the program starts.",
      .fileKinds = "a raw disk image, or a device such as \\\\.\\PhysicalDrive1",
      .fileProblem = fileProblem,
  };
  const Invocation invocation = readCommandLine(tool, host, std::vector<std::string>(argv + 1, argv + argc));
  if (!invocation.out.empty()) tell(MessageStream::out, invocation.out);
  if (!invocation.err.empty()) tell(MessageStream::error, invocation.err);
  if (!invocation.start) return invocation.status;
  const std::string drive0 = tool == Tool::drive0 ? physicalDrivePath(0) : invocation.file;
  if (invocation.mode != Mode::screen) {
    return runListing(tool, invocation.mode, drive0, invocation.exportDirectory,
                      {[](std::string_view text) { tell(MessageStream::out, text); },
                       [](std::string_view text) { tell(MessageStream::error, text); }});
  }
  return launch(std::string(toolName(tool)), drive0,
                tool == Tool::drive0 ? Drive0Kind::kDisk : Drive0Kind::kDiskOrImage);
}

}  // namespace vastrel
