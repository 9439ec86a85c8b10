// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/actions.h"

#include <memory>

#include "core/escape_controls.h"
#include "core/messages.h"
#include "disk/drive_steps.h"
#include "disk/table_unit.h"
#include "listing/listing_text.h"
#include "model/backup_area.h"
#include "program/dry_run_drives.h"

namespace vastrel {

namespace {

// Carries out a list of actions on sector 0 one after another and records what became of each.
// carryOutActions() makes one Steps object, which keeps the MBR as the last step left it, so each
// step builds on the result of the one before. Each step first makes its checks, then notices when
// there is nothing to change, then turns away a read-only disk, and only then writes. In a dry run
// the same code runs against DryRunDrives in place of the given drives. The first step refused or
// failed ends the run; later ones are listed but not carried out.
std::string number(std::int64_t value) { return std::to_string(value); }

// Why a step of the disk room did not come to its end; with the system's
// words for the failure that ended it, where one did.
std::string outcomeReason(DiskOutcome outcome, const std::optional<Failure>& failure, const ActionHelpers& helpers) {
  // Empty when there is no failure to describe or no helper to describe it; withSystem then leaves
  // the text without a trailing colon.
  const std::string system = failure && helpers.reasonOf ? helpers.reasonOf(*failure) : std::string();
  const auto withSystem = [&system](const std::string& text) { return system.empty() ? text : text + ": " + system; };
  switch (outcome) {
    case DiskOutcome::kDone:
    case DiskOutcome::kRestored:
      return {};
    case DiskOutcome::kBusy:
      return tr("another program keeps the disk locked: nothing was written");
    case DiskOutcome::kLockFailed:
      return withSystem(tr("the disk could not be locked: nothing was written"));
    case DiskOutcome::kReplaced:
      return tr("another disk or file stands behind the path than the one read at the start: nothing was written");
    case DiskOutcome::kReadFailed:
      return withSystem(tr("a read of the disk failed: nothing was written"));
    case DiskOutcome::kChanged:
      return tr("the disk changed while it was read: nothing was written");
    case DiskOutcome::kWriteFailed:
      return withSystem(tr("a write failed or did not stay on the disk"));
    case DiskOutcome::kDamaged:
      return tr("the backup is damaged: bytes 510-511 are not 0x55 0xAA");
    case DiskOutcome::kNotClaimed:
      return withSystem(tr("the empty backup area could not be claimed: nothing was written"));
    case DiskOutcome::kReadOnly:
      return tr("the disk is read-only: nothing was tried");
    case DiskOutcome::kOtherSectorSize:
      return tr("the table counts the other sector size: nothing was tried");
  }
  return {};
}

// The state that one run of actions shares. The handlers report through the StepReport they are
// given, and put the MBR that a write returns into current_ whatever its outcome, so that the
// report and the next step start from it.
class Steps {
 public:
  // The read-only state is asked of the real drives, in a dry run too, so a dry run refuses a
  // write-protected disk just as a real run would.
  Steps(RawDrives& drives, Clock& clock, const Mbr& before, const ActionCall& call, const ActionHelpers& helpers)
      : dryRun_(call.dryRun ? std::make_unique<DryRunDrives>(drives) : nullptr),
        drives_(dryRun_ ? *dryRun_ : drives),
        clock_(clock),
        call_(call),
        helpers_(helpers),
        current_(before),
        readOnly_(drives.readOnly(kDrive0)) {}

  const Mbr& current() const { return current_; }

  // Carries out one action; its outcome, reason and changes go into `step`.
  void carryOut(StepReport& step) {
    // A copy, because the handlers replace current_. The differences below are thus those of this
    // step alone, and a refused step that wrote nothing shows none.
    const Mbr before = current_;
    switch (step.action.kind) {
      case ActionKind::kSetActive:
        // Number 0 asks for no active entry at all, so it is passed on as an empty optional.
        edit(step,
             withOnlyActive(current_, step.action.number == 0 ? std::nullopt : EntryNumber::of(step.action.number)));
        break;
      case ActionKind::kHide:
      case ActionKind::kUnhide:
        if (const std::optional<EntryNumber> entry = EntryNumber::of(step.action.number)) {
          edit(step, withHidden(current_, *entry, step.action.kind == ActionKind::kHide));
        }
        break;
      case ActionKind::kBackup:
        backup(step);
        break;
      case ActionKind::kRestore:
        restoreSlot(step);
        break;
      case ActionKind::kRestoreFile:
        restoreFile(step);
        break;
      case ActionKind::kConvertSectorSize:
        convertSectorSize(step);
        break;
    }
    const Sector& from = before.bytes();
    const Sector& to = current_.bytes();
    step.differences = entryDifferences(from, to);
    step.bootCodeSame = std::equal(from.begin(), from.begin() + kBootCodeSize, to.begin());
    step.signatureSame = before.diskSignature() == current_.diskSignature();
  }

