// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/program.h"

#include <optional>
#include <string>
#include <string_view>

#include "disk/drive_steps.h"
#include "model/backup_area.h"
#include "model/mbr.h"
#include "program/steps.h"
#include "screen/backup_panel.h"
#include "screen/layout.h"
#include "screen/message_place.h"
#include "screen/partition_rows.h"
#include "screen/restore_dialog.h"
#include "screen/selection_loop.h"
#include "screen/text_screen.h"
#include "screen/texts.h"

namespace vastrel {

namespace {

// The screen's frame and sector 0; the exit status when the program ends here.
std::optional<int> startUp(Session& session, ProgramState& state) {
  TextScreen& screen = session.screen;
  screen.openTextScreen();
  screen.setColors(kTextColours);
  screen.clearScreen();
  screen.setColors(kTitleColours);
  screen.printText(kTitle, true);
  screen.moveCursor(kFooterRow, 1);
  screen.printText(kFooter);
  screen.setColors(kTextColours);
  // Sector numbers count the drive's logical sectors, of 512 or 4096 bytes:
  // on a disk with other sectors nothing is read.
  std::int64_t sectorSize = 0;
  std::optional<SectorUnit> unit;
  std::optional<Sector> sector0;
  {
    // One descriptor, open for reading only, for all that start-up reads.
    const HeldForReading held(session.drives, kDrive0);
    // Every later open checks that the same disk still stands behind the path.
    const Result<void> noted = session.drives.rememberIdentity(kDrive0);
    const Result<std::int64_t> size = session.drives.logicalSectorSize(kDrive0);
    if (size) sectorSize = *size;
    unit = SectorUnit::ofBytes(sectorSize);
    if (unit) {
      const Result<Sector> read = readSector(session.drives, 0);
      if (read) sector0 = *read;
      state.unreadable = read.failed();
    }
    // The first that failed is why: a disk not noted fails every later open.
    if (!size) state.unreadable = size.failure();
    if (!noted) state.unreadable = noted.failure();
    state.readOnly = session.drives.readOnly(kDrive0);
    if (sector0) {
      // Whether the table counts the drive's unit, through the same descriptor.
      state.shownMbr = Mbr(*sector0);
      noteTableUnit(session, state);
    }
  }
  if (sectorSize != 0 && !unit) {
    screen.moveCursor(kBelowPartitionRows, 1);
    return showMessageAndWait(screen, std::string(kSectorSizeMessageBefore) + std::to_string(sectorSize) +
                                          std::string(kSectorSizeMessageAfter));
  }
  if (!sector0) {
    // Without sector 0 there is nothing true to show: no empty table. The
    // program did not do its work: it ends with a failure.
    screen.moveCursor(kBelowPartitionRows, 1);
    const int end = showMessageAndWait(screen, kUnreadableDriveMessage);
    return end != 0 ? end : kUnreadableDriveStatus;
  }
  state.shownMbr = Mbr(*sector0);
  state.unit = *unit;
  return std::nullopt;
}

// The exit status when the program is to end instead of going on.
std::optional<int> carryOut(Session& session, ProgramState& state, const Choice& choice) {
  if (!choice.chosen) return std::nullopt;
  const Selected& chosen = *choice.chosen;
  switch (chosen.action) {
    case Action::kToggleActive:
      if (const std::optional<EntryNumber> entry = chosen.entry()) toggleActive(session, state, *entry);
      break;
    case Action::kToggleHidden:
      if (const std::optional<EntryNumber> entry = chosen.entry()) toggleHidden(session, state, *entry);
      break;
    case Action::kNewBackup:
      if (state.panel.hasRoom()) createBackup(session, state);
      break;
    case Action::kRestoreBackup: {
      // On a read-only drive nothing is asked: the restore is refused at once.
      const std::optional<SlotNumber> slot = chosen.slot();
      if (!slot || !state.panel.listsSlot(*slot)) break;
      if (state.readOnly) {
        showOutcome(session.screen, state.message, DiskOutcome::kReadOnly);
      } else {
        const bool yes = confirmRestore(session.screen);
        if (const std::optional<int> end = session.screen.endRequest()) return end;
        if (yes) restoreBackup(session, state, *slot);
        closeRestoreDialog(session.screen, state.selection);
      }
      break;
    }
  }
  return std::nullopt;
}

}  // namespace

// Every way the program ends comes back here: each step returns the status
// the program ends with, and the cycle returns it.
int runProgram(Session& session, ProgramState& state) {
  if (const std::optional<int> end = startUp(session, state)) return *end;
  while (true) {
    drawPartitionTable(session.screen, state.shownMbr, state.unit);
    if (const std::optional<int> end = refuseTableOfOtherUnit(session, state)) return *end;
    if (const std::optional<int> end = checkFirstPartitionStart(session, state)) return *end;
    if (prepareBackupArea(session, state)) continue;  // the disk is shown as it is now
    drawBackupPanel(session.screen, state.panel, state.message);
    const Choice choice = runSelectionLoop(session.screen, state.panel, state.selection, state.message);
    if (choice.end) return *choice.end;
    if (const std::optional<int> end = carryOut(session, state, choice)) return *end;
  }
}

int runProgram(Session& session) {
  ProgramState state;
  return runProgram(session, state);
}

ProgramEnd runProgramOn(Display& display, RawDrives& drives, Clock& clock) {
  TextScreen screen(display);
  Session session{screen, drives, clock};
  ProgramState state;
  const int status = runProgram(session, state);
  return ProgramEnd{status, state.unreadable};
}

}  // namespace vastrel
