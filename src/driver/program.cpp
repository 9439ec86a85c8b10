// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/program.h"

#include <string>
#include <string_view>

#include "backup/backup_area.h"
#include "backup/backup_panel.h"
#include "disk/sector_access.h"
#include "partition/partition_table.h"
#include "partition/toggles.h"
#include "screen/layout.h"
#include "screen/restore_dialog.h"
#include "screen/selection_loop.h"
#include "screen/text_screen.h"
#include "screen/texts.h"

namespace vastrel {

namespace {

void startUp(Program& program) {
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
    showMessageAndEnd(program, std::string(kSectorSizeMessageBefore) + std::to_string(sectorSize) +
                                   std::string(kSectorSizeMessageAfter));
  }
  if (sectorSize == 0 || !readSector(program, kDrive0, 0)) {
    // Without sector 0 there is nothing true to show: no empty table.
    screen.moveCursor(kBelowPartitionRows, 1);
    showMessageAndEnd(program, kUnreadableDriveMessage);
  }
}

void carryOutSelection(Program& program) {
  const Span selection = program.selection;
  const HotSpot* spot = hotSpotOf(selection);
  if (spot == nullptr) return;
  switch (spot->action) {
    case Action::kToggleActive:
      return toggleActive(program, selection.row);
    case Action::kToggleHidden:
      return toggleHidden(program, selection.row);
    case Action::kNewBackup:
      if (!program.noRoomFlag) createBackup(program);
      return;
    case Action::kRestoreBackup:
      if (panelListsRow(program, selection.row)) {
        if (confirmRestore(program)) restoreBackup(program, selection.row);
        closeRestoreDialog(program);
      }
      return;
  }
}

void runMainCycle(Program& program) {
  while (true) {
    drawPartitionTable(program);
    checkFirstPartitionStart(program);
    prepareBackupArea(program);
    if (program.sectorZeroChanged) continue;  // the disk is shown as it is now
    drawBackupPanel(program);
    runSelectionLoop(program);
    if (program.keyString == kSpaceKey || program.keyString == kEnterKey) carryOutSelection(program);
    if (program.keyString == kEscapeKey) endProgram(0);
  }
}

}  // namespace

void endProgram(int status) { throw ProgramEnd{status}; }

int runProgram(Program& program) {
  try {
    startUp(program);
    runMainCycle(program);
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  return 0;
}

}  // namespace vastrel
