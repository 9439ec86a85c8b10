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

}  // namespace vastrel
