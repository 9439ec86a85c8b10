// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/backup_panel.h"

#include <string>

#include "driver/program.h"
#include "model/backup_area.h"
#include "screen/layout.h"
#include "screen/text_screen.h"

namespace vastrel {

namespace {

// Rows 13 to 23 carry nothing but the current panel: what an earlier panel
// drew there (a longer list, the button, the no-room message) is blanked.
// The message place on row 19 keeps its text until the next key or click.
void blankPanelRows(TextScreen& screen) {
  const std::string blanks(kColumns, ' ');
  screen.setColors(kTextColours);
  for (int row = kPanelRow; row <= kLastPanelRow; ++row) {
    if (row == kMessageRow) {
      screen.moveCursor(row, 1);
      screen.printText(std::string_view(blanks).substr(0, kMessageColumn - 1));
      screen.moveCursor(row, kMessageColumn + kMessageWidth);
      screen.printText(std::string_view(blanks).substr(0, kColumns - (kMessageColumn + kMessageWidth) + 1));
    } else {
      screen.moveCursor(row, 1);
      screen.printText(blanks);
    }
  }
}

}  // namespace

bool panelListsRow(const Program& program, int row) {
  return !program.noRoomFlag && row >= kPanelRow && row <= rowOfSlot(program.backupCount, 1) &&
         (row - kPanelRow) % 2 == 0 && !BackupIndex(program.indexCopy).inTransit(slotOfRow(program.backupCount, row));
}

void drawBackupPanel(Program& program) {
  TextScreen& screen = program.screen;
  blankPanelRows(screen);
  if (program.claimPostponed) return;  // "Schijf is bezet." says why, until the next cycle
  if (program.noRoomFlag) {
    screen.moveCursor(kNoRoomRow, kNoRoomColumn);
    screen.printText(kNoRoomMessage, true);
    return;
  }
  screen.moveCursor(kPanelRow, kNewBackupColumn);
  screen.setColors(kChoiceForeground);
  screen.printText(kNewBackupButton);
  screen.setColors(kTextColours.foreground);
  screen.printText(kBackupsHeading);
  if (program.backupCount == 0) {
    screen.printText(kNoBackups, true);
    return;
  }
  screen.setColors(kChoiceForeground);
  for (int slot = 1; slot <= program.backupCount; ++slot) {
    screen.moveCursor(rowOfSlot(program.backupCount, slot), kDescriptionColumn);
    const auto* description = program.indexCopy.data() + descriptionOffset(slot);
    screen.printText(std::string_view(reinterpret_cast<const char*>(description), kDescriptionSize), true);
  }
  screen.setColors(kTextColours.foreground);
}

}  // namespace vastrel
