// SPDX-License-Identifier: GPL-3.0-or-later
// What the Linux programs' main() is given: the environment rebuilt as root
// and the messages in the user's language first, then messages on stdout and
// stderr, FILE checked with stat(2), drive 0 found by this machine's rules.
#include "driver/tool.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/escape_controls.h"
#include "core/messages.h"
#include "platform/linux/messages.h"
#include "platform/posix/root_environment.h"
#include "platform/posix/standard_streams.h"

namespace vastrel {

namespace {

std::string fileProblem(const std::string& file) {
  struct stat info {};
  const std::string shown = escapeControls(file);
  if (::stat(file.c_str(), &info) != 0) return fill(tr("cannot use '%s': %s"), {shown, std::strerror(errno)});
  if (S_ISDIR(info.st_mode)) return fill(tr("'%s' is a directory, not a disk image"), {shown});
  if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
    return fill(tr("'%s' is neither a regular file nor a block device"), {shown});
  }
  return {};
}

void start(Tool tool) {
  // Before any library call: as root, nothing from the caller's environment
  // may name code to load or a program to start.
  rebuildEnvironmentAtStart(tool == Tool::drive0 ? RebuildEnvironment::always
                                                 : RebuildEnvironment::whenRootOrStartedThroughSudoOrPkexec);
  startMessages();
}

Host host() {
  return Host{
      .drive0 = tr("Drive 0 is the BIOS's first hard disk where the firmware names it, else the\n"
                   "disk holding the root file system, else the first fixed disk in name order\n"
                   "that is not removable and not on USB or MMC."),
      .rights = tr("Needs read and write access to the disk, normally root."),
      .fileKinds = tr("a raw disk image or a block device"),
      .fileProblem = fileProblem,
  };
}

}  // namespace

const ToolPlatform& thisPlatform() {
  static const ToolPlatform platform{
      .start = start,
      .host = host,
      .out = printOut,
      .error = printErr,
      .drive0Path = drive0OfThisMachine,
      .openDisk = openReadOnlyDisk,
      .newFiles = platformNewFiles,
      .launch = launch,
  };
  return platform;
}

}  // namespace vastrel
