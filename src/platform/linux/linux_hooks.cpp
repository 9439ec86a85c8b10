// SPDX-License-Identifier: GPL-3.0-or-later
// What the Linux programs' main() is given: the environment rebuilt as root
// and the messages in the user's language first, then messages on stdout and
// stderr, FILE checked with stat(2), drive 0 found by this machine's rules.
#include "platform/linux/linux_hooks.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "core/escape_controls.h"
#include "core/messages.h"
#include "platform/linux/launch.h"
#include "platform/linux/linux_actions.h"
#include "platform/linux/linux_drive0.h"
#include "platform/linux/linux_export.h"
#include "platform/linux/linux_read_only_disk.h"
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

// Why the invoking user is not known, or nothing.
std::string doubtOf(const InvokingUser& user) {
  const std::string variable = escapeControls(user.variable);
  switch (user.doubt) {
    case InvokingUserDoubt::kNone:
      return {};
    case InvokingUserDoubt::kSeveralLaunchers:
      return tr("more than one of PKEXEC_UID, SUDO_UID and DOAS_USER is set");
    case InvokingUserDoubt::kNotAUser:
      return fill(tr("%s names no user"), {variable});
    case InvokingUserDoubt::kNotTheLoggedInUser:
      return fill(tr("%s names another user than the one logged in"), {variable});
  }
  return {};
}

std::optional<int> start(Tool tool, char** argv) {
  // Before any library call: as root, nothing from the caller's environment
  // may name code to load or a program to start.
  const EnvironmentAtStart environment = rebuildEnvironmentAtStart(
      tool == Tool::kDrive0 ? RebuildEnvironment::kAlways : RebuildEnvironment::kWhenRootOrStartedThroughSudoOrPkexec,
      argv);
  const std::string name(toolName(tool));
  if (!environment.restartFailure.empty()) {
    // Said before the catalogues are read, which the caller's environment
    // could still lead elsewhere: in English.
    printErr(name + ": cannot start again without the LD_* variables (" + escapeControls(environment.restartFailure) +
             "); as root it does not go on with them\n");
    return 1;
  }
  startMessages();
  if (const std::string doubt = doubtOf(environment.invoking); !doubt.empty()) {
    printErr(name + ": " +
             fill(tr("%s: the invoking user is not known, so no file or folder of another user is used"), {doubt}) +
             "\n");
  }
  return std::nullopt;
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

const PlatformHooks& linuxHooks() {
  static const PlatformHooks hooks{
      .start = start,
      .host = host,
      .out = printOut,
      .error = printErr,
      .systemWords = systemWords,
      .drive0Path = [] { return findDrive0OfThisMachine().path; },
      .openDisk = openLinuxReadOnlyDisk,
      .newFiles = linuxNewFiles,
      .launch = launchOnLinux,
      .openForActions = openLinuxActionDisk,
      .readSectorFile = readLinuxSectorFile,
      .inputIsTerminal = linuxInputIsTerminal,
      .askKey = askLinuxKey,
  };
  return hooks;
}

}  // namespace vastrel
