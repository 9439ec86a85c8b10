// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/partition_rows.h"

#include <string>

#include "model/kind_names.h"
#include "model/mbr.h"
#include "screen/layout.h"
#include "screen/text_screen.h"
#include "screen/texts.h"

namespace vastrel {

void drawPartitionTable(TextScreen& screen, const Mbr& mbr, SectorUnit unit) {
  screen.moveCursor(kTableStartRow, 1);
  for (const EntryNumber number : EntryNumber::all()) {
    const PartitionEntry entry = mbr.entry(number);
    screen.setColors(kTextColours.foreground);
    screen.printNewLine();
    screen.printText(kRowMargin);
    screen.printNumber(number.value());
    screen.printText(kRowMargin);
    // The kind's name and blanks to the column's width: an entry without a
    // known kind gets blanks only, so that no name of an earlier MBR (before
    // a restore) survives on its row.
    std::string name(kindName(entry.type));
    name.resize(kKindColumnWidth, ' ');
    screen.printText(name);
    screen.moveCursor(0, kSizeColumn);
    const int size = sizeInGigabytes(entry.sectorCount, unit);
    screen.printPicture(size > kLargestSmallSize ? kLargeSizePicture : kSizePicture, size);
    screen.setColors(kChoiceForeground);
    screen.printText(entry.active() ? kActiveLabel : kInactiveLabel);
    screen.printText(entry.hidden() ? kHiddenLabel : kVisibleLabel, true);
    screen.setColors(kTextColours.foreground);
  }
}

int showMessageAndWait(TextScreen& screen, std::string_view message) {
  showMessage(screen, message);
  screen.waitForKey();
  return screen.endRequest().value_or(0);
}

void showMessage(TextScreen& screen, std::string_view message) {
  screen.printNewLine();
  screen.printText(message, true);
}

void eraseMessage(TextScreen& screen) {
  screen.setColors(kTextColours);
  screen.moveCursor(kBelowPartitionRows + 1, 1);
  screen.printText(std::string(kColumns, ' '));
  screen.moveCursor(kBelowPartitionRows, 1);
}

}  // namespace vastrel
