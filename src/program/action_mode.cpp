// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/action_mode.h"

#include <algorithm>
#include <optional>

#include "core/escape_controls.h"
#include "core/messages.h"
#include "disk/drive_steps.h"
#include "disk/table_unit.h"
#include "listing/export_files.h"
#include "listing/listing_json.h"
#include "listing/listing_text.h"
#include "program/actions.h"
#include "program/failure_lines.h"

namespace vastrel {

namespace {

// The one answer that lets a restore go on; every other key is Nee.
bool answeredJa(int key) { return key == 'J' || key == 'j'; }

}  // namespace

// Works in three stages: turn away a restore that could not be confirmed, read and check the disk,
// then hand the steps to carryOutActions() and print its report. Each early return prints one line
// through sayWhy() and gives 1 before any step has run. The helper lambdas capture locals by
// reference, so they are good only for the length of this call.
int runActions(Tool tool, const Invocation& invocation, const std::string& path, const PlatformHooks& platform) {
  const std::string name(toolName(tool));
  const std::string shown = escapeControls(path);
  const auto sayWhy = [&](const std::string& reason) {
    platform.error(name + ": " + fill(tr("'%s': %s"), {shown, reason}) + "\n");
  };
  // A conversion counts as a restore here, since it asks the same Ja/Nee question before it
  // writes.
  const bool restores =
      std::any_of(invocation.actions.begin(), invocation.actions.end(), [](const ActionRequest& action) {
        return action.kind == ActionKind::kRestore || action.kind == ActionKind::kRestoreFile ||
               action.kind == ActionKind::kConvertSectorSize;
      });
  // Kept apart from `restores` because a conversion needs a table that counts the other sector
  // size: its presence lets the run past the check below that stops other actions on such a table.
  const bool converts =
      std::any_of(invocation.actions.begin(), invocation.actions.end(),
                  [](const ActionRequest& action) { return action.kind == ActionKind::kConvertSectorSize; });
  // A platform without this hook counts as having no terminal, so a restore there needs --yes or a
  // dry run.
  const bool onTerminal = platform.inputIsTerminal && platform.inputIsTerminal();
  // Decided before openForActions(), so a run that could not ask does not open the disk at all.
  if (restores && !invocation.dryRun && !invocation.yes && !onTerminal) {
    sayWhy(converts ? tr("a conversion asks first, and standard input is no terminal to ask on: give --yes to "
                         "convert without asking; nothing was written")
                    : tr("a restore asks first, and standard input is no terminal to ask on: give --yes to restore "
                         "without asking; nothing was written"));
    return 1;
  }
  const std::unique_ptr<ActionDisk> disk = platform.openForActions(path, acceptsOf(tool));
  RawDrives& drives = disk->drives();
  std::int64_t sectorSize = 0;
  std::optional<SectorUnit> unit;
  TableUnitCheck unitCheck;
  std::int64_t bytes = -1;
  bool readOnly = false;
  std::optional<Sector> sector0;
  std::optional<Failure> unreadable;
  {
    // As the screen starts: one descriptor for all that is read, the disk's
    // identity noted for every later open, sectors of 512 or 4096 bytes
    // only, and the table read in both units.
    const HeldForReading held(drives, kDrive0);
    const Result<void> noted = drives.rememberIdentity(kDrive0);
    const Result<std::int64_t> size = drives.logicalSectorSize(kDrive0);
    if (size) sectorSize = *size;
    // When the size query failed, sectorSize is still 0 and there is no unit; sector 0 is then not
    // read and `unreadable` carries the reason.
    unit = SectorUnit::ofBytes(sectorSize);
    if (unit) {
      const Result<Sector> read = readSector(drives, 0);
      if (read) sector0 = *read;
      unreadable = read.failed();
      if (read) unitCheck = checkTableUnit(drives, Mbr(*read));
    }
    // The first that failed is why: a disk not noted fails every later open.
    if (!size) unreadable = size.failure();
    if (!noted) unreadable = noted.failure();
    readOnly = drives.readOnly(kDrive0);
    bytes = drives.sizeInBytes(kDrive0);
  }
  const auto reasonOfFailure = [&](const Failure& failure) {
    return reasonOf(failure, acceptsOf(tool), platform.systemWords);
  };
  // A size of 0 means the query itself failed. That case goes on to the message about sector 0,
  // which can give the system's reason.
  if (sectorSize != 0 && !unit) {
    sayWhy(fill(tr("it has sectors of %s bytes; only 512 is supported"), {std::to_string(sectorSize)}));
    return 1;
  }
  // Past this check `unit` is set as well, because sector 0 is read only when there is a unit; the
  // report below dereferences it on that ground.
  if (!sector0) {
    const std::string why = unreadable ? reasonOfFailure(*unreadable) : std::string();
    sayWhy(fill(tr("cannot read sector 0: %s"), {why.empty() ? std::string(tr("the read failed")) : why}));
    return 1;
  }
  // As the screen offers nothing on such a table, no action runs on it.
  if (unitCheck.countsOtherUnit && !converts) {
    sayWhy(fill(tr("%s: nothing was written"), {otherUnitLine(unitCheck)}));
    return 1;
  }
  const ActionCall call{invocation.actions, invocation.dryRun, invocation.tableOnly};
  const ActionHelpers helpers{
      .readFile = platform.readSectorFile,
      .confirm =
          [&](const std::string& question) {
            // --yes answers every question with Ja. Without it, a platform that has no way to ask
            // for a key answers no.
            if (invocation.yes) return true;
            if (!platform.askKey) return false;
            const bool yes = answeredJa(
                platform.askKey(name + ": " + fill(tr("'%s': %s"), {shown, question}) + " " + tr("Ja/Nee") + " "));
            // Shows how the key was taken: 'j' prints Ja, while 'y' prints Nee.
            platform.error(yes ? std::string(tr("Ja")) + "\n" : std::string(tr("Nee")) + "\n");
            return yes;
          },
      .reasonOf = reasonOfFailure,
      .saveSectorZero =
          [&](const std::string& file, const Sector& bytes, std::string& reason) {
            if (!platform.newFiles) return false;
            const Result<std::vector<std::string>> saved =
                writeNewFiles(*platform.newFiles(), invocation.exportDirectory, {ExportFile{file, bytes}});
            if (!saved) {
              reason = failureLine(saved.failure(), invocation.exportDirectory, acceptsOf(tool), OpenedFor::kLooking,
                                   platform.systemWords);
              return false;
            }
            // The names of the written files are printed during the step, ahead of the report that
            // follows once all steps are through.
            for (const std::string& written : *saved) platform.out(escapeControls(written) + "\n");
            return true;
          },
  };
  ActionReport report = carryOutActions(drives, disk->clock(), Mbr(*sector0), call, helpers);
  // A size that could not be learnt is -1 and is reported as 0.
  report.disk = DiskFacts{path, static_cast<std::uint32_t>(unit->bytes()), std::max<std::int64_t>(bytes, 0),
                          disk->linkTarget(), readOnly};
  const std::string out = invocation.json ? actionJson(report) : actionText(report);
  if (!out.empty()) platform.out(out);
  for (const StepReport& step : report.steps) {
    // carryOutActions() runs nothing after a step that was refused or failed, so at most one line
    // is printed here. The report is already out by then, and this adds the reason on the error
    // stream and sets the exit status.
    if (step.outcome != StepOutcome::kRefused && step.outcome != StepOutcome::kFailed) continue;
    sayWhy(fill(tr("%s: %s"), {actionOption(step.action), step.reason}));
    return 1;
  }
  return 0;
}

}  // namespace vastrel
