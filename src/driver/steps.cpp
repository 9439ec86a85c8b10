// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/steps.h"

#include "disk/drive_steps.h"
#include "driver/program.h"
#include "model/backup_area.h"
#include "model/mbr.h"
#include "screen/message_place.h"
#include "screen/partition_rows.h"
#include "screen/texts.h"

namespace vastrel {

namespace {

// Writes an edit of the MBR shown, or says why it was refused.
void writeEdit(Program& program, const Edited& edited) {
  if (edited.refused()) return showOutcome(program.screen, edited.refusal);
  const MbrStep step = writeMbr(program.drives, Mbr(program.sectorBuffer), edited.mbr);
  program.sectorBuffer = step.mbr.bytes();
  showOutcome(program.screen, step.outcome);
}

}  // namespace

std::optional<int> checkFirstPartitionStart(Program& program) {
  const FirstPartition first = checkFirstPartition(Mbr(program.sectorBuffer));
  switch (first.verdict) {
    case FirstStart::kNoEntry:
      return showMessageAndWait(program.screen, kNoEntryMessage);
    case FirstStart::kBadEntry:
      return showMessageAndWait(program.screen, kBadEntryMessage);
    case FirstStart::kAccepted:
      break;
  }
  program.indexSectorNumber = indexSectorBelow(first.start);
  return std::nullopt;
}

void toggleHidden(Program& program, int entry) { writeEdit(program, toggleHidden(Mbr(program.sectorBuffer), entry)); }

void toggleActive(Program& program, int entry) { writeEdit(program, toggleActive(Mbr(program.sectorBuffer), entry)); }

void prepareBackupArea(Program& program) {
  program.savedMbrCopy = program.sectorBuffer;
  program.noRoomFlag = true;
  program.backupCount = 0;
  program.claimPostponed = false;
  program.sectorZeroChanged = false;
  const Mbr shown(program.sectorBuffer);
  const AreaPlace place{program.indexSectorNumber};
  const AreaFinding area = examineArea(program.drives, shown, place);
  if (area.state == AreaState::usable) {
    program.noRoomFlag = false;
    program.backupCount = area.count;
    program.indexCopy = area.index.bytes();
  }
  if (area.state != AreaState::empty) return;
  // An area that could not be claimed is not offered: a backup made into it
  // would leave a slot under an all-zero index, which looks foreign for good.
  const MbrStep claim = claimEmptyArea(program.drives, shown, place);
  switch (claim.outcome) {
    case DiskOutcome::kDone:
      program.noRoomFlag = false;
      program.indexCopy = BackupIndex::initial().bytes();
      return;
    case DiskOutcome::kBusy:
      program.claimPostponed = true;
      break;
    case DiskOutcome::kChanged:
      program.sectorZeroChanged = true;
      program.sectorBuffer = claim.mbr.bytes();
      break;
    default:
      break;
  }
  showOutcome(program.screen, claim.outcome);
}

void createBackup(Program& program) {
  const BackupStep step =
      writeBackup(program.drives, program.clock, Mbr(program.sectorBuffer), AreaPlace{program.indexSectorNumber},
                  BackupIndex(program.indexCopy), program.backupCount);
  program.sectorBuffer = step.mbr.bytes();
  program.indexCopy = step.index.bytes();
  program.backupCount = step.count;
  showOutcome(program.screen, step.outcome);
}

void restoreBackup(Program& program, int row) {
  const MbrStep step = restoreSlot(program.drives, Mbr(program.sectorBuffer), AreaPlace{program.indexSectorNumber},
                                   BackupIndex(program.indexCopy), slotOfRow(program.backupCount, row));
  program.sectorBuffer = step.mbr.bytes();
  showOutcome(program.screen, step.outcome);
}

}  // namespace vastrel