 private:
  // Returns void so that handlers can write `return refuse(...)`. A refusal ends the run just as a
  // failure does; the two differ in what the report says.
  void refuse(StepReport& step, std::string reason) {
    step.outcome = StepOutcome::kRefused;
    step.reason = std::move(reason);
  }
  // A step of the disk room that wrote (or in a dry run would write).
  void written(StepReport& step, DiskOutcome outcome, const std::optional<Failure>& failure = std::nullopt) {
    if (outcome == DiskOutcome::kDone || outcome == DiskOutcome::kRestored) {
      step.outcome = call_.dryRun ? StepOutcome::kWouldChange : StepOutcome::kDone;
      return;
    }
    // A damaged backup is found before anything is written, so it counts as refused; the other
    // outcomes that reach this line count as failed.
    step.outcome = outcome == DiskOutcome::kDamaged ? StepOutcome::kRefused : StepOutcome::kFailed;
    step.reason = outcomeReason(outcome, failure, helpers_);
  }

  // The common end of set-active, hide and unhide: the caller passes the edited table, and this
  // decides whether it may be written. The order matters, as an edit that changes nothing is
  // reported as unchanged even on a read-only disk.
  void edit(StepReport& step, const Edited& edited) {
    // The screen offers no edit of a table whose first partition start it
    // cannot work with (it shows only its message there).
    if (const FirstPartition first = checkFirstPartition(current_); first.verdict != FirstStart::kAccepted) {
      return refuse(step, fill(tr("entry 1 starts at sector %s, not from 1 to 2048: no entry of such a table is "
                                  "changed"),
                               {number(static_cast<std::uint32_t>(first.start))}));
    }
    if (edited.refused()) {
      return refuse(step, fill(tr("entry %s covers a GUID partition table (type 0xee): hidden, every partition of "
                                  "that table would vanish"),
                               {number(step.action.number)}));
    }
    // Hiding an entry that is hidden already, for example, gives an equal table, and nothing is
    // written.
    if (edited.mbr == current_) {
      step.outcome = StepOutcome::kUnchanged;
      return;
    }
    if (readOnly_) return refuse(step, outcomeReason(DiskOutcome::kReadOnly, std::nullopt, helpers_));
    const MbrStep written = writeMbr(drives_, current_, edited.mbr);
    current_ = written.mbr;
    // `this->` is needed: the local MbrStep named `written` hides the method of that name.
    this->written(step, written.outcome, written.failure);
  }

  // The area the backups are in, located from the MBR now, as the screen
  // locates it in each cycle; none, with the step refused, where it offers
  // no backups to put back.
  std::optional<AreaFinding> areaToRestoreFrom(StepReport& step) {
    // kFound is accepted here though backup() refuses it: an area found only by its signature,
    // with entry 1 no longer pointing at it, may still give its backups back but takes no new
    // ones.
    AreaFinding area = locateArea(drives_, current_);
    if (area.state == AreaState::kUsable || area.state == AreaState::kFound) return area;
    refuse(step, fill(tr("no backups can be put back: the backup area is %s"),
                      {areaStateText(area, checkFirstPartition(current_).start)}));
    return std::nullopt;
  }

  // Uses the sectors that came with the finding when it has them, and reads the disk otherwise.
  // Slots count from 1 and the array from 0, so slot 3 is element 2.
  Result<Sector> slotContents(const AreaFinding& area, SlotNumber slot) {
    if (area.slots) return (*area.slots)[static_cast<std::size_t>(slot.value() - 1)];
    return readSector(drives_, AreaPlace{area.indexSector}.slotSector(slot));
  }

