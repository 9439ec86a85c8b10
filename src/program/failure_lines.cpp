// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/failure_lines.h"

#include "core/escape_controls.h"
#include "core/messages.h"

namespace vastrel {

namespace {

// This program's words for what failed, where the system gave no error.
std::string ownReason(const Failure& failure, Accepts accepts) {
  // There is no default label, so a compiler that checks switches over an enum can point out a
  // kind of failure added later.
  switch (failure.what) {
    case Failed::kOpen:
      return tr("it cannot be opened");
    case Failed::kNotADisk:
      return accepts == Accepts::kDisksAndFiles ? tr("neither a regular file nor a block device")
                                                : tr("not a block device");
    case Failed::kUnidentified:
      return tr("it cannot be told apart from another disk");
    case Failed::kReplaced:
      return tr("another disk or file stands at its path than at the start");
    case Failed::kSectorSize:
      return tr("its sector size cannot be learnt");
    case Failed::kBusy:
      return tr("another program keeps it locked for writing");
    case Failed::kLock:
      return tr("it cannot be locked for reading");
    case Failed::kRead:
      return tr("the read failed");
    case Failed::kPastEnd:
      // A failure without a sector number counts as sector 0. Ending before sector 0 is complete
      // means less than one sector in all; for sector 34 the text says that the disk ends before
      // it.
      return failure.sector.value_or(0) == 0 ? tr("it is shorter than one sector") : tr("it ends before that sector");
    case Failed::kWrite:
    case Failed::kFileWrite:
      return tr("the write failed");
    case Failed::kNotWritten:
      return tr("it read back other than written");
    case Failed::kReadOnly:
      return tr("it is open for reading only");
    // These kinds have no words of their own and share the general text at the end. For a link, a
    // last dot or an existing file failureLine() does not print the reason at all.
    case Failed::kFolder:
    case Failed::kLink:
    case Failed::kDotLast:
    case Failed::kExists:
    case Failed::kCreate:
    case Failed::kLibrary:
    case Failed::kWindow:
      break;
  }
  return tr("it failed");
}

}  // namespace

// The failure's own words come first, then the system's for its error number, then this program's.
// The first are escaped because they may hold control characters.
std::string reasonOf(const Failure& failure, Accepts accepts, const SystemWords& words) {
  if (!failure.words.empty()) return escapeControls(failure.words);
  // Another holder of the lock is no error of the system's.
  if (failure.systemError != 0 && failure.what != Failed::kBusy && words) return words(failure.systemError);
  // Reached without a system error, for a lock held elsewhere, or when the caller passed no
  // function for the system's words.
  return ownReason(failure, accepts);
}

std::string failureLine(const Failure& failure, const std::string& disk, Accepts accepts, OpenedFor openedFor,
                        const SystemWords& words) {
  const std::string shown = escapeControls(disk);
  const std::string path = escapeControls(failure.path);
  std::string reason = reasonOf(failure, accepts, words);
  // A failure that carries no sector number is shown as sector 0.
  const std::string sector = std::to_string(failure.sector.value_or(0));
  switch (failure.what) {
    case Failed::kOpen:
    case Failed::kNotADisk:
    case Failed::kUnidentified:
    case Failed::kReplaced:
    case Failed::kSectorSize:
      // Only these kinds tell the two ways of opening apart; a failed lock gets the same line for
      // both.
      if (openedFor == OpenedFor::kReadingAndWriting) {
        return fill(tr("cannot open '%s' for reading and writing: %s"), {shown, reason});
      }
      return fill(tr("cannot open '%s': %s"), {shown, reason});
    case Failed::kBusy:
    case Failed::kLock:
      return fill(tr("cannot open '%s': %s"), {shown, reason});
    case Failed::kRead:
    case Failed::kPastEnd:
      return fill(tr("cannot read sector %s of '%s': %s"), {sector, shown, reason});
    case Failed::kWrite:
    case Failed::kNotWritten:
    case Failed::kReadOnly:
      return fill(tr("cannot write sector %s of '%s': %s"), {sector, shown, reason});
    case Failed::kFolder:
      // The folder is what is missing or barred, not a file in it.
      return fill(tr("cannot open the folder '%s': %s"), {disk.empty() ? std::string(".") : shown, reason});
    case Failed::kLink:
      // An empty path means that the folder named is itself the link; otherwise the path is the
      // link met on the way to it, and both are shown.
      if (failure.path.empty()) return fill(tr("'%s' is a symbolic link; nothing was written"), {shown});
      return fill(tr("'%s' leads through the symbolic link '%s'; nothing was written"), {shown, path});
    case Failed::kDotLast:
      return fill(tr("'%s' ends in '.' or '..'; name the folder itself; nothing was written"), {shown});
    case Failed::kExists:
      // From here the line names the file from the failure's path, not the folder in disk.
      return fill(tr("'%s' exists already; nothing was written"), {path});
    case Failed::kCreate:
      return fill(tr("cannot create '%s': %s"), {path, reason});
    case Failed::kFileWrite:
      return fill(tr("cannot write '%s': %s"), {path, reason});
    case Failed::kLibrary:
    case Failed::kWindow:
      break;
  }
  // A library or window failure concerns no disk or file, so the reason alone is the line.
  return reason;
}

}  // namespace vastrel
