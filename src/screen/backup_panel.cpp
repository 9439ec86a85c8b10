// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/backup_panel.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "disk/sector_access.h"
#include "driver/program.h"
#include "model/backup_area.h"
#include "model/mbr.h"
#include "screen/layout.h"
#include "screen/selection_loop.h"
#include "screen/text_screen.h"

namespace vastrel {

namespace {

constexpr int kRotatedFrom = 16;  // bytes 16..495 take the value 16 bytes further on
constexpr int kRotatedUpTo = 495;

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

// Before a backup or a restore writes anything: with the lock held, sector 0
// must still hold the MBR in the sector buffer and the index sector the index
// copy, both as this cycle showed them. Empty when the step may go on, with
// the sector buffer holding the MBR; otherwise the message to show, nothing
// written, and the buffer holding sector 0 as the disk now holds it (or as it
// was, when it could not be read).
std::string_view checkDiskAsShown(Program& program, const StepLock& lock) {
  const Sector mbr = program.sectorBuffer;
  if (const std::string_view refusal = checkSectorZero(program, lock, mbr); !refusal.empty()) return refusal;
  const Readback index = readBack(program, program.indexSectorNumber, program.indexCopy);
  program.sectorBuffer = mbr;  // sector 0 as the disk holds it: just compared
  if (index == Readback::kFailed) return kReadFailedMessage;
  if (index == Readback::kDiffers) return kDiskChangedMessage;
  return {};
}

// The index written before slot `moving` (1..6) takes its new table: the
// slots below it under the descriptions of the tables they hold now (those of
// `rotated`), slot `moving` in transit, and the slots above it as `index`, the
// index before the rotation, lists them still.
Sector indexWhileMoving(const Sector& index, const Sector& rotated, int moving) {
  Sector step = index;
  std::copy(rotated.begin() + descriptionOffset(1), rotated.begin() + descriptionOffset(moving),
            step.begin() + descriptionOffset(1));
  std::copy(kInTransitDescription.begin(), kInTransitDescription.end(), step.begin() + descriptionOffset(moving));
  return step;
}

// The rotation of a full area: slot k takes the table of slot k + 1, from slot
// 1 up, and slot 1's is dropped; `rotated` is the index with the descriptions
// moved down already. Before slot k is written, the index lists it in transit
// (under no date), the slots below it under the dates of the tables they hold
// now and the slots above it as before, so that wherever the writes stop
// every date listed names the table saved at it and only the oldest backup is
// gone. The last of these indexes leaves slot 6 in transit for the new backup.
// The five tables are read before anything is written. Empty when the slots
// have moved, otherwise the message of the failed transfer.
std::string_view moveSlotsDown(Program& program, const Sector& rotated) {
  const std::int32_t index = program.indexSectorNumber;
  std::array<Sector, kMaxBackups + 1> tables{};  // tables[k]: the table slot k takes
  for (int slot = 1; slot < kMaxBackups; ++slot) {
    if (!readSector(program, kDrive0, index - (slot + 1))) return kReadFailedMessage;
    tables[static_cast<std::size_t>(slot)] = program.sectorBuffer;
  }
  for (int slot = 1; slot <= kMaxBackups; ++slot) {
    program.sectorBuffer = indexWhileMoving(program.indexCopy, rotated, slot);
    if (!writeSector(program, kDrive0, index)) return kWriteFailedMessage;
    if (slot < kMaxBackups) {  // slot 6 takes the new backup, after the rotation
      program.sectorBuffer = tables[static_cast<std::size_t>(slot)];
      if (!writeSector(program, kDrive0, index - slot)) return kWriteFailedMessage;
    }
  }
  return {};
}

}  // namespace

std::string backupDescription(const LocalDateTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d", time.day, time.month, time.year, time.hour, time.minute);
  return std::string(text).substr(0, kDescriptionSize);
}

bool panelListsRow(const Program& program, int row) {
  return !program.noRoomFlag && row >= kPanelRow && row <= rowOfSlot(program.backupCount, 1) &&
         (row - kPanelRow) % 2 == 0 && !isInTransit(program.indexCopy, slotOfRow(program.backupCount, row));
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

void createBackup(Program& program) {
  program.savedMbrCopy = program.sectorBuffer;
  const std::int32_t index = program.indexSectorNumber;
  Sector newIndex = program.indexCopy;
  int count = program.backupCount;

  // Every transfer is checked; the first one that fails ends the backup with
  // nothing written after it. The new slot is written before the index that
  // lists it, so that the index never lists a slot that does not hold the
  // table saved under its date.
  const auto giveUp = [&](std::string_view message) {
    program.sectorBuffer = program.savedMbrCopy;
    showActionMessage(program, message);
  };

  const StepLock lock(program);
  if (const std::string_view refusal = checkDiskAsShown(program, lock); !refusal.empty()) {
    return showActionMessage(program, refusal);
  }

  if (count == kMaxBackups) {
    std::copy(newIndex.begin() + kRotatedFrom + kDescriptionSize,
              newIndex.begin() + kRotatedUpTo + 1 + kDescriptionSize, newIndex.begin() + kRotatedFrom);
    if (const std::string_view failure = moveSlotsDown(program, newIndex); !failure.empty()) return giveUp(failure);
  }
  const std::string description = backupDescription(program.clock.now());
  count = std::min(count + 1, kMaxBackups);
  std::copy(description.begin(), description.end(), newIndex.begin() + descriptionOffset(count));
  newIndex[kCountDigitOffset] = static_cast<std::uint8_t>('0' + count);

  if (!readSector(program, kDrive0, 0)) return giveUp(kReadFailedMessage);
  if (!writeSector(program, kDrive0, index - count)) return giveUp(kWriteFailedMessage);
  program.sectorBuffer = newIndex;
  if (!writeSector(program, kDrive0, index)) return giveUp(kWriteFailedMessage);

  program.indexCopy = newIndex;
  program.backupCount = count;
  program.sectorBuffer = program.savedMbrCopy;
}

void restoreBackup(Program& program, int row) {
  const std::int32_t slotSector = program.indexSectorNumber - slotOfRow(program.backupCount, row);
  const Sector mbr = program.sectorBuffer;
  const StepLock lock(program);
  if (const std::string_view refusal = checkDiskAsShown(program, lock); !refusal.empty()) {
    return showActionMessage(program, refusal);
  }
  if (!readSector(program, kDrive0, slotSector)) {
    program.sectorBuffer = mbr;
    return showActionMessage(program, kReadFailedMessage);
  }
  // A slot without the boot signature holds no MBR (overwritten, or never
  // one): putting it back would leave the disk without a partition table.
  if (!hasBootSignature(program.sectorBuffer)) {
    program.sectorBuffer = mbr;
    return showActionMessage(program, kDamagedBackupMessage);
  }
  if (!writeSector(program, kDrive0, 0)) {
    rereadSectorZero(program, mbr);
    return showActionMessage(program, kWriteFailedMessage);
  }
  showActionMessage(program, kRestoredMessage);
}

}  // namespace vastrel
