// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of the Linux programs: messages on stdout and stderr, FILE
// checked with stat(2), drive 0 found by this machine's rules.
#include "driver/tool.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "driver/launch.h"
#include "driver/listing_mode.h"
#include "driver/messages.h"
#include "platform/posix/root_environment.h"
#include "platform/posix/standard_streams.h"

namespace vastrel {

namespace {

std::string fileProblem(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return fill(tr("cannot use '%s': %s"), {file, std::strerror(errno)});
  if (S_ISDIR(info.st_mode)) return fill(tr("'%s' is a directory, not a disk image"), {file});
  if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
    return fill(tr("'%s' is neither a regular file nor a block device"), {file});
  }
  return {};
}

}  // namespace

int runTool(Tool tool, int argc, char** argv) {
  // Before any library call: as root, nothing from the caller's environment
  // may name code to load or a program to start.
  rebuildEnvironmentAtStart(tool == Tool::drive0 ? RebuildEnvironment::always
                                                 : RebuildEnvironment::whenRootOrStartedThroughSudoOrPkexec);
  startMessages();
  const Host host{
      .drive0 = tr("Drive 0 is the BIOS's first hard disk where the firmware names it, else the\n"
                   "disk holding the root file system, else the first fixed disk in name order\n"
                   "that is not removable and not on USB or MMC."),
      .rights = tr("Needs read and write access to the disk, normally root."),
      .fileKinds = tr("a raw disk image or a block device"),
      .fileProblem = fileProblem,
  };
  const Invocation invocation = readCommandLine(tool, host, std::vector<std::string>(argv + 1, argv + argc));
  printOut(invocation.out);
  printErr(invocation.err);
  if (!invocation.start) return invocation.status;
  const std::string drive0 = tool == Tool::drive0 ? drive0OfThisMachine() : invocation.file;
  if (invocation.mode != Mode::screen) {
    return runListing(tool, invocation.mode, drive0, invocation.exportDirectory, {printOut, printErr});
  }
  return launch(std::string(toolName(tool)), drive0,
                tool == Tool::drive0 ? Drive0Kind::kDisk : Drive0Kind::kDiskOrImage, invocation.scale);
}

}  // namespace vastrel
