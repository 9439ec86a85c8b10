// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of the Linux programs: messages on stdout and stderr, FILE
// checked with stat(2), drive 0 found under /sys/block.
#include "driver/tool.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "disk/linux_drives.h"
#include "driver/launch.h"
#include "driver/listing_mode.h"
#include "driver/messages.h"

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
  startMessages();
  const Host host{
      .drive0 = tr("Drive 0 is the first whole disk under /sys/block in name order, leaving out\n"
                   "loop, ram, zram, device-mapper, md, nbd, optical and floppy devices."),
      .rights = tr("Needs read and write access to the disk, normally root."),
      .fileKinds = tr("a raw disk image or a block device"),
      .fileProblem = fileProblem,
  };
  const Invocation invocation = readCommandLine(tool, host, std::vector<std::string>(argv + 1, argv + argc));
  std::cout << invocation.out << std::flush;
  std::cerr << invocation.err;
  if (!invocation.start) return invocation.status;
  const std::string drive0 = tool == Tool::drive0 ? physicalDrivePath("/sys/block", 0) : invocation.file;
  if (invocation.mode != Mode::screen) {
    return runListing(tool, invocation.mode, drive0, invocation.exportDirectory,
                      {[](std::string_view text) { std::cout << text << std::flush; },
                       [](std::string_view text) { std::cerr << text; }});
  }
  return launch(std::string(toolName(tool)), drive0);
}

}  // namespace vastrel