  // Makes a backup of the current MBR in a usable area, or in an empty one after claiming it. The
  // area is located afresh on each call, since an earlier step may have changed the table.
  void backup(StepReport& step) {
    const AreaFinding area = locateArea(drives_, current_);
    const AreaPlace place{area.indexSector};
    BackupIndex index = area.index;
    if (area.state == AreaState::kFound) {
      return refuse(step, fill(tr("entry 1 no longer points at the backup area (found by its signature at sector "
                                  "%s): it offers its backups only to be put back"),
                               {number(area.indexSector)}));
    }
    if (area.state != AreaState::kUsable && area.state != AreaState::kEmpty) {
      return refuse(step, fill(tr("no backup can be made: the backup area is %s"),
                               {areaStateText(area, checkFirstPartition(current_).start)}));
    }
    if (area.state == AreaState::kUsable && area.count() > 0) {
      // A copy of the table the newest backup holds already adds nothing
      // and would push an older one out.
      const SlotNumber newest = *SlotNumber::of(area.count());
      const Result<Sector> contents = slotContents(area, newest);
      // The newest backup sits in the highest listed slot: with a count of 3, slot 3 is compared.
      // A slot in transit or one that cannot be read proves nothing, so a new backup is made in
      // those cases.
      if (!index.inTransit(newest) && contents && *contents == current_.bytes()) {
        step.outcome = StepOutcome::kUnchanged;
        step.slot = newest;
        return;
      }
    }
    if (readOnly_) return refuse(step, outcomeReason(DiskOutcome::kReadOnly, std::nullopt, helpers_));
    // An empty area must be claimed before it can take a backup. The claim returns an MBR of its
    // own, which has to be in current_ before writeBackup() is given it; when the claim fails, the
    // step ends there.
    if (area.state == AreaState::kEmpty) {
      const MbrStep claim = claimEmptyArea(drives_, current_, place);
      current_ = claim.mbr;
      if (claim.outcome != DiskOutcome::kDone) return written(step, claim.outcome, claim.failure);
      // The area had no backups to list, so writing starts from the initial index rather than from
      // the one in the finding.
      index = BackupIndex::initial();
    }
    const BackupStep made = writeBackup(drives_, clock_, current_, place, index);
    current_ = made.mbr;
    written(step, made.outcome, made.failure);
    if (made.outcome == DiskOutcome::kDone) {
      // The slot is worked out from the index as it was before the write, but its description is
      // read from the index that the write returned, which is where the new entry is.
      const SlotNumber slot = slotOfNewBackup(index);
      step.slot = slot;
      step.date = descriptionAsShown(made.index.description(slot));
    }
  }

  // Asks before a restore writes, unless this is a dry run; false, with the
  // step refused, when the answer is no.
  bool confirmed(StepReport& step, const std::string& question) {
    // A dry run does not ask, and without a confirm helper the step goes on as if the answer were
    // yes. Callers make this their last check before writing, so the user is not asked about
    // something that would be refused anyway.
    if (call_.dryRun || !helpers_.confirm || helpers_.confirm(question)) return true;
    refuse(step, step.action.kind == ActionKind::kConvertSectorSize ? tr("not converted: the answer was not Ja")
                                                                    : tr("not put back: the answer was not Ja"));
    return false;
  }

  std::string restoreWhat() const {
    return call_.tableOnly ? tr("its partition table (bytes 446-511)") : tr("all 512 bytes");
  }

