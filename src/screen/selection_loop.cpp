// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/selection_loop.h"

#include <algorithm>
#include <string>

#include "screen/backup_panel.h"
#include "screen/text_screen.h"

namespace vastrel {

namespace {

bool isActivation(Key key) { return key == kSpaceKey || key == kEnterKey; }

// How the selection comes onto a row of a hot spot: by the pointer, by an
// arrow key up or down through the hot spot's own rows, or by one into it
// from another hot spot.
enum class Way { kPointer, kUp, kDown, kInto };

// Whether the selection may come onto row r of the hot spot, on the panel
// shown: the toggles always, the new-backup button where there is room, and
// a backup row where the panel lists a slot that can be put back, as far as
// its description allows. The pointer takes no description that begins with
// a blank (a slot in transit begins with one) or with the '<' that begins
// "< Geen backups >"; the arrow keys go down the list only onto one that
// begins with a character, up it onto any, and into it from another hot spot
// where its top row does not begin with that '<'; no key lands on a slot in
// transit, which cannot be put back.
bool offered(const BackupPanel& panel, const HotSpot& spot, int row, Way way) {
  if (!standsOnRow(spot, row)) return false;
  switch (spot.action) {
    case Action::kToggleActive:
    case Action::kToggleHidden:
      return panel.entriesOffered;
    case Action::kNewBackup:
      return panel.hasRoom();
    case Action::kRestoreBackup:
      break;
  }
  const std::optional<SlotNumber> slot = panel.slotOnRow(row);
  if (!slot) return false;
  const auto first = static_cast<char>(panel.index.description(*slot)[0]);
  switch (way) {
    case Way::kPointer:
      return first != ' ' && first != kNoBackups[0];
    case Way::kUp:
      return panel.listsSlot(*slot);
    case Way::kDown:
      return first != ' ' && panel.listsSlot(*slot);
    case Way::kInto:
      return first != kNoBackups[0] && panel.listsSlot(*slot);
  }
  return false;
}

// A row of the hot spot that lists a slot the keys may not land on (one in
// transit, whose row is blank): they pass over it to the next one beyond.
bool passedOver(const BackupPanel& panel, const HotSpot& spot, int row) {
  return spot.action == Action::kRestoreBackup && standsOnRow(spot, row) && panel.slotOnRow(row).has_value();
}

// Where an arrow key's way through the hot spot's rows ends, from `row` on
// in steps of `step`: the first row it may land on, passing over those it
// may not; a row past the hot spot's rows once it has passed over all the
// rest; none at a row it may neither land on nor pass over.
std::optional<int> walk(const BackupPanel& panel, const HotSpot& spot, int row, int step, Way way) {
  for (; row >= spot.firstRow && row <= spot.lastRow; row += step) {
    if (offered(panel, spot, row, way)) return row;
    if (!passedOver(panel, spot, row)) return std::nullopt;
  }
  return row;
}

// Where an arrow key leads from the selection (see kHotSpots); it stays where
// the selection may not come.
Span moved(const BackupPanel& panel, const Span& from, char scanCode) {
  const HotSpot* spot = hotSpotOf(from);
  if (spot == nullptr) return from;
  std::optional<Action> towards;
  const auto through = [&](int step, std::optional<Action> beyond) -> std::optional<Span> {
    if (!standsOnRow(*spot, from.row + step)) {
      towards = beyond;
      return std::nullopt;
    }
    const std::optional<int> row = walk(panel, *spot, from.row + step, step, step < 0 ? Way::kUp : Way::kDown);
    if (!row) return from;
    if (standsOnRow(*spot, *row)) return spanOf(*spot, *row);
    towards = beyond;  // past every row it passed over
    return std::nullopt;
  };
  switch (scanCode) {
    case kScanUp:
      if (const std::optional<Span> within = through(-spot->rowStep, spot->next.up)) return *within;
      break;
    case kScanDown:
      if (const std::optional<Span> within = through(spot->rowStep, spot->next.down)) return *within;
      break;
    case kScanLeft:
      towards = spot->next.left;
      break;
    case kScanRight:
      towards = spot->next.right;
      break;
    default:
      return from;
  }
  if (!towards) return from;
  const HotSpot& to = hotSpotFor(*towards);
  const std::optional<int> row = walk(panel, to, std::clamp(from.row, to.firstRow, to.lastRow), to.rowStep, Way::kInto);
  return row && standsOnRow(to, *row) ? spanOf(to, *row) : from;
}

// The selection survives from one cycle to the next; when the panel no
// longer offers the hot spot it names, it goes back to the start: entry 1's
// state, or where the partition rows are not offered, the newest backup
// listed that can be put back.
void dropVanishedSelection(const BackupPanel& panel, Selection& selection) {
  const Span& s = selection.current;
  const bool entry = s.firstColumn == kStateColumn || s.firstColumn == kVisibilityColumn;
  const bool vanished = (s.firstColumn == kBackupRowColumn && !panel.listsRow(s.row)) ||
                        (s.firstColumn == kNewBackupColumn && !panel.hasRoom()) || (entry && !panel.entriesOffered);
  if (!vanished) return;
  selection.current = kStartSelection;
  if (panel.entriesOffered) return;
  const HotSpot& rows = hotSpotFor(Action::kRestoreBackup);
  for (int row = rows.firstRow; row <= rows.lastRow; row += rows.rowStep) {
    if (panel.listsRow(row)) {
      selection.current = spanOf(rows, row);
      return;
    }
  }
}

// The choice of the selection carried out by `key`.
Choice chosen(const BackupPanel& panel, const Selection& selection, Key key) {
  Choice choice{.key = key, .end = std::nullopt, .action = std::nullopt, .entry = std::nullopt, .slot = std::nullopt};
  const Span& s = selection.current;
  if (const HotSpot* spot = hotSpotOf(s)) {
    choice.action = spot->action;
    if (spot->action == Action::kToggleActive || spot->action == Action::kToggleHidden)
      choice.entry = entryOfRow(s.row);
    if (spot->action == Action::kRestoreBackup) choice.slot = panel.slotOnRow(s.row);
  }
  return choice;
}

Choice ended(Key key, int status) {
  return Choice{.key = key, .end = status, .action = std::nullopt, .entry = std::nullopt, .slot = std::nullopt};
}

}  // namespace

void PollPause::afterPoll(bool keyFound, const PointerState& pointer) {
  const bool idle =
      polledBefore_ && !keyFound && pointer == lastPointer_ && screen_.changeCount() == changesAtLastPause_;
  polledBefore_ = true;
  lastPointer_ = pointer;
  if (keyFound) {
    // The key is acted on at once; the passes after it pause again.
  } else if (idle && deadline_) {
    const std::int64_t left = *deadline_ - screen_.monotonicMilliseconds();
    if (left > 0) screen_.waitForInputAtMost(static_cast<int>(std::min<std::int64_t>(left, kBusyRetryMilliseconds)));
  } else if (idle) {
    screen_.waitForInput();
  } else {
    screen_.sleepMilliseconds(kPollPauseMilliseconds);
  }
  changesAtLastPause_ = screen_.changeCount();
}

void waitForRelease(TextScreen& screen) {
  PollPause pause(screen);
  for (PointerState pointer; (pointer = screen.pollMouse()).buttons >= 1;) pause.afterPoll(false, pointer);
}

std::optional<Span> hitTest(const BackupPanel& panel, int row, int column) {
  for (const HotSpot& spot : kHotSpots) {
    if (covers(spot, row, column) && offered(panel, spot, row, Way::kPointer)) return spanOf(spot, row);
  }
  return std::nullopt;
}

bool inStopArea(int row, int column) { return row == kFooterRow && column >= kStopAreaColumn; }

Choice runSelectionLoop(TextScreen& screen, const BackupPanel& panel, Selection& selection) {
  dropVanishedSelection(panel, selection);
  Key key = selection.lastKey;
  // Waiting for a busy disk, the loop ends about once a second for another look.
  std::optional<std::int64_t> lookAgainAt;
  if (panel.shows == BackupPanel::Shows::kNothing)
    lookAgainAt = screen.monotonicMilliseconds() + kBusyRetryMilliseconds;
  while (true) {
    screen.redrawSpan(selection.current, isActivation(key) ? kPressedColours : kHoverColours);
    screen.restCursorAt(selection.current.row, selection.current.firstColumn);
    waitForRelease(screen);

    PointerState pointer;
    CellPosition cell;
    PollPause pause(screen, lookAgainAt);
    do {
      key = screen.pollKey();
      pointer = screen.pollMouse();
      pause.afterPoll(!key.none(), pointer);
      if (const std::optional<int> end = screen.endRequest()) return ended(key, *end);
      if (lookAgainAt && key.none() && pointer.buttons <= 0 && screen.monotonicMilliseconds() >= *lookAgainAt) {
        // The selection stays as it is shown: the next loop draws it the same.
        selection.lastKey = Key{};
        return Choice{
            .key = Key{}, .end = std::nullopt, .action = std::nullopt, .entry = std::nullopt, .slot = std::nullopt};
      }
      cell = TextScreen::pixelToCell(pointer.x, pointer.y);
      if (const auto spot = hitTest(panel, cell.row, cell.column)) {
        selection.previous = selection.current;
        selection.current = *spot;
      }
      screen.redrawSpan(selection.current, kHoverColours);
      screen.restCursorAt(selection.current.row, selection.current.firstColumn);
      if (selection.previous.row >= 1 && selection.previous != selection.current) {
        screen.redrawSpan(selection.previous, kNormalColours);
      }
    } while (key.none() && pointer.buttons <= 0);

    screen.redrawSpan(selection.current, kNormalColours);
    screen.moveCursor(kMessageRow, kMessageColumn);
    screen.printText(std::string(kMessageWidth, ' '), true);

    if (pointer.buttons != 0) {
      if (const auto spot = hitTest(panel, cell.row, cell.column)) {
        selection.current = *spot;
        key = kSpaceKey;
      }
      if (inStopArea(cell.row, cell.column)) return ended(Key{}, 0);
    }
    if (key.isExtended()) selection.current = moved(panel, selection.current, key.scanCode());
    if (key == kEscapeKey) {
      selection.lastKey = key;
      return ended(key, 0);
    }
    if (isActivation(key)) {
      selection.lastKey = key;
      return chosen(panel, selection, key);
    }
  }
}

}  // namespace vastrel
