// SPDX-License-Identifier: GPL-3.0-or-later
// What the actions of the command line did to a disk (or, in a dry run,
// would do): each step in the order given with its outcome, and sector 0
// before and after, told in the listing's words (its differences, its
// entries) as text for people and as one JSON object for scripts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sector.h"
#include "listing/disk_report.h"
#include "model/backup_area.h"

namespace vastrel {

// The actions, each as the screen offers it.
// And the one the screen does not offer: a table that counts the other
// sector size rewritten into the drive's (--convert-sector-size).
enum class ActionKind { kSetActive, kHide, kUnhide, kBackup, kRestore, kRestoreFile, kConvertSectorSize };

// One action as the command line asks for it.
struct ActionRequest {
  ActionKind kind = ActionKind::kBackup;
  int number = 0;    // setActive: the entry, 0 for none; hide, unhide: the entry; restore: the slot
  std::string file;  // restoreFile
  bool operator==(const ActionRequest&) const = default;
};

enum class StepOutcome {
  kDone,         // carried out
  kUnchanged,    // the disk holds what it asks for already: nothing written
  kWouldChange,  // a dry run: it would be carried out
  kRefused,      // a rule of the program keeps it from the disk: nothing written
  kFailed,       // the disk kept it from its end
  kNotRun,       // an earlier step was refused or failed
};

struct StepReport {
  ActionRequest action;
  bool tableOnly = false;  // a restore of bytes 446..511 alone
  StepOutcome outcome = StepOutcome::kNotRun;
  std::string reason;  // refused, failed: why, in the user's language
  // Sector 0 before the step against sector 0 after it.
  std::vector<Difference> differences;
  bool bootCodeSame = true;
  bool signatureSame = true;
  // A backup: the slot it went (or would go) into and its date.
  std::optional<SlotNumber> slot;
  std::string date;
};

struct ActionReport {
  DiskFacts disk;
  bool dryRun = false;
  Sector before{};  // sector 0 as read before the first step
  Sector after{};   // as the disk holds it after the last (in a dry run: would)
  std::vector<StepReport> steps;
  // A step was done (or would be).
  bool changed() const;
};

// The option that asks for the action, as typed: "--set-active 2".
std::string actionOption(const ActionRequest& action);
// The fixed word of an outcome in the JSON: "done", "unchanged", …
std::string_view stepOutcomeWord(StepOutcome outcome);

}  // namespace vastrel
