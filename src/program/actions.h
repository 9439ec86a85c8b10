// SPDX-License-Identifier: GPL-3.0-or-later
// The screen's actions as steps a script asks for: make an entry the only
// active one (or none), hide or show an entry, make a backup, put a backup
// or a table from a file back. Each runs through the same steps of the disk
// room as the screen's (drive 0 locked, sector 0 and the index read back
// and compared before anything is written, every write read back) under the
// same rules (no hidden GPT entry, the backup area's rules, no damaged
// slot, nothing tried on a read-only drive), one after the other in the
// order given; the first that is refused or fails ends them. An action that
// finds the disk as it asks writes nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/failure.h"
#include "core/sector.h"
#include "disk/raw_drives.h"
#include "listing/action_report.h"
#include "model/mbr.h"

namespace vastrel {

struct ActionCall {
  std::vector<ActionRequest> actions;
  bool dryRun = false;     // read and check only: nothing is written
  bool tableOnly = false;  // restores write bytes 446..511 alone
};

// What the actions need besides drive 0 and the clock.
struct ActionHelpers {
  // The 512 bytes of a file for --restore-file, or none with the reason.
  std::function<std::optional<Sector>(const std::string& file, std::string& reason)> readFile;
  // Asked before a restore (or a conversion) writes: true to go on.
  std::function<bool(const std::string& question)> confirm;
  // The words for a failure of the disk (the system's, where it gave an
  // error); none: the reasons name no failure's cause.
  std::function<std::string(const Failure& failure)> reasonOf;
  // Sector 0 as it was, into a new file `name` in the folder of --export,
  // before a conversion writes: false, with the reason, when it is not there.
  std::function<bool(const std::string& name, const Sector& bytes, std::string& reason)> saveSectorZero = {};
};

// Carries the actions out on drive 0, whose sector 0 was read as `before`
// (drive 0's identity noted and its sector size checked by the caller).
// The report's disk facts are the caller's to fill in.
ActionReport carryOutActions(RawDrives& drives, Clock& clock, const Mbr& before, const ActionCall& call,
                             const ActionHelpers& helpers);

}  // namespace vastrel
