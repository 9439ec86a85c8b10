// SPDX-License-Identifier: GPL-3.0-or-later
// Where everything stands on the 80 x 25 screen, once: rows, columns and
// widths (derived from the texts where a text decides them), the backup
// list's rows, and the hot spots the selection loop offers as one table.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <variant>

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
// firstColumn to lastColumn of each. It acts on the entry of its row (the
// partition rows' buttons), on the slot its row lists (the backup rows), or
// on nothing but its action (a button on one row). Whether a row offers it
// now (a backup listed there, room for a backup) the selection loop decides
// from the panel it shows; carrying it out is one case in the main cycle.
// The arrow keys move up and down through a hot spot's rows and, past its
// first or last row, to the hot spot named above or below it; left and right
// to the one named beside it; each time onto its row nearest to the
// selection's, and only where it is offered.
enum class Action {
  kToggleActive,
  kToggleHidden,
  kNewBackup,
  kRestoreBackup,
};

// What a hot spot's rows stand for.
enum class ActsOn {
  kEntry,  // the partition rows: row rowOfEntry(n) stands for entry n
  kSlot,   // the backup list: row rowOfSlot(count, k) stands for slot k
  kNone,   // one row, the action alone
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
  ActsOn actsOn = ActsOn::kNone;
  Neighbours next;
};

inline constexpr std::array kHotSpots{
    HotSpot{kFirstPartitionRow,
            kLastPartitionRow,
            2,
            kStateColumn,
            kStateLastColumn,
            Action::kToggleActive,
            ActsOn::kEntry,
            {.up = {}, .down = Action::kNewBackup, .left = {}, .right = Action::kToggleHidden}},
    HotSpot{kFirstPartitionRow,
            kLastPartitionRow,
            2,
            kVisibilityColumn,
            kVisibilityLastColumn,
            Action::kToggleHidden,
            ActsOn::kEntry,
            {.up = {}, .down = Action::kRestoreBackup, .left = Action::kToggleActive, .right = {}}},
    HotSpot{kPanelRow,
            kPanelRow,
            1,
            kNewBackupColumn,
            kNewBackupLastColumn,
            Action::kNewBackup,
            ActsOn::kNone,
            {.up = Action::kToggleActive, .down = {}, .left = {}, .right = Action::kRestoreBackup}},
    HotSpot{kPanelRow,
            kLastPanelRow,
            2,
            kBackupRowColumn,
            kBackupRowLastColumn,
            Action::kRestoreBackup,
            ActsOn::kSlot,
            {.up = Action::kToggleHidden, .down = {}, .left = Action::kNewBackup, .right = {}}},
};

constexpr bool standsOnRow(const HotSpot& spot, int row) {
  return row >= spot.firstRow && row <= spot.lastRow && (row - spot.firstRow) % spot.rowStep == 0;
}
constexpr bool covers(const HotSpot& spot, int row, int column) {
  return standsOnRow(spot, row) && column >= spot.firstColumn && column <= spot.lastColumn;
}
constexpr const HotSpot& hotSpotFor(Action action) {
  for (const HotSpot& spot : kHotSpots) {
    if (spot.action == action) return spot;
  }
  return kHotSpots[0];
}

// The rows of a hot spot are those of what it acts on.
constexpr bool rowsFitWhatItActsOn(const HotSpot& spot) {
  switch (spot.actsOn) {
    case ActsOn::kEntry:
      return spot.firstRow == rowOfEntry(EntryNumber::kLowest) && spot.lastRow == rowOfEntry(EntryNumber::kHighest) &&
             spot.rowStep == rowOfEntry(2) - rowOfEntry(1);
    case ActsOn::kSlot:
      return spot.firstRow == rowOfSlot(kMaxBackups, kMaxBackups) && spot.lastRow == rowOfSlot(kMaxBackups, 1) &&
             spot.rowStep == rowOfSlot(kMaxBackups, 1) - rowOfSlot(kMaxBackups, 2);
    case ActsOn::kNone:
      return spot.firstRow == spot.lastRow;
  }
  return false;
}
static_assert(std::ranges::all_of(kHotSpots, rowsFitWhatItActsOn));

// What a selection stands for: the action of its hot spot and what that acts
// on, the entry of a partition row or the slot of a backup row (the
// new-backup button acts on nothing more). It is kept from one cycle to the
// next; the cells it is drawn on follow from it and the backups listed.
struct Selected {
  Action action = Action::kToggleActive;
  std::variant<std::monostate, EntryNumber, SlotNumber> on = EntryNumber(1);

  constexpr std::optional<EntryNumber> entry() const {
    if (std::holds_alternative<EntryNumber>(on)) return std::get<EntryNumber>(on);
    return std::nullopt;
  }
  constexpr std::optional<SlotNumber> slot() const {
    if (std::holds_alternative<SlotNumber>(on)) return std::get<SlotNumber>(on);
    return std::nullopt;
  }
  constexpr bool operator==(const Selected&) const = default;
};

// The selection a row of the hot spot stands for, on a list of `count`
// backups; none on a row it does not stand on, or a backup row that lists no
// slot.
constexpr std::optional<Selected> selectedOn(const HotSpot& spot, int row, int count) {
  if (!standsOnRow(spot, row)) return std::nullopt;
  switch (spot.actsOn) {
    case ActsOn::kEntry:
      if (const std::optional<EntryNumber> entry = entryOfRow(row)) return Selected{spot.action, *entry};
      return std::nullopt;
    case ActsOn::kSlot:
      if (const std::optional<SlotNumber> slot = slotOfRow(count, row)) return Selected{spot.action, *slot};
      return std::nullopt;
    case ActsOn::kNone:
      return Selected{spot.action, std::monostate{}};
  }
  return std::nullopt;
}

// The row a selection is drawn on, on a list of `count` backups; none for a
// slot beyond the list.
constexpr std::optional<int> rowOf(const Selected& selected, int count) {
  const HotSpot& spot = hotSpotFor(selected.action);
  switch (spot.actsOn) {
    case ActsOn::kEntry:
      if (const std::optional<EntryNumber> entry = selected.entry()) return rowOfEntry(*entry);
      return std::nullopt;
    case ActsOn::kSlot:
      if (const std::optional<SlotNumber> slot = selected.slot(); slot && slot->value() <= count) {
        return rowOfSlot(count, *slot);
      }
      return std::nullopt;
    case ActsOn::kNone:
      return spot.firstRow;
  }
  return std::nullopt;
}

// The cells a selection is drawn on: its hot spot's columns on its row.
constexpr std::optional<Span> spanOf(const Selected& selected, int count) {
  const std::optional<int> row = rowOf(selected, count);
  if (!row) return std::nullopt;
  const HotSpot& spot = hotSpotFor(selected.action);
  return Span{*row, spot.firstColumn, spot.lastColumn};
}

// The selection at start-up: entry 1's state.
inline constexpr Selected kStartSelection{Action::kToggleActive, EntryNumber(1)};
static_assert(spanOf(kStartSelection, 0) == Span{kFirstPartitionRow, kStateColumn, kStateLastColumn});

}  // namespace vastrel
