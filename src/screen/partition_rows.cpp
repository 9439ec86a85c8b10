// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/partition_rows.h"

#include <string>

#include "backup/backup_area.h"
#include "driver/program.h"
#include "model/mbr.h"
#include "screen/layout.h"
#include "screen/text_screen.h"

namespace vastrel {

namespace {

constexpr int kSectorsPerGigabyteShift = 21;  // 2^30 bytes at 512 bytes a sector

constexpr std::uint8_t kKindMask = 0xEF;  // the type with the hidden bit cleared

}  // namespace

std::string_view kindLabel(std::uint8_t type) {
  switch (type & kKindMask) {
    case 0x06:
    case 0x07:
    case 0x0B:
    case 0x0C:
    case 0x0E:
      return kPrimaryLabel;
    case 0x05:
    case 0x0F:
      return kExtendedLabel;
    default:
      return {};
  }
}

bool hasBootSignature(const Sector& sector) {
  return sector[kBootSignatureOffset] == kBootSignature[0] && sector[kBootSignatureOffset + 1] == kBootSignature[1];
}

std::uint32_t readLittleEndian32(const Sector& sector, int offset) {
  return static_cast<std::uint32_t>(sector[offset]) | static_cast<std::uint32_t>(sector[offset + 1]) << 8 |
         static_cast<std::uint32_t>(sector[offset + 2]) << 16 | static_cast<std::uint32_t>(sector[offset + 3]) << 24;
}

int sizeInGigabytes(std::uint32_t sectorCount) { return static_cast<int>(sectorCount >> kSectorsPerGigabyteShift); }

void drawPartitionTable(Program& program) {
  TextScreen& screen = program.screen;
  const Sector& mbr = program.sectorBuffer;
  screen.moveCursor(kTableStartRow, 1);
  for (int entry = 1; entry <= kPartitionEntries; ++entry) {
    const int e = entryOffset(entry);
    const std::uint8_t type = mbr[e + kTypeOffset];
    screen.setColors(kTextColours.foreground);
    screen.printNewLine();
    screen.printText(kRowMargin);
    screen.printNumber(entry);
    screen.printText(kRowMargin);
    const std::string_view label = kindLabel(type);
    // An entry without a known kind gets blanks, so that no label of an
    // earlier MBR (before a restore) survives on its row.
    screen.printText(label.empty() ? std::string(kKindLabelWidth, ' ') : std::string(label));
    screen.moveCursor(0, kSizeColumn);
    screen.printPicture(kSizePicture, sizeInGigabytes(readLittleEndian32(mbr, e + kSectorCountOffset)));
    screen.setColors(kChoiceForeground);
    screen.printText(mbr[e + kBootIndicatorOffset] == kActive ? kActiveLabel : kInactiveLabel);
    screen.printText((type & kHiddenBit) != 0 ? kHiddenLabel : kVisibleLabel, true);
    screen.setColors(kTextColours.foreground);
  }
}

int showMessageAndWait(TextScreen& screen, std::string_view message) {
  screen.printNewLine();
  screen.printText(message, true);
  screen.waitForKey();
  return screen.endRequest().value_or(0);
}

std::optional<int> checkFirstPartitionStart(Program& program) {
  const auto start = static_cast<std::int32_t>(readLittleEndian32(program.sectorBuffer, kFirstPartitionStartOffset));
  if (start == 0) return showMessageAndWait(program.screen, kNoEntryMessage);
  if (start < kLowestAcceptedStart || start > kHighestAcceptedStart) {
    return showMessageAndWait(program.screen, kBadEntryMessage);
  }
  program.indexSectorNumber = indexSectorBelow(start);
  return std::nullopt;
}

}  // namespace vastrel
