// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/steps.h"

#include "disk/drive_steps.h"
#include "disk/table_unit.h"
#include "model/backup_area.h"
#include "model/mbr.h"
#include "program/program.h"
#include "screen/backup_panel.h"
#include "screen/layout.h"
#include "screen/message_place.h"
#include "screen/partition_rows.h"
#include "screen/text_screen.h"
#include "screen/texts.h"

namespace vastrel {

namespace {

// Writes an edit of the MBR shown, or says why it was refused.
void writeEdit(Session& session, ProgramState& state, const Edited& edited) {
  if (edited.refused()) return showOutcome(session.screen, state.message, edited.refusal);
  if (state.readOnly) return showOutcome(session.screen, state.message, DiskOutcome::kReadOnly);
  const MbrStep step = writeMbr(session.drives, state.shownMbr, edited.mbr);
  state.shownMbr = step.mbr;
  showOutcome(session.screen, state.message, step.outcome);
}

// Shows an area found by its signature, when it lists a backup that can be
// put back: its panel offers those restores, and nothing else of the area.
bool showFoundArea(ProgramState& state, const AreaFinding& area, bool entriesOffered) {
  if (area.state != AreaState::kFound) return false;
  const BackupPanel panel{.shows = BackupPanel::Shows::kFound, .index = area.index, .entriesOffered = entriesOffered};
  for (const SlotNumber slot : SlotNumber::all()) {
    if (!panel.listsSlot(slot)) continue;
    state.panel = panel;
    state.area = AreaPlace{area.indexSector};
    return true;
  }
  return false;
}

// The same starts and sizes in all four entries.
bool sameExtents(const Mbr& a, const Mbr& b) {
  for (const EntryNumber number : EntryNumber::all()) {
    const PartitionEntry x = a.entry(number);
    const PartitionEntry y = b.entry(number);
    if (x.start != y.start || x.sectorCount != y.sectorCount) return false;
  }
  return true;
}

}  // namespace

void noteTableUnit(Session& session, ProgramState& state) {
  if (state.unitCheckedTable && sameExtents(*state.unitCheckedTable, state.shownMbr)) return;
  state.countsOtherUnit = checkTableUnit(session.drives, state.shownMbr).countsOtherUnit;
  state.unitCheckedTable = state.shownMbr;
}

std::optional<int> refuseTableOfOtherUnit(Session& session, ProgramState& state) {
  noteTableUnit(session, state);
  if (!state.countsOtherUnit) return std::nullopt;
  drawBackupPanel(session.screen, BackupPanel{.shows = BackupPanel::Shows::kNothing, .index = {}}, state.message);
  eraseMessage(session.screen);
  showOutcome(session.screen, state.message, DiskOutcome::kOtherSectorSize);
  session.screen.waitForKey();
  return session.screen.endRequest().value_or(0);
}

std::optional<int> checkFirstPartitionStart(Session& session, ProgramState& state) {
  const FirstPartition first = checkFirstPartition(state.shownMbr);
  if (first.verdict == FirstStart::kAccepted) {
    state.area = AreaPlace{indexSectorBelow(first.start)};
    state.areaBelowEntryOne = true;
    eraseMessage(session.screen);  // that of an earlier cycle, over a found area
    return std::nullopt;
  }
  // Rows 13 to 23 hold only the current panel: under the message there is
  // none, so nothing of an earlier disk's stays (the message place keeps its
  // text until the next key).
  drawBackupPanel(session.screen, BackupPanel{.shows = BackupPanel::Shows::kNothing, .index = {}}, state.message);
  // Over a found area the program goes on: an earlier cycle's message, a
  // longer one, may stand on row 12 still.
  eraseMessage(session.screen);
  const std::string_view message = first.verdict == FirstStart::kNoEntry ? kNoEntryMessage : kBadEntryMessage;
  // The table is gone (or replaced): an area of this program found by its
  // signature is offered under the message, its restores alone.
  if (!showFoundArea(state, locateArea(session.drives, state.shownMbr, &state.search), false)) {
    return showMessageAndWait(session.screen, message);
  }
  showMessage(session.screen, message);
  state.areaBelowEntryOne = false;
  if (state.readOnly) showOutcome(session.screen, state.message, DiskOutcome::kReadOnly);
  return std::nullopt;
}

void toggleHidden(Session& session, ProgramState& state, EntryNumber entry) {
  writeEdit(session, state, withHiddenToggled(state.shownMbr, entry));
}

void toggleActive(Session& session, ProgramState& state, EntryNumber entry) {
  writeEdit(session, state, withActiveToggled(state.shownMbr, entry));
}

bool prepareBackupArea(Session& session, ProgramState& state) {
  // One descriptor, open for reading only, for all that the cycle reads.
  const HeldForReading held(session.drives, kDrive0);
  // The last cycle found the disk busy: this one looks again, once, without
  // waiting (the screen stays live meanwhile), and the next a second later.
  if (!state.areaBelowEntryOne) return false;  // a found area's panel, made with the message
  const bool waitedForDisk = state.panel.shows == BackupPanel::Shows::kNothing;
  state.panel = BackupPanel{};
  // Where the area below entry 1 cannot be used, one found by its signature
  // is shown in its place, its restores alone offered.
  const AreaFinding area = locateArea(session.drives, state.shownMbr, &state.search);
  if (area.state == AreaState::kUsable) {
    state.panel = BackupPanel{BackupPanel::Shows::kBackups, area.index};
  }
  if (showFoundArea(state, area, true)) {
    if (state.readOnly) showOutcome(session.screen, state.message, DiskOutcome::kReadOnly);
    return false;
  }
  if (state.readOnly) {
    // Shown from the start and in every cycle; an empty area is shown as one
    // without backups, and not claimed.
    if (area.state == AreaState::kEmpty)
      state.panel = BackupPanel{BackupPanel::Shows::kBackups, BackupIndex::initial()};
    showOutcome(session.screen, state.message, DiskOutcome::kReadOnly);
    return false;
  }
  if (area.state != AreaState::kEmpty) {
    if (waitedForDisk) eraseActionMessage(session.screen, state.message);  // nothing to wait for any more
    return false;
  }
  // An area that could not be claimed is not offered: a backup made into it
  // would leave a slot under an all-zero index, which looks foreign for good.
  const MbrStep claim = claimEmptyArea(session.drives, state.shownMbr, state.area,
                                       waitedForDisk ? LockWait::kNoWait : LockWait::kAboutASecond);
  switch (claim.outcome) {
    case DiskOutcome::kDone:
      state.panel = BackupPanel{BackupPanel::Shows::kBackups, BackupIndex::initial()};
      if (waitedForDisk) eraseActionMessage(session.screen, state.message);  // the disk is no longer busy
      return false;
    case DiskOutcome::kBusy:
      state.panel.shows = BackupPanel::Shows::kNothing;
      break;
    case DiskOutcome::kChanged:
      state.shownMbr = claim.mbr;
      break;
    default:
      break;
  }
  showOutcome(session.screen, state.message, claim.outcome);
  return claim.outcome == DiskOutcome::kChanged;
}

void createBackup(Session& session, ProgramState& state) {
  if (state.readOnly) return showOutcome(session.screen, state.message, DiskOutcome::kReadOnly);
  const BackupStep step = writeBackup(session.drives, session.clock, state.shownMbr, state.area, state.panel.index);
  state.shownMbr = step.mbr;
  state.panel.index = step.index;
  showOutcome(session.screen, state.message, step.outcome);
}

void restoreBackup(Session& session, ProgramState& state, SlotNumber slot) {
  if (state.readOnly) return showOutcome(session.screen, state.message, DiskOutcome::kReadOnly);
  const MbrStep step = restoreSlot(session.drives, state.shownMbr, state.area, state.panel.index, slot);
  state.shownMbr = step.mbr;
  showOutcome(session.screen, state.message, step.outcome);
}

}  // namespace vastrel
