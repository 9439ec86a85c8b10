// SPDX-License-Identifier: GPL-3.0-or-later
// Where everything stands on the 80 x 25 screen, once: rows, columns and
// widths (derived from the texts where a text decides them), the backup
// list's rows, and the hot spots the selection loop offers as one table.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "core/geometry.h"
#include "core/sector.h"
#include "model/backup_area.h"  // the area's slots and the descriptions' width
#include "model/kind_names.h"   // the kind column's width
#include "screen/texts.h"

namespace vastrel {

constexpr int widthOf(std::string_view text) { return static_cast<int>(text.size()); }

// The title bar and the footer with its stop area: a click from the blank
// before the stop label to the end of the row ends the program.
inline constexpr int kTitleRow = 1;
inline constexpr int kFooterRow = kRows;
inline constexpr int kStopAreaColumn = kColumns - widthOf(kStopLabel);
static_assert(widthOf(kTitle) == kColumns && widthOf(kFooter) == kColumns);
static_assert(kFooter.ends_with(kStopLabel));

// The partition rows: entry n (1..4) on row 2n + 2, below the table's start
// row. Each row: the margins and the entry's number, the kind, the size from
// kSizeColumn, then the two labels. A label's hot spot begins on the blank
// before it and takes its word and the blank after it.
inline constexpr int kTableStartRow = 3;
inline constexpr int kFirstPartitionRow = 4;
inline constexpr int kLastPartitionRow = 10;
inline constexpr int kBelowPartitionRows = 11;  // a start-up message follows it, on row 12
inline constexpr int kSizeColumn = 25;
// The kind's name and a blank after it.
inline constexpr int kKindColumnWidth = widthOf(kPrimaryKindName) + 1;
inline constexpr int kStateColumn = kSizeColumn + widthOf(kSizePicture) - 1;
static_assert(kLargeSizePicture.size() == kSizePicture.size(), "a large size must keep the row's cells");
// The largest size the four-digit picture holds.
inline constexpr int kLargestSmallSize = 9999;
inline constexpr int kStateLastColumn = kStateColumn + widthOf(kActiveLabel) - 1;
inline constexpr int kVisibilityColumn = kStateColumn + widthOf(kActiveLabel);
inline constexpr int kVisibilityLastColumn = kVisibilityColumn + widthOf(kHiddenLabel) - 1;
static_assert(widthOf(kExtendedKindName) + 1 == kKindColumnWidth);
static_assert(widthOf(kInactiveLabel) == widthOf(kActiveLabel) && widthOf(kVisibleLabel) == widthOf(kHiddenLabel));
static_assert(kStateColumn == 33 && kVisibilityColumn == 41, "the partition rows' hot spots moved");

constexpr int rowOfEntry(EntryNumber entry) { return 2 * entry.value() + 2; }
constexpr bool isPartitionRow(int row) { return row >= kFirstPartitionRow && row <= kLastPartitionRow && row % 2 == 0; }
// The entry on a partition row; none on any other row.
constexpr std::optional<EntryNumber> entryOfRow(int row) {
  return isPartitionRow(row) ? EntryNumber::of((row - 2) / 2) : std::nullopt;
}
static_assert(rowOfEntry(1) == kFirstPartitionRow && rowOfEntry(4) == kLastPartitionRow);

// The backup panel, rows 13 to 23: the button, the heading and the list of
// backups, newest first (slot `count` on kPanelRow, each older one two rows
// lower), each description in its hot spot from the blank before it to the
// one after it; or the no-room message. The button's hot spot takes the blank
// after it too.
inline constexpr int kPanelRow = 13;
inline constexpr int kLastPanelRow = 23;
inline constexpr int kNewBackupColumn = 3;
inline constexpr int kNewBackupWidth = widthOf(kNewBackupButton);
inline constexpr int kDescriptionColumn = kNewBackupColumn + kNewBackupWidth + widthOf(kBackupsHeading);
inline constexpr int kNewBackupLastColumn = kNewBackupColumn + kNewBackupWidth;
inline constexpr int kBackupRowColumn = kDescriptionColumn - 1;
inline constexpr int kBackupRowLastColumn = kDescriptionColumn + kDescriptionSize;
inline constexpr int kNoRoomRow = 15;
inline constexpr int kNoRoomColumn = 7;
static_assert(widthOf(kNoBackups) == kDescriptionSize);
static_assert(kDescriptionColumn + kDescriptionSize - 1 <= kColumns);

constexpr int rowOfSlot(int count, SlotNumber slot) { return kPanelRow + 2 * (count - slot.value()); }
// The slot a list of `count` backups shows on `row`; none on a row between
// two, or beyond the list.
constexpr std::optional<SlotNumber> slotOfRow(int count, int row) {
  if (row < kPanelRow || (row - kPanelRow) % 2 != 0) return std::nullopt;
  const std::optional<SlotNumber> slot = SlotNumber::of(count - (row - kPanelRow) / 2);
  return slot && slot->value() <= count ? slot : std::nullopt;
}
static_assert(rowOfSlot(kMaxBackups, 1) == kLastPanelRow);

// The message place: an action's outcome stands there until the next key
// press or click erases it; it is as wide as the longest such message.
inline constexpr int kMessageRow = 19;
inline constexpr int kMessageColumn = 18;
inline constexpr int kMessageWidth =
    std::max({widthOf(kRestoredMessage), widthOf(kDamagedBackupMessage), widthOf(kGptRefusedMessage),
              widthOf(kReadFailedMessage), widthOf(kWriteFailedMessage), widthOf(kDiskChangedMessage),
              widthOf(kDiskBusyMessage), widthOf(kReadOnlyMessage), widthOf(kOtherSectorSizeMessage)});
static_assert(kMessageWidth == 21, "the message place is 21 cells wide");
// It ends before the backup rows' hot spots on its row begin.
static_assert(kMessageColumn + kMessageWidth <= kBackupRowColumn);

// The restore dialog: a box on rows 11 to 15 with its shadow, the question
// on row 12 and the Ja and Nee buttons on row 14.
inline constexpr int kBoxTopRow = 11;
inline constexpr int kQuestionRow = 12;
inline constexpr int kButtonRow = 14;
inline constexpr int kBoxBottomRow = 15;
inline constexpr int kShadowRow = 16;
inline constexpr int kBoxColumn = 22;
inline constexpr int kBoxWidth = widthOf(kRestoreQuestion);
inline constexpr int kShadowColumn = kBoxColumn + kBoxWidth;
inline constexpr int kYesMargin = 6;  // before Ja
inline constexpr int kButtonGap = 8;  // between Ja and Nee
inline constexpr int kNoMargin = kBoxWidth - kYesMargin - widthOf(kYesButton) - kButtonGap - widthOf(kNoButton);
inline constexpr int kYesFirstColumn = kBoxColumn + kYesMargin;
inline constexpr int kYesLastColumn = kYesFirstColumn + widthOf(kYesButton) - 1;
inline constexpr int kNoFirstColumn = kYesLastColumn + 1 + kButtonGap;
inline constexpr int kNoLastColumn = kNoFirstColumn + widthOf(kNoButton) - 1;
static_assert(kNoMargin >= 0 && kShadowColumn < kColumns);

// The hot spots: what the selection loop offers to the pointer and the arrow
// keys, and what carrying one out does. A hot spot stands on the rows from
// firstRow to lastRow, every rowStep-th one, and takes the cells from
// firstColumn to lastColumn of each; the selection it stands for is that
// span of its row. Whether a row
// offers it now (a backup listed there, room for a backup) the selection
// loop decides from the panel it shows; carrying it out is one case in the
// main cycle. The arrow keys move up and down through a hot spot's rows and,
// past its first or last row, to the hot spot named above or below it; left
// and right to the one named beside it; each time onto its row nearest to
// the selection's, and only where it is offered.
enum class Action {
  kToggleActive,
  kToggleHidden,
  kNewBackup,
  kRestoreBackup,
};

struct Neighbours {
  std::optional<Action> up;
  std::optional<Action> down;
  std::optional<Action> left;
  std::optional<Action> right;
};

struct HotSpot {
  int firstRow = 0;
  int lastRow = 0;
  int rowStep = 1;
  int firstColumn = 0;
  int lastColumn = 0;
  Action action{};
  Neighbours next;
};

inline constexpr std::array kHotSpots{
    HotSpot{kFirstPartitionRow,
            kLastPartitionRow,
            2,
            kStateColumn,
            kStateLastColumn,
            Action::kToggleActive,
            {.up = {}, .down = Action::kNewBackup, .left = {}, .right = Action::kToggleHidden}},
    HotSpot{kFirstPartitionRow,
            kLastPartitionRow,
            2,
            kVisibilityColumn,
            kVisibilityLastColumn,
            Action::kToggleHidden,
            {.up = {}, .down = Action::kRestoreBackup, .left = Action::kToggleActive, .right = {}}},
    HotSpot{kPanelRow,
            kPanelRow,
            1,
            kNewBackupColumn,
            kNewBackupLastColumn,
            Action::kNewBackup,
            {.up = Action::kToggleActive, .down = {}, .left = {}, .right = Action::kRestoreBackup}},
    HotSpot{kPanelRow,
            kLastPanelRow,
            2,
            kBackupRowColumn,
            kBackupRowLastColumn,
            Action::kRestoreBackup,
            {.up = Action::kToggleHidden, .down = {}, .left = Action::kNewBackup, .right = {}}},
};

constexpr bool standsOnRow(const HotSpot& spot, int row) {
  return row >= spot.firstRow && row <= spot.lastRow && (row - spot.firstRow) % spot.rowStep == 0;
}
constexpr bool covers(const HotSpot& spot, int row, int column) {
  return standsOnRow(spot, row) && column >= spot.firstColumn && column <= spot.lastColumn;
}
constexpr Span spanOf(const HotSpot& spot, int row) { return Span{row, spot.firstColumn, spot.lastColumn}; }
constexpr const HotSpot& hotSpotFor(Action action) {
  for (const HotSpot& spot : kHotSpots) {
    if (spot.action == action) return spot;
  }
  return kHotSpots[0];
}
// The hot spot a selection stands for: no two hot spots share a column.
constexpr const HotSpot* hotSpotOf(const Span& selection) {
  for (const HotSpot& spot : kHotSpots) {
    if (spot.firstColumn == selection.firstColumn && standsOnRow(spot, selection.row)) return &spot;
  }
  return nullptr;
}

// The selection at start-up: entry 1's state.
inline constexpr Span kStartSelection = spanOf(hotSpotFor(Action::kToggleActive), kFirstPartitionRow);

}  // namespace vastrel
