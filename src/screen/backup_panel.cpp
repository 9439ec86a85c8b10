// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/backup_panel.h"

#include <string>

#include "screen/layout.h"
#include "screen/text_screen.h"

namespace vastrel {

namespace {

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

int BackupPanel::slotOnRow(int row) const {
  const bool listed = listsBackups() && row >= kPanelRow && row <= rowOfSlot(count, 1) && (row - kPanelRow) % 2 == 0;
  return listed ? slotOfRow(count, row) : 0;
}

bool BackupPanel::listsSlot(int slot) const {
  return listsBackups() && slot >= 1 && slot <= count && !index.inTransit(slot);
}

void drawBackupPanel(TextScreen& screen, const BackupPanel& panel) {
  blankPanelRows(screen);
  if (panel.shows == BackupPanel::Shows::kNothing) return;  // the busy disk's message says why, until the next cycle
  if (panel.shows == BackupPanel::Shows::kNoRoom) {
    screen.moveCursor(kNoRoomRow, kNoRoomColumn);
    screen.printText(kNoRoomMessage, true);
    return;
  }
  // A found area takes no new backup: the button is left out.
  screen.moveCursor(kPanelRow, panel.hasRoom() ? kNewBackupColumn : kNewBackupColumn + kNewBackupWidth);
  screen.setColors(kChoiceForeground);
  if (panel.hasRoom()) screen.printText(kNewBackupButton);
  screen.setColors(kTextColours.foreground);
  screen.printText(kBackupsHeading);
  if (panel.count == 0) {
    screen.printText(kNoBackups, true);
    return;
  }
  screen.setColors(kChoiceForeground);
  for (int slot = 1; slot <= panel.count; ++slot) {
    screen.moveCursor(rowOfSlot(panel.count, slot), kDescriptionColumn);
    const auto description = panel.index.description(slot);
    screen.printText(std::string_view(reinterpret_cast<const char*>(description.data()), description.size()), true);
  }
  screen.setColors(kTextColours.foreground);
}

}  // namespace vastrel