  // Puts a listed backup back into sector 0. Everything that can rule it out is checked before the
  // question: the area, the slot number, a rotation cut short, the read, the boot signature, and
  // whether the disk already holds the same bytes.
  void restoreSlot(StepReport& step) {
    step.tableOnly = call_.tableOnly;
    const std::optional<AreaFinding> area = areaToRestoreFrom(step);
    if (!area) return;
    const std::optional<SlotNumber> slot = SlotNumber::of(step.action.number);
    // With three backups listed, slots 1 to 3 pass and slot 4 is refused.
    if (!slot || slot->value() > area->count()) {
      return refuse(step, fill(tr("slot %s holds no backup: the area lists %s"),
                               {number(step.action.number), number(area->count())}));
    }
    if (area->index.inTransit(*slot)) {
      return refuse(step,
                    fill(tr("slot %s holds no dated backup: a rotation was cut short there"), {number(slot->value())}));
    }
    const Result<Sector> contents = slotContents(*area, *slot);
    if (!contents) {
      step.outcome = StepOutcome::kFailed;
      step.reason = outcomeReason(DiskOutcome::kReadFailed, contents.failure(), helpers_);
      return;
    }
    if (!hasBootSignature(*contents)) return written(step, DiskOutcome::kDamaged);
    // Built only to see whether anything would change; the write below is given the slot and the
    // index instead. With tableOnly the boot code stays that of the current MBR and only bytes
    // 446-511 come from the backup.
    const Mbr restored = call_.tableOnly ? withTableOf(current_, *contents) : Mbr(*contents);
    if (restored == current_) {
      step.outcome = StepOutcome::kUnchanged;
      return;
    }
    if (readOnly_) return refuse(step, outcomeReason(DiskOutcome::kReadOnly, std::nullopt, helpers_));
    const std::string date = descriptionAsShown(area->index.description(*slot));
    if (!confirmed(step, fill(tr("Put back slot %s, dated %s, into sector 0 (%s)?"),
                              {number(slot->value()), date, restoreWhat()}))) {
      return;
    }
    // The namespace is spelled out because this method has the same name and would hide the
    // function.
    const MbrStep put = vastrel::restoreSlot(drives_, current_, AreaPlace{area->indexSector}, area->index, *slot,
                                             call_.tableOnly ? RestoreBytes::kTableOnly : RestoreBytes::kWholeSector);
    current_ = put.mbr;
    written(step, put.outcome, put.failure);
  }

  // A table that counts the other sector size, rewritten into the drive's:
  // only when the table is taken to count the other size, every start and
  // size converts exactly, a file system starts at every entry's start in
  // the new table, and sector 0 as it was is in a file of its own. Only
  // sector 0 is written.
  void convertSectorSize(StepReport& step) {
    const TableUnitCheck check = checkTableUnit(drives_, current_);
    if (!check.countsOtherUnit) {
      return refuse(step, tr("the table is not taken to count the other sector size (a file system at every "
                             "entry's start when read so): nothing was written"));
    }
    const std::string from = number(check.other.unit.bytes());
    const std::string to = number(check.own.unit.bytes());
    // Works on a copy in memory. From 512-byte into 4096-byte sectors a start of 2048 becomes 256,
    // whereas a start of 63 is 7.875 sectors and so not whole; the other way round numbers grow
    // eightfold and may no longer fit their field.
    const TableInUnit converted = tableInUnit(current_, check.other.unit, check.own.unit);
    // Used only in the refusals below; 0 stands in when no entry is named.
    const std::string entry = number(converted.entry ? converted.entry->value() : 0);
    switch (converted.result) {
      case UnitChange::kDone:
        break;
      case UnitChange::kNotWhole:
        return refuse(step, fill(tr("entry %s: its start or size is no whole number of %s-byte sectors: nothing was "
                                    "written"),
                                 {entry, to}));
      case UnitChange::kTooLarge:
        return refuse(step, fill(tr("entry %s: its start or size in %s-byte sectors does not fit the table: nothing "
                                    "was written"),
                                 {entry, to}));
    }
    // Tests the converted table against the file systems on the disk while sector 0 still holds
    // the old one, so a conversion that does not fit is refused with nothing to undo.
    const TableReading after = readTableInDrivesUnit(drives_, converted.mbr);
    if (!after.fits()) {
      return refuse(step, tr("the converted table does not show a file system at every entry's start: nothing was "
                             "written"));
    }
    if (readOnly_) return refuse(step, outcomeReason(DiskOutcome::kReadOnly, std::nullopt, helpers_));
    if (!confirmed(step, fill(tr("Rewrite the table from %s-byte sectors into %s-byte sectors?"), {from, to}))) return;
    // A dry run leaves no file behind, so the copy is skipped.
    if (!call_.dryRun) {
      std::string reason;
      // Comes after the Ja and before writeMbr(): if the copy cannot be made, sector 0 is still as
      // it was. The name carries the old unit, so a table that counted 512-byte sectors goes to
      // mbr-512.bin. No helper at all is refused as well.
      if (!helpers_.saveSectorZero || !helpers_.saveSectorZero("mbr-" + from + ".bin", current_.bytes(), reason)) {
        return refuse(step, fill(tr("sector 0 could not be copied to a file: %s; nothing was written"), {reason}));
      }
    }
    const MbrStep put = writeMbr(drives_, current_, converted.mbr);
    current_ = put.mbr;
    written(step, put.outcome, put.failure);
  }

