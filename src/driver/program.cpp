#include "driver/program.h"

#include <string>
#include <string_view>

#include "backup/backup_area.h"
#include "backup/backup_panel.h"
#include "disk/sector_access.h"
#include "partition/partition_table.h"
#include "partition/toggles.h"
#include "screen/restore_dialog.h"
#include "screen/selection_loop.h"
#include "screen/text_screen.h"

namespace vastrel {

namespace {

constexpr std::string_view kTitle = " Vastrel - MBR-Tool voor aanpassen en backups v1.04                             ";
constexpr std::string_view kFooter = " Activeer met muis, of kies met pijltoetsen en Spatie of Enter    Esc = stoppen ";
constexpr std::string_view kUnreadableDriveMessage =
    "   Schijf 0 kan niet gelezen worden. Misschien geen beheerdersrechten? ";
// Around the drive's logical sector size in decimal.
constexpr std::string_view kSectorSizeMessageBefore = "   Schijf 0 heeft sectoren van ";
constexpr std::string_view kSectorSizeMessageAfter = " bytes; alleen 512 wordt ondersteund. ";
static_assert(kTitle.size() == kColumns && kFooter.size() == kColumns);
static_assert(kUnreadableDriveMessage.size() == 71);
static_assert(kSectorSizeMessageBefore.size() + 4 + kSectorSizeMessageAfter.size() == 73);

constexpr int kFooterRow = 25;
constexpr int kStateColumn = 33;
constexpr int kVisibilityColumn = 41;
constexpr int kBelowPartitionRows = 11;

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
  if (selection.column == kVisibilityColumn && selection.row < kBelowPartitionRows) {
    toggleHidden(program, selection.row);
  } else if (selection.column == kStateColumn && selection.row < kBelowPartitionRows) {
    toggleActive(program, selection.row);
  } else if (selection.column == kNewBackupColumn && !program.noRoomFlag) {
    createBackup(program);
  } else if (selection.column == kBackupRowColumn && panelListsRow(program, selection.row)) {
    if (confirmRestore(program)) restoreBackup(program, selection.row);
    closeRestoreDialog(program);
  }
}

void runMainCycle(Program& program) {
  while (true) {
    drawPartitionTable(program);
    checkFirstPartitionStart(program);
    prepareBackupArea(program);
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
