// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/program.h"

#include <optional>
#include <string>
#include <string_view>

#include "disk/drive_steps.h"
#include "driver/steps.h"
#include "model/backup_area.h"
#include "model/mbr.h"
#include "screen/backup_panel.h"
#include "screen/layout.h"
#include "screen/partition_rows.h"
#include "screen/restore_dialog.h"
#include "screen/selection_loop.h"
#include "screen/text_screen.h"
#include "screen/texts.h"

namespace vastrel {

namespace {

// The screen's frame and sector 0; the exit status when the program ends here.
std::optional<int> startUp(Program& program) {
  TextScreen& screen = program.screen;
  program.selection = kStartSelection;
  program.noRoomFlag = false;
  screen.openTextScreen();
  screen.setColors(kTextColours);
  screen.clearScreen();
  screen.setColors(kTitleColours);
  screen.printText(kTitle, true);
  screen.moveCursor(kFooterRow, 1);
  screen.printText(kFooter);
  screen.setColors(kTextColours);
  // Every later open checks that the same disk still stands behind the path.
  program.drives.rememberIdentity(kDrive0);
  // Sector numbers count 512-byte sectors: on a disk with other sectors they
  // would name other places than the MBR's entries mean, so nothing is read.
  const std::int64_t sectorSize = program.drives.logicalSectorSize(kDrive0);
  if (sectorSize != 0 && sectorSize != static_cast<std::int64_t>(kSectorSize)) {
    screen.moveCursor(kBelowPartitionRows, 1);
    return showMessageAndWait(screen, std::string(kSectorSizeMessageBefore) + std::to_string(sectorSize) +
                                          std::string(kSectorSizeMessageAfter));
  }
  const std::optional<Sector> sector0 = sectorSize == 0 ? std::nullopt : readSector(program.drives, 0);
  if (!sector0) {
    // Without sector 0 there is nothing true to show: no empty table.
    screen.moveCursor(kBelowPartitionRows, 1);
    return showMessageAndWait(screen, kUnreadableDriveMessage);
  }
  program.sectorBuffer = *sector0;
  return std::nullopt;
}

// The exit status when the program is to end instead of going on.
std::optional<int> carryOutSelection(Program& program) {
  const Span selection = program.selection;
  const HotSpot* spot = hotSpotOf(selection);
  if (spot == nullptr) return std::nullopt;
  switch (spot->action) {
    case Action::kToggleActive:
      toggleActive(program, entryOfRow(selection.row));
      break;
    case Action::kToggleHidden:
      toggleHidden(program, entryOfRow(selection.row));
      break;
    case Action::kNewBackup:
      if (!program.noRoomFlag) createBackup(program);
      break;
    case Action::kRestoreBackup:
      if (panelListsRow(program, selection.row)) {
        const bool yes = confirmRestore(program);
        if (const std::optional<int> end = program.screen.endRequest()) return end;
        if (yes) restoreBackup(program, selection.row);
        closeRestoreDialog(program);
      }
      break;
  }
  return std::nullopt;
}

}  // namespace

// Every way the program ends comes back here: each step returns the status
// the program ends with, and the cycle returns it.
int runProgram(Program& program) {
  if (const std::optional<int> end = startUp(program)) return *end;
  while (true) {
    drawPartitionTable(program.screen, Mbr(program.sectorBuffer));
    if (const std::optional<int> end = checkFirstPartitionStart(program)) return *end;
    prepareBackupArea(program);
    if (program.sectorZeroChanged) continue;  // the disk is shown as it is now
    drawBackupPanel(program);
    if (const std::optional<int> end = runSelectionLoop(program)) return *end;
    if (program.key == kSpaceKey || program.key == kEnterKey) {
      if (const std::optional<int> end = carryOutSelection(program)) return *end;
    }
    if (program.key == kEscapeKey) return 0;
  }
}

}  // namespace vastrel