  // Puts the sector held in a file into sector 0. Unlike a backup slot, the file may come from
  // another disk, so its table is checked against the size of this one and for overlapping entries
  // before anything is asked or written.
  void restoreFile(StepReport& step) {
    step.tableOnly = call_.tableOnly;
    const std::string shown = escapeControls(step.action.file);
    std::string reason;
    const std::optional<Sector> contents =
        helpers_.readFile ? helpers_.readFile(step.action.file, reason) : std::nullopt;
    // The reason is the one the helper filled in; without a helper it stays empty.
    if (!contents) return refuse(step, reason);
    // The disk's sectors in its own unit, as the table counts them.
    const std::int64_t bytes = drives_.sizeInBytes(kDrive0);
    const Result<SectorUnit> unit = driveUnit(drives_);
    // 1048576 bytes make 2048 sectors of 512 bytes but only 256 of 4096. When the size or the unit
    // is not known, the count handed to checkTable() is 0.
    const std::int64_t sectors = bytes < 0 || !unit ? 0 : bytes / unit->bytes();
    const TableCheck check = checkTable(*contents, sectors);
    switch (check.problem) {
      case TableProblem::kNone:
        break;
      case TableProblem::kNoBootSignature:
        return refuse(step, fill(tr("'%s' holds no MBR: bytes 510-511 are not 0x55 0xAA"), {shown}));
      case TableProblem::kOutsideDisk: {
        const PartitionEntry entry = Mbr(*contents).entry(*check.entry);
        return refuse(step, fill(tr("entry %s of '%s' (sectors %s to %s) does not lie inside the disk (sectors 1 to "
                                    "%s)"),
                                 {number(check.entry->value()), shown, number(entry.start),
                                  number(std::int64_t{entry.start} + entry.sectorCount - 1), number(sectors - 1)}));
      }
      case TableProblem::kOverlap:
        return refuse(step, fill(tr("entries %s and %s of '%s' overlap"),
                                 {number(check.entry->value()), number(check.other->value()), shown}));
    }
    // The check above covered the table in the file, which is the part written in both modes. With
    // tableOnly the rest of the sector is taken from the current MBR.
    const Mbr restored = call_.tableOnly ? withTableOf(current_, *contents) : Mbr(*contents);
    if (restored == current_) {
      step.outcome = StepOutcome::kUnchanged;
      return;
    }
    if (readOnly_) return refuse(step, outcomeReason(DiskOutcome::kReadOnly, std::nullopt, helpers_));
    if (!confirmed(step, fill(tr("Put '%s' into sector 0 (%s)?"), {shown, restoreWhat()}))) return;
    const MbrStep put = writeMbr(drives_, current_, restored);
    current_ = put.mbr;
    written(step, put.outcome, put.failure);
  }

  // Must stay declared before drives_: members are initialised in the order of declaration, and
  // drives_ is bound to this object in a dry run. It is null otherwise.
  std::unique_ptr<DryRunDrives> dryRun_;
  RawDrives& drives_;
  Clock& clock_;
  // References to the caller's objects, as are the clock and the helpers; they have to outlive
  // this object, which carryOutActions() ensures by keeping it as a local.
  const ActionCall& call_;
  const ActionHelpers& helpers_;
  // The MBR that the next step starts from. In a dry run it moves on as well, so later steps see
  // the changes the earlier ones would have made.
  Mbr current_;
  // Asked once, when the object is made, and used for every step of the run.
  bool readOnly_;
};

}  // namespace

// Gives back one StepReport per action, in the order asked. If the second of three is refused, the
// report still has three entries, the third with its action filled in and nothing carried out.
// `before` and `after` span the whole run, while the differences in each entry belong to that
// step.
ActionReport carryOutActions(RawDrives& drives, Clock& clock, const Mbr& before, const ActionCall& call,
                             const ActionHelpers& helpers) {
  ActionReport report;
  report.dryRun = call.dryRun;
  report.before = before.bytes();
  Steps steps(drives, clock, before, call, helpers);
  bool ended = false;
  for (const ActionRequest& action : call.actions) {
    StepReport& step = report.steps.emplace_back();
    step.action = action;
    if (ended) continue;  // not run
    steps.carryOut(step);
    ended = step.outcome == StepOutcome::kRefused || step.outcome == StepOutcome::kFailed;
  }
  report.after = steps.current().bytes();
  return report;
}

}  // namespace vastrel
