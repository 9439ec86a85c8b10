// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/backup_panel.h"

#include <string>

#include "screen/layout.h"
#include "screen/message_place.h"
#include "screen/text_screen.h"

namespace vastrel {

namespace {

// Every cell of rows 13 to 23 but the message place's, which are its own: it
// draws what it says, or keeps the blanks that emptied it.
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

void drawPanel(TextScreen& screen, const BackupPanel& panel) {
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
  const int count = panel.count();
  if (count == 0) {
    screen.printText(kNoBackups, true);
    return;
  }
  screen.setColors(kChoiceForeground);
  for (const SlotNumber slot : SlotNumber::all()) {
    if (slot.value() > count) break;
    screen.moveCursor(rowOfSlot(count, slot), kDescriptionColumn);
    const auto description = panel.index.description(slot);
    screen.printText(std::string_view(reinterpret_cast<const char*>(description.data()), description.size()), true);
  }
  screen.setColors(kTextColours.foreground);
}

}  // namespace

int BackupPanel::count() const { return listsBackups() ? index.count().value_or(0) : 0; }

std::optional<SlotNumber> BackupPanel::slotOnRow(int row) const { return slotOfRow(count(), row); }

bool BackupPanel::listsSlot(SlotNumber slot) const {
  return listsBackups() && slot.value() <= count() && !index.inTransit(slot);
}

void drawBackupPanel(TextScreen& screen, const BackupPanel& panel, const ActionMessage& message) {
  drawPanel(screen, panel);
  drawActionMessage(screen, message);
}

}  // namespace vastrel
